/*
 * Checks the XML layer on small documents held in strings: looking up elements and attributes,
 * decoding character sets and base64, and refusing bad input. Documents that should parse are
 * queried through the free functions on their root. Input that should be refused is run in a
 * lambda by ThrowsInputErrorWith, together with a piece of the expected message, often the
 * document name handed to the parser. Tests that need real files write them into a TempDir of
 * their own, so no test depends on another.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Errors.h"
#include "ecg/Helpers.h"
#include "formats/XmlDocument.h"
#include "support/TempDir.h"

namespace qelecg {
namespace {

namespace xml = formats::xml;
using qelprt::test::TempDir;
using test::ThrowsInputErrorWith;

TEST(XmlDocument, FindsChildrenByLocalNameWhateverTheirNamespace) {
    // One lead carries a prefix bound to another namespace and one uses the default namespace;
    // both must match the plain name "lead", in document order.
    const auto doc = xml::Document::Parse(
        "<?xml version=\"1.0\"?><r xmlns=\"urn:hl7-org:v3\" xmlns:x=\"urn:x\">"
        "<x:lead code=\"I\"> 1 2 </x:lead><lead code=\"II\">3</lead><other/></r>",
        "t.xml");
    EXPECT_EQ(xml::LocalName(doc.root()), "r");
    const auto leads = xml::Children(doc.root(), "lead");
    ASSERT_EQ(leads.size(), 2u);
    EXPECT_EQ(xml::Attribute(leads[0], "code"), "I");
    EXPECT_EQ(xml::Attribute(leads[1], "code"), "II");
    EXPECT_EQ(xml::Attribute(leads[1], "unit"), std::nullopt);
    // The spaces around the text are trimmed, the one inside it stays.
    EXPECT_EQ(xml::Text(leads[0]), "1 2");
    EXPECT_EQ(xml::Child(doc.root(), "missing"), nullptr);
}

TEST(XmlDocument, FollowsAPathOfFirstChildren) {
    const auto doc = xml::Document::Parse(
        "<a><b><c>x</c></b><b><c>y</c><d>z</d></b><e>&amp;&#65;</e></a>", "t.xml");
    EXPECT_EQ(xml::TextAt(doc.root(), "b/c"), "x");
    // The path takes the first b and does not go back to try the second, which is the one that has
    // a d.
    EXPECT_EQ(xml::TextAt(doc.root(), "b/d"), std::nullopt);
    EXPECT_EQ(xml::Find(doc.root(), "b/c/none"), nullptr);
    EXPECT_EQ(xml::TextAt(doc.root(), "e"), "&A");
}

TEST(XmlDocument, ReadsLatin1ByItsDeclarationAndUtf16ByItsBom) {
    // Byte fc is u-umlaut in Latin-1; text comes out as UTF-8, where the same letter is c3 bc.
    const auto latin = xml::Document::Parse(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><n>M\xfcller</n>", "t.xml");
    EXPECT_EQ(xml::Text(latin.root()), "M\xc3\xbcller");
    // The bytes ff fe are the little-endian byte order mark, and the document has no declaration
    // that names an encoding.
    std::string utf16 = "\xff\xfe";
    for (const char c : std::string("<n>\xfc</n>")) {
        utf16 += c;
        // A zero high byte after each character is enough, because Latin-1 codes equal the UTF-16
        // units of the same characters.
        utf16 += '\0';
    }
    const auto wide = xml::Document::Parse(utf16, "t.xml");
    EXPECT_EQ(xml::Text(wide.root()), "\xc3\xbc");
}

TEST(XmlDocument, RefusesATruncatedDocumentNamingTheLine) {
    // The expected text stops before the line number, so the number itself is not pinned down.
    EXPECT_TRUE(ThrowsInputErrorWith([] { xml::Document::Parse("<a>\n<b>1</b>\n<c>2", "cut.xml"); },
                                     "cut.xml: not well-formed XML (line "));
    EXPECT_TRUE(ThrowsInputErrorWith([] { xml::Document::Parse("", "empty.xml"); }, "empty.xml"));
}

// The entity points at a file that really exists, so a parser that followed it would have content
// to show. The document must be refused for declaring the entity, and the message must not carry
// the file's text.
TEST(XmlDocument, NeverReadsAnExternalEntity) {
    TempDir dir;
    const auto secret = dir.Write("secret.txt", "TOP-SECRET-CONTENT");
    const std::string text = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file://" +
                             secret.string() + "\">]><a>&x;</a>";
    try {
        const auto doc = xml::Document::Parse(text, "xxe.xml");
        // Reached only when parsing succeeds; the failure then prints what the entity turned into.
        FAIL() << "parsed, with the text \"" << xml::Text(doc.root()) << "\"";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("declares entities"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("TOP-SECRET"), std::string::npos);
    }
}

// Each entity repeats the one before it ten times, so l9 would expand to 10^9 copies of "lol",
// about 3 GB. The refusal must come from the declarations.
TEST(XmlDocument, RefusesEntityExpansion) {
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><l>&l9;</l>";
    EXPECT_TRUE(ThrowsInputErrorWith([&] { xml::Document::Parse(laughs, "lol.xml"); },
                                     "declares entities"));
}

TEST(XmlDocument, AcceptsADoctypeNamingADtdWithoutLoadingIt) {
    TempDir dir;
    // A DTD that, if loaded, would make the document invalid by declaring an entity.
    dir.Write("x.dtd", "<!ENTITY boom \"boom\">");
    // A DOCTYPE that only names a DTD is accepted, unlike the entity declarations inside the
    // document in the tests above.
    const auto doc = xml::Document::Parse("<?xml version=\"1.0\"?><!DOCTYPE RestingECG SYSTEM \"" +
                                              (dir.path() / "x.dtd").string() +
                                              "\"><RestingECG><A>1</A></RestingECG>",
                                          "muse.xml");
    EXPECT_EQ(xml::TextAt(doc.root(), "A"), "1");
}

TEST(XmlDocument, ReadsAFileWithinItsBound) {
    TempDir dir;
    const auto file = dir.Write("a.xml", "<a>1</a>");
    EXPECT_EQ(xml::Text(xml::Document::Read(file.string(), "XML file").root()), "1");
    EXPECT_TRUE(ThrowsInputErrorWith(
        [&] { xml::Document::Read((dir.path() / "none.xml").string(), "XML file"); }, "none.xml"));
    // One byte over the limit, passed to Parse from memory, so no file of that size has to be
    // written.
    const std::string big(static_cast<std::size_t>(xml::kMaxXmlFileBytes) + 1, ' ');
    EXPECT_TRUE(ThrowsInputErrorWith([&] { xml::Document::Parse(big, "big.xml"); }, "big.xml"));
}

TEST(XmlDocument, DecodesBase64WithinABound) {
    // White space between the digits is skipped.
    EXPECT_EQ(xml::DecodeBase64("SGVs\n bG8=", 16, "data"), "Hello");
    EXPECT_EQ(xml::DecodeBase64("", 16, "data"), "");
    // The text decodes to five bytes, one more than the limit of 4.
    EXPECT_TRUE(ThrowsInputErrorWith([] { xml::DecodeBase64("SGVsbG8=", 4, "data"); },
                                     "data: more than 4 bytes"));
    EXPECT_TRUE(
        ThrowsInputErrorWith([] { xml::DecodeBase64("SGV*bG8=", 16, "data"); }, "not base64"));
    // Seven characters do not make whole groups of four.
    EXPECT_TRUE(ThrowsInputErrorWith([] { xml::DecodeBase64("SGVsbG8", 16, "data"); }, "length"));
    // Here a pad character stands in the first group, with more digits after it.
    EXPECT_TRUE(ThrowsInputErrorWith([] { xml::DecodeBase64("SG=sbG8=", 16, "data"); }, "padding"));
}

}  // namespace
}  // namespace qelecg
