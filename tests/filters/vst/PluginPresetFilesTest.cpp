// Bank and program files of a plug-in through its preset row, on two Debian
// reverbs: where each chooser starts, what it is called, and what a failure
// shows. Skipped visibly when the package is missing.
#include "filters/FilterPresets.h"
#include "filters/vst/VSTPlugin.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/filters/vst/VstTestSupport.h"
#include "tests/support/ScriptedPopupMenus.h"

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using namespace vsttest;

namespace
{
// Both files must be installed, or the tests skip themselves.
const char* const roomReverb = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";
const char* const hallReverb = "/usr/lib/lxvst/DragonflyHallReverb-vst.so";

// These must match the menu's texts, since run() picks the entry by its text. The tests also
// compare them by address to tell loading from saving, so the case tables have to use these
// constants and not equal literals.
const char* const loadItem = "Load from an fxb/fxp file..";
const char* const bankItem = "save a bank file (fxb)...";
const char* const programItem = "save a preset file (fxp)...";

// A scripted file chooser takes the place of the real one. A test queues its answer, run() picks
// an entry from the preset row's menu, and the chooser records the request it was given. The tests
// then check that request, the files on disk, the stored settings and the message boxes.
class PluginPresetFilesTest : public VstTest
{
protected:
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;
    ReferencePtr<VSTPlugin> room, hall;
    File roomFolder, hallFolder;

    void SetUp() override
    {
        VstTest::SetUp();
        // Swapped in before the early return below, so TearDown has the former chooser to put back
        // in either case.
        previousChooser = filechooser::setBackend(chooser);
        // Returning here leaves room and hall null, which the macro further down turns into a
        // skip.
        if (!File(roomReverb).existsAsFile() || !File(hallReverb).existsAsFile())
            return;
        // each in a folder of its own: that folder is where its choosers start
        roomFolder = folder("plugs/room");
        hallFolder = folder("plugs/hall");
        copyTo(roomReverb, roomFolder.getChildFile(File(roomReverb).getFileName()));
        copyTo(hallReverb, hallFolder.getChildFile(File(hallReverb).getFileName()));
        // The scan has to come before make(), which only searches the types the manager already
        // knows.
        manager().scanForPlugins(FileSearchPath(roomFolder.fullPath + ";" + hallFolder.fullPath));
        room = make(roomFolder);
        hall = make(hallFolder);
    }

    void TearDown() override
    {
        // The plug-ins are released while the base fixture is still set up, and the former chooser
        // goes back before the base is torn down.
        room = nullptr;
        hall = nullptr;
        filechooser::setBackend(previousChooser);
        VstTest::TearDown();
    }

    // Finds the plug-in by the folder its file lies in, which is enough because each folder holds
    // one. Returns null if the scan found nothing there or the effect did not load, and the tests
    // then skip.
    ReferencePtr<VSTPlugin> make(const File& pluginFolder)
    {
        for (int i = 0; i < manager().getNumTypes(); ++i)
            if (manager().getType(i)->getFile().getParentDirectory() == pluginFolder)
            {
                ReferencePtr<VSTPlugin> f(new VSTPlugin(manager().getType(i)->getIdString()));
                return f->getEffect() != nullptr ? f : nullptr;
            }
        return nullptr;
    }

    // The row works on this plug-in alone and uses the same set name that the tests look up in the
    // settings.
    static ReferencePtr<FilterPresetComponent> rowFor(VSTPlugin& f)
    {
        Array<Selectable*> items;
        items.add(&f);
        return new FilterPresetComponent(items, presetSetName(f), true);
    }

    // Built from the plug-in's unique id in hex, so the two reverbs do not share a set of presets.
    static String presetSetName(VSTPlugin& f) { return "VST_ID_" + String::toHex((int) f.getUniqueId()); }

