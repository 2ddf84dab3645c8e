// Persistent property tables and the text forms of the property kinds.
#include "xml/nvXMLProperties.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "xml/nvXMLObjects.h"

namespace tw::xml {

// base_'s table already holds its own base's properties, so appending it flattens the whole chain
// into one sorted table.
TXMLClass::TXMLClass(std::string name, const TXMLClass* base, Factory factory,
                     std::vector<TPropInfo> ownProperties)
    : name_(std::move(name)), base_(base), factory_(factory), properties_(std::move(ownProperties)) {
    if (base_) properties_.insert(properties_.end(), base_->properties_.begin(), base_->properties_.end());
    // The stable sort keeps a class's own entry ahead of a base entry of the same name. Own
    // properties come first in the vector before sorting.
    std::stable_sort(properties_.begin(), properties_.end(),
                     [](const TPropInfo& a, const TPropInfo& b) { return CompareText(a.Name, b.Name) < 0; });
    // Entries are indexed in sorted order, so FindProperty answers positions into properties_.
    for (std::size_t i = 0; i < properties_.size(); ++i) index_.emplace(properties_[i].Name, i);
}

std::unique_ptr<TXMLObject> TXMLClass::Create(TXMLObject* owner) const {
    return factory_(owner);
}

// Also true when `other` is this class itself.
bool TXMLClass::InheritsFrom(const TXMLClass& other) const {
    for (const TXMLClass* c = this; c; c = c->base_)
        if (c == &other) return true;
    return false;
}

const TPropInfo* TXMLClass::FindProperty(std::string_view name) const {
    auto found = index_.find(name);
    return found == index_.end() ? nullptr : &properties_[found->second];
}

const std::vector<std::string>& TXMLClass::DefaultTexts() const {
    // Computed once, on first use, from a fresh instance without owner. defaultTexts_[i] pairs
    // with properties_[i], and object-valued properties get an empty text.
    std::call_once(defaultsMade_, [this] {
        const std::unique_ptr<TXMLObject> defaults = Create(nullptr);
        for (const TPropInfo& property : properties_)
            defaultTexts_.push_back(
                property.IsObject()
                    ? std::string()
                    : property.GetText(*defaults, defaults->EnumPrefix(LowerCase(property.Name))));
    });
    return defaultTexts_;
}

// Leading spaces are skipped but trailing ones fail. A sign may precede the '$' of hexadecimal, so
// "-$1" gives -1. On failure the value is left unchanged.
bool TryTextToInteger(std::string_view text, int32_t& value) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const bool hex = !text.empty() && text.front() == '$';
    if (hex) text.remove_prefix(1);
    if (text.empty()) return false;
    uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, hex ? 16 : 10);
    // from_chars into an unsigned type rejects a second sign, so "--1" fails here.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    // Hexadecimal covers the 32 bits ($FFFFFFFF is -1); decimal must fit the signed range.
    if (hex ? magnitude > UINT32_MAX : magnitude > (negative ? 2147483648ull : 2147483647ull)) return false;
    // The unsigned negation wraps, and its low 32 bits are the two's complement. Magnitude 5 with
    // a minus gives 0xFFFFFFFB, which is -5.
    const auto bits = static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
    value = static_cast<int32_t>(bits);
    return true;
}

int32_t TextToInteger(std::string_view text) {
    int32_t value = 0;
    // Any unreadable or out-of-range text reads as 0.
    return TryTextToInteger(text, value) ? value : 0;
}

double TextToFloat(std::string_view text) {
    text = TrimText(text);
    // from_chars takes no leading '+', so it is removed first. Trailing characters make the whole
    // text read as 0.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string FloatToText(double value) {
    char buffer[40];
    // Writes 15 significant digits with an upper-case E. 1e15 comes out as "1E+15" and 1.5e-7 as
    // "1.5E-07".
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    // The exponent is written without '+' and without leading zeros: 1E15, 1.5E-7.
    std::string text = buffer;
    const std::size_t e = text.find('E');
    if (e == std::string::npos) return text;
    std::size_t digits = e + 1;
    if (text[digits] == '+')
        text.erase(digits, 1);
    else if (text[digits] == '-')
        ++digits;
    while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
    return text;
}

std::string EnumToText(ValueNames names, int ordinal, std::string_view prefix) {
    // An ordinal outside the names gives an empty text.
    if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= names.size()) return {};
    std::string_view name = names[ordinal];
    // The prefix is removed only when the name starts with it. With names {"ckNone", "ckFull"},
    // prefix "ck" and ordinal 1, the text is "Full".
    if (StartsWithText(name, prefix)) name.remove_prefix(prefix.size());
    return std::string(name);
}

namespace {
// Whether the value name reads as prefix + word, without regard to case.
bool NameMatches(std::string_view name, std::string_view prefix, std::string_view word) {
    return name.size() == prefix.size() + word.size() && StartsWithText(name, prefix) &&
           SameText(name.substr(prefix.size()), word);
}
} // namespace

// The word must make up the whole rest of the name after the prefix. An unknown text gives 0, the
// first value.
int TextToEnum(ValueNames names, std::string_view text, std::string_view prefix) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (NameMatches(names[i], prefix, text)) return static_cast<int>(i);
    return 0;
}

std::string SetToText(ValueNames names, uint32_t bits, std::string_view prefix) {
    std::string text;
    // Only the first 32 names can be set bits. Words are joined by commas without spaces.
    for (std::size_t i = 0; i < names.size() && i < 32; ++i) {
        if (!((bits >> i) & 1u)) continue;
        if (!text.empty()) text += ',';
        text += EnumToText(names, static_cast<int>(i), prefix);
    }
    return text;
}

// Words are trimmed and unknown ones ignored. With the names above, "Full, None" gives bits 0 and
// 1, which is 3, and an empty text gives 0.
uint32_t TextToSet(ValueNames names, std::string_view text, std::string_view prefix) {
    uint32_t bits = 0;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view word = TrimText(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        for (std::size_t i = 0; i < names.size() && i < 32; ++i)
            if (NameMatches(names[i], prefix, word)) bits |= 1u << i;
    }
    return bits;
}

void SetPropertyText(TXMLObject& object, std::string_view propName, std::string_view text,
                     std::string_view enumPrefix) {
    const TPropInfo* property = object.Class().FindProperty(propName);
    // An unknown property, or one without a setter, is silently left as it was.
    if (property && property->SetText) property->SetText(object, text, enumPrefix);
}

std::string GetPropertyText(const TXMLObject& object, std::string_view propName,
                            std::string_view enumPrefix) {
    const TPropInfo* property = object.Class().FindProperty(propName);
    // Object-valued properties have no text form, so they answer empty, as unknown names do.
    if (!property || property->IsObject()) return {};
    return property->GetText(object, enumPrefix);
}

} // namespace tw::xml
