/*
 * Checks what a selection manager does to its objects, its saved selections and its listeners. The
 * fixture registers a ChangeCounter; a test sets up a selection with selectOnly(), performs one
 * operation, then compares selection(), which spells the selected names in order, and
 * takeChanges(), which dispatches the queue and empties the counter. TestKind records the
 * operations forwarded to it, so the tests can see which class was asked and with which array.
 * Objects that die, some with a new one built at the same address, check that neither the
 * selection nor a saved copy brings back something dead.
 */
#include "model/Clipboard.h"
#include "model/SelectionManager.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestSelectables.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace VOKA;
using testsupport::TestKind;
using testsupport::TestSelectable;

namespace
{

class ChangeCounter : public ChangeListener
{
public:
    virtual ~ChangeCounter() = default;
    int count = 0;
    void changeCallback(void*) override { ++count; }
};

class SelectionManagerTest : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order: the manager goes before the objects it listens to,
    // and the pump goes last.
    testsupport::MessagePump pump;
    TestKind track { "Track" }, clip { "Clip" };
    TestSelectable a { track, "a" }, b { track, "b" }, c { track, "c" };
    SelectionManager manager;
    ChangeCounter changes;

    void SetUp() override { manager.addListener(&changes); }
    // The counter is declared after the manager and dies before it, so it has to be taken off the
    // manager's list first.
    void TearDown() override { manager.removeListener(&changes); }

    /** Delivers pending change messages and answers how many there were. */
    int takeChanges()
    {
        pump.dispatchPending();
        const int n = changes.count;
        // Starting again from zero makes each call report only what happened since the one before.
        changes.count = 0;
        return n;
    }

    std::string selection() const
    {
        std::string s;
        for (auto* item : manager.getSelectedItems())
            s += static_cast<TestSelectable*>(item)->name.toCString();
        return s;
    }

    void selectOnly(std::initializer_list<TestSelectable*> items)
    {
        manager.deselectAll();
        for (auto* s : items)
            manager.select(s, true);
        // Drops the messages caused by the setup itself, so that the next count belongs to the
        // operation under test.
        takeChanges();
    }
};

struct ClickCase
{
    const char* description;
    // Letters are selected in this order, and selectedAfter depends on it: 'a', 'b' with a
    // command-click on 'a' leaves "b".
    std::vector<char> selectedBefore;
    char clicked;
    int modifiers;
    const char* selectedAfter;
    bool sendsChange;
};

TEST_F(SelectionManagerTest, ClicksFollowTheModifierRules)
{
    constexpr int shift = 1, ctrl = 2, command = 8;

    const ClickCase cases[] = {
        { "shift-click adds", { 'a' }, 'b', shift, "ab", true },
        { "command-click adds an unselected object", { 'a' }, 'c', command, "ac", true },
        { "command-click removes a selected one", { 'a', 'b' }, 'a', command, "b", true },
        { "ctrl-click toggles too", { 'a', 'b' }, 'b', ctrl, "a", true },
        { "plain click on one of three leaves only it", { 'a', 'b', 'c' }, 'b', 0, "b", true },
        { "plain click on another replaces", { 'a' }, 'c', 0, "c", true },
        { "plain click on the only selected changes nothing", { 'a' }, 'a', 0, "a", false },
        { "shift-click on a selected one changes nothing", { 'a', 'b' }, 'b', shift, "ab", false },
    };

    auto byName = [this](char n) { return n == 'a' ? &a : n == 'b' ? &b : &c; };

    for (auto& k : cases)
    {
        SCOPED_TRACE(k.description);
        manager.deselectAll();
        for (char n : k.selectedBefore)
            manager.select(byName(n), true);
        takeChanges();

        manager.selectWithModifiers(byName(k.clicked), k.modifiers);
        EXPECT_EQ(selection(), k.selectedAfter);
        // Only whether a change went out is compared, not how many messages carried it.
        EXPECT_EQ(takeChanges() > 0, k.sendsChange);
    }
}

