// The XML dialect: parsing, error messages with their positions, writing back, and file load and save.
#include <gtest/gtest.h>

#include <string>

#include "support/TempMachine.h"
#include "xml/nvXMLParser.h"

namespace tw::xml {
namespace {

// Returns the parser's message, or "" when the text loads. Exceptions of other types pass through.
std::string ErrorOf(const std::string& text) {
    TXMLTag tag;
    try {
        tag.LoadFromText(text);
    } catch (const TXMLParserError& error) {
        return error.what();
    }
    return "";
}

// Like ErrorOf, but the root's end tag is required.
std::string EndErrorOf(const std::string& text) {
    TXMLTag tag;
    try {
        tag.LoadFromText(text, TXMLEnd::RequireRootEnd);
    } catch (const TXMLParserError& error) {
        return error.what();
    }
    return "";
}

// Parses and writes back in the writer's form: tab indents and CR LF.
std::string RoundTrip(const std::string& text) {
    TXMLTag tag;
    tag.LoadFromText(text);
    return tag.GetText();
}

// Lines count from 1, split at CR LF. Position is the 1-based column of the offending character:
// in "<a x=\"1\"y", 'y' is the ninth character. An end tag with no open element is compared with
// an empty name.
TEST(XmlParser, ErrorMessagesAndPositions) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"<a x=\"1\"y=\"2\">", "White space or tag closing expected. Line 1, position 9."},
        {"< a>", "Invalid character in the tag name. Line 1, position 2."},
        {"<a.b/>", "Invalid character in the tag name. Line 1, position 3."},
        {"<a x=1>", "Opening quote character (single or double) expected. Line 1, position 6."},
        {"<a><b></a>", "End tag \"a\" does not match the start tag \"b\". Line 1, position 9."},
        {"<a><b></b ></c>", "End tag \"c\" does not match the start tag \"a\". Line 1, position 14."},
        {"<!DOCTYPE x>", "Syntax error. Line 1, position 2."},
        {"<a><!-x></a>", "Double-hyphen (\"--\") expected. Line 1, position 6."},
        {"<a><!-- a -- b --></a>", "Right angle bracket (\">\") expected. Line 1, position 13."},
        {"<a\r\n\r\n%/>", "Invalid character in the attribute name. Line 3, position 1."},
        {"<a\r\nb\r\n%/>",
         "Equals sign (\"=\") expected between attribute name and value. Line 3, position 1."},
        {"<a x y>", "Equals sign (\"=\") expected between attribute name and value. Line 1, position 6."},
        {"<a =\"1\"/>", "Attribute name expected. Line 1, position 4."},
        {"<a/ >", "Right angle bracket (\">\") expected. Line 1, position 4."},
        {"<?xml ?x><a/>", "Right angle bracket (\">\") expected. Line 1, position 8."},
        {"<a x/>", ""}, // a name without value before "/" ends the tag
        {"</a>", "End tag \"a\" does not match the start tag \"\". Line 1, position 3."},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
}

TEST(XmlParser, BuildsTheTreeAsTheDialectSays) {
    TXMLTag tag;
    // The BOM and <?xml?> are skipped, and element names are lowercased, so </child> closes
    // <Child>. Text is trimmed, with inner white space collapsed to one space. Anything after the
    // root's end, such as "<junk <<<", is not read.
    tag.LoadFromText("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- before --><A B='x' c = \"1\" >\r\n"
                     "\t<Child>  hello \t\r\n  world  </child><!--\r\n kept -->\r\n<empty/></a> <junk <<<");
    EXPECT_EQ(tag.Name(), "a");
    // Attribute names keep their case and are stored as "name=value", with the spaces around '='
    // dropped.
    ASSERT_EQ(tag.Attributes, (std::vector<std::string>{"B=x", "c=1"}));
    EXPECT_EQ(tag.Line, 0);
    // text "", child, text "", comment, text "", empty, text ""
    ASSERT_EQ(tag.Children.Count(), 7);
    const TXMLTag& child = tag.Children[1];
    EXPECT_EQ(child.Name(), "child");
    EXPECT_EQ(child.Parent, &tag);
    EXPECT_EQ(child.Line, 3);
    EXPECT_EQ(child.Column, 2);
    ASSERT_EQ(child.Children.Count(), 1);
    EXPECT_EQ(child.Children[0].Kind, xkText);
    EXPECT_EQ(child.Children[0].Text, "hello world");
    EXPECT_EQ(tag.Children[3].Kind, xkComment);
    EXPECT_EQ(tag.Children[3].Text, "\r\n kept ");
    EXPECT_EQ(tag.Children[0].Kind, xkText);
    EXPECT_EQ(tag.Children[0].Text, "");
    EXPECT_EQ(tag.Children[5].Name(), "empty");
    EXPECT_EQ(tag.Children[5].Children.Count(), 0);
}

