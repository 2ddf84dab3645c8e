// The generic evaluator: its tables, its lookups and the single-pass scanner.
#include "script/nvExprEval.h"

#include "script/StringFunctions.h"

namespace tw::script {

namespace errors = evaluator_errors;

namespace {

// The message puts the text, a blank line, the expression and the position on CR LF separated
// lines, e.g. "Unknown operator.\r\n\r\nExpression: 1+-2\r\nPosition: 2".
std::string FormatError(const std::string& text, const std::string& expression, int position) {
    return text + "\r\n\r\nExpression: " + expression + "\r\nPosition: " + std::to_string(position);
}

// Every control code and the space count as blank, for the trim that Evaluate applies at both
// ends.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

TnvCharSet Letters() {
    return MakeCharRange('A', 'Z') | MakeCharRange('a', 'z');
}

} // namespace

TnvEvaluatorError::TnvEvaluatorError(const std::string& text, const std::string& expression, int position)
    : std::runtime_error(FormatError(text, expression, position)), text_(text), position_(position) {}

TnvCharSet MakeCharSet(std::string_view members) {
    TnvCharSet set;
    // Each character sets the bit of its unsigned byte value, so characters above 127 use bits 128
    // to 255 rather than negative indices.
    for (char member : members) set.set(static_cast<unsigned char>(member));
    return set;
}

TnvCharSet MakeCharRange(char first, char last) {
    TnvCharSet set;
    // The counter is a wider unsigned type, so a range ending at character 255 still terminates; a
    // first above last gives an empty set.
    for (unsigned c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c)
        set.set(c);
    return set;
}

// Identifiers are ASCII digits, letters and underscore. Symbolic operators are built from the
// listed punctuation, word operators from letters only, and either quote mark opens a quoted
// operand.
TnvEvaluator::TnvEvaluator()
    : IdentChars(MakeCharRange('0', '9') | Letters() | MakeCharSet("_")),
      OperatorChars(MakeCharSet("!#$%&*+-/:<=>?@\\^|~")), WordOperatorChars(Letters()),
      QuoteChars(MakeCharSet("\"'")) {}

TnvOperator& TnvEvaluator::AddOperator(const std::string& name, uint8_t arity, int32_t priority,
                                       TnvOperatorHandler handler, void* data) {
    // The operator is indexed under its whole name. A name added twice keeps both entries, but
    // FindOperator returns only the first.
    return operators_.Add(TnvOperator{name, arity, priority, std::move(handler), data, 0}, {name});
}

TnvFunction& TnvEvaluator::AddFunction(const std::string& name, int32_t paramCount,
                                       TnvFunctionHandler handler, void* data) {
    // A name such as "max,maximum" is indexed under each comma-separated alias, all pointing to
    // one entry; entries sharing a name can differ by argument count.
    return functions_.Add(TnvFunction{name, paramCount, std::move(handler), data, 0}, SplitCommas(name));
}

TnvOperator* TnvEvaluator::FindOperator(std::string_view name) const {
    const auto* named = operators_.Named(name);
    return named ? named->front() : nullptr;
}

TnvFunction* TnvEvaluator::FindFunction(std::string_view name, int count) const {
    const auto* named = functions_.Named(name);
    if (!named) return nullptr;
    // Entries are tried in insertion order, so an earlier entry taking any count (-1) hides later
    // fixed-count entries of the same name.
    for (TnvFunction* function : *named)
        if (count == -1 || function->ParamCount == -1 || function->ParamCount == count) return function;
    return nullptr;
}

// The default accepts every operand unchanged.
bool TnvEvaluator::ResolveOperand(std::string&, TnvEvalContext&) {
    return true;
}

// The scanner. Every invocation (the whole text, a parenthesised subexpression, a function's argument list)
// is a frame on an explicit stack, so that nesting depth costs heap memory, not machine stack.
class TnvScanner {
public:
    TnvScanner(TnvEvaluator& evaluator, std::string_view text, TnvEvalContext& context)
        : evaluator_(evaluator), text_(text), context_(context) {}