TEST_F(SelectionManagerTest, SelectionTellsObjectsAndListensToThem)
{
    manager.select(&a, false);
    EXPECT_EQ(a.statusChanges, std::vector<bool>({ true }));
    // Selecting an object also registers the manager as its listener, and deselecting has to undo
    // that, hence 1 here and 0 below.
    EXPECT_EQ(a.getNumListeners(), 1);

    manager.deselect(&a);
    EXPECT_EQ(a.statusChanges, std::vector<bool>({ true, false }));
    EXPECT_EQ(a.getNumListeners(), 0);
    // An index outside the selection, negative ones included, answers null.
    EXPECT_EQ(manager.getSelected(0), nullptr);
    EXPECT_EQ(manager.getSelected(-1), nullptr);
}

TEST_F(SelectionManagerTest, AClassThatSharesWithNoOtherReplacesTheSelection)
{
    TestSelectable aClip(clip, "x");
    selectOnly({ &a, &b });

    // The flag asks to add, yet a and b are dropped because their class does not share a selection
    // with this one.
    manager.select(&aClip, true);
    EXPECT_EQ(selection(), "x");

    // A class that accepts the other kind keeps the selection.
    track.alsoSharesWith = &clip;
    clip.alsoSharesWith = &track;
    selectOnly({ &a });
    manager.select(&aClip, true);
    EXPECT_EQ(selection(), "ax");
    manager.deselectAll();
}

TEST_F(SelectionManagerTest, DeadObjectsAreNeverSelected)
{
    alignas(TestSelectable) unsigned char arena[sizeof(TestSelectable)];
    auto* dead = new (arena) TestSelectable(track, "d");
    // The buffer outlives the object, so dead points at real memory with no live object in it.
    dead->~TestSelectable();

    manager.select(dead, true);
    EXPECT_EQ(manager.getNumSelected(), 0);
    EXPECT_EQ(takeChanges(), 0);
    manager.select(nullptr, true);
    EXPECT_EQ(manager.getNumSelected(), 0);
}

TEST_F(SelectionManagerTest, PopSelectionRestoresTheLiveObjectsOfTheLastSavedOne)
{
    // An empty stack only deselects.
    selectOnly({ &a });
    manager.popSelection();
    EXPECT_EQ(selection(), "");

    auto d = std::make_unique<TestSelectable>(track, "d");
    // d stands between the two survivors, so the restored "ab" shows that the gap closes and the
    // order is kept.
    selectOnly({ &a, d.get(), &b });
    manager.pushSelection();
    manager.deselectAll();
    d.reset(); // dies while not selected: the saved copy still names it

    selectOnly({ &c });
    manager.popSelection();
    EXPECT_EQ(selection(), "ab");
    // Popping uses up the saved entry even when some of its objects are gone.
    EXPECT_EQ(manager.getNumSavedSelections(), 0);
}

TEST_F(SelectionManagerTest, SavedSelectionIgnoresANewObjectAtADeadOnesAddress)
{
    alignas(TestSelectable) unsigned char arena[sizeof(TestSelectable)];
    auto* first = new (arena) TestSelectable(track, "f");

    selectOnly({ first, &a });
    manager.pushSelection();
    manager.deselectAll();
    first->~TestSelectable();

    // Has the very address that was saved for "f". Matching by address alone would put "i" in the
    // restored selection.
    auto* impostor = new (arena) TestSelectable(track, "i");
    manager.popSelection();
    EXPECT_EQ(selection(), "a");

    manager.deselectAll();
    // Built by placement new in a local buffer, so its destructor is called by hand, after the
    // manager has let go of it.
    impostor->~TestSelectable();
}

TEST_F(SelectionManagerTest, DeletingASelectedObjectRemovesItEverywhereWithOneChange)
{
    auto d = std::make_unique<TestSelectable>(track, "d");
    selectOnly({ &a, d.get() });
    manager.pushSelection();
    manager.pushSelection();
    takeChanges();

    d.reset();
    EXPECT_EQ(selection(), "a");
    // d sat in the current selection and in two saved ones; its death still sends a single
    // message.
    EXPECT_EQ(takeChanges(), 1);

    manager.popSelection();
    EXPECT_EQ(selection(), "a");
    manager.popSelection();
    EXPECT_EQ(selection(), "a");
}

