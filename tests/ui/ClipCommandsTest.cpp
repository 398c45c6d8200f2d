// The clip commands of the key map, pressed as keys on the running
// application (cutting out the marked region, deleting clips with their
// source files, importing a file on either screen), and the menu a right
// click on a clip opens.

#include "tests/misc/AppTestFixture.h"

#include "library/core/UndoManager.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/PopupMenu.h"
#include "library/gui/PopupMenuWindow.h"
#include "misc/AppSettings.h"
#include "model/Clip.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/ProjectManager.h"
#include "model/Track.h"
#include "platform/filechooser/FileChooserService.h"
#include "platform/launch/Launcher.h"
#include "playback/TransportControl.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/WaveEditFixtures.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripComponentButtons.h"
#include "ui/edit/StripManager.h"

#include <functional>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace VOKA;
using shelltest::AppTest;

namespace
{
using Spans = std::vector<std::pair<double, double>>;

Spans spansOf(const Track& track)
{
    Spans s;
    for (int i = 0; i < track.getNumClips(); ++i)
        s.emplace_back(track.getClip(i)->getStart(), track.getClip(i)->getEnd());
    return s;
}

const int command = ModifierKeys::commandModifier;

/** The application with a saved project, "songs", selected; it holds an
    edit item and two WAV items whose files lie in the project's folder. */
class ClipCommands : public AppTest
{
protected:
    ProjectPtr project;
    MediaObjectPtr editItem, kick, snare;
    Edit* edit = nullptr;
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;

    void SetUp() override
    {
        AppTest::SetUp();
        previousChooser = filechooser::setBackend(chooser);
        start();
        ASSERT_NE(mainWindow, nullptr);

        ASSERT_TRUE(File(home.file("songs").c_str()).createDirectory());
        project = new Project(File(home.file("songs/songs.brevalune").c_str()));
        project->setProjectId(0x6611);
        project->setName("songs");
        ProjectManager::getInstance()->getActiveProjects().insertProject(-1, project);

        ASSERT_TRUE(File(home.file("songs/Song.bvxedit").c_str()).create());
        editItem = addItem(1, "edit", "Song", "Song.bvxedit");
        for (const char* name : { "kick", "snare" })
            ASSERT_TRUE(testsupport::writeWav16(wavPath(name), std::vector<std::int16_t>(8000, 0), 8000.0));
        kick = addItem(2, "wave", "kick", "kick.wav");
        snare = addItem(3, "wave", "snare", "snare.wav");
        ASSERT_TRUE(project->save());
        ProjectManager::getInstance()->setSelectedProject(project);
        pump.dispatchPending();
        AlertWindow::clearScriptedAlertsShown();
    }

    void TearDown() override
    {
        if (app != nullptr && mainWindow != nullptr)
        {
            // as a user would: the edit's panels go and its notices arrive
            // before the edit closes
            mainWindow->showProjectsScreen();
            pump.dispatchPending();
            mainWindow->closeEdit(true, false);
        }
        if (project != nullptr)
            ProjectManager::getInstance()->getActiveProjects().removeProject(*project, true);
        pump.dispatchPending();
        filechooser::setBackend(previousChooser);
        AppTest::TearDown();
        editItem = kick = snare = nullptr;
        project = nullptr;
    }

    std::string wavPath(const std::string& name) const { return home.file("songs/" + name + ".wav"); }

    MediaObjectPtr addItem(int itemId, const char* type, const char* name, const char* file)
    {
        return project->addItemWithFilePath(file, type, name, String(), MediaId(itemId, project->getProjectId()));
    }

    /** Opens the edit with three empty tracks and the marks at 10 and 20 s. */
    void openEdit()
    {
        editItem->openForEditing();
        ASSERT_TRUE(mainWindow->isEditScreenShowing());
        edit = mainWindow->getCurrentEdit();
        ASSERT_NE(edit, nullptr);
        edit->ensureNumberOfTracks(3, false);
        edit->setMarkIn(10.0);
        edit->setMarkOut(20.0);
    }

    Track& track(int i) { return *edit->getTrack(i); }

    Clip* addClip(int trackIndex, double start, double length, const char* type = "midi",
                  const MediaObjectPtr& source = nullptr)
    {
        Clip* c = track(trackIndex)
                      .insertNewClip("c", type, start, length, 0.0,
                                     source != nullptr ? source->getMediaId() : MediaId(), false, false, nullptr);
        EXPECT_NE(c, nullptr);
        return c;
    }

