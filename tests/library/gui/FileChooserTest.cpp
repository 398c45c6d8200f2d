/*
 * Checks what FileChooser and showNativeFileChooser do around a dialog without showing one: the
 * request they build, how they take the answer, and what they put back afterwards. A browse call
 * hands a request to the backend installed with setBackend and waits for a path, where an empty
 * string means cancel. Two tests use the fixture's scripted backend, which answers from a queue
 * and records the requests. The other two replace it with StepBackend, so that code of theirs runs
 * at the moment a dialog would be up.
 */
#include "library/core/MessageManager.h"
#include "library/gui/FileBrowserInfoComponent.h"
#include "library/gui/FileChooser.h"
#include "library/gui/NativeFileChooser.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>

using namespace VOKA;

namespace
{

/** A backend that runs a step of the test while the "dialog" is up. */
class StepBackend : public filechooser::FileChooserBackend
{
public:
    // Must be set before a browse call, since calling an empty std::function throws.
    std::function<std::string(const filechooser::Request&)> step;
    std::string run(const filechooser::Request& request) override { return step(request); }
};

// Ignores what it is told; the test only needs its address, to see that the preview reaches the
// request.
class NullPreview : public FileBrowserInfoComponent
{
public:
    void selectedFileChanged(const File&) override {}
};

class FileChooserTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
    // Shared with the backend registry, so a test can go on queueing answers and reading requests
    // while it is installed.
    std::shared_ptr<filechooser::ScriptedFileChooser> scripted = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previous;

    void SetUp() override
    {
        previous = filechooser::setBackend(scripted);
        ::mkdir(home.file("songs").c_str(), 0755);
        // The one file that exists under songs. The tests use other names there to stand for files
        // not yet made, so adding one here would change the expected start locations.
        std::ofstream(home.file("songs/take.wav")) << "x";
    }

    // Also covers the tests that install a StepBackend, which do not put anything back themselves.
    void TearDown() override { filechooser::setBackend(previous); }

    std::string path(const File& f) const { return f.fullPath.toCString(); }
};

} // namespace

//==============================================================================
TEST_F(FileChooserTest, EachBrowseAsksForItsKindWithTitlePatternsAndStartLocation)
{
    NullPreview preview;
    const auto songs = home.file("songs");

    struct Case
    {
        const char* kind;
        std::string start, expectedStart;
        filechooser::Mode mode;
    };
    // A start location that exists, file or folder, is passed on unchanged. Otherwise its folder
    // is used if that exists, and failing that the location is empty.
    const Case cases[] = {
        { "open", songs + "/take.wav", songs + "/take.wav", filechooser::Mode::openFile },
        { "save", songs + "/new.wav", songs, filechooser::Mode::saveFile },         // missing file: its folder
        { "folder", home.file("gone/x.wav"), "", filechooser::Mode::chooseFolder }, // neither: the backend's place
        { "folder", songs, songs, filechooser::Mode::chooseFolder },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + c.start);
        FileChooser chooser("Pick one", File(String(c.start.c_str())), "*.mid:*.midi, *.WAV");
        const std::string kind(c.kind);
        const bool chosen = kind == "open"   ? chooser.browseForFileToOpen(&preview)
                            : kind == "save" ? chooser.browseForFileToSave()
                                             : chooser.browseForDirectory();
        EXPECT_FALSE(chosen) << "nothing queued answers as a cancel";

        // Requests pile up over the loop, so the last one belongs to this case.
        const auto& r = scripted->getRequests().back();
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.title, "Pick one");
        EXPECT_EQ(r.startLocation, c.expectedStart);
        // Colon, comma and space all separate patterns. The request carries them as a list with
        // their case kept, leaving the matching to the backend.
        EXPECT_EQ(r.patterns, (std::vector<std::string> { "*.mid", "*.midi", "*.WAV" }));
        // The pointer goes through the base class before it becomes void*, because a base part may
        // have another address than the whole object and void* comparison does not adjust for
        // that. Only opening passes a preview.
        EXPECT_EQ(r.preview,
                  kind == "open" ? static_cast<void*>(static_cast<FileBrowserInfoComponent*>(&preview)) : nullptr);
    }
}

