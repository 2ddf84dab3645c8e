// Fuzzes the engine's evaluator: any text as an expression, with text expansion on, in a fresh main database.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "plugins/TWMessages.h"
#include "project/TWClasses.h"
#include "project/Variables.h"
#include "script/Evaluator.h"

namespace {

void Discard(const std::string&, const std::string&) {}

struct Session {
    Session() {
        tw::plugins::InstallMessageFunctions(evaluator, blocks);
        // No box may wait for an answer here.
        evaluator.SetBuiltinHandler("MessageBox", 4,
                                    [](const auto&, auto&, std::string& result) { result.assign(1, '0'); });
        tw::script::SetErrorBoxSink(Discard);
    }
    tw::script::TtwEvaluator evaluator;
    tw::plugins::TtwMessageParamsBlocks blocks;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Session session;
    tw::project::TtwMainDatabase database;
    tw::project::SetVariable(&database, "A", "%B%x");
    tw::project::SetVariable(&database, "B", "%A%%A%");
    tw::project::SetVariable(&database, "N", "12.5");
    tw::script::InstallEvaluator(&session.evaluator, &database);
    tw::project::ConditionsEnabled = true;
    try {
        session.evaluator.Evaluate(&database, 0, std::string(reinterpret_cast<const char*>(data), size), 0,
                                   true);
    } catch (const std::exception&) {
        // Errors are the expected answer to most inputs; only crashes and hangs count.
    }
    tw::script::InstallEvaluator(nullptr, nullptr);
    return 0;
}
