// `tarnwick features`, `tarnwick vars` and `tarnwick lang`: a project's feature selection, its variables at
// the start of a run on the current machine, and its language strings, as the engine computes them.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "Command.h"
#include "FileArgument.h"
#include "platform/AsciiCase.h"
#include "plugins/TWMessages.h"
#include "project/FeatureSelection.h"
#include "project/LanguageTables.h"
#include "project/ParseText.h"
#include "project/PredefinedVariables.h"
#include "project/ProjectNotifications.h"
#include "project/StartVariables.h"
#include "project/TWClasses.h"
#include "script/Evaluator.h"

namespace tw::tool {

// Parses the document a file argument names; false after printing the parser's message (XmlCommands.cpp).
bool ParseDocumentFile(const std::string& path, xml::TXMLTag& tag);

namespace {

using project::TtwMainDatabase;

// A project loaded with the evaluator, the conditions and the language strings working as in the engine.
class ProjectSession {
public:
    ProjectSession() {
        plugins::InstallMessageFunctions(evaluator_, blocks_);
        script::SetErrorBoxSink(script::WriteErrorToStderr);
        script::InstallEvaluator(&evaluator_, &database_);
        project::InstallLanguageStringHook();
        project::ConditionsEnabled = true;
    }
    // Runs in reverse of the constructor: conditions go off and the language, evaluator and error
    // hooks are cleared inside the destructor body, which runs before the members those hooks
    // point at are destroyed.
    ~ProjectSession() {
        project::ConditionsEnabled = false;
        project::SetLanguageStringHook(nullptr);
        script::InstallEvaluator(nullptr, nullptr);
        script::SetErrorBoxSink(nullptr);
    }
    ProjectSession(const ProjectSession&) = delete;
    ProjectSession& operator=(const ProjectSession&) = delete;

    // Loads --project; false after printing why it did not load.
    bool Open(Arguments& arguments) {
        // Unlike the script commands, --project is required here, so the database is never left
        // empty.
        const std::string path = TakeOption(arguments, "--project");
        if (path.empty()) throw UsageError{"--project FILE is required"};
        xml::TXMLTag tag;
        // On a parse failure the user sees two lines, the parser's own message and this one.
        if (!ParseDocumentFile(path, tag)) {
            std::fprintf(stderr, "%s: the project does not load\n", path.c_str());
            return false;
        }
        // The root name is compared ignoring ASCII case.
        if (!SameText(tag.Name(), TtwMainDatabase::RootElement)) {
            std::fprintf(stderr, "%s: the root element is \"%s\", not \"tw2project\"\n", path.c_str(),
                         tag.Name().c_str());
            return false;
        }
        database_.Assign(tag);
        // Installed only after Assign, so record_ collects the notifications sent by the later
        // steps, which Tracer prints and then clears.
        project::InstallProjectNotifications(database_, &record_);
        return true;
    }

    TtwMainDatabase& Database() { return database_; }
    project::TtwProjectNotificationRecord& Record() { return record_; }

private:
    TtwMainDatabase database_;
    script::TtwEvaluator evaluator_;
    plugins::TtwMessageParamsBlocks blocks_;
    project::TtwProjectNotificationRecord record_;
};

// Registry and INI variables in conditions need a machine; without one they fail when read.
void AttachMachineIfNamed(Arguments& arguments) {
    // A machine counts as named when the environment variable is set or any argument is
    // "--machine" or starts with "--machine="; once `named` is true it stays true.
    bool named = std::getenv("TARNWICK_MACHINE") != nullptr;
    for (const std::string& word : arguments)
        named = named || word == "--machine" || word.starts_with("--machine=");
    if (named) AttachMachineFrom(arguments);
}

const char* StateWord(int state) {
    // 0 maps to "off", 1 to "on", and every other value, such as 2, to "partial".
    return state == 0 ? "off" : state == 1 ? "on" : "partial";
}

// What --trace prints after a step: the features whose state changed and the notifications sent.
class Tracer {
public:
    // The snapshot taken here is the baseline, so the first Step reports the features that the
    // initial selection or the install type changed.
    Tracer(ProjectSession& session, bool enabled) : session_(session), enabled_(enabled) {
        const auto states = States();
        before_ = std::map<const project::TtwFeature*, int>(states.begin(), states.end());
    }

