/*
 * Runs alert windows without a user and checks their layout, keyboard handling, progress bars,
 * combo boxes and scripted answers. A modal loop blocks its caller, so a test must arrange the
 * answer beforehand: it either queues a scripted key or button, or posts a command that the loop
 * delivers once it runs. The fixture's pump moves time and messages along, and its input helper
 * plays mouse and keyboard. Scripted answers, the record of shown alerts and the handler for
 * unanswered ones are static state shared between tests, so tests clear or restore what they
 * touch.
 */
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/ComboBox.h"
#include "library/gui/KeyPress.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/TextEditor.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/UnansweredAlerts.h"

#include <gtest/gtest-spi.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace VOKA;
using guitest::GuiTest;

namespace
{

/** Runs a step from inside a modal loop that is about to start. */
class Later : public Component
{
public:
    Later() : Component("later") {}
    std::function<void()> step;
    // The command number is ignored; whatever step holds at delivery is run.
    void handleCommand(int) override
    {
        if (step)
            step();
    }
    // Call this before entering the modal loop. The command just waits in the queue until that
    // loop dispatches messages, which is what lets the step act on an alert that is already modal.
    void runInside(std::function<void()> f)
    {
        step = std::move(f);
        postCommand(1);
    }
};

// Builds a key press with no modifiers held.
KeyPress key(int code) { return KeyPress(code, ModifierKeys()); }

// Splits at blanks, so "red green blue" gives three items.
StringArray words(const char* text)
{
    StringArray a;
    a.tokenise(text, false);
    return a;
}

// Counts the paints of progress bars and keeps the last value drawn, then passes the drawing on to
// the normal look.
class CountingLook : public LookAndFeel
{
public:
    int progressPaints = 0;
    float lastProgress = -1.0f;
    void drawProgressBar(GraphicsContext& g, int x, int y, int w, int h, float progress) override
    {
        ++progressPaints;
        lastProgress = progress;
        LookAndFeel::drawProgressBar(g, x, y, w, h, progress);
    }
};

class AlertTest : public GuiTest
{
protected:
    // The queue is static, so a key left over from a failed test would otherwise answer an alert
    // in the next one.
    void TearDown() override { AlertWindow::clearScriptedKeys(); }
};

} // namespace

//==============================================================================
TEST_F(AlertTest, IsAtLeast350WideCentredAndWidensWithItsButtons)
{
    AlertWindow alert("title", "hi", 0);
    alert.addButton("ok", 1);
    EXPECT_EQ(alert.getWidth(), 350);

    const Rectangle screen(alert.getEnclosingScreenArea());
    // Halving odd sizes rounds down, hence the tolerance of one pixel.
    EXPECT_NEAR(alert.getX() + alert.getWidth() / 2, screen.getX() + screen.getWidth() / 2, 1);

    for (int i = 0; i < 6; ++i)
        alert.addButton("a rather long button label " + String(i), i);

    // Adds 16 for every button, the last one included; the 40 in the check is on top of that.
    int row = 0;
    for (int i = 0; i < alert.getNumButtons(); ++i)
        row += alert.getButton(i)->getWidth() + 16;
    EXPECT_EQ(alert.getWidth(), 40 + row);

    // buttons in a row, left to right, 16 apart
    for (int i = 1; i < alert.getNumButtons(); ++i)
        EXPECT_EQ(alert.getButton(i)->getX(), alert.getButton(i - 1)->getRight() + 16);
}

TEST_F(AlertTest, StacksMessageProgressBarsEditorsAndButtonsTopDown)
{
    std::atomic<double> progress { 0.25 };
    // Declared before the alert and thus destroyed after it, so the alert never holds a component
    // that is gone.
    Component custom("custom");
    custom.setSize(500, 30);

    AlertWindow alert("title", "message", 0);
    alert.addTextEditor("first", "1");
    alert.addTextEditor("second", "2");
    alert.addProgressBarComponent(progress);
    alert.addCustomComponent(&custom);
    alert.addButton("ok", 1);

    auto* first = alert.getTextEditor("first");
    auto* second = alert.getTextEditor("second");
    auto* bar = alert.getProgressBar(0);
    ASSERT_TRUE(first != nullptr && second != nullptr && bar != nullptr);

    EXPECT_GE(custom.getY(), alert.getTextArea().getY());
    // The controls were added in another order: the layout places custom components first, then
    // bars, editors and buttons, 10 apart. The width of 540 is the custom component's 500 plus 40.
    EXPECT_EQ(custom.getBottom() + 10, bar->getY());
    EXPECT_EQ(bar->getBottom() + 10, first->getY());
    EXPECT_EQ(first->getBottom() + 10, second->getY());
    EXPECT_EQ(second->getBottom() + 10, alert.getButton(0)->getY());
    EXPECT_EQ(alert.getWidth(), 540); // widened for the custom component
    EXPECT_EQ(bar->getName(), String("_progressbar_"));
    EXPECT_TRUE(alert.containsAnyExtraComponents());
}