TEST(XmlParser, EdgesOfTheDialect) {
    TXMLTag tag;
    // Empty text gives a nameless tag with no children and no error.
    tag.LoadFromText("");
    EXPECT_EQ(tag.Name(), "");
    EXPECT_EQ(tag.Children.Count(), 0);

    // Unclosed documents keep what was read.
    tag.LoadFromText("<a><b>");
    ASSERT_EQ(tag.Children.Count(), 2);
    EXPECT_EQ(tag.Children[0].Kind, xkText);
    EXPECT_EQ(tag.Children[1].Name(), "b");

    // Duplicated attributes are kept; quotes of the other kind, '<' and '>' stand in values.
    tag.LoadFromText("<a x='1\"<>' x=\"\t2\r\n\" y='&#x26;#x41;'/>");
    EXPECT_EQ(tag.Attributes, (std::vector<std::string>{"x=1\"<>", "x=2", "y=&#x41;"}));

    // `</A>` closes `<a>`; `<a></a>` has one empty text child.
    tag.LoadFromText("<a></A>");
    ASSERT_EQ(tag.Children.Count(), 1);
    EXPECT_EQ(tag.Children[0].Text, "");
}

// A document the engine reads back whole must reach its root's end tag; cut short anywhere, it is refused
// and names the innermost element left open.
TEST(XmlParser, ATextCutShortIsRefusedWhenTheRootsEndIsRequired) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"<a>", "The document ends inside the element \"a\". Line 1, position 3."},
        {"<a", "The document ends inside the element \"a\". Line 1, position 2."},
        {"<a/", "The document ends inside the element \"a\". Line 1, position 3."},
        {"<a x='1", "The document ends inside the element \"a\". Line 1, position 7."},
        {"<a><b x='1'", "The document ends inside the element \"b\". Line 1, position 11."},
        {"<a><b/>", "The document ends inside the element \"a\". Line 1, position 7."},
        {"<a>\r\n\t<b></b", "The document ends inside the element \"b\". Line 2, position 7."},
        {"<a><!-- c", "The document ends inside the element \"a\". Line 1, position 9."},
        {"<a><b></b></a", "The document ends inside the element \"a\". Line 1, position 13."},
        {"", ""},
        {"<?xml?><!-- only a comment -->", ""},
        {"<a/>", ""},
        {"<a><b/></a> <junk", ""}, // what follows the root's end is never read
    };
    for (const Case& c : cases) EXPECT_EQ(EndErrorOf(c.text), c.message) << c.text;

    TXMLTag written;
    written.LoadFromText("<root v='1'><list><item id='a'/><item id='b'>text</item></list><!-- c --></root>");
    const std::string text = written.GetText();
    // 7 is the length of "</root>", so complete is the first cut that holds the whole root.
    const std::size_t complete = text.find("</root>") + 7;
    for (std::size_t cut = 2; cut < text.size(); ++cut) // every cut once the root's name has begun
        EXPECT_EQ(EndErrorOf(text.substr(0, cut)).empty(), cut >= complete) << text.substr(0, cut);
}