TEST_F(FileChooserTest, SuccessKeepsTheChoiceAndCancelKeepsTheLastResult)
{
    const auto songs = home.file("songs");
    const File start(String(home.file("songs/take.wav").c_str()));
    FileChooser chooser("Open", start, "*.wav");

    scripted->queueCancel();
    EXPECT_FALSE(chooser.browseForFileToOpen());
    EXPECT_EQ(chooser.getResult(), start);

    // The queued path is never created on disk, which is what makes the next dialog start from its
    // folder.
    scripted->queuePath(songs + "/other.wav");
    EXPECT_TRUE(chooser.browseForFileToOpen());
    EXPECT_EQ(path(chooser.getResult()), songs + "/other.wav");

    // The next dialog starts from the last choice; a cancel then keeps it.
    scripted->queueCancel();
    EXPECT_FALSE(chooser.browseForFileToOpen());
    EXPECT_EQ(scripted->getRequests().back().startLocation, songs) << "other.wav does not exist: its folder";
    EXPECT_EQ(path(chooser.getResult()), songs + "/other.wav");

    scripted->queueSave(songs, "mix.wav");
    EXPECT_TRUE(chooser.browseForFileToSave());
    EXPECT_EQ(path(chooser.getResult()), songs + "/mix.wav");

    // Quote marks and backslashes are parts of Linux file names: the chosen
    // file is that file, not a neighbour with the characters cut or turned.
    for (std::string name : { "'quoted'", "take\\2.wav\"", "a\\b" })
    {
        // The literals hold C++ escapes: the second name is really take\2.wav followed by a double
        // quote, and it must come back unaltered.
        scripted->queueSave(songs, name);
        EXPECT_TRUE(chooser.browseForFileToSave());
        EXPECT_EQ(path(chooser.getResult()), songs + "/" + name);
    }
}

TEST_F(FileChooserTest, WaitCursorIsOffDuringTheDialogAndRestoredAfterwards)
{
    auto* manager = MessageManager::getInstance();
    manager->setWaitCursorDelay(321);

    auto stepper = std::make_shared<StepBackend>();
    filechooser::setBackend(stepper);
    // No valid delay, so a value of 0 afterwards proves that the step ran and read it.
    int delayDuring = -1;

    stepper->step = [&](const filechooser::Request&) {
        delayDuring = manager->getWaitCursorDelay();
        return std::string("/x.wav");
    };
    EXPECT_EQ(showNativeFileChooser("t", File::nonexistent, "*", false, false), String("/x.wav"));
    // The delay is 0 while the backend runs and returns to the caller's own 321 afterwards.
    EXPECT_EQ(delayDuring, 0);
    EXPECT_EQ(manager->getWaitCursorDelay(), 321);

    // A dialog that fails counts as a cancel and still restores the delay.
    stepper->step = [&](const filechooser::Request&) -> std::string { throw std::runtime_error("no dialog"); };
    FileChooser chooser("t", File("/start.wav"), "*");
    // The exception thrown by the step does not leave the browse call, and the starting file stays
    // the result.
    EXPECT_FALSE(chooser.browseForFileToOpen());
    EXPECT_EQ(chooser.getResult(), File("/start.wav"));
    EXPECT_EQ(manager->getWaitCursorDelay(), 321);

    // The manager is a singleton, so without this the 321 would carry over into later tests.
    manager->setWaitCursorDelay(500);
}

TEST_F(FileChooserTest, FocusGoesBackToItsOwnerUnlessTheOwnerWasDeleted)
{
    Component owner("owner"), other("other");
    owner.setAcceptsKeyboardFocus(true);
    other.setAcceptsKeyboardFocus(true);
    putOnDesktop(owner, 10, 10, 100, 100);
    putOnDesktop(other, 200, 10, 100, 100);

    auto stepper = std::make_shared<StepBackend>();
    filechooser::setBackend(stepper);

    owner.takeKeyboardFocus();
    ASSERT_TRUE(owner.hasKeyboardFocus());
    // Moves the focus away as a dialog would, then answers with a cancel: the focus has to return
    // even when nothing was chosen.
    stepper->step = [&](const filechooser::Request&) {
        other.takeKeyboardFocus();
        return std::string();
    };
    EXPECT_FALSE(FileChooser("t", File::nonexistent, "*").browseForFileToSave());
    EXPECT_TRUE(owner.hasKeyboardFocus());

    // Allocated with new because the step deletes it while the browse call is still running.
    auto* doomed = new Component("doomed");
    doomed->setAcceptsKeyboardFocus(true);
    putOnDesktop(*doomed, 400, 10, 100, 100);
    doomed->takeKeyboardFocus();
    stepper->step = [&](const filechooser::Request&) {
        // The focus moves before the deletion, so "other" holds it when the call ends and must
        // keep it, the earlier owner being gone.
        other.takeKeyboardFocus();
        delete doomed;
        return std::string("/chosen");
    };
    FileChooser chooser("t", File::nonexistent, "*");
    EXPECT_TRUE(chooser.browseForDirectory()); // ASan catches a focus call on the deleted one
    EXPECT_EQ(chooser.getResult(), File("/chosen"));
    EXPECT_TRUE(other.hasKeyboardFocus());
}
