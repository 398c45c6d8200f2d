/*
 * Tests the library's own file dialog against a small real folder tree in a temporary home. The
 * earlier tests build a FileChooserDialog directly and call its methods with no modal loop. The
 * later ones go through FileChooser, whose browse call blocks in a modal loop, so their steps must
 * be queued with whileShowing before that call and run once the loop dispatches messages. A null
 * backend, set before each test, is what makes FileChooser show this dialog. Expected lists and
 * paths are compared exactly, so they depend on the files SetUp creates.
 */
#include "library/graphics/Image.h"
#include "library/gui/ComboBox.h"
#include "library/gui/DialogWindow.h"
#include "library/gui/FileBrowserInfoComponent.h"
#include "library/gui/FileChooser.h"
#include "library/gui/FileChooserDialog.h"
#include "library/gui/KeyPress.h"
#include "library/gui/TextButton.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace VOKA;

namespace
{

/** Runs a step from inside the modal loop that is about to start. */
class Inside : public Component
{
public:
    Inside() : Component("inside") {}
    std::function<void()> step;
    void handleCommand(int) override
    {
        // Calling an empty std::function throws, so a command that arrives with no step set does
        // nothing. The command number is not looked at.
        if (step)
            step();
    }
    // Stores the step before posting, then returns at once. The step runs when messages are next
    // dispatched, so this object and whatever the step captures by reference must live until the
    // browse call has returned.
    void run(std::function<void()> f)
    {
        step = std::move(f);
        postCommand(1);
    }
};

// Keeps the path of each notification in order, repeats included, so a test can see surplus calls
// as well as absent ones. An empty path is recorded when the selection is no file.
class PreviewRecorder : public FileBrowserInfoComponent
{
public:
    std::vector<std::string> heard;
    void selectedFileChanged(const File& f) override { heard.push_back(f.fullPath.toCString()); }
};

class FileChooserDialogTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
    std::string music;
    // The backend is shared by the whole process; the one found by SetUp is held here so TearDown
    // can put it back for the tests that follow.
    std::shared_ptr<filechooser::FileChooserBackend> previous;

    void SetUp() override
    {
        // No scripted backend: the library's own dialog answers.
        previous = filechooser::setBackend(nullptr);
        music = home.file("music");
        ::mkdir(music.c_str(), 0755);
        ::mkdir((music + "/sub").c_str(), 0755);
        // The names differ in case, in a leading dot and in extension so that each pattern picks a
        // different subset. The last one needs the sub folder made above: an ofstream that cannot
        // open its file reports nothing by itself, and the file would just be absent.
        for (auto* name :
             { "take1.wav", "Take2.WAV", ".hidden.wav", "song.mid", "song.midi", "notes.txt", "sub/deep.wav" })
            std::ofstream(music + "/" + name) << "x";
    }

    void TearDown() override { filechooser::setBackend(previous); }

    // Keeps the dialog's own order, so comparing the result checks the sorting as well as the
    // filtering.
    static std::vector<std::string> names(const FileChooserDialog& d)
    {
        std::vector<std::string> result;
        for (int i = 0; i < d.getNumEntries(); ++i)
            result.push_back(d.getEntryName(i).toCString());
        return result;
    }

    File fileAt(const std::string& path) const { return File(String(path.c_str())); }

    /** The dialog the modal loop is showing, or null. */
    static FileChooserDialog* modalDialog()
    {
        // A dynamic_cast of null gives null, so having no modal component, a modal component of
        // another type and a window with other content all end as null.
        auto* window = dynamic_cast<DialogWindow*>(Component::getModalComponent());
        return window != nullptr ? dynamic_cast<FileChooserDialog*>(window->getContentComponent()) : nullptr;
    }