TEST_F(AlertTest, ComboBoxesSitAboveTheEditorsInTheirOrder)
{
    AlertWindow alert("title", "message", 0);
    // Taken before any control is added, as the base for the height check further down.
    const int plainHeight = alert.getHeight();
    alert.addTextEditor("first", "1");
    alert.addTextEditor("second", "2");
    alert.addComboBox("choice", words("red green blue"));
    alert.addComboBox("other", words("x y"));
    alert.addButton("ok", 1);

    auto* first = alert.getTextEditor("first");
    auto* second = alert.getTextEditor("second");
    ComboBox* choice = alert.getComboBoxComponent("choice");
    ComboBox* other = alert.getComboBoxComponent("other");
    ASSERT_TRUE(first != nullptr && second != nullptr && choice != nullptr && other != nullptr);
    EXPECT_EQ(alert.getComboBoxComponent("missing"), nullptr);

    EXPECT_EQ(choice->getBottom() + 10, other->getY());
    EXPECT_EQ(other->getBottom() + 10, first->getY());
    EXPECT_EQ(first->getBottom() + 10, second->getY());
    EXPECT_EQ(second->getBottom() + 10, alert.getButton(0)->getY());
    EXPECT_GE(choice->getY(), alert.getTextArea().getY());
    EXPECT_EQ(choice->getX(), (alert.getWidth() - choice->getWidth()) / 2);
    EXPECT_EQ(choice->getWidth(), 280); // 0.8 of the 350-wide window it was added to
    EXPECT_EQ(choice->getHeight(), 22);
    // The two editors and two boxes add 40 each, and the button row 70.
    EXPECT_EQ(alert.getHeight(), plainHeight + 70 + 4 * 40);
    EXPECT_TRUE(alert.containsAnyExtraComponents());

    // ids 0, 1, 2 in order; the first item is chosen
    EXPECT_EQ(choice->getNumItems(), 3);
    EXPECT_EQ(choice->getSelectedItemIndex(), 0);
    EXPECT_EQ(choice->getText(), String("red"));
    // Setting a text that matches an item also selects that item, here the third one with id 2.
    choice->setText("blue");
    EXPECT_EQ(choice->getSelectedId(), 2);

    // a second box under the same name is the one found
    alert.addComboBox("choice", words("later"));
    EXPECT_EQ(alert.getComboBoxComponent("choice")->getText(), String("later"));
}

TEST_F(AlertTest, OnlyAComboBoxCountsAsExtraContent)
{
    AlertWindow alert("title", "message", 0);
    EXPECT_FALSE(alert.containsAnyExtraComponents());
    // A title and message alone do not count as extra content, but a box without items does. It
    // has no selection, hence index -1 and an empty text.
    alert.addComboBox("empty", StringArray());
    EXPECT_TRUE(alert.containsAnyExtraComponents());
    EXPECT_EQ(alert.getComboBoxComponent("empty")->getSelectedItemIndex(), -1);
    EXPECT_EQ(alert.getComboBoxComponent("empty")->getText(), String());
}

TEST_F(AlertTest, KeepsOnlyTheFirst2048CharactersOfTheMessage)
{
    std::string longText(3000, 'x');
    // Marks the 2048th character, so the check on the last one proves that the beginning was kept
    // and where the cut falls.
    longText[2047] = 'y';
    AlertWindow alert("t", String(longText.c_str()), 0);
    EXPECT_EQ(alert.getMessage().length(), 2048);
    EXPECT_EQ(alert.getMessage().lastChar(), 'y');
}