    void press(int key, int modifiers = 0)
    {
        mainWindow->takeKeyboardFocus();
        input.keyPress(key, modifiers);
        pump.dispatchPending();
    }
};
} // namespace

//==============================================================================
TEST_F(ClipCommands, TheMarkedRegionKeysCutItOutOfTheSelectedClips)
{
    // marks 10..20; A 5..15 and X 25..27 on track 0, B 18..30 on track 1,
    // Z 0..30 on track 2; A and B selected
    struct Case
    {
        int key;
        Spans track0, track1;
    };
    const Case cases[] = {
        { 'k', { { 5, 10 }, { 25, 27 } }, { { 20, 30 } } }, // clear: the gap stays
        { 'l', { { 5, 10 }, { 25, 27 } }, { { 10, 20 } } }, // the selected clips close it
        { 'j', { { 5, 10 }, { 15, 17 } }, { { 10, 20 } } }, // everything later on their tracks
    };

    openEdit();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(1, (char) c.key));
        Clip* a = addClip(0, 5, 10);
        addClip(0, 25, 2);
        Clip* b = addClip(1, 18, 12);
        addClip(2, 0, 30);
        mainWindow->deselectAll();
        mainWindow->select(a, false);
        mainWindow->select(b, true);
        mainWindow->clearErrorBubbleTexts();
        auto& um = edit->getUndoManager();
        um.beginNewTransaction("set up");

        press(c.key, command);
        EXPECT_EQ(spansOf(track(0)), c.track0);
        EXPECT_EQ(spansOf(track(1)), c.track1);
        EXPECT_EQ(spansOf(track(2)), (Spans { { 0, 30 } })); // not selected
        EXPECT_TRUE(mainWindow->getErrorBubbleTexts().isEmpty());

        // one key, one undo step
        ASSERT_TRUE(um.undo());
        EXPECT_EQ(spansOf(track(0)), (Spans { { 5, 15 }, { 25, 27 } }));
        EXPECT_EQ(spansOf(track(1)), (Spans { { 18, 30 } }));

        mainWindow->deselectAll();
        for (int t = 0; t < 3; ++t)
            while (track(t).getNumClips() > 0)
                track(t).removeClip(track(t).getClip(0), false);
    }
}

TEST_F(ClipCommands, TheMarkedRegionKeysWorkOnSelectedTracksAndSayWhenNothingLiesBetweenTheMarks)
{
    openEdit();
    addClip(0, 5, 10);
    addClip(0, 25, 2);
    addClip(1, 18, 12);
    addClip(2, 0, 30);

    // a track first in the selection: the selected tracks lose the region,
    // whichever of the three keys, and no gap closes
    for (int key : { 'k', 'l', 'j' })
    {
        SCOPED_TRACE(std::string(1, (char) key));
        mainWindow->deselectAll();
        mainWindow->select(&track(0), false);
        mainWindow->select(&track(1), true);
        edit->getUndoManager().beginNewTransaction("set up");
        press(key, command);
        EXPECT_EQ(spansOf(track(0)), (Spans { { 5, 10 }, { 25, 27 } }));
        EXPECT_EQ(spansOf(track(1)), (Spans { { 20, 30 } }));
        EXPECT_EQ(spansOf(track(2)), (Spans { { 0, 30 } }));
        ASSERT_TRUE(edit->getUndoManager().undo());
        EXPECT_EQ(spansOf(track(1)), (Spans { { 18, 30 } }));
    }

    // only a clip outside the marks selected: the message, and no change
    mainWindow->deselectAll();
    mainWindow->select(track(0).getClip(1), false);
    press('j', command);
    EXPECT_EQ(mainWindow->getLastErrorBubbleText(), String("None of the selected clips lay between the in/out marks"));
    EXPECT_EQ(spansOf(track(0)), (Spans { { 5, 15 }, { 25, 27 } }));

    // off the edit screen the keys do nothing
    mainWindow->select(track(1).getClip(0), false);
    mainWindow->showProjectsScreen();
    press('k', command);
    EXPECT_EQ(spansOf(track(1)), (Spans { { 18, 30 } }));
}