    std::string Run();

private:
    // ExpectOperand skips spaces before a value, and InOperand collects a name, number or quoted
    // text. ExpectOperator skips spaces before an operator, comma or ')', and InOperator collects
    // an operator token. AfterFunctionName checks whether a known function name has an argument
    // list.
    enum class State { ExpectOperand, InOperand, ExpectOperator, InOperator, AfterFunctionName };

    struct Frame {
        State state = State::ExpectOperand;
        std::string token;
        // True once the token holds an identifier character or began with a quote; an unquoted
        // token ending empty raises "Expression expected.".
        bool content = false;
        std::size_t tokenStart = 0;
        // A unary operator read but not yet applied; ProcessOperand applies it to the next
        // completed operand.
        const TnvOperator* prefix = nullptr;
        std::string value; // the accumulated value
        // At most two binary operators wait: first with its right operand, and second once a
        // further operator arrives. ProcessOperand folds them back to one as soon as second has
        // its operand.
        const TnvOperator* first = nullptr;
        std::string firstRight;
        const TnvOperator* second = nullptr;
        std::string secondRight;
        std::string pendingFunction;
        bool readsArguments = false; // this frame reads the argument list of `function`
        std::string function;
        TnvArguments arguments;
        bool quoted = false;
        char quote = 0;
        // True after an operand, so the next operator token is binary; false at the start or after
        // an operator, where a symbol is read as a prefix.
        bool binary = false;
        // The class the operator token began in; the token grows only within it, so "1 and-2"
        // reads "and" and then the prefix "-".
        const TnvCharSet* operatorClass = nullptr;
    };

    [[noreturn]] void Fail(const char* text, std::size_t at) const {
        // Positions are 1-based: the character at index 0 is position 1.
        throw TnvEvaluatorError(text, std::string(text_), int(at) + 1);
    }
    [[noreturn]] void Fail(const char* text) const { Fail(text, pos_); }

    bool Is(const TnvCharSet& set, char c) const { return set.test(static_cast<unsigned char>(c)); }

    // Each step handles the character at the cursor and answers whether the cursor advances past it.
    bool Step(char c);
    bool ExpectOperand(Frame& frame, char c);
    bool InOperand(Frame& frame, char c);
    bool ExpectOperator(Frame& frame, char c);
    bool InOperator(Frame& frame, char c);
    bool AfterFunctionName(Frame& frame, char c);
    void EndOfText(Frame& frame);
    void Finish(Frame& frame);
    void Open(bool readsArguments, std::string function);

    void CompleteOperand(Frame& frame);
    void ProcessOperand(Frame& frame, std::string operand);
    void Flush(Frame& frame);
    std::string Apply(const TnvOperator& op, bool binary, const std::string& left, const std::string& right);
    std::string Call(const std::string& name, const TnvArguments& arguments, const char* missing);