    // When tracing is off this returns at once, so nothing is printed and neither the record nor
    // the baseline is touched.
    void Step(const std::string& what) {
        if (!enabled_) return;
        std::printf("%s\n", what.c_str());
        const auto after = States();
        for (const auto& [feature, state] : after) {
            auto old = before_.find(feature);
            // A feature that is absent from the previous snapshot is reported as changed.
            if (old == before_.end() || old->second != state)
                std::printf("  changed: %s %s\n", feature->ID.c_str(), StateWord(state));
        }
        for (const auto& entry : session_.Record().Entries) {
            if (entry.event == project::EV_FEATURESTATECHANGED)
                std::printf("  sent: EV_FEATURESTATECHANGED %s %d\n", entry.id.c_str(), entry.state);
            else if (entry.event == project::EV_INSTALLTYPECHANGED)
                std::printf("  sent: EV_INSTALLTYPECHANGED %s\n", entry.id.c_str());
        }
        // Clearing here makes each step list only the notifications sent since the previous step.
        session_.Record().Entries.clear();
        before_ = std::map<const project::TtwFeature*, int>(after.begin(), after.end());
    }

private:
    // Each enabled feature's state in tree order.
    std::vector<std::pair<const project::TtwFeature*, int>> States() {
        std::vector<std::pair<const project::TtwFeature*, int>> states;
        // The depth argument is ignored because only pointer and state pairs are needed for the
        // comparison.
        project::ForEachFeature(*session_.Database().Features, [&](project::TtwFeature& feature, int) {
            states.emplace_back(&feature, project::GetState(feature));
        });
        return states;
    }