TEST_F(ClipCommands, DeletingClipsWithTheirSourcesAsksAndTakesBoth)
{
    openEdit();
    Clip* a = addClip(0, 0, 1, "wave", kick);
    Clip* b = addClip(1, 0, 1, "wave", snare);
    Clip* m = addClip(2, 0, 4);
    for (auto* c : { a, b, m })
        mainWindow->select(c, true);
    auto& um = edit->getUndoManager();
    um.beginNewTransaction("set up");

    // "cancel" keeps everything
    AlertWindow::queueScriptedButton("cancel");
    press('m', command);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Delete source material"));
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message,
              String("Are you sure you want to delete the source files as well?"));
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(track(t).getNumClips(), 1) << t;
    EXPECT_TRUE(File(wavPath("kick").c_str()).existsAsFile());

    // "delete": the clips go, and the files and items with them
    AlertWindow::queueScriptedButton("delete");
    press('m', command);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(track(t).getNumClips(), 0) << t;
    for (const char* name : { "kick", "snare" })
        EXPECT_FALSE(File(wavPath(name).c_str()).exists()) << name;
    EXPECT_EQ(project->indexOfItem(kick->getMediaId()), -1);
    EXPECT_EQ(project->indexOfItem(snare->getMediaId()), -1);

    // the clips come back in one undo step; the files stay deleted
    ASSERT_TRUE(um.undo());
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(track(t).getNumClips(), 1) << t;
    EXPECT_FALSE(File(wavPath("kick").c_str()).exists());
}

TEST_F(ClipCommands, ImportingGoesIntoTheEditOrIntoTheSelectedProject)
{
    ASSERT_TRUE(File(home.file("in").c_str()).createDirectory());
    ASSERT_TRUE(testsupport::writeWav16(home.file("in/loop.wav"), std::vector<std::int16_t>(16000, 0), 8000.0));
    const int itemsBefore = project->getNumItems();

    // the projects screen: into the selected project
    ASSERT_TRUE(mainWindow->isProjectsScreenShowing());
    chooser->queuePath(home.file("in/loop.wav"));
    press('a');
    ASSERT_EQ(chooser->getRequests().size(), 1u);
    EXPECT_EQ(chooser->getRequests()[0].title, "Select a file to import..");
    ASSERT_EQ(project->getNumItems(), itemsBefore + 1);
    MediaObjectPtr loop;
    for (int i = 0; i < project->getNumItems(); ++i)
        if (project->getItem(i)->getName() == String("loop"))
            loop = project->getItem(i);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->getType(), String("wave"));

    // nothing chosen: nothing imported
    press('a');
    EXPECT_EQ(chooser->getRequests().size(), 2u);
    EXPECT_EQ(project->getNumItems(), itemsBefore + 1);

    // no project selected: the key does nothing
    ProjectManager::getInstance()->deselectProject();
    press('a');
    EXPECT_EQ(chooser->getRequests().size(), 2u);

    // the edit screen: into the open edit
    ProjectManager::getInstance()->setSelectedProject(project);
    openEdit();
    chooser->queuePath(home.file("in/loop.wav"));
    press('a');
    EXPECT_EQ(chooser->getRequests().size(), 3u);
    int clips = 0;
    for (int t = 0; t < edit->getNumTracks(); ++t)
        clips += track(t).getNumClips();
    EXPECT_EQ(clips, 1);
}

//==============================================================================
namespace
{
using Texts = std::vector<std::string>;

/** The open edit shows 0..40 s; a right click lands on a clip's strip. */
class ClipMenu : public ClipCommands
{
protected:
    testsupport::ScriptedPopupMenus menus;

    void SetUp() override
    {
        ClipCommands::SetUp();
        openEdit();
        edit->setViewRange(0.0, 40.0, false);
        Clipboard::getInstance()->clear();
        settle();
    }

    void TearDown() override
    {
        Clipboard::getInstance()->clear();
        ClipCommands::TearDown();
    }

    void settle()
    {
        edit->flushPendingUpdates();
        pump.advance(20);
        pump.dispatchPending();
    }

    StripComponent& stripOf(Clip* clip)
    {
        settle();
        auto* strip = StripManager::getInstance()->getStripFor(clip);
        EXPECT_NE(strip, nullptr);
        EXPECT_TRUE(strip->isShowing());
        return *strip;
    }

    /** A right click low in the strip's body, away from its handle bar; a
        second apart, so that two are never one double click. */
    void rightClick(Clip* clip)
    {
        input.wait(1000);
        auto& strip = stripOf(clip);
        input.click(strip, strip.getWidth() / 2, strip.getHeight() - 4, testsupport::EventSynthesiser::right);
        settle();
    }

    /** The menu's rows, separators as "--", the shortcut column left out. */
    static Texts rowsOf(const testsupport::ScriptedPopupMenus::Menu& menu)
    {
        Texts rows;
        for (const auto& item : menu.items)
            rows.push_back(item.separator ? "--" : item.text.substr(0, item.text.find("<end>")));
        return rows;
    }

