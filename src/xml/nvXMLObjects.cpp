// Loading persistent objects from tag trees and writing them into tag trees, and the persistent lists.
#include "xml/nvXMLObjects.h"

#include <algorithm>

#include "platform/AsciiCase.h"

namespace tw::xml {

namespace {

// Clears the object's Merging mark when a merged load ends, also by an exception.
class MergingScope {
public:
    // Sets the mark for the whole merged Assign, so that Assign skips ResetAll and the clearing of
    // comments, and LoadWithMode passes the merge on to every child object.
    explicit MergingScope(TXMLObject& object) : object_(object) { object_.Merging = true; }
    ~MergingScope() { object_.Merging = false; }
    MergingScope(const MergingScope&) = delete;
    MergingScope& operator=(const MergingScope&) = delete;

private:
    TXMLObject& object_;
};

// Builds a comment-kind tag that holds the text and appends it, so that it lands right after
// whatever child the tag received last.
void AppendComment(TXMLTag& tag, std::string_view text) {
    auto comment = std::make_unique<TXMLTag>();
    comment->Kind = xkComment;
    comment->Text = text;
    tag.Children.AddChild(std::move(comment));
}

// The item index of a "#n" comment key, or -1 for a property key.
int ItemIndexOfKey(std::string_view key) {
    // "#3" gives 3; "#", "#-2", "#x" and "name" all give -1, the last three because the number
    // does not parse or is negative.
    if (key.size() < 2 || key.front() != '#') return -1;
    int32_t index = 0;
    return TryTextToInteger(key.substr(1), index) && index >= 0 ? index : -1;
}

// The inverse of ItemIndexOfKey: 4 gives "#4".
std::string ItemKey(int index) {
    return "#" + std::to_string(index);
}

} // namespace

// Built once, on first call; its factory makes a plain TXMLObject with the given owner, and it
// declares no properties.
const TXMLClass& TXMLObject::StaticClass() {
    static const TXMLClass info(
        "TXMLObject", nullptr,
        [](TXMLObject* owner) -> std::unique_ptr<TXMLObject> { return std::make_unique<TXMLObject>(owner); },
        {});
    return info;
}

TW_XML_CLASS_WITHOUT_PROPERTIES(TXMLObjectList, TXMLObject)
TW_XML_CLASS_WITHOUT_PROPERTIES(TXMLParamList, TXMLObjectList)

// ---- Loading

void TXMLObject::Assign(const TPersistent& source) {
    // Copying from another object goes through a temporary tag: the source writes itself out with
    // AssignTo and this object reads that back, comments included.
    if (const auto* object = dynamic_cast<const TXMLObject*>(&source)) {
        TXMLTag copy;
        object->AssignTo(copy);
        return Assign(copy);
    }
    const auto* tag = dynamic_cast<const TXMLTag*>(&source);
    if (!tag) return TPersistent::Assign(source);
    SourceColumn = tag->Column;
    SourceLine = tag->Line;
    // A fresh load first empties every property and recreates the lists; a merged load keeps the
    // current values and only overlays what the tag holds.
    if (!Merging) {
        ResetAll();
        // Comments of an earlier document would land in this one's places.
        Comments.clear();
    }
    // Attributes apply in order, so of two with the same name the later one wins.
    for (const std::string& attribute : tag->Attributes) ApplyAttribute(attribute);
    // Only elements are loaded here, through the virtual LoadChild; an element it refuses is
    // dropped without notice, and comments are gathered afterwards.
    for (const auto& child : tag->Children)
        if (child->Kind == xkElement) LoadChild(*child);
    CollectComments(*tag);
}

void TXMLObject::LoadMerged(const TXMLTag& tag) {
    MergingScope merging(*this);
    Assign(tag);
}

void TXMLObject::ApplyAttribute(std::string_view attribute) {
    // Attributes are held as "name=value" text, as WriteAttribute builds them; the name is lowered
    // before and after mapping, so properties match by lowercase name.
    const std::string propName = LowerCase(XMLToPropName(LowerCase(AttributeName(attribute)), false));
    SetPropertyText(*this, propName, AttributeValue(attribute), EnumPrefix(propName));
}

bool TXMLObject::LoadChild(const TXMLTag& tag) {
    return LoadPropertyChild(tag);
}

bool TXMLObject::LoadPropertyChild(const TXMLTag& tag) {
    // False for an unknown element or one that names a scalar property; Assign then ignores it.
    const TPropInfo* property = Class().FindProperty(XMLToPropName(tag.Name(), true));
    if (!property || !property->IsObject()) return false;
    TPersistent* held = property->GetObject(*this);
    // A tag property keeps the element itself: it is created if missing and takes the whole
    // element, whether or not the load is merged.
    if (property->Kind == TPropKind::Tag) {
        if (!held) property->SetObject(*this, std::make_unique<TXMLTag>());
        property->GetObject(*this)->Assign(tag);
        return true;
    }
    // An object is created, with this as owner, only when the property is empty; otherwise the
    // existing object is loaded into.
    const bool created = !held;
    if (created) property->SetObject(*this, property->ObjectClass().Create(this));
    auto& object = static_cast<TXMLObject&>(*property->GetObject(*this));
    // A refused element leaves the property as it was: an object made just for it is removed
    // again, while one that was already there stays.
    if (!object.AcceptLoad(tag)) {
        if (created) property->SetObject(*this, nullptr);
        return false;
    }
    object.BeforeLoad(tag);
    LoadWithMode(object, tag);
    return true;
}

void TXMLObject::LoadWithMode(TXMLObject& object, const TXMLTag& tag) const {
    // The child loads the same way as its parent: merged under a merged load, fresh otherwise.
    if (Merging)
        object.LoadMerged(tag);
    else
        object.Assign(tag);
}

bool TXMLObject::IsPropertyElement(std::string_view elementName) const {
    const TPropInfo* property = Class().FindProperty(XMLToPropName(elementName, true));
    return property && property->IsObject();
}

void TXMLObject::CollectComments(const TXMLTag& tag) {
    // Each comment is keyed by the property of the element before it, and comments before any
    // element get the empty key: "<a/><!--x-->" gives "a=x".
    std::string key;
    for (const auto& child : tag.Children) {
        if (child->Kind == xkElement)
            key = XMLToPropName(child->Name(), true);
        else if (child->Kind == xkComment)
            Comments.push_back(key + '=' + child->Text);
    }
}

// ---- Writing

void TXMLObject::AssignTo(TPersistent& destination) const {
    auto* tag = dynamic_cast<TXMLTag*>(&destination);
    // Only tags can be written into; any other destination goes to the base class.
    if (!tag) return TPersistent::AssignTo(destination);
    tag->Kind = xkElement;
    WriteAttributes(*tag);
    // Comments with the empty key go in before any child, since the children follow.
    WriteComments(*tag, "");
    WriteChildren(*tag);
}

void TXMLObject::WriteAttributes(TXMLTag& tag) const {
    const std::vector<TPropInfo>& properties = Class().Properties();
    const auto scalar = [](const TPropInfo& property) { return !property.IsObject(); };
    // With no scalar property the defaults are not fetched; otherwise they are indexed like the
    // properties, so there must be one per property.
    if (std::none_of(properties.begin(), properties.end(), scalar)) return;
    const std::vector<std::string>& defaults = Class().DefaultTexts();
    for (std::size_t i = 0; i < properties.size(); ++i)
        if (scalar(properties[i])) WriteAttribute(properties[i], tag, defaults[i]);
}

void TXMLObject::WriteAttribute(const TPropInfo& property, TXMLTag& tag, std::string_view defaultText) const {
    const std::string name = LowerCase(property.Name);
    std::string text = property.GetText(*this, EnumPrefix(name));
    // A non-string property equal to its default is left out; a string is written whenever it is
    // not empty, even when it equals its default.
    if (property.Kind != TPropKind::String && text == defaultText) return;
    if (text.empty()) return;
    if (property.Kind == TPropKind::Enumeration || property.Kind == TPropKind::Set) text = LowerCase(text);
    tag.Attributes.push_back(LowerCase(PropToXMLName(name, false)) + '=' + text);
}

void TXMLObject::WriteChildren(TXMLTag& tag) const {
    for (const TPropInfo& property : Class().Properties()) {
        if (!property.IsObject()) continue;
        // Properties are written in declaration order; empty object properties write nothing.
        const TPersistent* value = property.GetObject(*this);
        if (!value) continue;
        if (property.Kind == TPropKind::Tag) {
            auto copy = std::make_unique<TXMLTag>();
            copy->Assign(*value);
            tag.Children.AddChild(std::move(copy));
            WriteComments(tag, property.Name);
            continue;
        }
        const auto& object = static_cast<const TXMLObject&>(*value);
        const auto* list = dynamic_cast<const TXMLObjectList*>(&object);
        // A list with no items and no comments writes no element, although lists always exist
        // after a load; a list holding only comments is still written.
        if (list && list->Count() == 0 && list->Comments.empty()) continue;
        // The property's comments follow its element only if the object accepted the save.
        if (AppendObject(tag, object, PropToXMLName(LowerCase(property.Name), true)))
            WriteComments(tag, property.Name);
    }
}

bool TXMLObject::AppendObject(TXMLTag& tag, const TXMLObject& object, std::string_view elementName) {
    auto element = std::make_unique<TXMLTag>();
    // The element is named before AcceptSave, so the hook can judge by name; a refused object adds
    // nothing.
    element->SetName(elementName);
    if (!object.AcceptSave(*element)) return false;
    object.BeforeSave(*element);
    object.AssignTo(*element);
    tag.Children.AddChild(std::move(element));
    return true;
}

void TXMLObject::WriteComments(TXMLTag& tag, std::string_view key) const {
    // Keys match case-insensitively and comments keep their stored order.
    for (const std::string& comment : Comments)
        if (SameText(AttributeName(comment), key)) AppendComment(tag, AttributeValue(comment));
}

// ---- Hooks and state

void TXMLObject::BeforeLoad(const TXMLTag&) {}
void TXMLObject::BeforeSave(TXMLTag&) const {}
// The base hooks map names unchanged, give no enumeration prefix, accept every load and save and
// do nothing before either.
std::string TXMLObject::XMLToPropName(std::string_view name, bool) const {
    return std::string(name);
}
std::string TXMLObject::PropToXMLName(std::string_view name, bool) const {
    return std::string(name);
}
std::string_view TXMLObject::EnumPrefix(std::string_view) const {
    return {};
}
bool TXMLObject::AcceptLoad(const TXMLTag&) const {
    return true;
}
bool TXMLObject::AcceptSave(const TXMLTag&) const {
    return true;
}

void TXMLObject::Reset() {
    const std::vector<TPropInfo>& properties = Class().Properties();
    // Scalars with a setter are set from empty text first; then every object property, tag and
    // list ones included, is dropped.
    for (const TPropInfo& property : properties)
        if (!property.IsObject() && property.SetText) property.SetText(*this, "", "");
    for (const TPropInfo& property : properties)
        if (property.IsObject()) property.SetObject(*this, nullptr);
}

void TXMLObject::CreateLists() {
    for (const TPropInfo& property : Class().Properties()) {
        // Only plain object properties still empty whose declared class descends from
        // TXMLObjectList get an instance; other objects stay null until an element loads them.
        if (property.Kind != TPropKind::Object || property.GetObject(*this)) continue;
        const TXMLClass& declared = property.ObjectClass();
        if (declared.InheritsFrom(TXMLObjectList::StaticClass()))
            property.SetObject(*this, declared.Create(this));
    }
}

void TXMLObject::ResetAll() {
    Reset();
    CreateLists();
}

// ---- Files and texts

bool TXMLObject::LoadFromFile(std::string_view fileName, std::string_view rootName, TXMLEnd end) {
    TXMLTag root;
    // False when the file does not load, the root is not an element or, for a non-empty rootName,
    // its name differs; in each case the object is untouched.
    if (!root.LoadFromFile(fileName, end)) return false;
    if ((!rootName.empty() && !SameText(root.Name(), rootName)) || root.Kind != xkElement) return false;
    Assign(root);
    return true;
}

bool TXMLObject::SaveToFile(std::string_view fileName, std::string_view rootName) const {
    TXMLTag root;
    root.SetName(rootName);
    AssignTo(root);
    return root.SaveToFile(fileName);
}

void TXMLObject::LoadFromText(std::string_view text, std::string_view rootName) {
    TXMLTag root;
    root.LoadFromText(text);
    // Reports nothing: a root that does not match leaves the object as it was.
    if ((rootName.empty() || SameText(root.Name(), rootName)) && root.Kind == xkElement) Assign(root);
}

std::string TXMLObject::SaveToText(std::string_view rootName) const {
    TXMLTag root;
    root.SetName(rootName);
    AssignTo(root);
    return root.GetText();
}

// ---- Lists

const TXMLClass* TXMLObjectList::ClassForElement(std::string_view) const {
    // The base list knows no item elements, so its LoadChild drops every element that is not a
    // property and its WriteChildren skips every item.
    return nullptr;
}
std::string TXMLObjectList::ElementForClass(const TXMLClass&) const {
    return {};
}
bool TXMLObjectList::SameItem(const TXMLObject&, const TXMLObject&) const {
    // With this base test FindSame never finds anything.
    return false;
}

int TXMLObjectList::Add(std::unique_ptr<TXMLObject> item) {
    // Appending shifts no index, so the comment keys stay as they are.
    item->Owner = this;
    items_.push_back(std::move(item));
    return Count() - 1;
}

void TXMLObjectList::Delete(int index) {
    // Comment keys at or above the index move down one: deleting item 2 turns "#3" into "#2".
    items_.erase(items_.begin() + index);
    ++rearrangements_;
    RenumberComments(index, -1);
}

void TXMLObjectList::Exchange(int i, int j) {
    // Exchange, Move and Sort leave the comment keys alone, so a comment stays with its position,
    // not with its item.
    std::swap(items_[i], items_[j]);
    ++rearrangements_;
}
TXMLObject* TXMLObjectList::First() const {
    return items_.empty() ? nullptr : items_.front().get();
}
TXMLObject* TXMLObjectList::Last() const {
    return items_.empty() ? nullptr : items_.back().get();
}

int TXMLObjectList::IndexOf(const TXMLObject* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int>(i);
    return -1;
}

void TXMLObjectList::Insert(int index, std::unique_ptr<TXMLObject> item) {
    item->Owner = this;
    // Any index up to Count is allowed; keys at or above it move up one: inserting at 1 turns "#1"
    // into "#2".
    items_.insert(items_.begin() + index, std::move(item));
    ++rearrangements_;
    RenumberComments(index, +1);
}

void TXMLObjectList::Move(int from, int to) {
    std::unique_ptr<TXMLObject> item = std::move(items_[from]);
    // The item is taken out first, so "to" counts in the list without it.
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(item));
    ++rearrangements_;
}

