#pragma once

#include "library/core/Logger.h"
#include "library/core/StringArray.h"
#include "model/Selectable.h"
#include "model/SelectableUpdateTimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport
{

/** Makes the one SelectableUpdateTimer before any test runs, as the start-up
    sequence does, and deletes every shut-down object afterwards. Register it
    once per test program:

    @code
        static auto* env = ::testing::AddGlobalTestEnvironment (new testsupport::SelectableEnvironment());
    @endcode
*/
class SelectableEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;
};

class TestSelectable;

/** A kind of selectable for tests: records what the selection manager asks
    of it, and shares selections only with itself (or with a class it is told
    to accept). */
class TestKind : public SelectableClass
{
public:
    explicit TestKind(const VOKA::String& name) : SelectableClass(name) {}

    struct Call
    {
        std::string what; // "copy", "delete", "cut", "paste", "adjacent", "scroll"
        std::vector<Selectable*> items;
        const VOKA::Array<Selectable*>* array = nullptr; // the array the call was given
        int direction = 0;
        bool flag = false;
    };

    std::vector<Call> calls;
    SelectableClass* alsoSharesWith = nullptr;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    void copyToClipboard(const VOKA::Array<Selectable*>& items, VOKA::Array<VOKA::XmlElement*>& out) override;
    void deleteItems(const VOKA::Array<Selectable*>& items, bool partOfCut) override;
    bool pasteInto(const VOKA::Array<Selectable*>& items) override;
    bool canShareSelectionWith(SelectableClass* other) override;
    void selectAdjacent(const VOKA::Array<Selectable*>& items, int direction, bool addToSelection) override;
    void scrollToShow(const VOKA::Array<Selectable*>& items) override;

private:
    void record(const char* what, const VOKA::Array<Selectable*>& items, int direction = 0, bool flag = false);
};

/** A selectable with named text properties. */
class TestSelectable : public Selectable
{
public:
    TestSelectable(TestKind& kind, const VOKA::String& name) : kind(kind), name(name) {}

    SelectableClass* getSelectableClass() override { return &kind; }
    VOKA::String getSelectableDescription() override { return "test - \"" + name + "\""; }
    void selectionStatusChanged(bool isNowSelected) override { statusChanges.push_back(isNowSelected); }
    void setPropertyValue(const VOKA::String& property, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& property) override;

    TestKind& kind;
    VOKA::String name;
    std::map<std::string, std::string> properties;
    std::vector<std::string> setOrder; // "property=value" per setPropertyValue
    std::vector<bool> statusChanges;
    bool throwOnSet = false;

    /** Every setPropertyValue of every test selectable, in order, by name. */
    static std::vector<std::string>& setLog();
};

/** Counts its callbacks and remembers which thread made them. */
class RecordingListener : public SelectableListener
{
public:
    virtual ~RecordingListener() = default;

    void selectableObjectChanged(Selectable* s) override;
    void selectableObjectAboutToBeDeleted(Selectable* s) override;

    int changes = 0;
    int deletions = 0;
    std::vector<Selectable*> changedObjects;
    std::vector<std::thread::id> changeThreads;
    std::function<void(Selectable*)> onChange;
};

/** Installs itself as the logger while it lives and keeps every line. */
class LogRecorder : public VOKA::Logger
{
public:
    LogRecorder();
    ~LogRecorder() override;

    void logMessage(const VOKA::String& message) override;

    std::vector<std::string> lines() const;
    bool contains(const std::string& part) const;

private:
    mutable std::mutex lock;
    std::vector<std::string> recorded;
};

} // namespace testsupport