//==============================================================================
TEST_F(AlertTest, HelperButtonKeysGiveTheExpectedAnswers)
{
    struct Case
    {
        const char* box;
        int keyCode;
        int expected;
    };
    const Case cases[] = {
        { "okcancel", 'o', 1 }, { "okcancel", KeyPress::returnKey, 1 },
        { "okcancel", 'c', 0 }, { "okcancel", KeyPress::escapeKey, 0 },
        { "save", 's', 1 },     { "save", KeyPress::escapeKey, 0 },
        { "save", 'k', 0 }, // nothing chooses; the script dismisses
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.box) + " key " + std::to_string(c.keyCode));
        // The key must be queued first, because the call that shows the box does not return until
        // it is answered.
        AlertWindow::queueScriptedKey(c.keyCode);
        const int result = std::string(c.box) == "okcancel"
                               ? (AlertWindow::showOkCancelBox(1, "q", "go on?", "ok", "cancel") ? 1 : 0)
                               : AlertWindow::showYesNoCancelBox(2, "q", "save?", "Save", "Skip", "Cancel");
        EXPECT_EQ(result, c.expected);
        // The queue must be empty again: the box used up its key, even the 'k' that matched
        // nothing.
        EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0);
    }

    // A box with a single button closes on return as well as on escape.
    for (int k : { (int) KeyPress::returnKey, (int) KeyPress::escapeKey })
    {
        AlertWindow::queueScriptedKey(k);
        AlertWindow::showMessageBox(3, "note", "done", "ok");
        EXPECT_EQ(Component::getModalComponent(), nullptr);
    }
}

TEST_F(AlertTest, SecondButtonSharingTheFirstLetterGetsNoLetterKeyAndReturnDoesNothing)
{
    AlertWindow alert("q", "save?", 0);
    alert.addButton("Save", 1, key('s'));
    // Added without a key of its own. Its first letter is already taken by "Save", so 's' must go
    // on meaning 1.
    alert.addButton("Skip", 2);
    alert.addButton("Cancel", 0, key(KeyPress::escapeKey));

    Later later;
    bool stillModalAfterReturn = false;
    later.runInside([&] {
        alert.keyPressed(key(KeyPress::returnKey));
        // Delivers whatever the return key may have posted. Without this, a close still waiting in
        // the queue would go unnoticed by the next check.
        pump.dispatchPending();
        stillModalAfterReturn = alert.isCurrentlyModal();
        alert.keyPressed(key('s'));
    });
    EXPECT_EQ(alert.runModalLoop(), 1);
    EXPECT_TRUE(stillModalAfterReturn);
}

TEST_F(AlertTest, WithoutButtonsAnyKeyClosesWithZero)
{
    AlertWindow alert("busy", "working", 0);
    Later later;
    // With no button to match, even an unrelated key such as 'z' ends the loop.
    later.runInside([&] { alert.keyPressed(key('z')); });
    EXPECT_EQ(alert.runModalLoop(), 0);
}

TEST_F(AlertTest, TextFieldsReadBackAndPassReturnAndEscapeToTheButtons)
{
    // Each key gets a fresh alert, as the first round has already closed its own.
    for (int k : { (int) KeyPress::returnKey, (int) KeyPress::escapeKey })
    {
        AlertWindow alert("name", "choose a name", 0);
        alert.addTextEditor("name", "first");
        // Two fields share one name on purpose; looking it up finds the later one, and so does
        // getTextEditor below.
        alert.addTextEditor("name", "second");
        alert.addButton("ok", 7, key(KeyPress::returnKey));
        alert.addButton("cancel", 3, key(KeyPress::escapeKey));

        EXPECT_EQ(alert.getTextEditorContents("name"), String("second")); // the last one added
        EXPECT_EQ(alert.getTextEditorContents("missing"), String());

        auto* ed = alert.getTextEditor("name");
        Later later;
        later.runInside([&] {
            ed->setText("typed", false);
            if (k == KeyPress::returnKey)
                ed->returnPressed();
            else
                ed->escapePressed();
        });
        EXPECT_EQ(alert.runModalLoop(), k == KeyPress::returnKey ? 7 : 3);
        // The text outlives the modal loop and can be read for as long as the alert exists.
        EXPECT_EQ(alert.getTextEditorContents("name"), String("typed"));
    }
}