    /** A MIDI clip of track 1 copied to the clipboard; nothing selected after. */
    void putClipOnClipboard()
    {
        Clip* source = addClip(1, 30, 2);
        mainWindow->select(source, false);
        mainWindow->copySelected();
        mainWindow->deselectAll();
        track(1).removeClip(source, false);
        ASSERT_EQ(Clipboard::getInstance()->getNumItems(), 1);
    }

    std::string makeEditor()
    {
        const std::string path = home.file("wavedit");
        writeFile(path, "#!/bin/sh\n");
        setAppSetting("audioEditor", path.c_str());
        return path;
    }

    int numClips()
    {
        int n = 0;
        for (int t = 0; t < edit->getNumTracks(); ++t)
            n += track(t).getNumClips();
        return n;
    }
};
} // namespace

TEST_F(ClipMenu, ARightClickOnAClipOpensTheClipboardMenuWithTheClipItems)
{
    makeEditor();
    putClipOnClipboard();
    Clip* wave = addClip(0, 2, 6, "wave", kick);
    mainWindow->select(wave, false);

    const Texts expected { "cut",
                           "copy",
                           "copy marked section",
                           "paste",
                           "paste (after selected)",
                           "paste (inserting at cursor position)",
                           "delete",
                           "delete (+ delete source files)",
                           "--",
                           "bring obscured clips to front",
                           "edit using wavedit",
                           "--",
                           "show clipboard contents" };

    // from the strip's body and from its handle bar alike
    menus.dismiss();
    rightClick(wave);
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(rowsOf(menus.last()), expected);
    EXPECT_TRUE(mainWindow->isSelected(wave));

    auto* bar = stripOf(wave).getButtons();
    ASSERT_NE(bar, nullptr);
    menus.dismiss();
    // between the bar's drag handles
    input.wait(1000);
    input.click(*bar, bar->getWidth() / 4, bar->getHeight() / 2, testsupport::EventSynthesiser::right);
    ASSERT_EQ(menus.numShown(), 2);
    EXPECT_EQ(rowsOf(menus.last()), expected);

    // a MIDI clip has no source file to delete; the editor is offered for
    // any clip (the command itself says when no audio clip is selected)
    Clip* midi = addClip(1, 2, 6);
    mainWindow->select(midi, false);
    menus.dismiss();
    rightClick(midi);
    ASSERT_EQ(menus.numShown(), 3);
    const Texts rows = rowsOf(menus.last());
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "delete (+ delete source files)"), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "bring obscured clips to front"), 1);

    // a picture of the menu the click opens
    std::string picture;
    mainWindow->select(wave, false);
    PopupMenu::setShowHook([&](const PopupMenu& menu) {
        std::unique_ptr<PopupWindow> w(menu.createMenuWindow(false));
        if (w != nullptr)
            picture = testsupport::writeComponentToPng(*w, "clip_right_click_menu");
        return 0;
    });
    rightClick(wave);
    PopupMenu::setShowHook(nullptr);
    EXPECT_FALSE(picture.empty());
}