    /** Runs the step inside the dialog's loop; a dialog still up afterwards is
        cancelled so that a failing step cannot hang the test. */
    void whileShowing(Inside& inside, std::function<void(FileChooserDialog&)> step)
    {
        // The step is captured by value because whileShowing returns before it runs.
        inside.run([this, step] {
            pump.dispatchPending();
            auto* d = modalDialog();
            // A fatal assertion returns only from this lambda, not from the test body, so the step
            // is skipped but the browse call goes on.
            ASSERT_NE(d, nullptr);
            step(*d);
            // Looked up afresh instead of reusing d, because a step that worked has ended the
            // dialog d pointed to.
            if (auto* still = modalDialog())
            {
                ADD_FAILURE() << "the dialog is still up";
                still->cancelPressed();
            }
        });
    }
};

} // namespace

//==============================================================================
TEST_F(FileChooserDialogTest, OffersFoldersAndTheFilesThePatternsMatch)
{
    using Names = std::vector<std::string>;
    struct Case
    {
        const char* patterns;
        FileChooserDialog::Mode mode;
        Names expected;
    };
    // The rows show the pattern rules: case is ignored, so "*.WAV" finds take1.wav; colons,
    // commas, semicolons and spaces separate patterns and empty pieces are dropped, so " *.txt ,,
    // ;" is just "*.txt"; an empty string matches no file. Folders are listed whatever the
    // patterns say, and folder mode lists no files even for "*".
    const Case cases[] = {
        { "*.WAV", FileChooserDialog::openMode, { "sub", ".hidden.wav", "take1.wav", "Take2.WAV" } },
        { "*.mid:*.midi", FileChooserDialog::openMode, { "sub", "song.mid", "song.midi" } },
        { " *.txt ,, ;", FileChooserDialog::saveMode, { "sub", "notes.txt" } },
        { "", FileChooserDialog::openMode, { "sub" } },
        { "*", FileChooserDialog::folderMode, { "sub" } },
    };

    for (auto& c : cases)
    {
        FileChooserDialog d("t", fileAt(music), c.patterns, c.mode);
        EXPECT_EQ(d.getCurrentFolder(), music);
        EXPECT_EQ(names(d), c.expected) << c.patterns;
        // Folders sort ahead of files, so "sub" is entry 0 in each row; other tests rely on that
        // index.
        EXPECT_TRUE(d.isEntryFolder(0));
    }
}

TEST_F(FileChooserDialogTest, StartsAtTheFileItsFolderOrHome)
{
    // An existing file opens its folder with the file selected.
    FileChooserDialog atFile("t", fileAt(music + "/take1.wav"), "*.wav", FileChooserDialog::openMode);
    EXPECT_EQ(atFile.getCurrentFolder(), music);
    EXPECT_EQ(atFile.getEntryName(atFile.getSelectedEntry()), String("take1.wav"));

    FileChooserDialog saving("t", fileAt(music + "/take1.wav"), "*.wav", FileChooserDialog::saveMode);
    EXPECT_EQ(saving.getSelectedEntry(), -1) << "no default name when saving";
    EXPECT_EQ(saving.getFileName(), String());

    // With the file absent but its folder present, the folder is still used and nothing is
    // selected.
    FileChooserDialog missing("t", fileAt(music + "/new.wav"), "*.wav", FileChooserDialog::openMode);
    EXPECT_EQ(missing.getCurrentFolder(), music);
    EXPECT_EQ(missing.getSelectedEntry(), -1);

    // Here neither the file nor its folder exists, so the dialog falls back to the home folder, as
    // it does for File::nonexistent below.
    FileChooserDialog nowhere("t", fileAt(home.file("gone/new.wav")), "*.wav", FileChooserDialog::openMode);
    EXPECT_EQ(nowhere.getCurrentFolder(), home.path());

    FileChooserDialog none("t", File::nonexistent, "*.wav", FileChooserDialog::folderMode);
    EXPECT_EQ(none.getCurrentFolder(), home.path());
    EXPECT_EQ(none.getWindowTitle(), String("Choose a folder"));
    EXPECT_EQ(FileChooserDialog("Open it", File::nonexistent, "", FileChooserDialog::openMode).getWindowTitle(),
              String("Open it"));
}