//==============================================================================
TEST_F(AlertTest, ProgressBarFollowsAValueAWorkerThreadWrites)
{
    std::atomic<double> progress { -0.5 };
    AlertWindow alert("copying", "please wait", 0);
    alert.addProgressBarComponent(progress);
    auto* bar = alert.getProgressBar(0);
    // The value is already limited when the bar is created: -0.5 shows as 0.
    EXPECT_EQ(bar->getCurrentValue(), 0.0);

    std::atomic<bool> finished { false };
    std::thread worker([&] {
        for (int i = 1; i <= 1000; ++i)
            progress.store(i / 1000.0);
        // Set after the last store, so once the loop below sees it, progress holds 1.0.
        finished = true;
    });

    // the message thread keeps polling while the worker writes
    bool sawOnlyValidValues = true;
    // The limit on polls ends the loop even if the worker never reports that it has finished.
    for (int polls = 0; !finished.load() && polls < 100000; ++polls)
    {
        pump.advance(100, 100);
        const double v = bar->getCurrentValue();
        sawOnlyValidValues = sawOnlyValidValues && v >= 0.0 && v <= 1.0;
    }
    // Join before anything that can leave the test, since the thread writes to local variables.
    worker.join();
    EXPECT_TRUE(sawOnlyValidValues);
    // The loop may have ended before the bar picked up the final 1.0, so the bar gets more time to
    // read it.
    EXPECT_TRUE(pump.advanceUntil([&] { return bar->getCurrentValue() == 1.0; }, 200, 100));

    progress = 1.5;
    pump.advance(100);
    EXPECT_EQ(bar->getCurrentValue(), 1.0);
}

// The bar repaints only when the value it reads differs from the one shown;
// a value beyond 1 shows full and, never equal to the shown 1, repaints at
// every tick.
TEST_F(AlertTest, ProgressBarRepaintsOnlyWhenTheValueChanged)
{
    // Declared before the alert, so it still exists whenever the alert paints.
    CountingLook look;
    std::atomic<double> progress { 0.5 };
    AlertWindow alert("copying", "please wait", 0);
    alert.setLookAndFeel(&look);
    alert.addProgressBarComponent(progress);
    alert.setVisible(true);
    pump.advance(50);
    // Showing the window may paint more than once, so later checks count from this number and not
    // from 1.
    const int atStart = look.progressPaints;
    EXPECT_GE(atStart, 1);
    EXPECT_FLOAT_EQ(look.lastProgress, 0.5f);

    pump.advance(500);
    // The value did not change, so five times the usual polling time brings no paint.
    EXPECT_EQ(look.progressPaints, atStart);

    progress = 0.75;
    pump.advance(100);
    EXPECT_EQ(look.progressPaints, atStart + 1);
    EXPECT_FLOAT_EQ(look.lastProgress, 0.75f);

    progress = 1.5;
    pump.advance(300);
    // One paint came from the change to 0.75 and three from the ticks at 100, 200 and 300, which
    // makes 4.
    EXPECT_EQ(look.progressPaints, atStart + 4);
    EXPECT_FLOAT_EQ(look.lastProgress, 1.0f);

    // Takes the local look off the alert before both go out of scope.
    alert.setLookAndFeel(nullptr);
}

