// Persistent tables and element mapping of actions, event handlers and launch conditions.
#include "project/TWActions.h"

namespace tw::project {

using xml::MakeXMLClass;
using xml::Prop;
using xml::TXMLClass;

// The order must match TtwActionKind: BeforeLoad turns an index into a kind, and BeforeSave
// indexes this table by Kind.
const char* const ActionKindNames[8] = {"action", "return",   "if",     "loop",
                                        "break",  "continue", "switch", "case"};

TW_XML_CLASS_WITHOUT_PROPERTIES(TtwActions, TtwConditionObjectList)
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwEvents, xml::TXMLObjectList)
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwLaunchConditions, xml::TXMLObjectList)

TtwAction& TtwActions::operator[](int index) const {
    return static_cast<TtwAction&>(GetItem(index));
}

// Any child element name maps to TtwAction, so every non-property child loads as an action; its
// tag name then picks the kind in BeforeLoad.
const TXMLClass* TtwActions::ClassForElement(std::string_view) const {
    return &TtwAction::StaticClass();
}

std::string TtwActions::ElementForClass(const TXMLClass&) const {
    return "action";
}

const TXMLClass& TtwAction::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TtwAction, TtwActions>(
        "TtwAction",
        {Prop("Expression", &TtwAction::Expression), Prop("InitExpression", &TtwAction::InitExpression),
         Prop("LoopExpression", &TtwAction::LoopExpression), Prop("LoopType", &TtwAction::LoopType),
         Prop("IfThen", &TtwAction::IfThen), Prop("IfElse", &TtwAction::IfElse)});
    return info;
}

void TtwAction::BeforeLoad(const xml::TXMLTag& tag) {
    // Lower-cased first, so "IF" and "If" both load as akIf; a name matching no entry leaves Kind
    // at its current value.
    const std::string name = LowerCase(tag.Name());
    for (int kind = 0; kind < 8; ++kind)
        if (name == ActionKindNames[kind]) Kind = static_cast<TtwActionKind>(kind);
}

void TtwAction::BeforeSave(xml::TXMLTag& tag) const {
    tag.SetName(ActionKindNames[Kind]);
}

std::string TtwAction::XMLToPropName(std::string_view name, bool isElement) const {
    // Only elements are renamed: "then" becomes "ifthen" and "else" becomes "ifelse". The inner
    // result can never equal "else", so the two renames don't interfere, and attributes keep their
    // names.
    return RenameWhen(isElement, RenameWhen(isElement, name, "then", "ifthen"), "else", "ifelse");
}

std::string TtwAction::PropToXMLName(std::string_view name, bool isElement) const {
    return RenameWhen(isElement, RenameWhen(isElement, name, "ifthen", "then"), "ifelse", "else");
}

std::string_view TtwAction::EnumPrefix(std::string_view propName) const {
    // LoopType is the only property with the "lt" prefix; every other property gets an empty view.
    return PrefixFor(propName, "looptype", "lt");
}

const TXMLClass* TtwAction::ClassForElement(std::string_view name) const {
    // A switch refuses any child not named exactly "case" by returning no class. This comparison
    // is case-sensitive, unlike the lower-cased kind match in BeforeLoad.
    if (Kind == akSwitch && name != "case") return nullptr;
    return TtwActions::ClassForElement(name);
}

const TXMLClass& TtwEvent::StaticClass() {
    // TtwActions is the base class, so an event's body is an action list like any other.
    static const TXMLClass info = MakeXMLClass<TtwEvent, TtwActions>(
        "TtwEvent", {Prop("Name", &TtwEvent::Name), Prop("EventID", &TtwEvent::EventID),
                     Prop("WhenHandle", &TtwEvent::WhenHandle)});
    return info;
}

const TXMLClass& TtwLaunchCondition::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TtwLaunchCondition, TtwConditionObject>(
        "TtwLaunchCondition", {Prop("Msg", &TtwLaunchCondition::Msg)});
    return info;
}

} // namespace tw::project