// Only lower-case "&#x" followed by two hexadecimal digits and one more character is decoded. What
// a decoded escape produces is not scanned again. Trimming comes after decoding.
TEST(XmlParser, UnescapesAttributeValuesBackwards) {
    struct Case {
        const char* value;
        const char* decoded;
    } cases[] = {
        {"x&#x26;#x41;y", "x&#x41;y"},
        {"&#x41;&#x62;", "Ab"},
        {"a&#x4A!", "aJ"},    // the sixth character is dropped unchecked
        {"&#X41;", "&#X41;"}, // upper-case x is not an escape
        {"&amp;&#65;", "&amp;&#65;"},
        {"&#x4", "&#x4"},
        {"  v&#x0D;&#x0A;", "v"}, // decoded and then trimmed
    };
    for (const Case& c : cases) EXPECT_EQ(UnescapeAttributeValue(c.value), std::string(c.decoded)) << c.value;
    // Letters that are not hexadecimal digits still take the escape's place and give a zero byte
    // here.
    EXPECT_EQ(UnescapeAttributeValue("a&#xZZ;b"), std::string("a\0b", 3));
}

TEST(XmlWriter, EscapesValuesAndChoosesTheQuote) {
    // '&', CR, LF and bytes 0x7F and 0xBF are escaped. 0xC0, '<', '>' and the quote not in use
    // stay as they are.
    EXPECT_EQ(EscapeAttributeValue("a&b\r\n\x7F\xBF\xC0 <>!#$%'", '"'),
              "a&#x26;b&#x0D;&#x0A;&#x7F;&#xBF;\xC0 <>!#$%'");
    EXPECT_EQ(EscapeAttributeValue(std::string("a\0b", 3), '"'), "a&#x00;b");
    TXMLTag tag;
    tag.SetName("A");
    tag.Attributes = {"both=\"it's\"", "plain=x&#x41;y", "noequals"};
    // A value holding '"' is written in single quotes, with its ' escaped as &#x27;. An entry with
    // no '=' is written with an empty value.
    EXPECT_EQ(tag.GetAttributesText(), "both='\"it&#x27;s\"' plain=\"x&#x26;#x41;y\" noequals=\"\"");
}

// Each depth adds a tab, and lines end in CR LF. <b> </b> still gets a start and end tag. Text and
// comments are written without indent, and the empty comment is left out.
TEST(XmlWriter, WritesIndentedTreesWithCrLf) {
    EXPECT_EQ(
        RoundTrip("<tw2project version=\"1\"><variables><variable name=\"A\"/></variables></tw2project>"),
        "<tw2project version=\"1\">\r\n\t<variables>\r\n\t\t<variable name=\"A\"/>\r\n\t</variables>\r\n"
        "</tw2project>\r\n");
    // Empty text nodes still make a start and end tag; text and comments have no indent.
    EXPECT_EQ(RoundTrip("<a><b> </b><c>text &amp; more</c><!-- note --><!--  --></a>"),
              "<a>\r\n\t<b>\r\n\t</b>\r\n\t<c>\r\ntext &amp; more\r\n\t</c>\r\n<!-- note -->\r\n</a>\r\n");
    TXMLTag tag;
    tag.SetName("r");
    auto unnamed = std::make_unique<TXMLTag>();
    unnamed->Children.AddChild(std::make_unique<TXMLTag>());
    tag.Children.AddChild(std::move(unnamed));
    // GetText(2) indents the tag by two tabs. The nameless child and grandchild write nothing.
    EXPECT_EQ(tag.GetText(2), "\t\t<r>\r\n\t\t</r>\r\n");
}

TEST(XmlWriter, RoundTripIsStable) {
    const std::string text = "<a b='\"' c=\"&#x01;&#xC0;\"><d>x</d><!-- c --><e f=\"&#x26;\"/></a>";
    const std::string once = RoundTrip(text);
    // A second round trip changes nothing, so the written form reads back as itself.
    EXPECT_EQ(RoundTrip(once), once);
}