    TnvEvaluator& evaluator_;
    std::string_view text_;
    TnvEvalContext& context_;
    std::size_t pos_ = 0;
    std::vector<Frame> frames_;
    std::string result_;
};

std::string TnvScanner::Run() {
    frames_.reserve(8);
    frames_.emplace_back();
    // Steps that answer false leave the cursor for the next state to re-read the same character.
    // At the end of the text, each pass closes the innermost frame, until popping the outermost
    // stores result_ and empties the stack.
    while (!frames_.empty()) {
        if (pos_ >= text_.size()) {
            EndOfText(frames_.back());
            Finish(frames_.back());
            continue;
        }
        if (Step(text_[pos_])) ++pos_;
    }
    return result_;
}

bool TnvScanner::Step(char c) {
    Frame& frame = frames_.back();
    switch (frame.state) {
    case State::ExpectOperand:
        return ExpectOperand(frame, c);
    case State::InOperand:
        return InOperand(frame, c);
    case State::ExpectOperator:
        return ExpectOperator(frame, c);
    case State::InOperator:
        return InOperator(frame, c);
    case State::AfterFunctionName:
        return AfterFunctionName(frame, c);
    }
    return true;
}

bool TnvScanner::ExpectOperand(Frame& frame, char c) {
    if (c == ' ') return true;
    // A symbol here begins a prefix operator; binary is cleared so InOperator stores it as prefix.
    if (Is(evaluator_.OperatorChars, c)) {
        frame.binary = false;
        frame.state = State::ExpectOperator;
        return false;
    }
    if (Is(evaluator_.QuoteChars, c)) {
        frame.token.clear();
        frame.quote = c;
        frame.quoted = frame.content = true;
        // tokenStart marks the opening quote, which is consumed here and never joins the token.
        frame.tokenStart = pos_;
        frame.state = State::InOperand;
        return true;
    }
    if (c == '(') {
        // The parenthesis is consumed here before the nested frame starts, so the step answers
        // false and Run does not advance again.
        ++pos_;
        Open(false, {});
        return false;
    }
    frame.token.clear();
    frame.content = false; // a word read as a prefix operator leaves no content behind
    frame.tokenStart = pos_;
    frame.state = State::InOperand;
    return false;
}

bool TnvScanner::InOperand(Frame& frame, char c) {
    if (frame.quoted) {
        if (c == frame.quote) {
            // A doubled quote inside quoted text stands for one: 'it''s' yields it's. The first
            // quote is skipped here and the second consumed by returning true.
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == c) {
                frame.token += c;
                ++pos_;
                return true;
            }
            frame.quoted = false;
            // A quoted operand completes directly, so quoted text equal to an operator or function
            // name stays a plain value.
            CompleteOperand(frame);
            return true;
        }
        frame.token += c;
        return true;
    }
    if (Is(evaluator_.QuoteChars, c)) Fail(errors::UnquotedQuote);
    if (Is(evaluator_.IdentChars, c)) {
        frame.token += c;
        frame.content = true;
        return true;
    }
    // Any other character ends an unquoted token and is read again in the next state.
    if (const TnvOperator* op = evaluator_.FindOperator(frame.token)) {
        // Two prefix operators in a row are rejected; the second raises "Expression expected.".
        if (frame.prefix) Fail(errors::ExpressionExpected);
        frame.prefix = op;
        frame.binary = false;
        frame.state = State::ExpectOperand;
    } else if (evaluator_.IsFunction(frame.token, -1)) {
        frame.pendingFunction = frame.token;
        frame.state = State::AfterFunctionName;
    } else if (!frame.content) {
        Fail(errors::ExpressionExpected);
    } else if (c == '(') {
        // A name the tables do not know, when followed by '(', is reported at the name's start.
        Fail(errors::UnknownFunction, frame.tokenStart);
    } else {
        CompleteOperand(frame);
    }
    return false;
}

bool TnvScanner::ExpectOperator(Frame& frame, char c) {
    if (c == ' ') return true;
    if (c == ')') {
        // In an argument list, ')' folds the pending operators and appends the last argument. The
        // function is then called with the full count; "Wrong quantity of parameters in function."
        // arises when no entry of the name accepts that count.
        if (frame.readsArguments) {
            Flush(frame);
            frame.arguments.push_back(std::move(frame.value));
            frame.value = Call(frame.function, frame.arguments, errors::WrongParamCount);
        }
        // The parenthesis is consumed before Finish pops this frame, so the parent resumes after
        // it.
        ++pos_;
        Finish(frame);
        return false;
    }
    if (c == ',') {
        // Commas separate arguments only. Each one folds the pending operators, so every argument
        // is complete before the next begins.
        if (!frame.readsArguments) Fail(errors::OperatorExpected);
        Flush(frame);
        frame.arguments.push_back(std::move(frame.value));
        frame.value.clear();
        frame.state = State::ExpectOperand;
        return true;
    }
    if (Is(evaluator_.OperatorChars, c))
        frame.operatorClass = &evaluator_.OperatorChars;
    else if (Is(evaluator_.WordOperatorChars, c))
        frame.operatorClass = &evaluator_.WordOperatorChars;
    else
        Fail(errors::OperatorExpected);
    frame.token.clear();
    frame.tokenStart = pos_;
    frame.state = State::InOperator;
    return false;
}