TEST_F(ClipMenu, EachItemOfTheRightClickMenuDoesItsWork)
{
    // clip A 2..8 on track 0 is selected and right-clicked; marks 4..6; the
    // cursor at 0
    struct Case
    {
        const char* item;
        std::function<void(Clip*)> prepare;
        std::function<void(Clip*)> check;
    };

    const auto clipsOnClipboard = [] {
        auto* first = Clipboard::getInstance()->getItem(0);
        return first != nullptr && first->matchesTag("CLIPSET") ? first->countChildren() : 0;
    };
    const auto nothing = [](Clip*) {};

    platform::launch::RecordingBackend launches;
    platform::launch::setBackend(&launches);

    const Case cases[] = {
        { "cut", nothing,
          [&](Clip* a) {
              EXPECT_FALSE(track(0).containsClip(a));
              EXPECT_EQ(clipsOnClipboard(), 1);
          } },
        { "copy", nothing,
          [&](Clip* a) {
              EXPECT_TRUE(track(0).containsClip(a));
              EXPECT_EQ(clipsOnClipboard(), 1);
          } },
        { "copy marked section", nothing,
          [&](Clip* a) {
              EXPECT_TRUE(track(0).containsClip(a));
              ASSERT_EQ(clipsOnClipboard(), 1);
              EXPECT_DOUBLE_EQ(Clipboard::getInstance()->getItem(0)->getFirstChild()->getAttributeDouble("length", 0),
                               2.0);
          } },
        { "paste", [&](Clip*) { putClipOnClipboard(); }, [&](Clip*) { EXPECT_EQ(numClips(), 2); } },
        { "paste (after selected)", [&](Clip*) { putClipOnClipboard(); },
          [&](Clip*) {
              ASSERT_EQ(numClips(), 2);
              ASSERT_EQ(track(0).getNumClips(), 2);
              EXPECT_DOUBLE_EQ(track(0).getClip(1)->getStart(), 8.0);
          } },
        { "paste (inserting at cursor position)", [&](Clip*) { putClipOnClipboard(); },
          [&](Clip* a) {
              EXPECT_EQ(numClips(), 2);
              EXPECT_DOUBLE_EQ(a->getStart(), 4.0); // moved along by the pasted 2 s
          } },
        { "delete", nothing, [&](Clip* a) { EXPECT_FALSE(track(0).containsClip(a)); } },
        { "bring obscured clips to front", [&](Clip*) { addClip(0, 4, 2); },
          [&](Clip* a) {
              // the selection passes to the short clip now in front
              EXPECT_FALSE(mainWindow->isSelected(a));
              ASSERT_EQ(mainWindow->getNumSelected(), 1);
              EXPECT_DOUBLE_EQ(dynamic_cast<Clip*>(mainWindow->getSelected(0))->getStart(), 4.0);
          } },
        { "edit using wavedit", [&](Clip*) { makeEditor(); },
          [&](Clip*) {
              ASSERT_EQ(launches.starts.size(), 1u);
              EXPECT_EQ(launches.starts[0], (std::vector<std::string> { home.file("wavedit"), wavPath("kick") }));
              mainWindow->setMinimised(false); // the editor may have put the window away
              settle();
          } },
        { "show clipboard contents", nothing,
          [&](Clip*) {
              ASSERT_EQ(mainWindow->getNumSelected(), 1);
              EXPECT_EQ(mainWindow->getSelected(0), Clipboard::getInstance());
          } },
        // last: the source file goes
        { "delete (+ delete source files)", [&](Clip*) { AlertWindow::queueScriptedButton("delete"); },
          [&](Clip* a) {
              EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
              EXPECT_FALSE(track(0).containsClip(a));
              EXPECT_FALSE(File(wavPath("kick").c_str()).exists());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.item);
        Clipboard::getInstance()->clear();
        edit->setMarkIn(4.0);
        edit->setMarkOut(6.0);
        TransportControl::getInstance()->setCursorPosition(0.0, false, false);
        Clip* a = addClip(0, 2, 6, "wave", kick);
        c.prepare(a);
        mainWindow->select(a, false);

        const int shownBefore = menus.numShown();
        menus.chooseText(c.item);
        rightClick(a);
        ASSERT_EQ(menus.numShown(), shownBefore + 1);
        ASSERT_NE(menus.last().result, 0) << "no such item";
        c.check(a);

        mainWindow->deselectAll();
        for (int t = 0; t < 3; ++t)
            while (track(t).getNumClips() > 0)
                track(t).removeClip(track(t).getClip(0), false);
    }
    platform::launch::setBackend(nullptr);
}

TEST_F(ClipMenu, TheChosenItemIsOneUndoStep)
{
    // the inserting paste splits, moves and pastes: one undo takes it all back
    putClipOnClipboard();
    Clip* a = addClip(0, 2, 6);
    TransportControl::getInstance()->setCursorPosition(0.0, false, false);
    mainWindow->select(a, false);
    edit->getUndoManager().beginNewTransaction("set up");

    menus.chooseText("paste (inserting at cursor position)");
    rightClick(a);
    EXPECT_EQ(numClips(), 2);
    EXPECT_DOUBLE_EQ(a->getStart(), 4.0);
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(numClips(), 1);
    EXPECT_DOUBLE_EQ(a->getStart(), 2.0);
}

TEST_F(ClipMenu, BringingToFrontPassesTheSelectionOnlyToClipsStillInTheEdit)
{
    // a clip deleted a moment ago keeps its strip in the manager for a while
    Clip* gone = addClip(0, 3, 2);
    stripOf(gone);
    mainWindow->select(gone, false);
    press(KeyPress::deleteKey);
    ASSERT_FALSE(track(0).containsClip(gone));

    Clip* a = addClip(0, 2, 6);
    Clip* d = addClip(0, 4, 2);
    settle();
    mainWindow->select(a, false);
    ASSERT_TRUE(AcceleratorTable::getInstance()->invokeCommand("move selected clips to back of z-order"));
    ASSERT_EQ(mainWindow->getNumSelected(), 1);
    EXPECT_EQ(mainWindow->getSelected(0), d);
}
