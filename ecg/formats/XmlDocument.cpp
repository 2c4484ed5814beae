#include "formats/XmlDocument.h"

#include <glib.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "core/Errors.h"
#include "core/InputFile.h"

namespace qelecg::formats::xml {
namespace {

struct FreeContext {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// Any entity declaration stops the parse: the document is then refused.
void RefuseEntity(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    *static_cast<bool*>(ctxt->_private) = true;
    xmlStopParser(ctxt);
}
void RefuseUnparsedEntity(void* ctx, const xmlChar* name, const xmlChar* publicId,
                          const xmlChar* systemId, const xmlChar*) {
    RefuseEntity(ctx, name, 0, publicId, systemId, nullptr);
}

std::string_view View(const xmlChar* text) {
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
    if (bytes.size() > static_cast<std::size_t>(kMaxXmlFileBytes))
        throw InputError(path + ": an XML file of more than " +
                         std::to_string(kMaxXmlFileBytes >> 20) + " MB");
    const std::unique_ptr<xmlParserCtxt, FreeContext> ctxt(xmlNewParserCtxt());
    if (!ctxt) throw InputError(path + ": no memory to parse the XML");
    bool declaresEntities = false;
    ctxt->_private = &declaresEntities;
    ctxt->sax->entityDecl = RefuseEntity;
    ctxt->sax->unparsedEntityDecl = RefuseUnparsedEntity;
    // No DTD is loaded, no entity substituted, nothing fetched; errors are collected, not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                        XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS;
    xmlDoc* parsed = xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()),
                                       nullptr, nullptr, options);
    Document doc(parsed);
    if (declaresEntities)
        throw InputError(path + ": the XML declares entities, which qelprint does not read");
    if (!parsed || !ctxt->wellFormed || !doc.root()) {
        const xmlError* error = xmlCtxtGetLastError(ctxt.get());
        std::string why = error && error->message ? std::string(Trim(error->message))
                                                  : std::string("no root element");
        if (error && error->line > 0) why = "line " + std::to_string(error->line) + ": " + why;
        throw InputError(path + ": not well-formed XML (" + why + ")");
    }
    return doc;
}

Document Document::Read(const std::string& path, const std::string& kind) {
    std::string bytes;
    if (const FileProblem problem = ReadInputFile(path, bytes, kMaxXmlFileBytes);
        problem != FileProblem::kNone)
        throw InputError(path + ": " + Describe(problem, kind));
    return Parse(bytes, path);
}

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
        for (Node t = a->children; t; t = t->next) value += View(t->content);
        return value;
    }
    return std::nullopt;
}

std::string Text(Node element) {
    if (!element) return {};
    const std::unique_ptr<xmlChar, decltype(xmlFree)> content(xmlNodeGetContent(element), xmlFree);
    return std::string(Trim(View(content.get())));
}

std::optional<std::string> TextAt(Node from, std::string_view path) {
    Node found = Find(from, path);
    if (!found) return std::nullopt;
    std::string text = Text(found);
    if (text.empty()) return std::nullopt;
    return text;
}

std::string DecodeBase64(std::string_view text, std::size_t maxBytes, const std::string& what) {
    std::string packed;
    packed.reserve(text.size());
    for (const char c : text) {
        if (IsBlank(c)) continue;
        if (!g_ascii_isalnum(c) && c != '+' && c != '/' && c != '=')
            throw InputError(what + ": not base64 (the character '" + std::string(1, c) + "')");
        packed += c;
    }
    const std::size_t pad = packed.find('=');
    if (packed.size() % 4 != 0 ||
        (pad != std::string::npos &&
         (pad + 2 < packed.size() || packed.find_first_not_of('=', pad) != std::string::npos)))
        throw InputError(what + ": base64 of a wrong length or padding");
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