TEST_F(FileChooserDialogTest, NavigatesDownAndUpAndTheFolderBoxFollows)
{
    FileChooserDialog d("t", fileAt(music), "*.wav", FileChooserDialog::openMode);

    d.selectEntry(d.findEntry("sub"));
    d.okPressed(); // a folder is entered, not chosen
    EXPECT_FALSE(d.isFinished());
    EXPECT_EQ(d.getCurrentFolder(), music + "/sub");
    EXPECT_EQ(names(d), (std::vector<std::string> { "deep.wav" }));
    // Indices belong to one listing, so entering a folder drops the selection.
    EXPECT_EQ(d.getSelectedEntry(), -1);

    auto* box = d.getPathBox();
    EXPECT_EQ(box->getText(), String((music + "/sub").c_str()));
    EXPECT_EQ(box->getItemText(0), String("/"));
    // The box lists the path from the root down to the current folder, which comes last. In
    // music/sub the last item is sub, so count - 2 is music and count - 3, chosen below, is the
    // home folder.
    EXPECT_EQ(box->getItemText(box->getNumItems() - 2), String(music.c_str()));

    // Choosing an ancestor in the box goes there; our own box updates move nothing.
    box->setSelectedItemIndex(box->getNumItems() - 3);
    // Pending messages are dispatched before the folder is read, so that a change the box posts
    // has reached the dialog.
    pump.dispatchPending();
    EXPECT_EQ(d.getCurrentFolder(), home.path());

    EXPECT_TRUE(d.setCurrentFolder(music + "/sub"));
    EXPECT_TRUE(d.goToParentFolder());
    EXPECT_EQ(d.getCurrentFolder(), music);

    EXPECT_TRUE(d.getParentButton()->isEnabled());
    // The root has no parent: the button is disabled, going up reports false and the box is left
    // with the single item "/".
    EXPECT_TRUE(d.setCurrentFolder("/"));
    EXPECT_FALSE(d.getParentButton()->isEnabled());
    EXPECT_FALSE(d.goToParentFolder());
    EXPECT_EQ(d.getPathBox()->getNumItems(), 1);
}

TEST_F(FileChooserDialogTest, FoldersThatCannotBeListedAreNotEntered)
{
    FileChooserDialog d("t", fileAt(music), "*.wav", FileChooserDialog::openMode);

    // A plain file, a path that does not exist and a relative path are each refused with false;
    // the current folder stays and the status text says something.
    EXPECT_FALSE(d.setCurrentFolder(music + "/take1.wav"));
    EXPECT_FALSE(d.setCurrentFolder(music + "/nothing"));
    EXPECT_FALSE(d.setCurrentFolder("relative/path"));
    EXPECT_EQ(d.getCurrentFolder(), music);
    EXPECT_TRUE(d.getStatusText().isNotEmpty());

    // Removed after it was listed: opening it leaves the dialog where it is.
    const int sub = d.findEntry("sub");
    testsupport::removeTree(music + "/sub");
    d.openEntry(sub);
    EXPECT_EQ(d.getCurrentFolder(), music);
    EXPECT_FALSE(d.isFinished());
}

TEST_F(FileChooserDialogTest, SavingJoinsTheFolderAndTheTypedName)
{
    FileChooserDialog d("t", fileAt(music), "*.wav", FileChooserDialog::saveMode);

    d.okPressed();
    EXPECT_FALSE(d.isFinished()) << "no name yet";

    // A typed name must be a single file name: a slash would reach into another folder, and "."
    // and ".." are folders themselves. Each is refused with a status text and the dialog stays
    // open.
    for (auto* bad : { "a/b.wav", "..", "." })
    {
        d.setFileName(bad);
        d.okPressed();
        EXPECT_FALSE(d.isFinished()) << bad;
        EXPECT_TRUE(d.getStatusText().isNotEmpty());
    }

    // Clicking a file names it; typing a folder's name goes into that folder.
    d.selectEntry(d.findEntry("take1.wav"));
    EXPECT_EQ(d.getFileName(), String("take1.wav"));
    d.setFileName("sub");
    d.okPressed();
    EXPECT_EQ(d.getCurrentFolder(), music + "/sub");
    EXPECT_FALSE(d.isFinished());

    // The spaces around the name are trimmed. The dialog moved into sub just above, so the result
    // is music/sub/mix.wav, and the file need not exist yet.
    d.setFileName("  mix.wav ");
    d.okPressed();
    EXPECT_TRUE(d.isFinished());
    EXPECT_EQ(d.getResultPath(), String((music + "/sub/mix.wav").c_str()));
}

