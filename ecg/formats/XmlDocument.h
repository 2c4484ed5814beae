// XML files read safely through libxml2: nothing is fetched from the network or the file system
// while parsing (no external DTD, no external entity), and a document that declares entities at
// all is refused, since none of the formats read needs them and they are how a small file
// expands without bound. libxml2 takes UTF-8, UTF-16 with a BOM and the charsets a declaration
// names; every text given back is UTF-8.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelecg::formats::xml {

// The largest XML file read: the parsed tree takes several times the file's size.
inline constexpr std::int64_t kMaxXmlFileBytes = std::int64_t{16} << 20;

using Node = const xmlNode*;

class Document {
public:
    // A document that is not well-formed or declares entities is an InputError naming `path`
    // and the line.
    static Document Parse(std::string_view bytes, const std::string& path);
    // The file read whole, at most kMaxXmlFileBytes; `kind` names it in the errors ("MUSE file").
    static Document Read(const std::string& path, const std::string& kind);

    Node root() const { return xmlDocGetRootElement(doc_.get()); }

private:
    struct Free {
        void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
    };
    explicit Document(xmlDoc* doc) : doc_(doc) {}
    std::unique_ptr<xmlDoc, Free> doc_;
};

// The element's name without its namespace prefix.
std::string_view LocalName(Node element);

// The child elements of that local name, whatever their namespace, in document order.
std::vector<Node> Children(Node parent, std::string_view name);
// The first of them, nullptr when there is none.
Node Child(Node parent, std::string_view name);
// The element down a path of local names ("RestingECGMeasurements/QRSDuration"), each step the
// first child of that name; nullptr when a step is missing.
Node Find(Node from, std::string_view path);

// The attribute of that name, without namespace; nullopt when it is absent.
std::optional<std::string> Attribute(Node element, std::string_view name);
// All text inside the element, blanks at either end removed; empty for nullptr.
std::string Text(Node element);
// The text of the element at a path, nullopt when the path or its text is missing.
std::optional<std::string> TextAt(Node from, std::string_view path);

// A decimal number ("4.88", "-12", "1e3"), blanks at either end allowed; nullopt for other text.
std::optional<double> Number(std::string_view text);
// A whole number in the range of long long, nullopt for other text.
std::optional<long long> WholeNumber(std::string_view text);

// The bytes of an XML file, at most kMaxXmlFileBytes; a file that cannot be read is an
// InputError naming `path`, with `kind` naming the file ("MUSE XML file").
std::string ReadXmlFileBytes(const std::string& path, const std::string& kind);

// The local name of the root element the first bytes of a file open, when they are XML (UTF-8,
// a single-byte charset, or UTF-16 with a BOM) and reach it; empty otherwise.
std::string RootNameOfHead(std::string_view head);

// The bytes base64 text stands for, blanks ignored. Text that is not base64 or stands for more
// than `maxBytes` bytes is an InputError saying `what` holds it.
std::string DecodeBase64(std::string_view text, std::size_t maxBytes, const std::string& what);

}  // namespace qelecg::formats::xml