//==============================================================================
// A user types a name, picks an item from the combo box both ways (press,
// drag and release; then click, then click), and confirms with return: the
// text and the choice are read back after the modal loop.
TEST_F(AlertTest, TypedTextAndChosenItemAreReadBackAfterTheAlertRan)
{
    // Fixes the screen at 1024 by 768 so that window and popup positions are predictable. The scan
    // has to follow, as it is what makes the window layer take in the new area.
    windows().setMonitorAreas({ platform::window::Bounds { 0, 0, 1024, 768 } });
    NativeWindowLayer::scanScreens();

    AlertWindow alert("new track", "name the track and pick its kind", 0);
    alert.addTextEditor("name", "");
    alert.addComboBox("kind", words("audio midi folder"));
    alert.addButton("ok", 1, key(KeyPress::returnKey));
    alert.addButton("cancel", 0, key(KeyPress::escapeKey));
    alert.setVisible(true);
    pump.dispatchPending();

    auto* name = alert.getTextEditor("name");
    ComboBox* kind = alert.getComboBoxComponent("kind");
    ASSERT_TRUE(name != nullptr && kind != nullptr);

    // Two helpers are needed: the first one's step is still running when the popup starts its own
    // loop, and the second acts inside that inner loop.
    Later typing, chooseInList;
    bool nestedLoopRan = false;
    int chosenByDrag = -1;

    // Only sets the step here; the command is posted later, just before the click that opens the
    // list.
    chooseInList.step = [&] {
        // inside the popup's own modal loop
        ASSERT_NE(nullptr, kind->getPopup());
        nestedLoopRan = kind->getPopup()->isCurrentlyModal();
        SimpleListBox* list = kind->getPopup()->getList();
        // Two row heights plus 3 falls in the third row, which has index 2.
        input.click(*list, 10, 2 * list->getRowHeight() + 3);
        input.wait(5);
    };

    typing.runInside([&] {
        // The click gives the field the keyboard focus, so the keys that follow land in it.
        input.click(*name, 5, 5);
        for (const char* p = "bass"; *p != 0; ++p)
            input.keyPress(*p);

        // press on the box, drag onto the second row, release there
        input.press(*kind, 5, 5);
        ASSERT_NE(nullptr, kind->getPopup());
        SimpleListBox* list = kind->getPopup()->getList();
        // One row height plus 3 is in the second row, index 1. The button is still down, so the
        // popup has not started a modal loop yet.
        input.dragTo(*list, 10, list->getRowHeight() + 3);
        input.release(*list, 10, list->getRowHeight() + 3);
        input.wait(5);
        // Noted now, because the second way of choosing overwrites the selection.
        chosenByDrag = kind->getSelectedItemIndex();

        // click, then click on the third row in the popup's modal loop
        input.press(*kind, 5, 5);
        // Must come between press and release. The release enters the popup's loop and returns
        // only after a choice, so a command posted after it would come too late to make that
        // choice.
        chooseInList.postCommand(1);
        input.release(*kind, 5, 5);

        // the box has the focus back: return reaches the alert through it
        input.keyPress(KeyPress::returnKey);
    });

    EXPECT_EQ(alert.runModalLoop(), 1);
    EXPECT_EQ(chosenByDrag, 1);
    EXPECT_TRUE(nestedLoopRan);
    EXPECT_EQ(alert.getTextEditorContents("name"), String("bass"));
    EXPECT_EQ(kind->getText(), String("folder"));
    EXPECT_EQ(kind->getSelectedId(), 2);
    // The popup is gone once an item has been chosen.
    EXPECT_EQ(kind->getPopup(), nullptr);
}

// Escape typed in the alert's text field cancels through the button with
// the escape key, and the fields still read back.
TEST_F(AlertTest, EscapeInTheTextFieldCancelsAndArrowKeysChooseInTheBox)
{
    AlertWindow alert("q", "pick", 0);
    alert.addTextEditor("name", "old");
    alert.addComboBox("kind", words("a b c"));
    alert.addButton("ok", 1, key(KeyPress::returnKey));
    alert.addButton("cancel", 0, key(KeyPress::escapeKey));
    alert.setVisible(true);
    pump.dispatchPending();

    ComboBox* kind = alert.getComboBoxComponent("kind");
    Later later, closeList;
    // Runs in the list's own loop, so this escape reaches the list while the alert stays open.
    closeList.step = [&] {
        input.keyPress(KeyPress::escapeKey); // closes the list, not the alert
        input.wait(5);
    };
    later.runInside([&] {
        input.press(*kind, 5, 5);
        closeList.postCommand(1);
        input.release(*kind, 5, 5); // the list runs modally until escape

        kind->takeKeyboardFocus();
        // The list was closed without a choice, leaving "a" selected; two steps down give "c".
        input.keyPress(KeyPress::downKey);
        input.keyPress(KeyPress::downKey);
        input.click(*alert.getTextEditor("name"), 5, 5);
        // Puts the caret at the end, so that '!' makes "old!" wherever the click had placed it.
        input.keyPress(KeyPress::endKey);
        input.keyPress('!');
        input.keyPress(KeyPress::escapeKey);
    });

    EXPECT_EQ(alert.runModalLoop(), 0);
    EXPECT_EQ(kind->getText(), String("c"));
    EXPECT_EQ(alert.getTextEditorContents("name"), String("old!"));
}

