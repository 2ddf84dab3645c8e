// Persistent document objects: an object is one XML element whose attributes are its simple persistent
// properties and whose child elements are its object-valued properties and, for lists, its items.
//
// Every persistent class declares its table (see nvXMLProperties.h) and names it with TW_XML_CLASS in its
// body. A class that holds lists calls CreateLists() in its constructor, which so plays the part of the
// virtual constructor: an instance made with `new`, make_unique or TXMLClass::Create is complete.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml/nvXMLParser.h"
#include "xml/nvXMLProperties.h"

// The class table accessors of a persistent class; StaticClass() is defined beside the class's code.
#define TW_XML_CLASS                                                                                         \
public:                                                                                                      \
    static const ::tw::xml::TXMLClass& StaticClass();                                                        \
    const ::tw::xml::TXMLClass& Class() const override {                                                     \
        return StaticClass();                                                                                \
    }

// Defines StaticClass() of a persistent class that adds no persistent properties to its base.
#define TW_XML_CLASS_WITHOUT_PROPERTIES(Class, Base)                                                         \
    const ::tw::xml::TXMLClass& Class::StaticClass() {                                                       \
        static const ::tw::xml::TXMLClass info = ::tw::xml::MakeXMLClass<Class, Base>(#Class, {});           \
        return info;                                                                                         \
    }

namespace tw::xml {

class TXMLObject : public TPersistent {
public:
    explicit TXMLObject(TXMLObject* owner = nullptr) : Owner(owner) {}
    TXMLObject(const TXMLObject&) = delete;
    TXMLObject& operator=(const TXMLObject&) = delete;

    static const TXMLClass& StaticClass();
    virtual const TXMLClass& Class() const { return StaticClass(); }
    std::string ClassName() const override { return Class().Name(); }

    bool Merging = false;
    // Comments met while loading, each "key=text": the key names the property element (or "#n", the list
    // item) that the comment followed; "" for comments before the first element.
    std::vector<std::string> Comments;
    TXMLObject* Owner;
    int32_t SourceColumn = 0;
    int32_t SourceLine = 0;

    // Loading.
    virtual void ApplyAttribute(std::string_view attribute);
    virtual bool LoadChild(const TXMLTag& tag);
    virtual void CollectComments(const TXMLTag& tag);
    // Writing.
    virtual void WriteAttributes(TXMLTag& tag) const;
    virtual void WriteAttribute(const TPropInfo& property, TXMLTag& tag, std::string_view defaultText) const;
    virtual void WriteChildren(TXMLTag& tag) const;
    virtual void WriteComments(TXMLTag& tag, std::string_view key) const;
    // Hooks of the mapping.
    virtual void BeforeLoad(const TXMLTag& tag);
    virtual void BeforeSave(TXMLTag& tag) const;
    virtual std::string XMLToPropName(std::string_view name, bool isElement) const;
    virtual std::string PropToXMLName(std::string_view name, bool isElement) const;
    virtual std::string_view EnumPrefix(std::string_view propName) const;
    virtual bool AcceptLoad(const TXMLTag& tag) const;
    virtual bool AcceptSave(const TXMLTag& tag) const;
    // Every simple property to its zero value, every object-valued property destroyed.
    virtual void Reset();
    // Creates every list-valued property that holds none.
    virtual void CreateLists();
    // Loads the tag over the current state: attributes present overwrite, lists grow.
    virtual void LoadMerged(const TXMLTag& tag);

    void ResetAll();
    // From a tag: loads it. From another object: copies it through XML. Otherwise the copy protocol.
    void Assign(const TPersistent& source) override;
    // Into a tag: writes this object as the tag's content (the caller names the tag).
    void AssignTo(TPersistent& destination) const override;

    // False for a missing or unreadable file, a root of another name or one that is not an element. Syntax
    // errors (and, when `end` requires it, a text that ends inside an element) throw, loading nothing.
    bool LoadFromFile(std::string_view fileName, std::string_view rootName,
                      TXMLEnd end = TXMLEnd::KeepWhatWasRead);
    bool SaveToFile(std::string_view fileName, std::string_view rootName) const;
    // Parses and loads the text when its root matches; otherwise leaves the object as it was.
    void LoadFromText(std::string_view text, std::string_view rootName);
    // The object written as a document with the given root element.
    std::string SaveToText(std::string_view rootName) const;

protected:
    // Loads the child into an object-valued property named by the element; false when none takes it.
    bool LoadPropertyChild(const TXMLTag& tag);
    // Whether the element names an object-valued property.
    bool IsPropertyElement(std::string_view elementName) const;
    // Writes one object as a new child element of `tag`, honouring AcceptSave and BeforeSave.
    static bool AppendObject(TXMLTag& tag, const TXMLObject& object, std::string_view elementName);
    void LoadWithMode(TXMLObject& object, const TXMLTag& tag) const;
};

// A persistent list: its items follow its own object-valued properties as child elements.
class TXMLObjectList : public TXMLObject {
    TW_XML_CLASS

public:
    using TXMLObject::TXMLObject;

    const bool AddAlways = true;
    const bool HasOwnProperties = true;

    virtual int Count() const { return static_cast<int>(items_.size()); }
    virtual TXMLObject& GetItem(int index) const { return *items_[index]; }
    // The class of the items read from elements of this name; none when the list takes no such items.
    virtual const TXMLClass* ClassForElement(std::string_view name) const;
    // The element name under which an item of the class is written; empty to leave it out.
    virtual std::string ElementForClass(const TXMLClass& itemClass) const;
    virtual bool SameItem(const TXMLObject& loaded, const TXMLObject& existing) const;
    virtual int Add(std::unique_ptr<TXMLObject> item);
    virtual void Delete(int index);
    virtual void Exchange(int i, int j);
    virtual TXMLObject* First() const;
    virtual int IndexOf(const TXMLObject* item) const;
    virtual void Insert(int index, std::unique_ptr<TXMLObject> item);
    virtual TXMLObject* Last() const;
    virtual void Move(int from, int to);
    virtual void Sort(const std::function<bool(const TXMLObject&, const TXMLObject&)>& less);

    bool LoadChild(const TXMLTag& tag) override;
    void CollectComments(const TXMLTag& tag) override;
    void WriteChildren(TXMLTag& tag) const override;
    void Reset() override;

    void Clear();
    int Remove(const TXMLObject* item);
    TXMLObject* FindSame(const TXMLObject& item) const;
    // The first item whose property equals the text (integers by value, strings exactly or ignoring case).
    TXMLObject* FindByProp(std::string_view propName, std::string_view text, bool caseSensitive) const;
    TXMLObject* FindByID(std::string_view id) const { return FindByProp("ID", id, false); }
    // Shifts the "#n" comment keys from `from` on by `delta`, so comments stay with their items.
    void RenumberComments(int from, int delta);
    // Counts every change of the list other than appending, so that an index of the items can tell whether
    // it is still valid (appended items are seen by Count()).
    uint64_t Rearrangements() const { return rearrangements_; }

private:
    // Whether a child element of this name is loaded as an item (rather than as a property).
    bool IsItemElement(std::string_view name) const;

    std::vector<std::unique_ptr<TXMLObject>> items_;
    uint64_t rearrangements_ = 0;
};

// A list of Name/Value items.
class TXMLParamList : public TXMLObjectList {
    TW_XML_CLASS

public:
    using TXMLObjectList::TXMLObjectList;

    // The class of the items that SetParam creates.
    virtual const TXMLClass& ParamClass() const { return TXMLObject::StaticClass(); }
    // The item named `name`, by default the first whose Name matches without regard to case.
    virtual TXMLObject* FindParam(std::string_view name) const { return FindByProp("Name", name, false); }

    // The first item named `name` (any case) gets the value; a new item of ParamClass() when there is none.
    void SetParam(std::string_view name, std::string_view value);
    void SetParamInt(std::string_view name, int32_t value);
};

// A list whose items are all of one class, read from and written to elements of the item class's
// `Element` name. Items are of that class, so they are handed out typed.
template <class Item, class Base = TXMLObjectList> class TXMLListOf : public Base {
public:
    using Base::Base;

    Item& operator[](int index) const { return static_cast<Item&>(this->GetItem(index)); }
    Item* FindByID(std::string_view id) const { return static_cast<Item*>(Base::FindByID(id)); }
    // Appends a new item owned by the list and answers it.
    Item& AddNew() {
        auto item = std::make_unique<Item>(this);
        Item& added = *item;
        this->Add(std::move(item));
        return added;
    }

    const TXMLClass* ClassForElement(std::string_view name) const override {
        return name == Item::Element ? &Item::StaticClass() : nullptr;
    }
    std::string ElementForClass(const TXMLClass& itemClass) const override {
        return &itemClass == &Item::StaticClass() ? std::string(Item::Element) : std::string();
    }
};

} // namespace tw::xml
