/*
 * Gives tests selectables, a selectable class, a listener and a logger that note what the code
 * under test asks of them, so a test can compare the notes afterwards. TestKind turns most of its
 * callbacks into a Call by way of record(), while TestSelectable keeps its property values itself
 * and also writes each set to a log shared by all instances. SelectableEnvironment brackets the
 * run: message manager, then update timer at the start, and shut-down objects, then threads at the
 * end.
 */
#include "tests/support/TestSelectables.h"

#include "library/core/DeletedAtShutdown.h"
#include "library/core/MessageManager.h"
#include "library/core/Thread.h"
#include "ui/PropertySet.h"

#include <stdexcept>
#include <thread>

namespace testsupport
{

void SelectableEnvironment::SetUp()
{
    // The message manager first, as at start-up: the timer's updates go
    // through it.
    VOKA::MessageManager::getInstance();

    // With gtest's repeat option SetUp can run more than once in a process, so a timer that
    // already exists is kept.
    if (SelectableUpdateTimer::getInstance() == nullptr)
        new SelectableUpdateTimer();
}

void SelectableEnvironment::TearDown()
{
    VOKA::DeletedAtShutdown::deleteAll();
    // Then, as the program's own shut-down does, the threads still running:
    // a singleton's last save may have started the timer thread while the
    // others were deleted, and it would run on into the statics' destruction.
    VOKA::Thread::stopAllThreads(3000);
}

//==============================================================================
PropertySet TestKind::getPropertyList(const VOKA::Array<Selectable*>& items)
{
    return PropertySet(getClassName(), items);
}

// The items are copied, so a Call stays readable when the caller's array changes or goes. The
// array member holds just the address, for telling whether two calls were given the same array; it
// must not be read through once the call has returned.
void TestKind::record(const char* what, const VOKA::Array<Selectable*>& items, int direction, bool flag)
{
    Call c;
    c.what = what;
    c.items.assign(items.begin(), items.end());
    c.array = &items;
    c.direction = direction;
    c.flag = flag;
    calls.push_back(c);
}

// Adds one element per item, in selection order. The cast requires each item to be a
// TestSelectable.
void TestKind::copyToClipboard(const VOKA::Array<Selectable*>& items, VOKA::Array<VOKA::XmlElement*>& out)
{
    record("copy", items);
    for (auto* s : items)
    {
        auto* e = new VOKA::XmlElement("TESTITEM");
        e->setAttribute("name", static_cast<TestSelectable*>(s)->name);
        out.add(e);
    }
}

void TestKind::deleteItems(const VOKA::Array<Selectable*>& items, bool partOfCut)
{
    record(partOfCut ? "cut" : "delete", items, 0, partOfCut);
}

bool TestKind::pasteInto(const VOKA::Array<Selectable*>& items)
{
    record("paste", items);
    return true;
}

bool TestKind::canShareSelectionWith(SelectableClass* other)
{
    // The null check matters while alsoSharesWith is unset: a null other would otherwise equal it
    // and be accepted.
    return other == this || (other != nullptr && other == alsoSharesWith);
}

void TestKind::selectAdjacent(const VOKA::Array<Selectable*>& items, int direction, bool addToSelection)
{
    record("adjacent", items, direction, addToSelection);
}

void TestKind::scrollToShow(const VOKA::Array<Selectable*>& items) { record("scroll", items); }

//==============================================================================
void TestSelectable::setPropertyValue(const VOKA::String& property, const VOKA::String& value)
{
    const std::string entry = std::string(property.toCString()) + "=" + value.toCString();
    setOrder.push_back(entry);
    // Both logs are written before the throw, so a set that fails still shows up in them while
    // properties keeps the old value.
    setLog().push_back(std::string(name.toCString()) + ":" + entry);

    if (throwOnSet)
        throw std::runtime_error("test failure");

    properties[property.toCString()] = value.toCString();
}

VOKA::String TestSelectable::getPropertyValue(const VOKA::String& property)
{
    // Looking up with find() keeps a read from adding an entry; an unknown property reads as an
    // empty string.
    auto found = properties.find(property.toCString());
    return found != properties.end() ? VOKA::String(found->second.c_str()) : VOKA::String();
}

std::vector<std::string>& TestSelectable::setLog()
{
    static std::vector<std::string> log;
    return log;
}

//==============================================================================
void RecordingListener::selectableObjectChanged(Selectable* s)
{
    changeThreads.push_back(std::this_thread::get_id());
    ++changes;
    changedObjects.push_back(s);

    // Runs last, so the callback already finds this change counted.
    if (onChange)
        onChange(s);
}

void RecordingListener::selectableObjectAboutToBeDeleted(Selectable*) { ++deletions; }

//==============================================================================
LogRecorder::LogRecorder() { VOKA::Logger::setCurrentLogger(this); }

LogRecorder::~LogRecorder() { VOKA::Logger::setCurrentLogger(nullptr); }

void LogRecorder::logMessage(const VOKA::String& message)
{
    const std::lock_guard<std::mutex> sl(lock);
    recorded.emplace_back(message.toCString());
}

std::vector<std::string> LogRecorder::lines() const
{
    const std::lock_guard<std::mutex> sl(lock);
    return recorded;
}

bool LogRecorder::contains(const std::string& part) const
{
    // lines() takes the lock and returns a copy. Locking here as well would deadlock, as
    // std::mutex is not recursive.
    for (auto& line : lines())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace testsupport
