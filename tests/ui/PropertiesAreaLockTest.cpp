// The properties area of the running application, locked or not, while the
// object it shows leaves the edit: it must empty and unlock, never go on
// editing an object the edit no longer holds.
#include "tests/misc/AppTestFixture.h"

#include "filters/RackFilterType.h"
#include "library/core/UndoManager.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "model/Edit.h"
#include "model/TempoCommands.h"
#include "model/TempoSequence.h"
#include "ui/DetailComponentHolder.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"

#include <functional>

using namespace VOKA;

namespace
{
const int command = ModifierKeys::commandModifier;

class PropertiesAreaLock : public shelltest::AppWithAnEditTest
{
protected:
    DetailComponentHolder* area = nullptr;

    void SetUp() override
    {
        AppWithAnEditTest::SetUp();
        if (HasFatalFailure())
            return;
        area = mainWindow->getDetailComponentHolder();
        ASSERT_NE(area, nullptr);
    }

    void press(int key, int modifiers = 0)
    {
        mainWindow->takeKeyboardFocus();
        input.keyPress(key, modifiers);
        pump.dispatchPending();
    }
};
} // namespace

TEST_F(PropertiesAreaLock, AnObjectThatLeavesTheEditEmptiesAndUnlocksTheArea)
{
    TempoSequence& tempo = edit->getTempoSequence();

    const auto insertTempoChange = [&] {
        edit->setCursorPosition(4.0, false);
        press('e', command); // "insert a tempo change at the current cursor position"
        ASSERT_EQ(tempo.getNumTempos(), 2);
        ASSERT_TRUE(mainWindow->isSelected(tempo.getTempo(1)));
    };

    struct Case
    {
        const char* name;
        std::function<void()> show;    // brings up the object's panel
        std::function<void()> takeOut; // takes the object out of the edit
        std::function<void()> next;    // the user's next action
        int tempos;                    // what the edit holds at the end
        int racks;
    };
    const Case cases[] = {
        { "a tempo change inserted, then undone", insertTempoChange, [&] { press('z', command); }, [] {}, 1, 0 },
        { "a tempo change inserted, deleted, then undone", insertTempoChange, [&] { press(KeyPress::deleteKey); },
          [&] { press('z', command); }, 2, 0 },
        { "a tempo map replaced as a MIDI file's import does, then undone",
          [&] {
              TempoSequence imported(tempo);
              ASSERT_NE(imported.insertTempoAtTime(2.0, nullptr), nullptr);
              edit->getUndoManager().beginNewTransaction("import");
              edit->getUndoManager().perform(new ReplaceTempoSequenceCommand(edit, tempo, imported));
              ASSERT_EQ(tempo.getNumTempos(), 2);
              mainWindow->select(tempo.getTempo(1), false);
          },
          [&] { press('z', command); }, [] {}, 1, 0 },
        { "a rack deleted from its panel",
          [&] {
              RackFilterTypePtr rack(new RackFilterType(nullptr, edit));
              rack->setName("new rack filter");
              edit->addRackType(rack);
              mainWindow->select(rack.get(), false);
          },
          [&] {
              auto* row = dynamic_cast<ButtonPropertyComponent*>(area->getPanel()->findRow("delete"));
              ASSERT_NE(row, nullptr);
              AlertWindow::queueScriptedKey(KeyPress::returnKey); // "delete"
              input.click(*row->getButton(), 5, 5);
              pump.dispatchPending();
          },
          [&] { press('z', command); }, 1, 0 },
    };

    for (const bool locked : { false, true })
        for (const Case& k : cases)
        {
            SCOPED_TRACE(std::string(k.name) + (locked ? ", locked" : ""));
            k.show();
            ASSERT_FALSE(HasFatalFailure());
            pump.dispatchPending();
            ASSERT_NE(area->getPanel(), nullptr);
            if (locked)
            {
                press('p', command); // "lock/unlock the properties panel"
                ASSERT_TRUE(area->isLocked());
            }

            k.takeOut();
            ASSERT_FALSE(HasFatalFailure());
            pump.dispatchPending();
            EXPECT_TRUE(area->isShowingNothing()) << "still shows " << area->getDescription().toCString();
            EXPECT_FALSE(area->isLocked());

            k.next();
            pump.dispatchPending();
            EXPECT_TRUE(area->isShowingNothing()) << "shows " << area->getDescription().toCString();
            EXPECT_EQ(area->getDescription(), String("(nothing currently selected)"));
            EXPECT_FALSE(area->isLocked());
            EXPECT_EQ(tempo.getNumTempos(), k.tempos);
            EXPECT_EQ(edit->getNumRackTypes(), k.racks);

            // back to the plain edit, unlocked, for the next case
            area->setLocked(false);
            while (tempo.getNumTempos() > 1)
                tempo.removeTempo(1, nullptr, false);
            edit->getUndoManager().clearUndoHistory();
            mainWindow->deselectAll();
            pump.dispatchPending();
        }
}