TEST_F(FileChooserDialogTest, FolderModeChoosesTheSelectedOrTheCurrentFolder)
{
    FileChooserDialog selected("Where?", fileAt(music), "", FileChooserDialog::folderMode);
    // OK on a selected folder finishes the dialog in this mode, whereas open mode would enter the
    // folder.
    selected.selectEntry(0);
    selected.okPressed();
    EXPECT_EQ(selected.getResultPath(), String((music + "/sub").c_str()));

    FileChooserDialog current("Where?", fileAt(music), "", FileChooserDialog::folderMode);
    current.okPressed();
    EXPECT_EQ(current.getResultPath(), String(music.c_str()));

    FileChooserDialog cancelled("Where?", fileAt(music), "", FileChooserDialog::folderMode);
    cancelled.cancelPressed();
    // Cancelling also counts as finished, so only the empty result path tells it apart from a
    // choice.
    EXPECT_TRUE(cancelled.isFinished());
    EXPECT_EQ(cancelled.getResultPath(), String());
}

TEST_F(FileChooserDialogTest, PreviewHearsEachChangeOfTheSelectedFile)
{
    // Declared outside the inner block so that it outlives the dialog, which borrows it and
    // detaches it on destruction.
    PreviewRecorder preview;
    preview.setSize(150, 100);
    {
        FileChooserDialog d("t", fileAt(music + "/take1.wav"), "*.wav", FileChooserDialog::openMode, &preview);
        EXPECT_EQ(preview.getParentComponent(), &d);
        EXPECT_GT(preview.getX(), d.getList()->getRight()) << "beside the list";

        d.selectEntry(d.findEntry("Take2.WAV"));
        d.selectEntry(d.findEntry("Take2.WAV")); // no change, nothing told
        d.selectEntry(d.findEntry("sub"));
        d.openEntry(d.findEntry("sub"));
        d.selectEntry(0);

        // Four entries for six events: the starting file, Take2.WAV once although it was selected
        // twice, an empty path when "sub" replaced a file, and deep.wav. Opening "sub" adds
        // nothing, since no file was selected before or after it.
        EXPECT_EQ(preview.heard, (std::vector<std::string> { music + "/take1.wav", music + "/Take2.WAV", "",
                                                             music + "/sub/deep.wav" }));
    }
    EXPECT_EQ(preview.getParentComponent(), nullptr) << "handed back, not deleted";
}

TEST_F(FileChooserDialogTest, PaintsOnItsOwnAtAnySize)
{
    PreviewRecorder preview;
    for (auto mode : { FileChooserDialog::openMode, FileChooserDialog::saveMode, FileChooserDialog::folderMode })
    {
        FileChooserDialog d("Export the mix", fileAt(music + "/take1.wav"), "*.wav;*.mid", mode,
                            mode == FileChooserDialog::openMode ? &preview : nullptr);
        EXPECT_GE(d.getWidth(), (int) FileChooserDialog::defaultWidth);
        d.setSize(640, 480);
        // The buttons sit 8 pixels apart and 8 above the bottom edge, so at height 480 Cancel ends
        // at 472.
        EXPECT_EQ(d.getOkButton()->getRight(), d.getCancelButton()->getX() - 8);
        EXPECT_EQ(d.getCancelButton()->getBottom(), 480 - 8);
        // The caller owns the returned image. The dialog has no window here, so this also shows
        // that it paints without one.
        std::unique_ptr<Image> image(d.createImageOfComponent());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getWidth(), 640);
        testsupport::writeComponentToPng(d, "file-chooser-" + std::to_string((int) mode));
        d.setSize(10, 10); // too small for the layout: nothing negative, nothing crashes
        std::unique_ptr<Image> tiny(d.createImageOfComponent());
    }
}

