// Parsing, loading and saving a generated project document of about 20 MB, with expat parsing the same bytes
// in the same run as the reference.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "project/TWClasses.h"

namespace {

// Components make up most of the size; 9,200 of them give about 20 MB in total.
constexpr int ComponentCount = 9200; // about 20 MB

// Each component has 10 files, 5 registry values and 3 INI entries, plus a comment and the
// character references &#x22; and &#x26;. A parser must therefore handle comments and decode
// references.
std::string MakeComponent(int n) {
    const std::string id = "comp" + std::to_string(n);
    std::string text =
        "\t\t<component id=\"" + id + "\" name=\"Component " + std::to_string(n) + "\" dst=\"%AppDir%\\" +
        id + "\" size=\"" + std::to_string(100 + n) +
        "\" condition=\"(%InstallMode% = 1) and FileExists(&#x22;%SysDir%\\x.dll&#x22;)\">\r\n";
    text += "\t\t\t<!-- files of " + id + " -->\r\n\t\t\t<files>\r\n";
    for (int f = 0; f < 10; ++f)
        text += "\t\t\t\t<file id=\"" + id + "_f" + std::to_string(f) + "\" src=\"data\\" + id + "\\file" +
                std::to_string(f) + ".dll\" dst=\"%AppDir%\\bin\\file" + std::to_string(f) +
                ".dll\" flags=\"shared,reg_server\"/>\r\n";
    text += "\t\t\t</files>\r\n\t\t\t<registry>\r\n";
    for (int r = 0; r < 5; ++r)
        text += "\t\t\t\t<reg key=\"HKLM\\Software\\Vendor\\" + id + "\" param=\"Value" + std::to_string(r) +
                "\" value=\"%AppDir%\\" + id + "\" type=\"str\"/>\r\n";
    text += "\t\t\t</registry>\r\n\t\t\t<inifiles>\r\n";
    for (int i = 0; i < 3; ++i)
        text += "\t\t\t\t<ini file=\"%AppDir%\\settings.ini\" section=\"" + id + "\" param=\"Key" +
                std::to_string(i) + "\" value=\"Some value &#x26; more\"/>\r\n";
    text += "\t\t\t</inifiles>\r\n\t\t</component>\r\n";
    return text;
}

// Built once, on first use, by the lambda. Every benchmark parses the same bytes.
const std::string& Document() {
    static const std::string document = [] {
        std::string text = "<?xml version=\"1.0\"?>\r\n<tw2project version=\"2\">\r\n\t<components>\r\n";
        for (int n = 0; n < ComponentCount; ++n) text += MakeComponent(n);
        text += "\t</components>\r\n\t<variables>\r\n";
        // 2,000 variables follow the components.
        for (int v = 0; v < 2000; ++v)
            text += "\t\t<var name=\"Var" + std::to_string(v) + "\" value=\"value " + std::to_string(v) +
                    "\"/>\r\n";
        text += "\t</variables>\r\n</tw2project>\r\n";
        return text;
    }();
    return document;
}

void ParseTagTree(benchmark::State& state) {
    const std::string& document = Document();
    for (auto _ : state) {
        // Each iteration builds a new tag tree from the whole document.
        auto tag = std::make_unique<tw::xml::TXMLTag>();
        tag->LoadFromText(document);
        benchmark::DoNotOptimize(tag->Children.Count());
        // Freeing the tree is left out, as expat's figure has no tree to free.
        state.PauseTiming();
        // The tree is freed while the timer is paused.
        tag.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
    state.counters["document_MB"] = double(document.size()) / 1e6;
}

// Expat with handlers for elements, text and comments, as a tree builder would need them.
void ParseWithExpat(benchmark::State& state) {
    const std::string& document = Document();
    for (auto _ : state) {
        // A new parser is made on every iteration, so no parser state carries over between runs.
        XML_Parser parser = XML_ParserCreate(nullptr);
        long events = 0;
        // Every handler counts into `events` through the user-data pointer. The lambdas capture
        // nothing, so they convert to the plain function pointers expat takes.
        XML_SetUserData(parser, &events);
        XML_SetElementHandler(
            parser, [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(data); },
            [](void* data, const XML_Char*) { ++*static_cast<long*>(data); });
        XML_SetCharacterDataHandler(parser,
                                    [](void* data, const XML_Char*, int) { ++*static_cast<long*>(data); });
        XML_SetCommentHandler(parser, [](void* data, const XML_Char*) { ++*static_cast<long*>(data); });
        // Fed in blocks, as a reader of a file would feed it.
        constexpr std::size_t Block = 64 * 1024;
        // The isFinal flag is true only when `at + size` reaches the document's end. The last
        // block may be shorter than Block.
        for (std::size_t at = 0; at < document.size(); at += Block) {
            const std::size_t size = std::min(Block, document.size() - at);
            // On a parse error, the error text is reported through SkipWithError.
            if (XML_Parse(parser, document.data() + at, int(size), at + size == document.size()) !=
                XML_STATUS_OK)
                state.SkipWithError(XML_ErrorString(XML_GetErrorCode(parser)));
        }
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}

// The timed part covers parsing into a database and destroying it at the end of the loop body.
void LoadProject(benchmark::State& state) {
    const std::string& document = Document();
    for (auto _ : state) {
        tw::project::TtwMainDatabase database;
        database.LoadFromText(document, "tw2project");
        benchmark::DoNotOptimize(database.Components->Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}

// The project is loaded once, before timing. Each iteration then only serializes it.
void SaveProject(benchmark::State& state) {
    const std::string& document = Document();
    tw::project::TtwMainDatabase database;
    database.LoadFromText(document, "tw2project");
    std::size_t size = 0;
    for (auto _ : state) size = database.SaveToText("tw2project").size();
    // The bytes counted are the saved text's size, not the input document's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

} // namespace

// The four benchmarks are registered in order: tag tree, expat, load and save, all in
// milliseconds.
BENCHMARK(ParseTagTree)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseWithExpat)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadProject)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveProject)->Unit(benchmark::kMillisecond);