void TXMLObjectList::Sort(const std::function<bool(const TXMLObject&, const TXMLObject&)>& less) {
    // Stable, so items the comparison deems equal keep their order.
    std::stable_sort(items_.begin(), items_.end(),
                     [&less](const auto& a, const auto& b) { return less(*a, *b); });
    ++rearrangements_;
}

void TXMLObjectList::Clear() {
    // The comments are kept; Assign is what clears them.
    items_.clear();
    ++rearrangements_;
}

int TXMLObjectList::Remove(const TXMLObject* item) {
    // The item's former index, or -1 when the list does not hold it.
    const int index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
}

TXMLObject* TXMLObjectList::FindSame(const TXMLObject& item) const {
    for (const auto& existing : items_)
        if (SameItem(item, *existing)) return existing.get();
    return nullptr;
}

TXMLObject* TXMLObjectList::FindByProp(std::string_view propName, std::string_view text,
                                       bool caseSensitive) const {
    int32_t number = 0;
    const bool isNumber = TryTextToInteger(text, number);
    for (const auto& item : items_) {
        // Each item's own class is searched, so a list may mix classes; only integer and string
        // properties can match.
        const TPropInfo* property = item->Class().FindProperty(propName);
        if (!property) continue;
        if (property->Kind == TPropKind::Integer) {
            // An integer property matches only when the text parses as a number equal to its
            // value.
            if (isNumber && TextToInteger(property->GetText(*item, {})) == number) return item.get();
        } else if (property->Kind == TPropKind::String) {
            const std::string value = property->GetText(*item, {});
            if (caseSensitive ? value == text : SameText(value, text)) return item.get();
        }
    }
    return nullptr;
}

