// Condition caches, the condition hook, and the owner walks to the main database and the condition context.
#include "project/TWConditions.h"

#include "project/TWMainDatabase.h"

namespace tw::project {

// A plain global that starts false: until it is set, ConditionHolds returns true without calling
// the hook.
bool ConditionsEnabled = false;

namespace {
// File-local; while it is null every condition holds.
TtwConditionHook conditionHook = nullptr;
}

void SetConditionHook(TtwConditionHook hook) {
    conditionHook = hook;
}

bool TtwConditionCache::ConditionHolds(const xml::TXMLObject& object, const std::string& condition) {
    // These three cases return before the cache is touched, so they neither fill it nor invalidate
    // it.
    if (!ConditionsEnabled || !conditionHook || condition.empty()) return true;
    // Unlocked (CacheLock 0) re-evaluates on every call. Locked, only the first call evaluates.
    // Example: lock, check twice, unlock, check gives two hook calls in all.
    if (CacheLock == 0 || !CacheValid) {
        CachedResult = conditionHook(ConditionContextOf(&object), condition);
        CacheValid = true;
    }
    return CachedResult;
}

void TtwConditionCache::LockCache(bool begin) {
    // Ending only decrements. A stale CacheValid left at 0 is harmless, because the unlocked path
    // at 361 ignores it.
    if (!begin) {
        --CacheLock;
        return;
    }
    // Only the outermost begin invalidates, so nested locks share one evaluation per object.
    if (CacheLock == 0) CacheValid = false;
    ++CacheLock;
}

void LockConditionCacheOf(xml::TXMLObject& object, bool begin) {
    // LockConditionCache is virtual, so a feature's override also reaches its sub-features.
    // Objects that are neither kind are skipped.
    if (auto* item = dynamic_cast<TtwConditionObject*>(&object))
        item->LockConditionCache(begin);
    else if (auto* list = dynamic_cast<TtwConditionObjectList*>(&object))
        list->LockConditionCache(begin);
}

void TtwConditionObjectList::LockConditionCache(bool begin) {
    LockCache(begin);
    // Locks this list's own cache, then each item in turn; items that are lists recurse further.
    for (int i = 0; i < Count(); ++i) LockConditionCacheOf(GetItem(i), begin);
}

const xml::TXMLClass& TtwConditionObject::StaticClass() {
    static const xml::TXMLClass info = xml::MakeXMLClass<TtwConditionObject, xml::TXMLObject>(
        "TtwConditionObject", {xml::Prop("Condition", &TtwConditionObject::Condition)});
    return info;
}

const xml::TXMLClass& TtwConditionObjectList::StaticClass() {
    static const xml::TXMLClass info = xml::MakeXMLClass<TtwConditionObjectList, xml::TXMLObjectList>(
        "TtwConditionObjectList", {xml::Prop("Condition", &TtwConditionObjectList::Condition)});
    return info;
}

const xml::TXMLClass& TtwInstallationItem::StaticClass() {
    static const xml::TXMLClass info = xml::MakeXMLClass<TtwInstallationItem, TtwConditionObject>(
        "TtwInstallationItem",
        {xml::Prop("ID", &TtwInstallationItem::ID), xml::Prop("Flags", &TtwInstallationItem::Flags),
         xml::Prop("Action", &TtwInstallationItem::Action)});
    return info;
}

const xml::TXMLClass& TtwParam::StaticClass() {
    static const xml::TXMLClass info = xml::MakeXMLClass<TtwParam, xml::TXMLObject>(
        "TtwParam", {xml::Prop("Name", &TtwParam::Name), xml::Prop("Value", &TtwParam::Value)});
    return info;
}

std::string RenameWhen(bool applies, std::string_view name, std::string_view from, std::string_view to) {
    // Compares ignoring case via SameText and always returns a new string, renamed or not.
    return applies && SameText(name, from) ? std::string(to) : std::string(name);
}

std::string_view PrefixFor(std::string_view propName, std::string_view enumProperty,
                           std::string_view prefix) {
    return SameText(propName, enumProperty) ? prefix : std::string_view();
}

TtwMainDatabase* MainDatabaseOf(const xml::TXMLObject* object) {
    // The walk starts with the object itself and follows Owner until it is null.
    for (; object; object = object->Owner)
        if (auto* database = dynamic_cast<const TtwMainDatabase*>(object))
            return const_cast<TtwMainDatabase*>(database);
    return nullptr;
}

TtwContext ConditionContextOf(const xml::TXMLObject* object) {
    for (; object; object = object->Owner) {
        // The nearest package or main database up the owner chain wins, even when a component lies
        // farther up.
        if (dynamic_cast<const TtwPackage*>(object) || dynamic_cast<const TtwMainDatabase*>(object))
            return const_cast<xml::TXMLObject*>(object);
        const auto* component = dynamic_cast<const TtwComponent*>(object);
        if (!component) continue;
        // A component's Package is looked up by file name among the main database's packages. If
        // there is no database or no such package, the walk continues with the component's owner.
        const TtwMainDatabase* database = MainDatabaseOf(component);
        if (TtwPackage* package = database ? database->Packages->FindByFileName(component->Package) : nullptr)
            return package;
    }
    // Reached when the chain ends with no context found.
    return nullptr;
}

} // namespace tw::project