TEST(XmlTag, AssignMakesADeepCopyAndObjectsThatAreNotTagsAreRefused) {
    TXMLTag source;
    source.LoadFromText("<a x='1'><b><c/></b>t<!--k--></a>");
    TXMLTag copy;
    // The copy is deep: its Parent pointers point into the copy. Line is not copied and reads 0.
    copy.Assign(source);
    EXPECT_EQ(copy.GetText(), source.GetText());
    EXPECT_EQ(copy.Children[1].Line, 0);
    EXPECT_EQ(copy.Children[1].Children[0].Parent, &copy.Children[1]);

    // A tag can take the copy of a node of its own subtree.
    copy.Assign(copy.Children[1]);
    EXPECT_EQ(copy.GetText(), "<b>\r\n\t<c/>\r\n</b>\r\n");

    struct Other : TPersistent {
        std::string ClassName() const override { return "TOther"; }
    } other;
    // Assigning a non-tag to a tag throws, and so does the reverse, naming both classes.
    EXPECT_THROW(copy.Assign(other), EConvertError);
    try {
        other.Assign(copy);
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "Cannot assign a TXMLTag to a TOther");
    }
}

TEST(XmlParser, HostileInputEndsCleanly) {
    // Nesting beyond the bound is refused; up to it, every walk works without recursion limits.
    std::string deep;
    // MaxTagDepth + 1 nested elements load; one more is refused. The accepted depth is then copied
    // and written, giving the same length.
    for (int i = 0; i <= MaxTagDepth; ++i) deep += "<a>";
    EXPECT_EQ(ErrorOf(deep + "<a>").rfind("Elements nested too deeply.", 0), 0u);
    TXMLTag tag;
    tag.LoadFromText(deep);
    TXMLTag copy;
    copy.Assign(tag);
    EXPECT_EQ(copy.GetText().size(), tag.GetText().size());

    std::string million;
    // A million unclosed elements give an error, not a crash.
    for (int i = 0; i < 1000000; ++i) million += "<a>";
    EXPECT_FALSE(ErrorOf(million).empty());

    std::string wide = "<a";
    for (int i = 0; i < 100000; ++i) wide += " x" + std::to_string(i) + "='v'";
    tag.LoadFromText(wide + "/>");
    EXPECT_EQ(tag.Attributes.size(), 100000u);

    // The embedded zero byte and the bytes 0x80 and 0xFF make the text fail to parse.
    const std::string binary("<a\0b>\x80\xFF</a>", 12);
    EXPECT_FALSE(ErrorOf(binary).empty());
    const std::string sample = "<a x='1'><b>t</b><!-- c --><?d?></a>";
    // Every prefix of the sample is parsed. The loop checks only that each parse returns.
    for (std::size_t cut = 0; cut <= sample.size(); ++cut) ErrorOf(sample.substr(0, cut));
}

TEST(XmlTag, LoadAndSaveThroughTheMachine) {
    test::TempMachine machine;
    TXMLTag tag;
    // A missing file, or a tag with no name, gives false rather than an exception.
    EXPECT_FALSE(tag.LoadFromFile("C:\\missing.xml"));
    EXPECT_FALSE(tag.SaveToFile("C:\\unnamed.xml"));
    tag.LoadFromText("<a x='1'><b/></a>");
    ASSERT_TRUE(tag.SaveToFile("C:\\doc.xml"));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("doc.xml")), tag.GetText());
    TXMLTag loaded;
    // The path's case does not matter on drive C, so "c:\\DOC.XML" finds doc.xml.
    ASSERT_TRUE(loaded.LoadFromFile("c:\\DOC.XML"));
    EXPECT_EQ(loaded.GetText(), tag.GetText());
    test::WriteHostFile(machine.HostPath("bad.xml"), "<a><b></a>");
    // A file that fails to parse throws, unlike a missing file, which returns false.
    EXPECT_THROW(loaded.LoadFromFile("C:\\bad.xml"), TXMLParserError);
}

} // namespace
} // namespace tw::xml