void TXMLObjectList::RenumberComments(int from, int delta) {
    for (std::string& comment : Comments) {
        // Property keys give -1 and stay as they are when from is not negative.
        const int index = ItemIndexOfKey(AttributeName(comment));
        if (index >= from) comment = ItemKey(index + delta) + '=' + std::string(AttributeValue(comment));
    }
}

bool TXMLObjectList::LoadChild(const TXMLTag& tag) {
    // Property elements are tried first, and only when the list has properties of its own; any
    // other element is an item if its name maps to a class.
    if (HasOwnProperties && LoadPropertyChild(tag)) return true;
    const TXMLClass* itemClass = ClassForElement(tag.Name());
    if (!itemClass) return false;
    std::unique_ptr<TXMLObject> item = itemClass->Create(this);
    // A refused item is discarded before it is added.
    if (!item->AcceptLoad(tag)) return false;
    item->BeforeLoad(tag);
    LoadWithMode(*item, tag);
    Add(std::move(item));
    return true;
}

bool TXMLObjectList::IsItemElement(std::string_view name) const {
    return !IsPropertyElement(name) && ClassForElement(name);
}

void TXMLObjectList::CollectComments(const TXMLTag& tag) {
    // Elements loaded as items are keyed "#n" by their index in the list; property elements by their
    // property. A merged load appended its items after those the list held already.
    const auto itemElements =
        std::count_if(tag.Children.begin(), tag.Children.end(), [this](const auto& child) {
            return child->Kind == xkElement && IsItemElement(child->Name());
        });
    // Items added by this load were appended last: a list with 3 items merging 2 item elements
    // numbers them "#3" and "#4"; a fresh load starts at "#0".
    int item = std::max(0, Count() - static_cast<int>(itemElements));
    std::string key;
    for (const auto& child : tag.Children) {
        // Comments are handled before the key moves on, so each belongs to the element before it.
        if (child->Kind == xkComment) Comments.push_back(key + '=' + child->Text);
        if (child->Kind != xkElement) continue;
        key = IsItemElement(child->Name()) ? ItemKey(item++) : XMLToPropName(child->Name(), true);
    }
}