//==============================================================================
// An alert with a text field and a combo box whose list is open, drawn into
// one image without a modal loop (and written as a PNG for a person to look at).
TEST_F(AlertTest, PaintsWithTheComboBoxListOpenWithoutAModalLoop)
{
    windows().setMonitorAreas({ platform::window::Bounds { 0, 0, 1024, 768 } });
    NativeWindowLayer::scanScreens();

    AlertWindow alert("new track", "Name the new track and choose its kind.", 0);
    alert.addTextEditor("name", "bass");
    alert.addComboBox("kind", words("audio midi folder"));
    alert.addButton("ok", 1, key(KeyPress::returnKey));
    alert.addButton("cancel", 0, key(KeyPress::escapeKey));
    alert.setVisible(true);
    pump.dispatchPending();

    ComboBox* kind = alert.getComboBoxComponent("kind");
    input.press(*kind, 5, 5); // opens the list; the button stays down, so no modal loop
    DDPopupComponent* popup = kind->getPopup();
    ASSERT_NE(nullptr, popup);
    EXPECT_FALSE(popup->isCurrentlyModal());

    // The popup is a window of its own and may extend past the alert, so the picture covers the
    // smallest area that holds both.
    const int left = std::min(alert.getScreenX(), popup->getScreenX());
    const int top = std::min(alert.getScreenY(), popup->getScreenY());
    const int right = std::max(alert.getScreenX() + alert.getWidth(), popup->getScreenX() + popup->getWidth());
    const int bottom = std::max(alert.getScreenY() + alert.getHeight(), popup->getScreenY() + popup->getHeight());

    // The caller owns the returned images, hence the unique_ptr.
    std::unique_ptr<Image> alertImage(alert.createImageOfComponent());
    std::unique_ptr<Image> popupImage(popup->createImageOfComponent());
    Image picture(right - left, bottom - top, false);
    {
        GraphicsContext g(picture);
        g.fillAll(Colour(0xffffffffu));
        // Subtracting left and top turns screen positions into positions within the picture.
        g.drawImageAt(alertImage.get(), alert.getScreenX() - left, alert.getScreenY() - top);
        g.drawImageAt(popupImage.get(), popup->getScreenX() - left, popup->getScreenY() - top);
    }
    // The writer reports failure with an empty result.
    EXPECT_FALSE(testsupport::writeImageToPng(picture, "alert-with-open-combo-box").empty());

    // the box and the editor are drawn over the alert's background, and the
    // list's rows show over whatever the alert has below the box
    const Colour background(alertImage->getPixelAt(3, alert.getHeight() / 2));
    // Stops at the first pixel that differs. It compares exact ARGB values, so even a slight shade
    // counts.
    auto differs = [](const Image& im, int x0, int y0, int w, int h, const Colour& from) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (im.getPixelAt(x, y).getARGB() != from.getARGB())
                    return true;
        return false;
    };
    EXPECT_TRUE(differs(*alertImage, kind->getX(), kind->getY(), kind->getWidth(), kind->getHeight(), background));
    auto* name = alert.getTextEditor("name");
    // Leaves out two pixels along the edge, so that a thin outline alone does not satisfy the
    // check.
    EXPECT_TRUE(differs(*alertImage, name->getX() + 2, name->getY() + 2, 40, name->getHeight() - 4, background));

    // Half a row height below the top of the list, plus the 2 allowed for the popup's edge, gives
    // the middle of the first row.
    const int rowY = popup->getScreenY() - top + 2 + popup->getList()->getRowHeight() / 2;
    bool rowHasText = false;
    const Colour rowStart(picture.getPixelAt(popup->getScreenX() - left + 3, rowY));
    // Text shows as at least one pixel that differs from the row's colour at its left end.
    for (int x = 4; x < 60; ++x)
        rowHasText =
            rowHasText || picture.getPixelAt(popup->getScreenX() - left + x, rowY).getARGB() != rowStart.getARGB();
    EXPECT_TRUE(rowHasText);

    // Closes the list while the mouse button is still down; the release afterwards ends the press
    // so that no button stays held.
    input.keyPress(KeyPress::escapeKey);
    input.wait(5);
    input.release(alert, 2, 2);
    EXPECT_EQ(nullptr, kind->getPopup());
}

