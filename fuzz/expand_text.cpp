// Fuzzes text expansion: any text expanded with expressions on, in a main database whose variables refer to
// themselves and to each other.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "project/ParseText.h"
#include "project/TWClasses.h"
#include "project/Variables.h"
#include "script/Evaluator.h"

namespace {

void Discard(const std::string&, const std::string&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tw::script::TtwEvaluator evaluator;
    tw::script::SetErrorBoxSink(Discard);
    tw::project::TtwMainDatabase database;
    tw::project::SetVariable(&database, "Self", "%Self%");
    tw::project::SetVariable(&database, "A", "%A%x");
    tw::project::SetVariable(&database, "B", "%C%%C%");
    tw::project::SetVariable(&database, "C", "%B%%B%#1+1#");
    tw::script::InstallEvaluator(&evaluator, &database);
    tw::project::ConditionsEnabled = true;
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        tw::project::ParseText(&database, 0, text, true, true, false);
        tw::project::ParseText(&database, 0, text, false, true, true);
    } catch (const std::exception&) {
        // An expression error ends the expansion with the silent abort.
    }
    tw::script::InstallEvaluator(nullptr, nullptr);
    return 0;
}
