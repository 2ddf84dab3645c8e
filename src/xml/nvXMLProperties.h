// Persistent properties of the document classes: each class declares, in one table, which of its fields
// persist, under which name and of which kind; the table is enumerated, read and written by name at run time.
//
//   const TXMLClass& TtwFile::StaticClass() {
//       static const TXMLClass info = MakeXMLClass<TtwFile, TtwInstallationItem>(
//           "TtwFile", {Prop("Src", &TtwFile::Src), Prop("Dst", &TtwFile::Dst)});
//       return info;
//   }
//
// The kind of a property follows from its field's type: int32_t, bool, an enumeration (its value names come
// from an `EnumValueNames(E)` overload found beside the type), TEnumSet<E>, int64_t or double, char,
// std::string, or std::unique_ptr to a persistent class or to a TXMLTag (a child element).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/AsciiCase.h"
#include "xml/nvXMLParser.h"

namespace tw::xml {

class TXMLObject;
class TXMLClass;

enum class TPropKind : uint8_t { Integer, Boolean, Enumeration, Set, Float, Char, String, Object, Tag };

// A set of up to 32 members of an enumeration, member n at bit n.
template <class E> class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> members) {
        for (E member : members) Include(member);
    }
    constexpr bool Contains(E member) const { return (Bits >> static_cast<unsigned>(member)) & 1u; }
    constexpr void Include(E member) { Bits |= 1u << static_cast<unsigned>(member); }
    constexpr void Exclude(E member) { Bits &= ~(1u << static_cast<unsigned>(member)); }
    constexpr bool Empty() const { return Bits == 0; }
    constexpr bool operator==(const TEnumSet&) const = default;

    uint32_t Bits = 0;
};

using ValueNames = std::span<const char* const>;

struct TPropInfo {
    std::string Name;
    TPropKind Kind;
    ValueNames Names;                            // enumeration and set members by ordinal
    const TXMLClass& (*ObjectClass)() = nullptr; // the declared class of an object reference
    std::function<std::string(const TXMLObject&, std::string_view prefix)> GetText; // scalars
    std::function<void(TXMLObject&, std::string_view text, std::string_view prefix)>
        SetText;                                              // none: read-only
    std::function<TPersistent*(const TXMLObject&)> GetObject; // object references
    std::function<void(TXMLObject&, std::unique_ptr<TPersistent>)> SetObject;

    bool IsObject() const { return Kind == TPropKind::Object || Kind == TPropKind::Tag; }
};

// The run-time description of a persistent class: its name, base, virtual constructor and properties.
class TXMLClass {
public:
    using Factory = std::unique_ptr<TXMLObject> (*)(TXMLObject* owner);

    TXMLClass(std::string name, const TXMLClass* base, Factory factory, std::vector<TPropInfo> ownProperties);

    const std::string& Name() const { return name_; }
    const TXMLClass* Base() const { return base_; }
    bool InheritsFrom(const TXMLClass& other) const;
    // A new instance with the given owner, built as the class builds its instances (lists created).
    std::unique_ptr<TXMLObject> Create(TXMLObject* owner) const;

    // Own and inherited properties, in the order of their names compared without regard to ASCII case.
    const std::vector<TPropInfo>& Properties() const { return properties_; }
    const TPropInfo* FindProperty(std::string_view name) const;
    // The text of each property (index as in Properties()) in a fresh instance, made once on first use.
    const std::vector<std::string>& DefaultTexts() const;

private:
    std::string name_;
    const TXMLClass* base_;
    Factory factory_;
    std::vector<TPropInfo> properties_;
    std::unordered_map<std::string, std::size_t, TextHash, TextEqual> index_;
    mutable std::once_flag defaultsMade_;
    mutable std::vector<std::string> defaultTexts_;
};

template <class T, class Base> TXMLClass MakeXMLClass(std::string name, std::vector<TPropInfo> properties) {
    return TXMLClass(
        std::move(name), &Base::StaticClass(),
        [](TXMLObject* owner) -> std::unique_ptr<TXMLObject> { return std::make_unique<T>(owner); },
        std::move(properties));
}

// The text forms of the kinds.
bool TryTextToInteger(std::string_view text, int32_t& value); // decimal or '$' hexadecimal
int32_t TextToInteger(std::string_view text);                 // 0 when unreadable
double TextToFloat(std::string_view text);                    // '.' as decimal point; 0 when unreadable
std::string FloatToText(double value);                        // general format, 15 significant digits
std::string EnumToText(ValueNames names, int ordinal, std::string_view prefix);
int TextToEnum(ValueNames names, std::string_view text, std::string_view prefix);
std::string SetToText(ValueNames names, uint32_t bits, std::string_view prefix);
uint32_t TextToSet(ValueNames names, std::string_view text, std::string_view prefix);

// Reads or writes a property found by name (without regard to case); unknown names read as "" and are not
// set.
void SetPropertyText(TXMLObject& object, std::string_view propName, std::string_view text,
                     std::string_view enumPrefix = {});