    ProjectSession& session_;
    bool enabled_;
    std::map<const project::TtwFeature*, int> before_;
};

struct Setting {
    std::string id;
    bool select;
};

// "A=1" gives {A, true} and "A=0" gives {A, false}; "=1" fails the equals == 0 test, "A" has no
// '=' so its value is empty and fails, and "A=2" fails the value test.
Setting ParseSetting(const std::string& text) {
    const std::size_t equals = text.find('=');
    const std::string value = equals == std::string::npos ? "" : text.substr(equals + 1);
    if (equals == 0 || (value != "0" && value != "1"))
        throw UsageError{"--set expects ID=0 or ID=1, not " + text};
    return {text.substr(0, equals), value == "1"};
}

bool HasFeature(TtwMainDatabase& database, const std::string& id) {
    // FindFeature fills parent and next, but only whether it returned a feature matters here.
    project::TtwFeature *parent = nullptr, *next = nullptr;
    return database.Features->FindFeature(id, parent, next) != nullptr;
}

int Features(const Arguments& given) {
    Arguments arguments = given;
    AttachMachineIfNamed(arguments);
    const std::string type = TakeOption(arguments, "--type");
    std::vector<Setting> settings;
    for (const std::string& text : TakeRepeatedOption(arguments, "--set"))
        settings.push_back(ParseSetting(text));
    // Every option is taken before the session opens, so after Open removes --project any word
    // that is left is unexpected.
    const bool trace = TakeFlag(arguments, "--trace");
    ProjectSession session;
    if (!session.Open(arguments)) return 1;
    if (!arguments.empty()) throw UsageError{"unexpected '" + arguments[0] + "'"};
    TtwMainDatabase& database = session.Database();
    // All IDs are checked before anything is applied, so a bad --set exits with 1 having printed
    // nothing to stdout.
    for (const Setting& setting : settings)
        if (!HasFeature(database, setting.id)) {
            std::fprintf(stderr, "--set %s: the project has no enabled feature of that ID\n",
                         setting.id.c_str());
            return 1;
        }

    Tracer tracer(session, trace);
    // Without --type the fresh preselection gives the initial selection; with one, a false return
    // means the ID is unknown and the command exits before any setting is applied.
    if (type.empty()) {
        project::PreselectFresh(database, "");
        tracer.Step("initial selection");
    } else if (!project::SetActiveInstallType(database, type)) {
        std::fprintf(stderr, "--type %s: the project has no enabled install type of that ID\n", type.c_str());
        return 1;
    } else {
        tracer.Step("install type " + type);
    }
    for (const Setting& setting : settings) {
        // Settings are applied in command-line order, each seeing the result of the ones before
        // it; the plug-in answer appears only in the trace.
        const int answer = project::SetFeatureByPlugin(database, setting.id, setting.select);
        tracer.Step("set " + setting.id + "=" + (setting.select ? "1" : "0") + " (answer " +
                    std::to_string(answer) + ")");
    }
    project::ForEachFeature(*database.Features, [](project::TtwFeature& feature, int depth) {
        // The "%*s" with an empty string pads two spaces per level, so a feature at depth 2 is
        // indented four spaces.
        std::printf("%*s%s %s\n", depth * 2, "", feature.ID.c_str(), StateWord(project::GetState(feature)));
    });
    // The cast matches %lld whatever integer type GetSelectionSize returns.
    std::printf("size: %lld KB\n", static_cast<long long>(project::GetSelectionSize(database)));
    return 0;
}

int Vars(const Arguments& given) {
    Arguments arguments = given;
    // Unlike features, this command always attaches a machine, because the start variables are
    // read from it.
    AttachMachineFrom(arguments);
    const std::string exeArgument = TakeOption(arguments, "--exe");
    // Without --exe the setup is taken to run from the default path; a given path is converted
    // with MachinePathOf.
    const std::string exe = exeArgument.empty() ? "C:\\Setup\\setup.exe" : MachinePathOf(exeArgument);
    ProjectSession session;
    if (!session.Open(arguments)) return 1;
    std::vector<std::string> params;
    // Only words after a leading "--" become program arguments, so "-- -var:A=1" gives params
    // {"-var:A=1"}; any other leftover word is a usage error.
    if (!arguments.empty() && arguments[0] == "--")
        params.assign(arguments.begin() + 1, arguments.end());
    else if (!arguments.empty())
        throw UsageError{"unexpected '" + arguments[0] + "' (program arguments follow --)"};
    TtwMainDatabase& database = session.Database();
    std::vector<std::string> order;
    // This is set before the start variables are defined, so date and time values are formatted as
    // the engine formats them.
    project::UseEngineDateTimeFormats();
    project::DefineStartVariables(database, {exe, params}, true, &order);
    // The order list can repeat names; the map keeps the first position, and each value is read
    // after all definitions have run, so a variable defined twice prints once with its final
    // value.
    std::map<std::string, bool, TextLess> printed;
    for (const std::string& name : order)
        if (printed.emplace(name, true).second)
            std::printf("%s=%s\n", name.c_str(), project::GetVariable(&database, name, "").c_str());
    return 0;
}

int Lang(const Arguments& given) {
    Arguments arguments = given;
    AttachMachineFrom(arguments);
    const std::string language = TakeOption(arguments, "--language");
    ProjectSession session;
    if (!session.Open(arguments)) return 1;
    if (arguments.empty()) throw UsageError{"expects at least one string NAME"};
    TtwMainDatabase& database = session.Database();
    // An explicit --language must name an engine table; otherwise the predefined variables are
    // defined first so that ChooseLanguage sees them, and an empty choice means there is no table.
    if (!language.empty()) {
        if (!project::SetLanguage(database, language)) {
            std::fprintf(stderr, "--language %s: the project has no engine table for that language\n",
                         language.c_str());
            return 1;
        }
    } else {
        project::DefinePredefinedVariables(database, {"C:\\Setup\\setup.exe", {}});
        if (project::ChooseLanguage(database).empty()) {
            std::fprintf(stderr, "the project has no engine language table to choose from\n");
            return 1;
        }
    }
    // LangID is read after either branch has set the language and is used as the table ID for
    // every lookup.
    const std::string lngID = project::GetVariable(&database, "LangID", "");
    int result = 0;
    for (const std::string& name : arguments) {
        std::string text;
        // A missing name sets the result to 1 but the loop goes on, so with A found and B missing,
        // A is printed and the exit code is 1.
        if (!project::LookupString(database, lngID, "", name, text)) {
            std::fprintf(stderr, "%s: not in the %s table\n", name.c_str(), lngID.c_str());
            result = 1;
            continue;
        }
        // The looked-up text only confirms that the name exists; the output comes from expanding
        // "[NAME]", so references inside the string are resolved as the engine resolves them.
        std::printf("%s\n", project::ParseText(&database, "[" + name + "]").c_str());
    }
    return result;
}

const Registration features{"features", "--project FILE [--type ID] [--set ID=0|1]... [--trace]",
                            "apply the install type (or the initial selection) and each setting, then print "
                            "every feature's state in tree order and the selection size",
                            Features};
const Registration vars{
    "vars", "--project FILE [--exe PATH] [-- ARGS...]",
    "print the variables that a setup at PATH (default C:\\Setup\\setup.exe) started with ARGS "
    "sets on the machine before it loads its plug-ins, in their order: the -var:NAME=VALUE switches of "
    "ARGS, then the predefined variables",
    Vars};
const Registration lang{
    "lang", "--project FILE [--language ID] NAME...",
    "print each language string NAME (engine messages as Strings.N) as the chosen language "
    "resolves it",
    Lang};

} // namespace
} // namespace tw::tool
