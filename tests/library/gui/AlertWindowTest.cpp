#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "tests/library/gui/GuiTestFixture.h"

#include <atomic>
#include <functional>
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
    Later() : Component ("later") {}
    std::function<void()> step;
    void handleCommand (int) override { if (step) step(); }
    void runInside (std::function<void()> f) { step = std::move (f); postCommand (1); }
};

KeyPress key (int code) { return KeyPress (code, ModifierKeys()); }

class AlertTest : public GuiTest
{
protected:
    void TearDown() override { AlertWindow::clearScriptedKeys(); }
};

} // namespace

//==============================================================================
TEST_F (AlertTest, IsAtLeast350WideCentredAndWidensWithItsButtons)
{
    AlertWindow alert ("title", "hi", 0);
    alert.addButton ("ok", 1);
    EXPECT_EQ (alert.getWidth(), 350);

    const Rectangle screen (alert.getEnclosingScreenArea());
    EXPECT_NEAR (alert.getX() + alert.getWidth() / 2, screen.getX() + screen.getWidth() / 2, 1);

    for (int i = 0; i < 6; ++i)
        alert.addButton ("a rather long button label " + String (i), i);

    int row = 0;
    for (int i = 0; i < alert.getNumButtons(); ++i)
        row += alert.getButton (i)->getWidth() + 16;
    EXPECT_EQ (alert.getWidth(), 40 + row);

    // buttons in a row, left to right, 16 apart
    for (int i = 1; i < alert.getNumButtons(); ++i)
        EXPECT_EQ (alert.getButton (i)->getX(), alert.getButton (i - 1)->getRight() + 16);
}

TEST_F (AlertTest, StacksMessageProgressBarsEditorsAndButtonsTopDown)
{
    std::atomic<double> progress { 0.25 };
    Component custom ("custom");
    custom.setSize (500, 30);

    AlertWindow alert ("title", "message", 0);
    alert.addTextEditor ("first", "1");
    alert.addTextEditor ("second", "2");
    alert.addProgressBarComponent (progress);
    alert.addCustomComponent (&custom);
    alert.addButton ("ok", 1);

    auto* first = alert.getTextEditor ("first");
    auto* second = alert.getTextEditor ("second");
    auto* bar = alert.getProgressBar (0);
    ASSERT_TRUE (first != nullptr && second != nullptr && bar != nullptr);

    EXPECT_GE (custom.getY(), alert.getTextArea().getY());
    EXPECT_EQ (custom.getBottom() + 10, bar->getY());
    EXPECT_EQ (bar->getBottom() + 10, first->getY());
    EXPECT_EQ (first->getBottom() + 10, second->getY());
    EXPECT_EQ (second->getBottom() + 10, alert.getButton (0)->getY());
    EXPECT_EQ (alert.getWidth(), 540);        // widened for the custom component
    EXPECT_EQ (bar->getName(), String ("_progressbar_"));
    EXPECT_TRUE (alert.containsAnyExtraComponents());
}

TEST_F (AlertTest, KeepsOnlyTheFirst2048CharactersOfTheMessage)
{
    std::string longText (3000, 'x');
    longText[2047] = 'y';
    AlertWindow alert ("t", String (longText.c_str()), 0);
    EXPECT_EQ (alert.getMessage().length(), 2048);
    EXPECT_EQ (alert.getMessage().lastChar(), 'y');
}

//==============================================================================
TEST_F (AlertTest, HelperButtonKeysGiveTheExpectedAnswers)
{
    struct Case { const char* box; int keyCode; int expected; };
    const Case cases[] = {
        { "okcancel", 'o', 1 },
        { "okcancel", KeyPress::returnKey, 1 },
        { "okcancel", 'c', 0 },
        { "okcancel", KeyPress::escapeKey, 0 },
        { "save", 's', 1 },
        { "save", KeyPress::escapeKey, 0 },
        { "save", 'k', 0 },                   // nothing chooses; the script dismisses
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.box) + " key " + std::to_string (c.keyCode));
        AlertWindow::queueScriptedKey (c.keyCode);
        const int result = std::string (c.box) == "okcancel"
            ? (AlertWindow::showOkCancelBox (1, "q", "go on?", "ok", "cancel") ? 1 : 0)
            : AlertWindow::showYesNoCancelBox (2, "q", "save?", "Save", "Skip", "Cancel");
        EXPECT_EQ (result, c.expected);
        EXPECT_EQ (AlertWindow::getNumScriptedKeys(), 0);
    }

    for (int k : { (int) KeyPress::returnKey, (int) KeyPress::escapeKey })
    {
        AlertWindow::queueScriptedKey (k);
        AlertWindow::showMessageBox (3, "note", "done", "ok");
        EXPECT_EQ (Component::getModalComponent(), nullptr);
    }
}