TEST_F(SelectionManagerTest, OperationsReachTheFirstObjectsClass)
{
    TestSelectable aClip(clip, "x");
    // The first object's class receives the calls for all three items, so clip's own record stays
    // empty.
    track.alsoSharesWith = &clip;
    selectOnly({ &a, &b, &aClip });

    manager.cutSelected();
    manager.deleteSelected();
    EXPECT_TRUE(manager.pasteIntoSelected());
    manager.selectAdjacent(3, true);
    manager.makeSelectionVisible();
    manager.copySelected();

    // Six operations make seven calls, because cutting copies first.
    ASSERT_EQ(track.calls.size(), 7u);
    EXPECT_TRUE(clip.calls.empty());

    const std::vector<std::string> expected { "copy", "cut", "delete", "paste", "adjacent", "scroll", "copy" };
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i]);
        auto& call = track.calls[i];
        EXPECT_EQ(call.what, expected[i]);
        EXPECT_EQ(call.items.size(), 3u);

        // The operations that may change the selection work on a copy of it.
        const bool mayChange =
            call.what == "cut" || call.what == "delete" || call.what == "paste" || call.what == "adjacent";
        // The same address means that the class was handed the manager's own list. Copying and
        // scrolling get that list; the other four must not, since changing the selection would
        // alter the array being walked.
        EXPECT_EQ(call.array != &manager.getSelectedItems(), mayChange);
    }
    EXPECT_EQ(track.calls[4].direction, 3);
    EXPECT_TRUE(track.calls[4].flag);

    // The copy went to the clipboard, replacing what it held.
    auto* clipboard = Clipboard::getInstance();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(clipboard->getNumItems(), 3);
    EXPECT_EQ(clipboard->getItem(0)->getAttribute("name"), String("a"));
    manager.copySelected();
    // A second copy of the same three objects leaves 3 items, not 6.
    EXPECT_EQ(clipboard->getNumItems(), 3);
    clipboard->clear();
    manager.deselectAll();
}

TEST_F(SelectionManagerTest, NothingSelectedReachesNoClass)
{
    manager.copySelected();
    manager.cutSelected();
    manager.deleteSelected();
    EXPECT_FALSE(manager.pasteIntoSelected());
    manager.selectAdjacent(0, false);
    EXPECT_EQ(manager.getPropertyValue("name"), String());
    EXPECT_TRUE(track.calls.empty());
}

TEST_F(SelectionManagerTest, PropertyEditsReachEveryObjectLastFirstDespiteAFailure)
{
    testsupport::LogRecorder log;
    a.properties["gain"] = "1";
    b.properties["gain"] = "2";
    selectOnly({ &a, &b, &c });
    // b is edited between c and a, so its exception would keep a from being edited if it ended the
    // loop.
    b.throwOnSet = true;
    TestSelectable::setLog().clear();

    // The objects disagree (1, 2 and none); the answer is the first object's value.
    EXPECT_EQ(manager.getPropertyValue("gain"), String("1"));
    manager.setPropertyValue("gain", "5");

    EXPECT_EQ(TestSelectable::setLog(), (std::vector<std::string> { "c:gain=5", "b:gain=5", "a:gain=5" }));
    EXPECT_EQ(a.properties["gain"], "5");
    EXPECT_EQ(c.properties["gain"], "5");
    EXPECT_TRUE(log.contains("! exception: model/SelectionManager"));
    manager.deselectAll();
}

TEST_F(SelectionManagerTest, DestroyingTheManagerLetsGoOfItsObjects)
{
    auto m = std::make_unique<SelectionManager>();
    m->select(&a, true);
    m->select(&b, true);
    m->pushSelection();
    // The manager dies before a and b do. A registration left behind would have them calling a
    // destroyed listener.
    m.reset();

    EXPECT_EQ(a.getNumListeners(), 0);
    EXPECT_EQ(b.getNumListeners(), 0);
}

} // namespace
