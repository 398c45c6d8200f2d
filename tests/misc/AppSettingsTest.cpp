/*
 * Exercises the application settings through their free functions: typed reads with fallbacks, the
 * delayed write to disk, change broadcasts, a start-up warning that survives a restart, and
 * remembered folders. Time belongs to the fixture's pump, so a delayed save happens only once a
 * test advances it. Calling dropSettings() plays the part of a restart: a value read after it has
 * to come from the file.
 */
#include "misc/Log.h"
#include "tests/misc/ShellTestFixture.h"

#include "library/core/ChangeBroadcaster.h"
#include "library/core/File.h"
#include "library/core/PropertiesFile.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"

using namespace VOKA;

namespace
{
using AppSettingsTest = shelltest::ShellTest;

struct ChangeCounter final : public ChangeListener
{
    int calls = 0;
    void changeCallback(void*) override { ++calls; }
};
} // namespace

TEST_F(AppSettingsTest, TypedGettersReadTextAsNumbers)
{
    setAppSetting("letters", "abc");
    setAppSetting("two", "2");
    setAppSetting("zero", "0");
    setAppSettingInt("int", -17);
    setAppSettingBool("flag", true);

    // Text that is no number reads as 0, not as the fallback of 7; the fallback serves a missing
    // key only.
    EXPECT_EQ(getAppSettingInt("letters", 7), 0);
    EXPECT_EQ(getAppSettingInt("missing", 7), 7);
    EXPECT_EQ(getAppSettingInt("int", 0), -17);
    // A stored "2" counts as true, so a flag need not be exactly "1".
    EXPECT_TRUE(getAppSettingBool("two", false));
    EXPECT_FALSE(getAppSettingBool("zero", true));
    EXPECT_TRUE(getAppSettingBool("missing", true));
    EXPECT_FALSE(getAppSettingBool("missing", false));
    EXPECT_EQ(getAppSetting("flag", ""), String("1"));
    EXPECT_EQ(getAppSetting("missing", "dflt"), String("dflt"));

    // Once removed the key counts as missing, so the fallback decides again.
    removeAppSetting("two");
    EXPECT_FALSE(getAppSettingBool("two", false));
}

TEST_F(AppSettingsTest, ABurstOfChangesIsWrittenOnce2000MsAfterTheLast)
{
    setAppSetting("a", "1");
    pump.advance(1000);
    // Restarts the wait: the write is now due at 1000 + 2000 = 3000 ms, and the two advances below
    // stop at 2500 and 3100 ms.
    setAppSetting("a", "2");

    pump.advance(1500); // 2500 ms after the first change: still nothing
    EXPECT_FALSE(File(settingsPath().c_str()).exists());

    pump.advance(600);
    ASSERT_TRUE(File(settingsPath().c_str()).exists());

    // A new run reads what was written.
    dropSettings();
    EXPECT_EQ(getAppSetting("a", ""), String("2"));
}

TEST_F(AppSettingsTest, SettingAnUnchangedValueWritesAndBroadcastsNothing)
{
    setAppSetting("same", "x", true);
    ASSERT_TRUE(File(settingsPath().c_str()).exists());
    (void) File(settingsPath().c_str()).deleteFile();

    ChangeCounter counter;
    getAppSettingsFile().addListener(&counter);
    pump.dispatchPending();
    setAppSetting("same", "x");
    // Longer than the 2000 ms save delay, so a save scheduled by the unchanged value would have
    // brought the deleted file back.
    pump.advance(3000);
    EXPECT_EQ(counter.calls, 0);
    EXPECT_FALSE(File(settingsPath().c_str()).exists());

    setAppSetting("same", "y");
    pump.advance(10);
    EXPECT_EQ(counter.calls, 1);
    // The counter is a local, so it must be unregistered before it goes out of scope.
    getAppSettingsFile().removeListener(&counter);
}

TEST_F(AppSettingsTest, DeadMansPedalIsOnDiskAtOnceAndShownAtEveryStartUntilCleared)
{
    setDeadMansPedalMessage("The audio device failed");
    // On disk before any timer ran: a crash right now keeps it.
    EXPECT_NE(readFile(settingsPath()).find("The audio device failed"), std::string::npos);

    startLogging();
    // Two rounds, because showing the message must not clear it.
    for (int start = 0; start < 2; ++start)
    {
        dropSettings(); // what the next run finds
        // The queued key answers the box; a count of 0 afterwards proves that a box took it.
        AlertWindow::queueScriptedKey(KeyPress::returnKey);
        showDeadMansPedalMessage();
        EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0) << "the warning box was not shown";
    }
    EXPECT_NE(readFile(home.file("Library/Logs/BrevaluneLog.txt")).find("The audio device failed\r\n"),
              std::string::npos);

    setDeadMansPedalMessage("");
    dropSettings();
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    showDeadMansPedalMessage();
    EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 1) << "a cleared warning was shown";
    // The unused key would otherwise stay queued and answer a later box.
    AlertWindow::clearScriptedKeys();
    stopLogging();
}

TEST_F(AppSettingsTest, LastPathsDefaultToDocumentsAndAreStoredByPurpose)
{
    EXPECT_EQ(getLastPath("importFile"), File((home.path() + "/Documents").c_str()));

    setLastPath("importFile", File(home.file("music/a.wav").c_str()));
    EXPECT_EQ(getLastPath("importFile").fullPath, String(home.file("music/a.wav").c_str()));
    // Each purpose has its own entry, so storing one leaves this one at its default.
    EXPECT_EQ(getLastPath("projectfile"), File((home.path() + "/Documents").c_str()));
    EXPECT_EQ(getAppSetting("lastpath_importFile", ""), String(home.file("music/a.wav").c_str()));
}