namespace
{

TEST_F(AlertTest, ScriptedAnswersReachAnAlertBuiltByItsCaller)
{
    // The record is static, and the checks below rely on the first alert having index 0.
    AlertWindow::clearScriptedAlertsShown();

    // A button by its text, after filling a text field.
    {
        AlertWindow alert("Rename", "the new name:", 0);
        alert.addTextEditor("name", "old");
        alert.addButton("rename", 5);
        alert.addButton("cancel", 0, key(KeyPress::escapeKey));

        // The list holds pairs of field name and text. A pair whose name matches no field is
        // skipped without disturbing the others.
        StringArray fields;
        fields.add("name");
        fields.add("Bass");
        fields.add("missing field");
        fields.add("ignored");
        AlertWindow::queueScriptedButton("rename", fields);

        // The field is filled before the button is pressed, so the new text is there once the loop
        // returns 5.
        EXPECT_EQ(alert.runModal(), 5);
        EXPECT_EQ(alert.getTextEditorContents("name"), String("Bass"));
    }

    // A key reaches it as it reaches the static boxes.
    {
        AlertWindow alert("Choose", "which one?", 0);
        alert.addButton("first", 1);
        alert.addButton("second", 2, key('s'));
        // Chooses "second" by the key given to it, not by its position.
        AlertWindow::queueScriptedKey('s');
        EXPECT_EQ(alert.runModal(), 2);
    }

    // A button text that names no button dismisses with 0.
    {
        AlertWindow alert("Choose", "which one?", 0);
        alert.addButton("first", 1);
        AlertWindow::queueScriptedButton("third");
        EXPECT_EQ(alert.runModal(), 0);
    }

    EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 3);
    const auto first = AlertWindow::getScriptedAlertShown(0);
    EXPECT_EQ(first.title, String("Rename"));
    EXPECT_EQ(first.message, String("the new name:"));
    EXPECT_EQ(first.buttonTexts.join(","), String("rename,cancel"));
    // Just three alerts were recorded, so index 5 gives an empty record.
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(5).title, String());

    // The static boxes are recorded too.
    AlertWindow::queueScriptedButton("No");
    // The middle button gives 2, whereas the first gives 1 and cancel gives 0.
    EXPECT_EQ(AlertWindow::showYesNoCancelBox(1, "Save", "save changes?", "Yes", "No", "Cancel"), 2);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(3).message, String("save changes?"));
    AlertWindow::clearScriptedAlertsShown();
}

} // namespace

//==============================================================================
// With no user, an alert nobody answers would wait for ever: the test support
// fails the running test with the alert's text and dismisses it. One that the
// test answers, by a scripted answer or by a call it posted (even one that
// posts another first), is left to that answer.
TEST_F(AlertTest, AnAlertNoTestAnswersFailsTheTestWithItsTextInsteadOfWaiting)
{
    // The handler is shared by all tests; it is kept here and put back at the end.
    const auto before = AlertWindow::getUnansweredAlertHandler();
    testsupport::failUnansweredAlerts();

    // Passes only if the statement produces exactly one non-fatal failure whose text contains the
    // given string. The alert's text must therefore be reported, and the call must return.
    EXPECT_NONFATAL_FAILURE(
        AlertWindow::showMessageBox(3, "VST Plugin Warning", "The VST Plugin \"x.so\" failed", "ok"),
        "\"VST Plugin Warning\": The VST Plugin \"x.so\" failed [ok]");
    // Reporting is not enough; the box must also have been dismissed, or the next one would open
    // on top of it.
    EXPECT_EQ(Component::getModalComponent(), nullptr);
    // A dismissed box answers false, so the inner check holds and the single failure is the
    // handler's own.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(AlertWindow::showOkCancelBox(1, "Delete", "delete it?", "yes", "no")),
                            "\"Delete\": delete it? [yes | no]");

    // An alert with a queued answer must not be reported, so this call stands outside the failure
    // macro.
    AlertWindow::queueScriptedButton("no");
    EXPECT_FALSE(AlertWindow::showOkCancelBox(1, "Delete", "delete it?", "yes", "no"));

    // With 0 the first posted step answers. With 3 the step posts itself three times and answers
    // on the fourth run, so the handler must not give up while a posted call is still waiting.
    for (int hops : { 0, 3 })
    {
        SCOPED_TRACE(hops);
        AlertWindow alert("Choose", "which one?", 0);
        alert.addButton("first", 1);
        alert.addButton("second", 2);
        Later later;
        int left = hops;
        // Held in a named std::function so that the lambda can pass itself on again.
        std::function<void()> step = [&] {
            if (left-- > 0)
                later.runInside(step);
            else
                alert.exitModalState(2);
        };
        later.runInside(step);
        EXPECT_EQ(alert.runModal(), 2);
    }

    AlertWindow::setUnansweredAlertHandler(before);
}
