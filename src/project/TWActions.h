// Action scripts as the project stores them: lists of actions whose element names give their kinds, the
// event handlers built from them, and the launch conditions.
#pragma once

#include <memory>
#include <string>

#include "project/TWConditions.h"

namespace tw::project {

class TtwAction;

// A list of actions: every child element that is not a property of the list is an action.
class TtwActions : public TtwConditionObjectList {
    TW_XML_CLASS

public:
    using TtwConditionObjectList::TtwConditionObjectList;

    TtwAction& operator[](int index) const;

    const xml::TXMLClass* ClassForElement(std::string_view name) const override;
    std::string ElementForClass(const xml::TXMLClass& itemClass) const override;
};

// The kinds of actions, numbered as their element names are listed in ActionKindNames.
enum TtwActionKind : uint8_t { akAction, akReturn, akIf, akLoop, akBreak, akContinue, akSwitch, akCase };

class TtwAction : public TtwActions {
    TW_XML_CLASS

public:
    explicit TtwAction(xml::TXMLObject* owner = nullptr) : TtwActions(owner) { CreateLists(); }

    TtwActionKind Kind = akAction;
    std::string Expression;
    std::string InitExpression;
    std::string LoopExpression;
    TtwLoopType LoopType = ltPreCond;
    std::unique_ptr<TtwActions> IfThen; // element "then"
    std::unique_ptr<TtwActions> IfElse; // element "else"

    // The kind follows the element name; a name that is no kind leaves it as it is.
    void BeforeLoad(const xml::TXMLTag& tag) override;
    // The element is named after the kind.
    void BeforeSave(xml::TXMLTag& tag) const override;
    std::string XMLToPropName(std::string_view name, bool isElement) const override;
    std::string PropToXMLName(std::string_view name, bool isElement) const override;
    std::string_view EnumPrefix(std::string_view propName) const override;
    // A switch takes only "case" elements as items.
    const xml::TXMLClass* ClassForElement(std::string_view name) const override;
};

// The element name of each action kind, by kind.
extern const char* const ActionKindNames[8];

// A handler of one message, run before or after the plug-ins see it.
class TtwEvent : public TtwActions {
    TW_XML_CLASS

public:
    using TtwActions::TtwActions;
    static constexpr std::string_view Element = "event";

    std::string Name;
    std::string EventID;
    TtwEventWhenHandle WhenHandle = after_plugins;
};

class TtwEvents : public xml::TXMLListOf<TtwEvent> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;
};

// A condition that must hold for the setup to start; `Msg` is shown when it does not.
class TtwLaunchCondition : public TtwConditionObject {
    TW_XML_CLASS

public:
    using TtwConditionObject::TtwConditionObject;
    static constexpr std::string_view Element = "launchcondition";

    std::string Msg;
};

class TtwLaunchConditions : public xml::TXMLListOf<TtwLaunchCondition> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;
};

} // namespace tw::project