//==============================================================================
TEST_F(FileChooserDialogTest, KeysOpenASubFolderAndChooseAFile)
{
    Inside inside;
    std::string titleShown;
    whileShowing(inside, [&](FileChooserDialog& d) {
        titleShown = d.getRootComponent()->getName().toCString();
        EXPECT_EQ(d.getRootComponent()->getWidth(), d.getWidth() + 6);
        EXPECT_GE(d.getWidth(), (int) FileChooserDialog::defaultWidth);
        // The list has the focus from the start when opening, so the arrow keys work without a
        // click.
        EXPECT_TRUE(d.getList()->hasKeyboardFocus());
        // With nothing selected, Down lands on the first entry. Entering "sub" clears the
        // selection again, so the second Down lands on deep.wav, and Return on a file ends the
        // dialog.
        input.keyPress(KeyPress::downKey);   // "sub"
        input.keyPress(KeyPress::returnKey); // goes in
        EXPECT_EQ(d.getCurrentFolder(), music + "/sub");
        input.keyPress(KeyPress::downKey); // "deep.wav"
        input.keyPress(KeyPress::returnKey);
    });

    FileChooser chooser("Import audio", fileAt(music), "*.WAV");
    EXPECT_TRUE(chooser.browseForFileToOpen());
    EXPECT_EQ(chooser.getResult(), fileAt(music + "/sub/deep.wav"));
    EXPECT_EQ(titleShown, "Import audio");
    EXPECT_EQ(Component::getModalComponent(), nullptr);
}

TEST_F(FileChooserDialogTest, EscapeCancelsAndKeepsTheStartingFile)
{
    const File start(fileAt(music + "/take1.wav"));

    for (bool fromNameField : { false, true })
    {
        Inside inside;
        whileShowing(inside, [&](FileChooserDialog& d) {
            // The two passes differ in where Escape is pressed: saving starts with the focus in
            // the name field, while opening starts in the list and needs a click to move the focus
            // to the dialog itself.
            if (fromNameField)
            {
                EXPECT_TRUE(d.getNameEditor()->hasKeyboardFocus());
            }
            else
            {
                input.click(d, 2, 2); // the background
                EXPECT_TRUE(d.hasKeyboardFocus());
            }
            input.keyPress(KeyPress::escapeKey);
            pump.dispatchPending();
        });

        FileChooser chooser("t", start, "*.wav");
        EXPECT_FALSE(fromNameField ? chooser.browseForFileToSave() : chooser.browseForFileToOpen());
        // A cancelled browse leaves the file the chooser was built with as its result.
        EXPECT_EQ(chooser.getResult(), start);
    }
}

TEST_F(FileChooserDialogTest, TypedSaveNameIsTakenWithReturn)
{
    Inside inside;
    whileShowing(inside, [&](FileChooserDialog& d) {
        // The name field already has the focus, so the characters go in one key press at a time
        // with no click first.
        for (const char* p = "mix.wav"; *p != 0; ++p)
            input.keyPress(*p);
        EXPECT_EQ(d.getFileName(), String("mix.wav"));
        input.keyPress(KeyPress::returnKey);
        pump.dispatchPending();
    });

    FileChooser chooser("Save the mix", fileAt(music), "*.wav");
    EXPECT_TRUE(chooser.browseForFileToSave());
    EXPECT_EQ(chooser.getResult(), fileAt(music + "/mix.wav"));
}