std::string GetPropertyText(const TXMLObject& object, std::string_view propName,
                            std::string_view enumPrefix = {});

namespace detail {

template <class T> struct IsEnumSet : std::false_type {};
template <class E> struct IsEnumSet<TEnumSet<E>> : std::true_type { using Member = E; };

template <class T> struct IsUniquePtr : std::false_type {};
template <class T> struct IsUniquePtr<std::unique_ptr<T>> : std::true_type { using Pointee = T; };

template <class F> constexpr TPropKind KindOf() {
    if constexpr (std::is_same_v<F, std::string>)
        return TPropKind::String;
    else if constexpr (std::is_same_v<F, bool>)
        return TPropKind::Boolean;
    else if constexpr (std::is_same_v<F, int32_t>)
        return TPropKind::Integer;
    else if constexpr (std::is_same_v<F, int64_t> || std::is_same_v<F, double>)
        return TPropKind::Float;
    else if constexpr (std::is_same_v<F, char>)
        return TPropKind::Char;
    else if constexpr (std::is_enum_v<F>)
        return TPropKind::Enumeration;
    else if constexpr (IsEnumSet<F>::value)
        return TPropKind::Set;
    else if constexpr (std::is_same_v<F, std::unique_ptr<TXMLTag>>)
        return TPropKind::Tag;
    else {
        static_assert(IsUniquePtr<F>::value, "not a kind of persistent property");
        return TPropKind::Object;
    }
}

template <class F> std::string ToText(const F& value, ValueNames names, std::string_view prefix) {
    if constexpr (std::is_same_v<F, std::string>)
        return value;
    else if constexpr (std::is_same_v<F, bool>)
        return value ? "1" : "0";
    else if constexpr (std::is_same_v<F, int32_t>)
        return std::to_string(value);
    else if constexpr (std::is_same_v<F, int64_t> || std::is_same_v<F, double>)
        return FloatToText(static_cast<double>(value));
    else if constexpr (std::is_same_v<F, char>)
        return value ? std::string(1, value) : std::string();
    else if constexpr (std::is_enum_v<F>)
        return EnumToText(names, static_cast<int>(value), prefix);
    else
        return SetToText(names, value.Bits, prefix);
}

template <class F> F FromText(std::string_view text, ValueNames names, std::string_view prefix) {
    if constexpr (std::is_same_v<F, std::string>)
        return std::string(text);
    else if constexpr (std::is_same_v<F, bool>)
        return text == "1";
    else if constexpr (std::is_same_v<F, int32_t>)
        return TextToInteger(text);
    else if constexpr (std::is_same_v<F, int64_t>)
        return static_cast<int64_t>(TextToFloat(text));
    else if constexpr (std::is_same_v<F, double>)
        return TextToFloat(text);
    else if constexpr (std::is_same_v<F, char>)
        return text.empty() ? '\0' : text.front();
    else if constexpr (std::is_enum_v<F>)
        return static_cast<F>(TextToEnum(names, text, prefix));
    else {
        F set;
        set.Bits = TextToSet(names, text, prefix);
        return set;
    }
}

template <class F> ValueNames NamesOf() {
    if constexpr (std::is_enum_v<F>)
        return EnumValueNames(F{});
    else if constexpr (IsEnumSet<F>::value)
        return EnumValueNames(typename IsEnumSet<F>::Member{});
    else
        return {};
}

} // namespace detail

// A persistent property stored in `field`; with `setter`, writes go through it (for side effects).
template <class C, class F>
TPropInfo Prop(std::string name, F C::*field, void (C::*setter)(const F&) = nullptr) {
    constexpr TPropKind kind = detail::KindOf<F>();
    TPropInfo info;
    info.Name = std::move(name);
    info.Kind = kind;
    info.Names = detail::NamesOf<F>();
    if constexpr (kind == TPropKind::Object || kind == TPropKind::Tag) {
        using Pointee = typename detail::IsUniquePtr<F>::Pointee;
        if constexpr (kind == TPropKind::Object) info.ObjectClass = &Pointee::StaticClass;
        info.GetObject = [field](const TXMLObject& object) -> TPersistent* {
            return (static_cast<const C&>(object).*field).get();
        };
        info.SetObject = [field](TXMLObject& object, std::unique_ptr<TPersistent> value) {
            (static_cast<C&>(object).*field).reset(static_cast<Pointee*>(value.release()));
        };
    } else {
        const ValueNames names = info.Names;
        info.GetText = [field, names](const TXMLObject& object, std::string_view prefix) {
            return detail::ToText(static_cast<const C&>(object).*field, names, prefix);
        };
        info.SetText = [field, setter, names](TXMLObject& object, std::string_view text,
                                              std::string_view prefix) {
            F value = detail::FromText<F>(text, names, prefix);
            if (setter)
                (static_cast<C&>(object).*setter)(value);
            else
                static_cast<C&>(object).*field = std::move(value);
        };
    }
    return info;
}

} // namespace tw::xml