bool TnvScanner::InOperator(Frame& frame, char c) {
    if (Is(*frame.operatorClass, c)) {
        frame.token += c;
        return true;
    }
    const TnvOperator* op = evaluator_.FindOperator(frame.token);
    // Example: "1+-2" collects "+-" as one token, which raises "Unknown operator." at position 2
    // unless an operator of that name exists.
    if (!op) Fail(errors::UnknownOperator, frame.tokenStart);
    if (!frame.binary) {
        // A prefix already pending when another prefix token ends is reported at the character
        // before the cursor.
        if (frame.prefix) Fail(errors::ExpressionExpected, pos_ - 1);
        frame.prefix = op;
    } else if (!frame.first) {
        frame.first = op;
    } else {
        frame.second = op;
    }
    frame.state = State::ExpectOperand;
    return false;
}

bool TnvScanner::AfterFunctionName(Frame& frame, char c) {
    // Blanks may separate a function name from its '('. Anything else calls it with no arguments,
    // e.g. "pi*2"; when no entry takes zero arguments, that raises "Function parameters
    // expected.".
    if (c == ' ') return true;
    if (c == '(') {
        ++pos_;
        Open(true, frame.pendingFunction);
        return false;
    }
    frame.token = Call(frame.pendingFunction, {}, errors::ParamsExpected);
    frame.pendingFunction.clear();
    CompleteOperand(frame);
    return false;
}

void TnvScanner::EndOfText(Frame& frame) {
    switch (frame.state) {
    case State::ExpectOperand:
    case State::InOperator:
    case State::AfterFunctionName:
        // Fail never returns, so none of these states falls into the InOperand case.
        Fail(errors::ExpressionExpected);
    case State::InOperand:
        if (!frame.content) Fail(errors::ExpressionExpected);
        if (frame.quoted) Fail(errors::ClosingQuoteExpected);
        // A function name ending the text is called with zero arguments, as in AfterFunctionName.
        if (!frame.token.empty() && evaluator_.IsFunction(frame.token, -1))
            frame.token = Call(frame.token, {}, errors::ParamsExpected);
        if (!frame.token.empty() && !evaluator_.ResolveOperand(frame.token, context_))
            Fail(errors::CannotParseIdentifier);
        ProcessOperand(frame, std::move(frame.token));
        frame.state = State::ExpectOperator;
        break;
    case State::ExpectOperator:
        break;
    }
    // An argument list still open at the end: the function was never called, which is an error here
    // rather than a silently wrong value.
    if (frame.readsArguments) Fail(errors::ExpressionExpected);
}

void TnvScanner::Open(bool readsArguments, std::string function) {
    Frame nested;
    nested.readsArguments = readsArguments;
    nested.function = std::move(function);
    // The nested frame starts in ExpectOperand at the character after the parenthesis.
    frames_.push_back(std::move(nested));
}

// Ends the innermost frame and makes its value the operand of its parent (or the result).
void TnvScanner::Finish(Frame& frame) {
    // Pending operators are folded before the value leaves the frame.
    Flush(frame);
    std::string value = std::move(frame.value);
    bool wasCall = frame.readsArguments;
    frames_.pop_back();
    if (frames_.empty()) {
        result_ = std::move(value);
        return;
    }
    Frame& parent = frames_.back();
    parent.token = std::move(value);
    // After a call, the parent's remembered function name is dropped before the returned value
    // completes as the parent's operand.
    if (wasCall) parent.pendingFunction.clear();
    CompleteOperand(parent);
}