    /** Chooses the menu item, with the chooser's answer queued by the caller. */
    static void run(VSTPlugin& f, const char* item)
    {
        auto row = rowFor(f);
        // Set up before the row is asked to act, so the menu finds its answer when it opens. It
        // has to live until the row is done.
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText(item);
        if (String(item) == loadItem)
            row->loadPreset();
        else
            row->savePreset();
        // One menu per action: none would mean the entry was never offered for choosing, two that
        // the row asked again.
        EXPECT_EQ(menus.numShown(), 1);
    }

    /** The folder the last chooser opened in: its start location, or the
        folder of the file it started on. */
    File lastStartFolder() const
    {
        // No chooser has opened yet, so there is no request to read.
        if (chooser->getRequests().empty())
            return File::nonexistent;
        const File start(chooser->getRequests().back().startLocation.c_str());
        return start.isDirectory() ? start : start.getParentDirectory();
    }
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test body.
#define NEEDS_THE_REVERBS()                                                                                            \
    if (room == nullptr || hall == nullptr)                                                                            \
    GTEST_SKIP() << "needs dragonfly-reverb-vst (" << roomReverb << ", " << hallReverb << ")"
} // namespace

// Each plug-in's choosers start in the folder of its own last bank or program
// file, else in the plug-in's folder; they used to open in the plug-in's
// folder every time.
TEST_F(PluginPresetFilesTest, EachPluginsChoosersStartWhereItsLastFileWas)
{
    NEEDS_THE_REVERBS();
    // The last file is stored under the plug-in's name, so equal names would make the two share
    // one folder and the cases below meaningless.
    ASSERT_NE(room->getName(), hall->getName());
    const File mine = folder("my presets"), other = folder("elsewhere");
    // One step of a sequence, not a case of its own: where a chooser should start follows from the
    // answers given in the steps before it, so the order of the table matters.
    struct Case
    {
        const char* what;
        VSTPlugin* plugin;
        const char* item;
        File answerFolder; // nonexistent: cancelled
        const char* typed;
        File expectedStart;
        filechooser::Mode mode;
        std::vector<std::string> patterns;
    };
    // Room starts in its own folder, and as a cancel stores nothing, it starts there again for the
    // bank. Saving that bank moves it to "my presets", where its next choosers start. Hall still
    // starts in its own folder until it saves to "elsewhere", and its last chooser starts there.
    const Case cases[] = {
        { "room, first load, cancelled",
          room.get(),
          loadItem,
          File::nonexistent,
          "",
          roomFolder,
          filechooser::Mode::openFile,
          { "*.fxb", "*.fxp" } },
        { "room, a bank saved",
          room.get(),
          bankItem,
          mine,
          "warm",
          roomFolder,
          filechooser::Mode::saveFile,
          { "*.fxb" } },
        { "room, a program saved",
          room.get(),
          programItem,
          mine,
          "one",
          mine,
          filechooser::Mode::saveFile,
          { "*.fxp" } },
        { "hall keeps its own folder",
          hall.get(),
          loadItem,
          File::nonexistent,
          "",
          hallFolder,
          filechooser::Mode::openFile,
          { "*.fxb", "*.fxp" } },
        { "hall, a bank saved elsewhere",
          hall.get(),
          bankItem,
          other,
          "big",
          hallFolder,
          filechooser::Mode::saveFile,
          { "*.fxb" } },
        { "room, the bank loaded",
          room.get(),
          loadItem,
          mine,
          "warm.fxb",
          mine,
          filechooser::Mode::openFile,
          { "*.fxb", "*.fxp" } },
        { "hall again",
          hall.get(),
          programItem,
          File::nonexistent,
          "",
          other,
          filechooser::Mode::saveFile,
          { "*.fxp" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The answer is queued before run(), because the chooser is answered while the menu action
        // is running. Loading needs the full path of a file, saving a folder and the typed name.
        if (c.answerFolder == File::nonexistent)
            chooser->queueCancel();
        else if (c.item == loadItem)
            chooser->queuePath(c.answerFolder.getChildFile(c.typed).fullPath.toCString());
        else
            chooser->queueSave(c.answerFolder.fullPath.toCString(), c.typed);
        // Comparing with the count from before shows that just one chooser opened, so the last
        // request is the one from this step.
        const size_t before = chooser->getRequests().size();
        run(*c.plugin, c.item);
        ASSERT_EQ(chooser->getRequests().size(), before + 1);
        const auto& request = chooser->getRequests().back();
        EXPECT_EQ(lastStartFolder().fullPath, c.expectedStart.fullPath) << request.startLocation;
        EXPECT_EQ(request.title, c.item == loadItem ? "Select the file to load" : "Select the file to save");
        EXPECT_EQ(request.mode, c.mode);
        EXPECT_EQ(request.patterns, c.patterns);
        // Cancelling counts as well: it must not bring up a message box.
        EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0) << "nothing failed";
    }

    // the files were written with the extension of their kind
    EXPECT_TRUE(mine.getChildFile("warm.fxb").existsAsFile());
    EXPECT_TRUE(mine.getChildFile("one.fxp").existsAsFile());
    EXPECT_TRUE(other.getChildFile("big.fxb").existsAsFile());
    // stored under the plug-in's own name, so the next start keeps them
    saveAppSettings(true);
    // The setting holds the file's path, so its parent is compared. Hall's cancelled chooser at
    // the end has not changed the stored folder.
    EXPECT_EQ(File(getAppSetting("fxbDir_" + room->getName())).getParentDirectory().fullPath, mine.fullPath);
    EXPECT_EQ(File(getAppSetting("fxbDir_" + hall->getName())).getParentDirectory().fullPath, other.fullPath);
}

// A file that will not load, or a place that cannot be written, is told in a
// message box; the stored presets stay as they were.
TEST_F(PluginPresetFilesTest, AFailedLoadOrSaveShowsItsMessageBox)
{
    NEEDS_THE_REVERBS();
    // The file exists and can be read, so the load fails on its content and not on a missing file.
    const File junk = folder("banks").getChildFile("junk.fxb");
    ASSERT_TRUE(junk.replaceWithText("not a bank"));
    // This folder is never created, so a save into it cannot succeed.
    const File missingFolder(home.file("no such folder").c_str());
    struct Case
    {
        const char* item;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        { loadItem, "Load fxb file", "An error occurred when loading this file" },
        { bankItem, "Save bank/preset file", "An error occurred when saving this file" },
        { programItem, "Save bank/preset file", "An error occurred when saving this file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.item);
        if (c.item == loadItem)
            chooser->queuePath(junk.fullPath.toCString());
        else
            chooser->queueSave(missingFolder.fullPath.toCString(), "lost");
        // The boxes are counted for each case, so those of the case before have to be dropped
        // first.
        AlertWindow::clearScriptedAlertsShown();
        // Queued before run(), so that the message box has its answer as soon as it opens.
        AlertWindow::queueScriptedButton("ok");
        run(*room, c.item);
        // Removes an answer that was not used, which would otherwise press the button of the next
        // case's box.
        AlertWindow::clearScriptedKeys();
        if (AlertWindow::getNumScriptedAlertsShown() != 1)
        {
            // Records the failure and goes on to the next case. Without this the code below would
            // read a box that was not shown.
            ADD_FAILURE() << AlertWindow::getNumScriptedAlertsShown() << " message boxes";
            continue;
        }
        const auto alert = AlertWindow::getScriptedAlertShown(0);
        EXPECT_EQ(alert.title, String(c.title));
        EXPECT_EQ(alert.message, String(c.message));
        // An ASSERT, because the next line reads the first button and needs it to exist.
        ASSERT_EQ(alert.buttonTexts.size(), 1);
        EXPECT_EQ(alert.buttonTexts[0], String("ok"));
    }
    // The failed saves must not have created the folder on their way.
    EXPECT_FALSE(missingFolder.exists());
    auto* settings = UserSettings::getInstance();
    ASSERT_NE(settings, nullptr);
    // Neither the failed load nor the failed saves may store a preset set for this plug-in. The
    // unique_ptr takes over the returned element, so it is freed even when the check fails.
    EXPECT_EQ(std::unique_ptr<XmlElement>(settings->getXml("presets_" + presetSetName(*room))), nullptr);
}
