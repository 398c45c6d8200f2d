// The real brevalune program under openbox, with an edit changed and not yet
// saved, when the window manager closes a dialogue (Alt+F4, wmctrl -c, a
// frame's close button): the import file chooser, a message box and the MIDI
// list editor each go as after their cancel, the program goes on, and the
// change is saved afterwards with ctrl+S.

#include "tests/app_e2e/ProgramSession.h"

#include <X11/keysym.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace e2e
{
namespace
{

// the selected MIDI clip's panel: its "show midi list editor..." button
constexpr Point showMidiListEditorButton { 330, 1000 };

class DialogueClose : public ProgramSession
{
protected:
    DialogueClose() : ProgramSession("app_e2e_dialogue_close_") {}

    /** Waits for the new window of that title with the keyboard. */
    std::string expectWindow(const std::vector<ClientWindow>& before, const std::string& title, ClientWindow& found)
    {
        found = desktop->waitForNewWindow(before, windowLimitMs, title);
        if (found.id == 0)
            return failure("no window \"" + title + "\" appeared");
        if (!desktop->waitUntil([&] { return desktop->isInside(desktop->getFocus(), found.id); }, windowLimitMs))
            return failure("the window \"" + title + "\" did not get the keyboard (it is with "
                           + desktop->describeFocus() + ")");
        desktop->waitForStillness(found.bounds, windowLimitMs);
        return {};
    }

    /** Asks openbox to close the window, as `wmctrl -c` does; openbox sends
        it WM_DELETE_WINDOW. The window must go and the program stay. */
    std::string closeThroughTheWindowManager(const ClientWindow& window, const std::string& step)
    {
        picture(step);
        constexpr long fromAPager = 2;
        if (!desktop->askWindowManager(window.id, "_NET_CLOSE_WINDOW", { 0, fromAPager }))
            return failure("could not ask openbox to close \"" + window.title + "\"");
        if (!desktop->waitForWindowGone(window.id, windowLimitMs))
            return failure("openbox's close left \"" + window.title + "\" open");
        // the main window has the keyboard again: the program is still there
        const ClientWindow main = desktop->findWindow("Brevalune");
        if (program->hasEnded()
            || !desktop->waitUntil([&] { return desktop->isInside(desktop->getFocus(), main.id); }, windowLimitMs))
            return failure("after openbox closed \"" + window.title + "\" the program "
                           + (program->hasEnded() ? "ended" : "did not take the keyboard back"));
        return {};
    }
};

TEST_F(DialogueClose, AWindowManagersCloseOnADialogueLeavesTheProgramAndTheUnsavedChange)
{
    usePluginFolder(home.file("Library")); // nothing to scan
    // the import chooser starts in ~/Documents: a file there that is not audio
    ASSERT_EQ(mkdir(home.file("Documents").c_str(), 0700), 0);
    ASSERT_TRUE(writeFile(home.file("Documents/notes.txt"), "not a sound\n"));
    ASSERT_EQ(startWithANewEdit("song"), "");
    const std::string unsaved = readWholeFile(editFile);
    ASSERT_EQ(unsaved.find("type=\"midi\""), std::string::npos);

    // "G" on the selected track 1 puts a MIDI clip there, not saved
    desktop->click(firstTrackName.x, firstTrackName.y);
    const auto lane = captureAtRest(firstTrackLane);
    desktop->key(XK_g);
    ASSERT_TRUE(desktop->waitForChange(firstTrackLane, lane, windowLimitMs))
        << failure("\"G\" put no MIDI clip on track 1");

    // the import file chooser ("A"), closed
    auto before = desktop->getClientWindows();
    desktop->key(XK_a);
    ClientWindow chooser;
    ASSERT_EQ(expectWindow(before, "Select a file to import..", chooser), "");
    ASSERT_EQ(closeThroughTheWindowManager(chooser, "1_chooser"), "");

    // a message box: the chooser again, the file that is not audio chosen
    before = desktop->getClientWindows();
    desktop->key(XK_a);
    ASSERT_EQ(expectWindow(before, "Select a file to import..", chooser), "");
    const Area firstEntry { chooser.bounds.x + openFirstEntry.x, chooser.bounds.y + openFirstEntry.y, openFirstEntry.w,
                            openFirstEntry.h };
    ASSERT_TRUE(desktop->waitUntil(
        [&] {
            const auto row = desktop->capture(firstEntry);
            return std::count(row.begin(), row.end(), row.front()) < static_cast<long>(row.size());
        },
        windowLimitMs))
        << failure("the chooser listed no file");
    desktop->waitForStillness(firstEntry, windowLimitMs);
    before = desktop->getClientWindows();
    desktop->key(XK_Down);
    desktop->key(XK_Return);
    ClientWindow message;
    ASSERT_EQ(expectWindow(before, "Import", message), "");
    ASSERT_EQ(closeThroughTheWindowManager(message, "2_message_box"), "");

    // the new clip's MIDI list editor, from its panel
    before = desktop->getClientWindows();
    desktop->click(showMidiListEditorButton.x, showMidiListEditorButton.y);
    ClientWindow listEditor;
    ASSERT_EQ(expectWindow(before, "Midi List Editor", listEditor), "");
    ASSERT_EQ(closeThroughTheWindowManager(listEditor, "3_midi_list_editor"), "");

    // saved with ctrl+S: the file holds the MIDI clip
    desktop->key(XK_s, { XK_Control_L });
    std::string saved;
    ASSERT_TRUE(desktop->waitUntil(
        [&] {
            saved = readWholeFile(editFile);
            return saved.find("type=\"midi\"") != std::string::npos;
        },
        windowLimitMs))
        << failure("ctrl+S did not save the MIDI clip into " + editFile);
    picture("4_saved");
    EXPECT_EQ(quit("quitting after the save"), "");
}

} // namespace
} // namespace e2e