TEST_F (AlertTest, SecondButtonSharingTheFirstLetterGetsNoLetterKeyAndReturnDoesNothing)
{
    AlertWindow alert ("q", "save?", 0);
    alert.addButton ("Save", 1, key ('s'));
    alert.addButton ("Skip", 2);
    alert.addButton ("Cancel", 0, key (KeyPress::escapeKey));

    Later later;
    bool stillModalAfterReturn = false;
    later.runInside ([&] {
        alert.keyPressed (key (KeyPress::returnKey));
        pump.dispatchPending();
        stillModalAfterReturn = alert.isCurrentlyModal();
        alert.keyPressed (key ('s'));
    });
    EXPECT_EQ (alert.runModalLoop(), 1);
    EXPECT_TRUE (stillModalAfterReturn);
}

TEST_F (AlertTest, WithoutButtonsAnyKeyClosesWithZero)
{
    AlertWindow alert ("busy", "working", 0);
    Later later;
    later.runInside ([&] { alert.keyPressed (key ('z')); });
    EXPECT_EQ (alert.runModalLoop(), 0);
}

TEST_F (AlertTest, TextFieldsReadBackAndPassReturnAndEscapeToTheButtons)
{
    for (int k : { (int) KeyPress::returnKey, (int) KeyPress::escapeKey })
    {
        AlertWindow alert ("name", "choose a name", 0);
        alert.addTextEditor ("name", "first");
        alert.addTextEditor ("name", "second");
        alert.addButton ("ok", 7, key (KeyPress::returnKey));
        alert.addButton ("cancel", 3, key (KeyPress::escapeKey));

        EXPECT_EQ (alert.getTextEditorContents ("name"), String ("second"));   // the last one added
        EXPECT_EQ (alert.getTextEditorContents ("missing"), String());

        auto* ed = alert.getTextEditor ("name");
        Later later;
        later.runInside ([&] {
            ed->setText ("typed", false);
            if (k == KeyPress::returnKey) ed->returnPressed(); else ed->escapePressed();
        });
        EXPECT_EQ (alert.runModalLoop(), k == KeyPress::returnKey ? 7 : 3);
        EXPECT_EQ (alert.getTextEditorContents ("name"), String ("typed"));
    }
}

//==============================================================================
TEST_F (AlertTest, ProgressBarFollowsAValueAWorkerThreadWrites)
{
    std::atomic<double> progress { -0.5 };
    AlertWindow alert ("copying", "please wait", 0);
    alert.addProgressBarComponent (progress);
    auto* bar = alert.getProgressBar (0);
    EXPECT_EQ (bar->getCurrentValue(), 0.0);

    std::atomic<bool> finished { false };
    std::thread worker ([&] {
        for (int i = 1; i <= 1000; ++i)
            progress.store (i / 1000.0);
        finished = true;
    });

    // the message thread keeps polling while the worker writes
    bool sawOnlyValidValues = true;
    for (int polls = 0; !finished.load() && polls < 100000; ++polls)
    {
        pump.advance (100, 100);
        const double v = bar->getCurrentValue();
        sawOnlyValidValues = sawOnlyValidValues && v >= 0.0 && v <= 1.0;
    }
    worker.join();
    EXPECT_TRUE (sawOnlyValidValues);
    EXPECT_TRUE (pump.advanceUntil ([&] { return bar->getCurrentValue() == 1.0; }, 200, 100));

    progress = 1.5;
    pump.advance (100);
    EXPECT_EQ (bar->getCurrentValue(), 1.0);
}
