// `tarnwick xml format` and `tarnwick project format` run as an author runs them.
#include <gtest/gtest.h>

#include "support/TempMachine.h"
#include "tools/ToolRunner.h"

namespace tw::test {
namespace {

// Each test gets a fresh scratch folder in SetUp, and TearDown removes it with its contents, so
// files written by one test never reach another.
class DocumentCommands : public ::testing::Test {
protected:
    void SetUp() override { folder = MakeTempFolder(); }
    void TearDown() override { RemoveTree(folder); }
    // Writes the text to the named file inside the scratch folder and returns the full path, ready
    // to pass to the tool.
    std::string Write(const std::string& name, const std::string& text) {
        WriteHostFile(folder + "/" + name, text);
        return folder + "/" + name;
    }
    std::string folder;
};

TEST_F(DocumentCommands, XmlFormatPrintsTheTreeOrTheParserMessage) {
    ToolResult result =
        RunTarnwick({"xml", "format", Write("a.xml", "<?xml?><A x='1'><b/>t<!--c--></A>junk")});
    EXPECT_EQ(result.exitCode, 0);
    // The expected output shows several changes. The declaration and the trailing "junk" after the
    // root are dropped, and the element name is lowercased. Attribute quotes become double quotes,
    // and every line ends with CRLF. Only the child element is indented with a tab; the text and
    // the comment stay at the left edge.
    EXPECT_EQ(result.out, "<a x=\"1\">\r\n\t<b/>\r\nt\r\n<!--c-->\r\n</a>\r\n");

    // A mismatched end tag fails with exit code 1 and prints nothing on standard output. The
    // parser's message goes to standard error, with a position counted within the second line,
    // after the CRLF.
    result = RunTarnwick({"xml", "format", Write("bad.xml", "<a>\r\n<b></a>")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "End tag \"a\" does not match the start tag \"b\". Line 2, position 6.\n");

    // A missing file and a missing path argument both fail with exit code 1.
    EXPECT_EQ(RunTarnwick({"xml", "format", folder + "/missing.xml"}).exitCode, 1);
    EXPECT_EQ(RunTarnwick({"xml", "format"}).exitCode, 1);
}

TEST_F(DocumentCommands, ProjectFormatSavesTheLoadedDocumentBack) {
    const std::string project =
        Write("p.xml", "<tw2project><components><component id='core'><registry>"
                       "<reg type='mstr' key='k'/></registry></component></components>"
                       "<!-- end --></tw2project>");
    ToolResult result = RunTarnwick({"project", "format", project});
    EXPECT_EQ(result.exitCode, 0);
    // The output shows what loading adds. The component gains a name equal to its id, and
    // attributes are written sorted by name. The comment keeps its place, and a variables section
    // with EventParams and EventResult is appended.
    EXPECT_EQ(result.out,
              "<tw2project>\r\n\t<components>\r\n\t\t<component id=\"core\" name=\"core\">\r\n"
              "\t\t\t<registry>\r\n\t\t\t\t<reg key=\"k\" type=\"mstr\"/>\r\n\t\t\t</registry>\r\n"
              "\t\t</component>\r\n\t</components>\r\n<!-- end -->\r\n\t<variables>\r\n"
              "\t\t<var name=\"EventParams\" value=\"0\"/>\r\n\t\t<var name=\"EventResult\" value=\"0\"/>\r\n"
              "\t</variables>\r\n</tw2project>\r\n");

    // The root given as "ACTIONS" matches <actions>, and the unknown <x/> comes back as <action/>.
    result = RunTarnwick(
        {"project", "format", "--root", "ACTIONS", Write("a.xml", "<actions><if/><x/></actions>")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "<actions>\r\n\t<if/>\r\n\t<action/>\r\n</actions>\r\n");

    // A root name that differs from the document's root fails with a message naming both. An
    // unknown root name and an unquoted attribute value also fail.
    result = RunTarnwick({"project", "format", "--root", "languages", project});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("the root element is \"tw2project\", not \"languages\""), std::string::npos);
    EXPECT_EQ(RunTarnwick({"project", "format", "--root", "bogus", project}).exitCode, 1);
    EXPECT_EQ(RunTarnwick({"project", "format", Write("bad.xml", "<tw2project x=1>")}).exitCode, 1);
}

} // namespace
} // namespace tw::test