void TXMLObjectList::WriteChildren(TXMLTag& tag) const {
    // Property elements are written before all items.
    TXMLObject::WriteChildren(tag);
    // The comments of the items, grouped by item in one pass.
    std::vector<std::vector<std::string_view>> itemComments(items_.size());
    for (const std::string& comment : Comments) {
        const int index = ItemIndexOfKey(AttributeName(comment));
        // Comments keyed past the last item are dropped from the output.
        if (index >= 0 && index < Count()) itemComments[index].push_back(AttributeValue(comment));
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const TXMLObject& item = *items_[i];
        const std::string element = ElementForClass(item.Class());
        // An item without an element name, or whose save is refused, is skipped together with its
        // comments.
        if (element.empty() || !AppendObject(tag, item, element)) continue;
        for (std::string_view text : itemComments[i]) AppendComment(tag, text);
    }
}

void TXMLObjectList::Reset() {
    // Items go first, then the properties are reset.
    Clear();
    TXMLObject::Reset();
}

void TXMLParamList::SetParam(std::string_view name, std::string_view value) {
    TXMLObject* item = nullptr;
    for (int i = 0; i < Count() && !item; ++i)
        if (SameText(GetPropertyText(GetItem(i), "Name"), name)) item = &GetItem(i);
    if (!item) item = &GetItem(Add(ParamClass().Create(this)));
    SetPropertyText(*item, "Name", name);
    SetPropertyText(*item, "Value", value);
}

void TXMLParamList::SetParamInt(std::string_view name, int32_t value) {
    SetParam(name, std::to_string(value));
}

} // namespace tw::xml
