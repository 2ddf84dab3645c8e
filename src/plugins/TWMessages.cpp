// The registry of parameter blocks and the table of message names.
#include "plugins/TWMessages.h"

#include "script/EvaluatorValues.h"

namespace tw::plugins {

namespace {

// Events 1 to 27 and commands 256 to 284, in number order.
constexpr const char* kEventNames[] = {"EV_LOAD",
                                       "EV_UNLOAD",
                                       "EV_START",
                                       "EV_FINISH",
                                       "EV_SHOWDIALOGS",
                                       "EV_LANGUAGECHANGED",
                                       "EV_BEFOREINSTALL",
                                       "EV_AFTERINSTALL",
                                       "EV_BEFOREPROCESSITEMS",
                                       "EV_AFTERPROCESSITEMS",
                                       "EV_BEFOREPROCESSITEM",
                                       "EV_AFTERPROCESSITEM",
                                       "EV_INSTALLPROGRESS",
                                       "EV_FEATURESTATECHANGED",
                                       "EV_INSTALLTYPECHANGED",
                                       "EV_FILEVERSIONCONFLICT",
                                       "EV_GETPACKAGE",
                                       "EV_CHECKLAUNCHCONDITIONS",
                                       "EV_CALCFUNCTION",
                                       "EV_QUERYREBOOT",
                                       "EV_ABORTINSTALL",
                                       "EV_ROLLBACK",
                                       "EV_BEFORECMPUNINSTALL",
                                       "EV_AFTERCMPUNINSTALL",
                                       "EV_FUNCTIONREGISTERED",
                                       "EV_SELECTINSTALLMODE",
                                       "EV_CHECKGLOBALCONDITIONS"};
// Each name's number follows from its position. For example, CM_PARSETEXT, the fourth entry, is
// 256 + 3 = 259.
constexpr const char* kCommandNames[] = {
    "CM_ABORTINSTALL",      "CM_SUSPENDINSTALL",    "CM_RESUMEINSTALL",   "CM_PARSETEXT",
    "CM_GETLANGUAGE",       "CM_SETLANGUAGE",       "CM_GETVARIABLE",     "CM_SETVARIABLE",
    "CM_GETFEATURE",        "CM_GETFEATURESTATE",   "CM_SETFEATURESTATE", "CM_GETINSTALLTYPE",
    "CM_SETINSTALLTYPE",    "CM_SETPASSWORD",       "CM_GETPCPARAM",      "CM_GETPCGROUPNAMES",
    "CM_GETPCPARAMNAMES",   "CM_GETPCCUSTOMCONFIG", "CM_CALCEXPRESSION",  "CM_CALCBOOLEXPRESSION",
    "CM_REGISTERFUNCTION",  "CM_ADDLOGRECORD",      "CM_GETINSTALLICON",  "CM_ISPASSWORDVALID",
    "CM_CALCACTIONS",       "CM_GETFEATURESIZE",    "CM_GETSETUPSIZE",    "CM_DELETELOGRECORD",
    "CM_GETINSTALLTYPESIZE"};
constexpr int kFirstEvent = 1;
constexpr int kFirstCommand = 256;

// GetString returns a reference, so a missing parameter needs an empty string that outlives the
// call.
const std::string kEmpty;

} // namespace

// A number is kept as the text that script::FormatNumber produces, so CreateBlock adds it as a
// string parameter.
TtwParamValue::TtwParamValue(double value) : value_(script::FormatNumber(value)) {}

TtwMessageParamsBlocks::TtwMessageParamsBlocks() = default;

int TtwMessageParamsBlocks::CreateBlock() {
    // Numbers come from a counter that is never rewound, so a destroyed block's number is not
    // reused.
    int number = next_++;
    auto block = std::make_unique<TtwMessageParamsBlock>();
    block->Number = number;
    blocks_.emplace(number, std::move(block));
    return number;
}

int TtwMessageParamsBlocks::CreateBlock(const std::vector<TtwParamValue>& values) {
    int block = CreateBlock();
    for (const TtwParamValue& value : values) {
        // Each value becomes the parameter kind of the alternative it holds. Anything that is
        // neither int32_t nor bool is read as a string.
        if (const auto* number = std::get_if<int32_t>(&value.Value()))
            AddInteger(block, *number);
        else if (const auto* flag = std::get_if<bool>(&value.Value()))
            AddBoolean(block, *flag);
        else
            AddString(block, std::get<std::string>(value.Value()));
    }
    return block;
}

void TtwMessageParamsBlocks::DestroyBlock(int block) {
    // Block 0 stands for no block and is never looked up. An unknown number is ignored. Erasing
    // frees the block and every parameter in it.
    if (block != 0) blocks_.erase(block);
}

TtwMessageParamsBlock* TtwMessageParamsBlocks::Find(int block) {
    auto found = block == 0 ? blocks_.end() : blocks_.find(block);
    return found == blocks_.end() ? nullptr : found->second.get();
}

const TtwMessageParamsBlock* TtwMessageParamsBlocks::Find(int block) const {
    // The const overloads reuse the non-const lookups, which change nothing.
    return const_cast<TtwMessageParamsBlocks*>(this)->Find(block);
}

TtwMessageParam* TtwMessageParamsBlocks::Param(int block, int index) {
    TtwMessageParamsBlock* found = Find(block);
    // A missing block or an index outside 0 to count-1 gives null. Every getter and setter below
    // treats that case as a no-op or a neutral default.
    if (!found || index < 0 || std::size_t(index) >= found->Params.size()) return nullptr;
    return &found->Params[index];
}

const TtwMessageParam* TtwMessageParamsBlocks::Param(int block, int index) const {
    return const_cast<TtwMessageParamsBlocks*>(this)->Param(block, index);
}

int TtwMessageParamsBlocks::GetCount(int block) const {
    const TtwMessageParamsBlock* found = Find(block);
    return found ? int(found->Params.size()) : 0;
}

void TtwMessageParamsBlocks::SetCount(int block, int count) {
    // A negative count clears the block. Growing appends default-constructed parameters. Shrinking
    // drops parameters from the end, which invalidates references that GetString handed out for
    // them.
    if (TtwMessageParamsBlock* found = Find(block)) found->Params.resize(std::size_t(count < 0 ? 0 : count));
}

TtwParamKind TtwMessageParamsBlocks::GetType(int block, int index) const {
    const TtwMessageParam* param = Param(block, index);
    // A missing parameter reports the String kind, matching the "" that GetString returns for it.
    return param ? param->Kind : TtwParamKind::String;
}

const std::string& TtwMessageParamsBlocks::GetString(int block, int index) {
    TtwMessageParam* param = Param(block, index);
    if (!param) return kEmpty;
    // The text form is cached in Text while Kind stays unchanged. An Integer 42 stores "42" and
    // returns it; a later SetInteger does not update Text until the next GetString call. This
    // caching is why GetString is not const.
    if (param->Kind == TtwParamKind::Integer)
        param->Text = std::to_string(param->Number);
    else if (param->Kind == TtwParamKind::Boolean)
        param->Text = script::TruthText(param->Flag);
    return param->Text;
}

int32_t TtwMessageParamsBlocks::GetInteger(int block, int index) const {
    const TtwMessageParam* param = Param(block, index);
    if (!param) return 0;
    switch (param->Kind) {
    case TtwParamKind::String:
        // String parameters are converted on every call and are not cached.
        return script::ReadInteger(param->Text);
    case TtwParamKind::Integer:
        return param->Number;
    case TtwParamKind::Boolean:
        return param->Flag ? 1 : 0;
    }
    // This line is reached only for a Kind outside the three cases.
    return 0;
}

bool TtwMessageParamsBlocks::GetBoolean(int block, int index) const {
    const TtwMessageParam* param = Param(block, index);
    if (!param) return false;
    switch (param->Kind) {
    case TtwParamKind::String:
        return script::IsTrue(param->Text);
    case TtwParamKind::Integer:
        // Only exactly 1 is true, so an integer 2 reads as false.
        return param->Number == 1;
    case TtwParamKind::Boolean:
        return param->Flag;
    }
    return false;
}

void TtwMessageParamsBlocks::SetString(int block, int index, std::string value) {
    // The setters replace the whole parameter, kind included. They never grow the block: an index
    // beyond the count is ignored, and SetCount or the Add functions make room first.
    if (TtwMessageParam* param = Param(block, index))
        *param = TtwMessageParam{TtwParamKind::String, std::move(value)};
}

void TtwMessageParamsBlocks::SetInteger(int block, int index, int32_t value) {
    if (TtwMessageParam* param = Param(block, index))
        *param = TtwMessageParam{TtwParamKind::Integer, {}, value};
}

void TtwMessageParamsBlocks::SetBoolean(int block, int index, bool value) {
    if (TtwMessageParam* param = Param(block, index))
        *param = TtwMessageParam{TtwParamKind::Boolean, {}, 0, value};
}

void TtwMessageParamsBlocks::AddString(int block, std::string value) {
    // Adding to an unknown block, including block 0, does nothing.
    if (TtwMessageParamsBlock* found = Find(block))
        found->Params.push_back(TtwMessageParam{TtwParamKind::String, std::move(value)});
}

void TtwMessageParamsBlocks::AddInteger(int block, int32_t value) {
    if (TtwMessageParamsBlock* found = Find(block))
        found->Params.push_back(TtwMessageParam{TtwParamKind::Integer, {}, value});
}

void TtwMessageParamsBlocks::AddBoolean(int block, bool value) {
    if (TtwMessageParamsBlock* found = Find(block))
        found->Params.push_back(TtwMessageParam{TtwParamKind::Boolean, {}, 0, value});
}

TMessageStore::TMessageStore() {
    int number = kFirstEvent;
    // The built-in events and commands are entered in table order, so their positions in names_
    // follow that order.
    for (const char* name : kEventNames) Add(name, number++);
    number = kFirstCommand;
    for (const char* name : kCommandNames) Add(name, number++);
}

void TMessageStore::Add(std::string name, int number) {
    // try_emplace keeps the first entry for a name or number already present. names_ still records
    // every entry, and byNumber_ stores its position, which is the size before the push.
    byName_.try_emplace(name, number);
    byNumber_.try_emplace(number, names_.size());
    names_.emplace_back(std::move(name), number);
}

std::string TMessageStore::NameOf(int number) const {
    auto found = byNumber_.find(number);
    // An unknown number gives an empty name.
    return found == byNumber_.end() ? std::string() : names_[found->second].first;
}

int TMessageStore::NumberOf(std::string_view name) const {
    auto found = byName_.find(name);
    // 0 answers an unknown name, so 0 is never a registered message number.
    return found == byName_.end() ? 0 : found->second;
}

int TMessageStore::Register(std::string_view name) {
    if (int known = NumberOf(name)) return known;
    // A new name gets the next counter value. If that value is already in the table, NumberOf
    // finds the new name, while NameOf keeps giving the earlier one, because Add keeps the first
    // entry per number.
    Add(std::string(name), ++counter_);
    return counter_;
}

} // namespace tw::plugins