void TnvScanner::CompleteOperand(Frame& frame) {
    // ResolveOperand may rewrite the token before placement; afterwards the frame expects a binary
    // operator.
    if (!evaluator_.ResolveOperand(frame.token, context_)) Fail(errors::CannotParseIdentifier);
    ProcessOperand(frame, std::move(frame.token));
    frame.token.clear();
    frame.content = false;
    frame.binary = true;
    frame.state = State::ExpectOperator;
}

void TnvScanner::ProcessOperand(Frame& frame, std::string operand) {
    if (frame.prefix) {
        const TnvOperator* prefix = frame.prefix;
        frame.prefix = nullptr;
        operand = Apply(*prefix, false, {}, operand);
    }
    // The operand goes to the slot of the latest pending operator: secondRight, firstRight, or the
    // accumulated value when none waits.
    if (frame.second)
        frame.secondRight = std::move(operand);
    else if (frame.first)
        frame.firstRight = std::move(operand);
    else
        frame.value = std::move(operand);
    if (!frame.second) return;
    // With equal priorities the left pair folds first, so "8-3-2" gives 5 and then 3. With a
    // higher second priority the right pair folds, so in "1+2*3" firstRight becomes 6 before +
    // applies, giving 7.
    if (TnvEvaluator::ComparePriority(*frame.first, *frame.second) >= 0) {
        frame.value = Apply(*frame.first, true, frame.value, frame.firstRight);
        frame.first = frame.second;
        frame.firstRight = std::move(frame.secondRight);
    } else {
        frame.firstRight = Apply(*frame.second, true, frame.firstRight, frame.secondRight);
    }
    frame.second = nullptr;
    frame.secondRight.clear();
}

void TnvScanner::Flush(Frame& frame) {
    if (!frame.first) return;
    // Folds the single remaining pending operator into the value; a frame ends with no operator
    // pending.
    frame.value = Apply(*frame.first, true, frame.value, frame.firstRight);
    frame.first = nullptr;
    frame.firstRight.clear();
}

// The pending operator is the table's first entry of its name, so it needs no second lookup.
std::string TnvScanner::Apply(const TnvOperator& op, bool binary, const std::string& left,
                              const std::string& right) {
    // Arity is checked per use, so an operator registered only as binary raises "Wrong operator
    // arity" when used as a prefix.
    if (!(op.Arity & (binary ? opBinary : opUnary))) Fail(errors::WrongArity);
    std::string result;
    // An entry's own handler takes precedence; an empty one falls back to the derived evaluator.
    if (op.Handler)
        op.Handler(op, binary, left, right, context_, result);
    else
        evaluator_.ApplyOperator(op, binary, left, right, context_, result);
    return result;
}

std::string TnvScanner::Call(const std::string& name, const TnvArguments& arguments, const char* missing) {
    // The lookup uses the actual argument count. The caller chooses the error text for a miss,
    // which differs for calls with and without parentheses.
    const TnvFunction* function = evaluator_.FindFunction(name, int(arguments.size()));
    if (!function) Fail(missing);
    std::string result;
    if (function->Handler)
        function->Handler(arguments, context_, result);
    else
        evaluator_.CallFunction(*function, arguments, context_, result);
    return result;
}

std::string TnvEvaluator::Evaluate(std::string_view expression, TnvEvalContext& context) {
    while (!expression.empty() && IsBlank(expression.front())) expression.remove_prefix(1);
    while (!expression.empty() && IsBlank(expression.back())) expression.remove_suffix(1);
    // A blank-only expression yields empty text without scanning. Error positions count from the
    // first non-blank character, since the scanner sees only the trimmed text.
    if (expression.empty()) return {};
    return TnvScanner(*this, expression, context).Run();
}

} // namespace tw::script