TEST_F(FileChooserDialogTest, MouseDoubleClickEntersAFolderAndTheOkButtonChoosesIt)
{
    Inside inside;
    std::string message;
    whileShowing(inside, [&](FileChooserDialog& d) {
        auto* list = d.getList();
        // Row 0 is "sub", the one entry an empty pattern leaves in music, and y = 5 falls inside
        // that row.
        input.click(*list, 40, 5);
        input.click(*list, 40, 5); // a second click at once: a double click on "sub"
        EXPECT_EQ(d.getCurrentFolder(), music + "/sub");
        input.click(*d.getParentButton(), 5, 5);
        EXPECT_EQ(d.getCurrentFolder(), music);
        // Lets the double-click time run out; otherwise the next click could pair with an earlier
        // one and enter "sub" instead of selecting it.
        input.wait(1000);
        input.click(*list, 40, 5); // select "sub" only
        input.click(*d.getOkButton(), 5, 5);
        input.wait(100);
    });

    FileChooser chooser("Where do the takes go?", fileAt(music), "");
    EXPECT_TRUE(chooser.browseForDirectory());
    EXPECT_EQ(chooser.getResult(), fileAt(music + "/sub"));
}

TEST_F(FileChooserDialogTest, CloseButtonCancelsAndThePreviewIsShownBeside)
{
    PreviewRecorder preview;
    preview.setSize(120, 50);
    Inside inside;
    whileShowing(inside, [&](FileChooserDialog& d) {
        EXPECT_EQ(preview.getParentComponent(), &d);
        EXPECT_TRUE(preview.isShowing());
        auto* window = dynamic_cast<DialogWindow*>(d.getRootComponent());
        // The window's close button takes the same way out as Cancel, so the browse call below
        // returns false.
        input.click(*window->getCloseButton(), 5, 5);
        input.wait(100);
    });

    FileChooser chooser("t", fileAt(music + "/take1.wav"), "*.wav");
    EXPECT_FALSE(chooser.browseForFileToOpen(&preview));
    EXPECT_EQ(preview.heard.front(), music + "/take1.wav");
    EXPECT_EQ(preview.getParentComponent(), nullptr);
}

TEST_F(FileChooserDialogTest, TheFolderBoxListsTheAncestorsToJumpTo)
{
    // Two modal loops nest here: the dialog's runs the first step, and the box's popup list,
    // opened by that step, runs the second.
    Inside inside, inPopup;
    // Set by the outer step and read by the inner one, so it must be filled in before the inner
    // command is posted.
    ComboBox* box = nullptr;
    inPopup.step = [&] {
        ASSERT_TRUE(box != nullptr && box->getPopup() != nullptr);
        SimpleListBox* list = box->getPopup()->getList();
        // Turns an item index into a y position, 3 pixels into the row. For /tmp/h/music the items
        // are "/", "/tmp", "/tmp/h" and "/tmp/h/music", so count - 2 is 2, the parent of music,
        // and y is two row heights plus 3.
        input.click(*list, 10, (box->getNumItems() - 2) * list->getRowHeight() + 3); // the home folder
        input.wait(100);
    };

    whileShowing(inside, [&](FileChooserDialog& d) {
        EXPECT_EQ(d.getCurrentFolder(), music);
        box = d.getPathBox();
        input.press(*d.getPathBox(), 5, 5);
        // Posted between press and release, because the release opens the popup and does not
        // return until it closes. The command has to be waiting by then, yet must not run before
        // the popup exists.
        inPopup.postCommand(1);
        input.release(*d.getPathBox(), 5, 5); // the list runs modally until a row is clicked
        input.wait(100);
        EXPECT_EQ(d.getCurrentFolder(), home.path());
        // Nothing is selected after the jump, so Return chooses the current folder, which is now
        // home.
        input.keyPress(KeyPress::returnKey);
        pump.dispatchPending();
    });

    FileChooser chooser("Where?", fileAt(music), "");
    EXPECT_TRUE(chooser.browseForDirectory());
    EXPECT_EQ(chooser.getResult(), fileAt(home.path()));
}
