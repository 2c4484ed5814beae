/*
 * Turns bytes into a libxml2 tree owned by a Document, and offers free functions that walk the
 * tree and convert its text. The nodes handed out are plain pointers into that tree, so they are
 * valid only while their Document lives. The lookups accept a null node and pass the absence on,
 * so calls can be chained without checks between them. Bad files and bad base64 throw an
 * InputError, while absent elements and unreadable numbers come back as null or nullopt.
 * RootNameOfHead works on raw bytes without the parser, so it can look at the mere start of a
 * file.
 */
#include "formats/XmlDocument.h"

#include <glib.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <charconv>
#include <cmath>

#include "core/Errors.h"
#include "core/InputFile.h"

namespace qelecg::formats::xml {
namespace {

struct FreeContext {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// Any entity declaration stops the parse: the document is then refused.
void RefuseEntity(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    // The parser passes its own context as `ctx`, and `_private` holds the address of the flag in
    // Parse. The flag is what lets Parse tell this stop from a syntax error.
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    *static_cast<bool*>(ctxt->_private) = true;
    xmlStopParser(ctxt);
}
// Unparsed entities arrive through a callback of their own with another signature, so both have to
// be set for a refusal of all declarations.
void RefuseUnparsedEntity(void* ctx, const xmlChar* name, const xmlChar* publicId,
                          const xmlChar* systemId, const xmlChar*) {
    RefuseEntity(ctx, name, 0, publicId, systemId, nullptr);
}

std::string_view View(const xmlChar* text) {
    // A null pointer becomes an empty view, as building a view from null is undefined.
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

Document Document::Parse(std::string_view bytes, const std::string& path) {
    // Besides bounding memory, this keeps the size within the int that xmlCtxtReadMemory takes.
    if (bytes.size() > static_cast<std::size_t>(kMaxXmlFileBytes))
        throw InputError(path + ": an XML file of more than " +
                         std::to_string(kMaxXmlFileBytes >> 20) + " MB");
    const std::unique_ptr<xmlParserCtxt, FreeContext> ctxt(xmlNewParserCtxt());
    if (!ctxt) throw InputError(path + ": no memory to parse the XML");
    bool declaresEntities = false;
    ctxt->_private = &declaresEntities;
    // The handlers and the flag must be in place before the read, which runs the whole parse.
    ctxt->sax->entityDecl = RefuseEntity;
    ctxt->sax->unparsedEntityDecl = RefuseUnparsedEntity;
    // No DTD is loaded, no entity substituted, nothing fetched; errors are collected, not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                        XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS;
    xmlDoc* parsed = xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()),
                                       nullptr, nullptr, options);
    // Takes ownership before the checks, so the tree is freed when one of them throws.
    Document doc(parsed);
    // Tested before well-formedness, because a stopped parse would otherwise be reported as broken
    // XML.
    if (declaresEntities)
        throw InputError(path + ": the XML declares entities, which qelprint does not read");
    if (!parsed || !ctxt->wellFormed || !doc.root()) {
        const xmlError* error = xmlCtxtGetLastError(ctxt.get());
        // libxml2 ends its messages with a line break, which Trim removes. The text is copied
        // because the error belongs to the parser context.
        std::string why = error && error->message ? std::string(Trim(error->message))
                                                  : std::string("no root element");
        if (error && error->line > 0) why = "line " + std::to_string(error->line) + ": " + why;
        throw InputError(path + ": not well-formed XML (" + why + ")");
    }
    return doc;
}

std::string ReadXmlFileBytes(const std::string& path, const std::string& kind) {
    std::string bytes;
    if (const FileProblem problem = ReadInputFile(path, bytes, kMaxXmlFileBytes);
        problem != FileProblem::kNone)
        throw InputError(path + ": " + Describe(problem, kind));
    return bytes;
}

Document Document::Read(const std::string& path, const std::string& kind) {
    return Parse(ReadXmlFileBytes(path, kind), path);
}

// libxml2 keeps the prefix apart in the node's namespace, so `name` is already the local part.
std::string_view LocalName(Node element) { return element ? View(element->name) : ""; }

std::vector<Node> Children(Node parent, std::string_view name) {
    std::vector<Node> found;
    if (!parent) return found;
    for (Node c = parent->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && LocalName(c) == name) found.push_back(c);
    return found;
}

Node Child(Node parent, std::string_view name) {
    if (!parent) return nullptr;
    for (Node c = parent->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && LocalName(c) == name) return c;
    return nullptr;
}

Node Find(Node from, std::string_view path) {
    while (from && !path.empty()) {
        // For "A/B" the first pass looks for A and leaves "B", the second looks for B. An empty
        // path returns `from` itself, and an empty step, as in "A//B", finds nothing.
        const std::size_t slash = path.find('/');
        from = Child(from, path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return from;
}

std::optional<std::string> Attribute(Node element, std::string_view name) {
    if (!element) return std::nullopt;
    for (const xmlAttr* a = element->properties; a; a = a->next) {
        if (View(a->name) != name) continue;
        std::string value;
        // A value can be split over several child nodes, so they are joined. An attribute that is
        // present but empty gives an empty string, not nullopt.
        for (Node t = a->children; t; t = t->next) value += View(t->content);
        return value;
    }
    return std::nullopt;
}

std::string Text(Node element) {
    if (!element) return {};
    // xmlNodeGetContent allocates a new string that the caller must release with xmlFree; the
    // return below copies from it before that happens.
    const std::unique_ptr<xmlChar, decltype(xmlFree)> content(xmlNodeGetContent(element), xmlFree);
    return std::string(Trim(View(content.get())));
}

std::optional<std::string> TextAt(Node from, std::string_view path) {
    Node found = Find(from, path);
    if (!found) return std::nullopt;
    std::string text = Text(found);
    // An empty element counts as missing, unlike an empty attribute in Attribute.
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<double> Number(std::string_view text) {
    text = Trim(text);
    // from_chars does not accept a leading plus sign, so it is removed here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12 ms" is refused instead of read as 12. from_chars also
    // takes "inf" and "nan", which isfinite rejects.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> WholeNumber(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A fraction leaves text behind and is refused, so "12.0" gives nullopt; a value out of range
    // sets `ec`.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string RootNameOfHead(std::string_view head) {
    // Declared out here because `head` may be made a view of it and is used until the end.
    std::string narrow;
    // UTF-16 with a BOM: the markup before the root is ASCII, one byte of every two.
    if (head.size() >= 2 && (head.substr(0, 2) == "\xff\xfe" || head.substr(0, 2) == "\xfe\xff")) {
        // The ASCII byte of each pair comes first in little-endian text and second in big-endian
        // text, hence the start at 2 or 3 after the two-byte mark.
        for (std::size_t i = head[0] == '\xff' ? 2 : 3; i < head.size(); i += 2) narrow += head[i];
        head = narrow;
    } else if (head.substr(0, 3) == "\xef\xbb\xbf") {
        head.remove_prefix(3);
    }
    std::size_t at = 0;
    while (true) {
        at = head.find('<', at);
        // A '<' as the last byte does not show what it opens, so the answer is empty.
        if (at == std::string_view::npos || at + 1 >= head.size()) return {};
        const std::string_view rest = head.substr(at);
        std::string_view close;
        if (rest.starts_with("<?"))
            close = "?>";
        else if (rest.starts_with("<!--"))
            close = "-->";
        else if (rest.starts_with("<!"))
            close = ">";
        if (close.empty()) break;
        // Goes on from the closing mark, so a '<' inside a comment or processing instruction is
        // not taken for the root.
        at = head.find(close, at + 2);
        if (at == std::string_view::npos) return {};
    }
    std::size_t end = at + 1;
    while (end < head.size() && (g_ascii_isalnum(head[end]) || head[end] == '_' ||
                                 head[end] == '-' || head[end] == '.' || head[end] == ':'))
        ++end;
    // A name that touches the end of the head may be cut off, so it is not reported. `<a:Root>`
    // has a '>' after the name and gives "Root".
    if (end == head.size()) return {};
    std::string_view name = head.substr(at + 1, end - at - 1);
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    return std::string(name);
}

std::string DecodeBase64(std::string_view text, std::size_t maxBytes, const std::string& what) {
    std::string packed;
    packed.reserve(text.size());
    for (const char c : text) {
        if (IsBlank(c)) continue;
        // Checked here because g_base64_decode does not report characters outside the alphabet.
        if (!g_ascii_isalnum(c) && c != '+' && c != '/' && c != '=')
            throw InputError(what + ": not base64 (the character '" + std::string(1, c) + "')");
        packed += c;
    }
    const std::size_t pad = packed.find('=');
    // Padding is at most two '=' and only at the end: "QQ==" passes, "Q===" and "QQ=A" do not.
    if (packed.size() % 4 != 0 ||
        (pad != std::string::npos &&
         (pad + 2 < packed.size() || packed.find_first_not_of('=', pad) != std::string::npos)))
        throw InputError(what + ": base64 of a wrong length or padding");
    // Refuses oversized text before decoding allocates for it. The 2 allows for padding: with a
    // limit of 1, "QQ==" counts as 3 here but decodes to 1 byte. The exact check follows after
    // decoding.
    if (packed.size() / 4 * 3 > maxBytes + 2)
        throw InputError(what + ": more than " + std::to_string(maxBytes) + " bytes of base64");
    gsize length = 0;
    const std::unique_ptr<guchar, decltype(&g_free)> decoded(
        packed.empty() ? nullptr : g_base64_decode(packed.c_str(), &length), g_free);
    if (length > maxBytes)
        throw InputError(what + ": more than " + std::to_string(maxBytes) + " bytes of base64");
    return std::string(reinterpret_cast<const char*>(decoded.get()), length);
}

}  // namespace qelecg::formats::xml
