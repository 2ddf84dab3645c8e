// Message parameter blocks (numbered lists of typed values in one engine-wide registry), the table of
// message names and the per-message state that exposes a message's blocks to scripts.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/AsciiCase.h"

namespace tw::script {
class TtwEvaluator;
}
namespace tw::project {
class TtwMainDatabase;
}

namespace tw::plugins {

enum class TtwParamKind : uint8_t { String = 0, Integer = 1, Boolean = 2 };

struct TtwMessageParam {
    TtwParamKind Kind = TtwParamKind::String;
    std::string Text; // a string's value; the cached text of an integer or boolean once read as a string
    int32_t Number = 0;
    bool Flag = false;
};

struct TtwMessageParamsBlock {
    int Number = 0;
    // A deque, so that growing or cutting the block at its end leaves the other parameters (and the texts
    // handed out for them) where they are.
    std::deque<TtwMessageParam> Params;
};

// A value for building a block: integers and booleans keep their kind, texts become string parameters and
// floating-point numbers strings in the general number format. Other kinds do not convert to it, so
// engine code cannot hand over a value of a kind that a block cannot hold.
class TtwParamValue {
public:
    TtwParamValue(int32_t value) : value_(value) {}
    TtwParamValue(int16_t value) : value_(int32_t(value)) {}
    TtwParamValue(uint8_t value) : value_(int32_t(value)) {}
    TtwParamValue(bool value) : value_(value) {}
    TtwParamValue(char value) : value_(std::string(1, value)) {}
    TtwParamValue(const char* value) : value_(std::string(value ? value : "")) {}
    TtwParamValue(std::string_view value) : value_(std::string(value)) {}
    TtwParamValue(std::string value) : value_(std::move(value)) {}
    TtwParamValue(double value);
    TtwParamValue(float value) : TtwParamValue(double(value)) {}

    const std::variant<int32_t, bool, std::string>& Value() const { return value_; }

private:
    std::variant<int32_t, bool, std::string> value_;
};

// The registry of blocks. Block 0 is reserved and never handed out, so 0 always means "no block"; numbers
// are handed out in creation order and never reused. A number that names no block reads as the empty
// value, and writes to it do nothing.
class TtwMessageParamsBlocks {
public:
    TtwMessageParamsBlocks();

    int CreateBlock();
    int CreateBlock(const std::vector<TtwParamValue>& values);
    void DestroyBlock(int block);
    bool Exists(int block) const { return block != 0 && blocks_.count(block) != 0; }
    // The number of the newest block created so far (0 before the first).
    int Newest() const { return next_ - 1; }

    int GetCount(int block) const;
    void SetCount(int block, int count);
    TtwParamKind GetType(int block, int index) const;
    // The text stays valid until the parameter changes or its block is destroyed.
    const std::string& GetString(int block, int index);
    int32_t GetInteger(int block, int index) const;
    bool GetBoolean(int block, int index) const;
    void SetString(int block, int index, std::string value);
    void SetInteger(int block, int index, int32_t value);
    void SetBoolean(int block, int index, bool value);
    void AddString(int block, std::string value);
    void AddInteger(int block, int32_t value);
    void AddBoolean(int block, bool value);

private:
    TtwMessageParamsBlock* Find(int block);
    const TtwMessageParamsBlock* Find(int block) const;
    TtwMessageParam* Param(int block, int index);
    const TtwMessageParam* Param(int block, int index) const;

    std::unordered_map<int, std::unique_ptr<TtwMessageParamsBlock>> blocks_;
    int next_ = 1;
};

// Event and command numbers by name. Names registered later get 4096, 4097 and so on.
class TMessageStore {
public:
    TMessageStore();

    // "" when no name has the number.
    std::string NameOf(int number) const;
    // 0 when the name is unknown.
    int NumberOf(std::string_view name) const;
    // The name's number, registering an unknown name with the next free number.
    int Register(std::string_view name);

private:
    void Add(std::string name, int number);

    std::vector<std::pair<std::string, int>> names_;
    std::unordered_map<std::string, int, TextHash, TextEqual> byName_;
    std::unordered_map<int, std::size_t> byNumber_;
    int counter_ = 4095;
};

// The state of one message being dispatched: blocks created while it is handled are destroyed when it ends,
// and the main database's variables EventParams and EventResult name its blocks meanwhile (nested messages
// restore the outer message's numbers).
class TMessageState {
public:
    TMessageState(TtwMessageParamsBlocks& blocks, project::TtwMainDatabase& database)
        : blocks_(blocks), database_(database) {}

    void Begin(int inputBlock, int outputBlock);
    void End();

private:
    TtwMessageParamsBlocks& blocks_;
    project::TtwMainDatabase& database_;
    int mark_ = 0;
    std::string savedParams_;
    std::string savedResult_;
};

// Gives the evaluator's message functions (GetParam to DestroyParamsBlock) their handlers on `blocks`.
void InstallMessageFunctions(script::TtwEvaluator& evaluator, TtwMessageParamsBlocks& blocks);

} // namespace tw::plugins
