// Objects with a condition: the cached evaluation of their `Condition` expression through the hook that the
// evaluator installs, the cache locks, and the context in which a condition is evaluated.
#pragma once

#include <cstdint>
#include <string>

#include "project/TWTypes.h"
#include "xml/nvXMLObjects.h"

namespace tw::project {

class TtwMainDatabase;

// The main database or a package: the context whose variables an expression sees.
using TtwContext = xml::TPersistent*;

// Evaluates a condition in a context; true when the result begins with "1".
using TtwConditionHook = bool (*)(TtwContext context, const std::string& condition);
void SetConditionHook(TtwConditionHook hook);

// Off until the engine switches it on at start-up; while off, every condition holds without evaluation.
extern bool ConditionsEnabled;

// The cached result of an object's condition. Outside a locked stretch every check evaluates anew; inside
// one (CacheLock > 0) each object evaluates at most once.
class TtwConditionCache {
public:
    bool CacheValid = false;
    bool CachedResult = false;
    int32_t CacheLock = 0;

protected:
    bool ConditionHolds(const xml::TXMLObject& object, const std::string& condition);
    void LockCache(bool begin);
};

class TtwConditionObject : public xml::TXMLObject, public TtwConditionCache {
    TW_XML_CLASS

public:
    using TXMLObject::TXMLObject;

    std::string Condition;

    // Whether the condition holds (cached while locked).
    bool IsEnabled() { return ConditionHolds(*this, Condition); }
    virtual void LockConditionCache(bool begin) { LockCache(begin); }
};

class TtwConditionObjectList : public xml::TXMLObjectList, public TtwConditionCache {
    TW_XML_CLASS

public:
    using TXMLObjectList::TXMLObjectList;

    std::string Condition;

    bool IsEnabled() { return ConditionHolds(*this, Condition); }
    // Locks this list and every item that has a condition.
    virtual void LockConditionCache(bool begin);
};

// Holds a condition-cache lock for its lifetime.
template <class T> class TtwConditionCacheLock {
public:
    explicit TtwConditionCacheLock(T& object) : object_(object) { object_.LockConditionCache(true); }
    ~TtwConditionCacheLock() { object_.LockConditionCache(false); }
    TtwConditionCacheLock(const TtwConditionCacheLock&) = delete;
    TtwConditionCacheLock& operator=(const TtwConditionCacheLock&) = delete;

private:
    T& object_;
};

// Locks any object that has a condition cache; other objects are left alone.
void LockConditionCacheOf(xml::TXMLObject& object, bool begin);

// The base of the items that an installation creates.
class TtwInstallationItem : public TtwConditionObject {
    TW_XML_CLASS

public:
    using TtwConditionObject::TtwConditionObject;

    std::string ID;
    TtwFlags Flags;
    TtwInstallAction Action = TtwInstallAction::add;
};

// A name and a value (plug-in configuration, language strings).
class TtwParam : public xml::TXMLObject {
    TW_XML_CLASS

public:
    using TXMLObject::TXMLObject;
    static constexpr std::string_view Element = "param";

    std::string Name;
    std::string Value;
};

// Helpers of the name mappings: `to` when `applies` and the name is `from` (ignoring case), else the name;
// the prefix when the property is `enumProperty`, else none.
std::string RenameWhen(bool applies, std::string_view name, std::string_view from, std::string_view to);
std::string_view PrefixFor(std::string_view propName, std::string_view enumProperty, std::string_view prefix);

// The first TtwMainDatabase among the object and its owners; none if there is none.
TtwMainDatabase* MainDatabaseOf(const xml::TXMLObject* object);
// The package or main database whose variables the object's expressions see: the object itself when it is
// one of those, the package that carries a component, otherwise its owner's context.
TtwContext ConditionContextOf(const xml::TXMLObject* object);

} // namespace tw::project
