// First-run setup with a fake install folder: plug-ins and example archives
// beside a stand-in executable folder, a fresh home per test.
#include "library/core/File.h"
#include "library/core/Logger.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "misc/Setup.h"
#include "misc/Utilities.h"
#include "model/SimpleFileArchive.h"
#include "platform/launch/Launcher.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/SetupWindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

using namespace VOKA;

namespace
{
// Keeps messages in the order they arrive, so a test can compare the steps setup reports.
struct LogLines : public Logger
{
    StringArray lines;
    void logMessage(const String& message) override { lines.add(message); }
};

struct SetupTest : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    platform::launch::RecordingBackend launches;
    LogLines log;
    // install is the source side; plugins and examples are where setup is expected to put its
    // copies. All three paths come from home, which therefore has to be declared first.
    File install { home.file("install").c_str() };
    File plugins { home.file(".vst/MDA plugins").c_str() };
    File examples { home.file("Library/Brevalune/examples").c_str() };

    void SetUp() override
    {
        // These hooks are global and point at members of this fixture, so TearDown has to clear
        // them before the members are destroyed.
        platform::launch::setBackend(&launches);
        Logger::setCurrentLogger(&log);
        setApplicationFolderForTesting(&install);
        AlertWindow::clearScriptedKeys();

        write("install/plugins/gain.so", "gain");
        write("install/plugins/reverb.so", "reverb");
        // A hidden file, a subfolder and a symbolic link sit beside the two real plug-ins; setup
        // should pass over all three.
        write("install/plugins/.DS_Store", "hidden");
        write("install/plugins/folder/inner.so", "inner");
        write("outside.so", "outside");
        // The link's target exists, so a missing link.so in the result means that links are
        // skipped, not that the copy failed.
        ASSERT_EQ(symlink(home.file("outside.so").c_str(), home.file("install/plugins/link.so").c_str()), 0);
        write("install/docs/index.html", "<html/>");
        // Two archives are the fewest that can show the order of unpacking.
        makeArchive("a", "first");
        makeArchive("b", "second");
    }

    void TearDown() override
    {
        Logger::setCurrentLogger(nullptr);
        platform::launch::setBackend(nullptr);
        setApplicationFolderForTesting(nullptr);
        AlertWindow::clearScriptedKeys();
    }

    void write(const std::string& relative, const char* text)
    {
        // Creates the parent folders first, so callers can name nested paths without preparing
        // them.
        const File f(home.file(relative).c_str());
        ASSERT_TRUE(f.getParentDirectory().createDirectory());
        ASSERT_TRUE(f.replaceWithText(text));
    }

    // Packs one readme.txt into install/examples/<name>.bvxarch. The path is stored relative to
    // src, so unpacking into a folder named after the archive gives <name>/readme.txt.
    void makeArchive(const char* name, const char* text)
    {
        write(std::string("src/") + name + "/readme.txt", text);
        const File src(home.file(std::string("src/") + name).c_str());
        ASSERT_TRUE(install.getChildFile("examples").createDirectory());
        SimpleFileArchive archive(install.getChildFile("examples").getChildFile(String(name) + ".bvxarch"),
                                  SimpleFileArchive::standardTag);
        ASSERT_TRUE(archive.addFile(src.getChildFile("readme.txt"), src, ArchiveCompression::gzip));
        // The index is written last, once the archive has its file.
        ASSERT_TRUE(archive.writeIndex());
    }

    // Uses the inode change time, which the system sets itself, so it still tells the order of
    // unpacking if the modification time is restored from the archive. Gives -1 for a file that
    // cannot be read.
    static long long changedNanos(const File& f)
    {
        struct stat st;
        if (stat(f.fullPath.toCString(), &st) != 0)
            return -1;
        return st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    }

    bool helpOpened() const
    {
        // Looks for the page's relative path inside every argument of every recorded start, so it
        // does not matter which program was chosen or how the full address is written.
        for (auto& s : launches.starts)
            for (auto& a : s)
                if (a.find("docs/index.html") != std::string::npos)
                    return true;
        return false;
    }

    // As though the program had been moved or rebuilt since.
    static void forgetInstall() { setAppSetting("appPath", "/somewhere/else/brevalune"); }
};

TEST_F(SetupTest, AFirstRunInstallsPluginsAndExamplesAndOpensTheHelp)
{
    performFirstRunSetup();

    EXPECT_EQ(plugins.getChildFile("gain.so").readAsString(), String("gain"));
    EXPECT_EQ(plugins.getChildFile("reverb.so").readAsString(), String("reverb"));
    for (const char* skipped : { ".DS_Store", "folder", "link.so" })
        EXPECT_FALSE(plugins.getChildFile(skipped).exists()) << skipped;

    EXPECT_EQ(examples.getChildFile("a/readme.txt").readAsString(), String("first"));
    EXPECT_EQ(examples.getChildFile("b/readme.txt").readAsString(), String("second"));
    // Equal times are accepted, because two files written in quick succession can get the same
    // time stamp.
    EXPECT_LE(changedNanos(examples.getChildFile("b/readme.txt")), changedNanos(examples.getChildFile("a/readme.txt")))
        << "archives are unpacked from the last to the first";

    EXPECT_TRUE(helpOpened());
    EXPECT_EQ(getAppSetting("appPath"), File::getExecutableFile().fullPath);
    // The time is stored in whole minutes so that it fits an int: 1700000040000 ms becomes
    // 28333334.
    EXPECT_EQ(getAppSetting("appModTime").toInt(),
              (int) (uint32) (File::getExecutableFile().getLastModificationTime().toMilliseconds() / 60000));
    EXPECT_TRUE(getAppSettingBool("findExamples", false));
    EXPECT_EQ(log.lines.join("|"), String("install step 1|install step 2|install done"));
}

TEST_F(SetupTest, ASecondStartDoesNothingAndAMovedCopyInstallsAgainKeepingTheUsersFiles)
{
    performFirstRunSetup();
    // One file of each kind is changed and one is removed. A setup that runs again would bring
    // back the removed ones, and one that overwrites would lose the changes.
    ASSERT_TRUE(plugins.getChildFile("gain.so").replaceWithText("user's own gain"));
    ASSERT_TRUE(plugins.getChildFile("reverb.so").deleteFile());
    ASSERT_TRUE(examples.getChildFile("a/readme.txt").replaceWithText("edited by the user"));
    ASSERT_TRUE(examples.getChildFile("b").deleteRecursively());
    // Cleared so that the value shows whether a later run has set it again.
    setAppSetting("findExamples", String());
    // Launches and messages of the first run must not count in the checks below.
    launches.starts.clear();
    log.lines.clear();

    // the same, unmoved copy
    performFirstRunSetup();
    EXPECT_FALSE(plugins.getChildFile("reverb.so").exists());
    EXPECT_FALSE(examples.getChildFile("b").exists());
    EXPECT_FALSE(getAppSettingBool("findExamples", false));
    // Not even the first step is logged when the stored program path and time still match.
    EXPECT_TRUE(log.lines.isEmpty());

    // moved: installs again, leaving what is there
    forgetInstall();
    saveAppSettings(false); // the properties file exists now: no help this time
    performFirstRunSetup();
    // The changed copy stays while the missing reverb.so is restored, so the choice is made file
    // by file.
    EXPECT_EQ(plugins.getChildFile("gain.so").readAsString(), String("user's own gain"));
    EXPECT_EQ(plugins.getChildFile("reverb.so").readAsString(), String("reverb"));
    // For examples, the edited folder a is left alone and the removed folder b is unpacked again.
    EXPECT_EQ(examples.getChildFile("a/readme.txt").readAsString(), String("edited by the user"));
    EXPECT_EQ(examples.getChildFile("b/readme.txt").readAsString(), String("second"));
    EXPECT_TRUE(getAppSettingBool("findExamples", false));
    EXPECT_FALSE(helpOpened());
}

TEST_F(SetupTest, ADamagedArchiveIsLoggedAndTheNextOneStillUnpacks)
{
    // The name sorts after a and b, and unpacking goes from last to first, so the damaged archive
    // comes up before both good ones.
    write("install/examples/c.bvxarch", "BVXA\x40\0\0\0 not an index");
    // Also covers an install folder without plug-ins: setup has to carry on to the examples.
    ASSERT_TRUE(install.getChildFile("plugins").deleteRecursively());

    performFirstRunSetup();

    EXPECT_FALSE(examples.getChildFile("c").exists()) << "no half-made folder stops a later install";
    EXPECT_EQ(examples.getChildFile("a/readme.txt").readAsString(), String("first"));
    EXPECT_EQ(examples.getChildFile("b/readme.txt").readAsString(), String("second"));
    EXPECT_TRUE(log.lines.join("|").contains("c.bvxarch"));
    EXPECT_EQ(plugins.countChildFiles(false, "*"), 0);
}

TEST_F(SetupTest, WithoutAnInstallFolderTheSettingsAreStillStored)
{
    const File nothing(home.file("nothing-here").c_str());
    setApplicationFolderForTesting(&nothing);
    // Queued before setup runs, so the message is answered by the script and does not wait for a
    // user.
    AlertWindow::queueScriptedButton("ok"); // no help pages: a message says so
    performFirstRunSetup();
    EXPECT_EQ(getAppSetting("appPath"), File::getExecutableFile().fullPath);
    EXPECT_FALSE(examples.getChildFile("a").exists());
    // The queued answer has been used up, which proves that the message did appear.
    EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0);

    log.lines.clear();
    performFirstRunSetup();
    // The stored path alone marks the setup as done, even though nothing could be installed, so a
    // second start stays quiet.
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(SetupTest, TheSetupWindow)
{
    SetupWindow window;
    // The coordinates below all refer to this size.
    window.setSize(550, 280);
    EXPECT_EQ(window.getName(), String("Brevalune Installer"));
    EXPECT_TRUE(SetupWindow::getMessageText().startsWith("Installing Brevalune Version "));
    EXPECT_TRUE(SetupWindow::getMessageText().endsWith("..."));
    EXPECT_FALSE(testsupport::writeComponentToPng(window, "setup_window").empty());

    // The message along the bottom, the grey mark filling the space above it.
    auto picture = testsupport::paintComponent(window);
    ASSERT_NE(picture, nullptr);
    // The text is looked for in the strip from y 240 to 269, centred both ways, and has to match
    // to more than 0.9.
    EXPECT_GT(testsupport::textMatch(*picture, SetupWindow::getMessageText().toCString(), Font(15.0f, Font::plain),
                                     Colour(0xff000000u), Rectangle(0, 240, 550, 30),
                                     Justification(Justification::centred)),
              0.9);
    const Colour grey(0xff999999u);
    const Rectangle markBox(55, 20, 440, 200);
    // The bounds start inside out, so the first grey pixel found sets all four; right stays at -1
    // if there is none, which the assertion after the loops relies on.
    int left = 550, right = -1, top = 280, bottom = -1;
    for (int y = 0; y < 240; ++y) // above the message, whose edges hold greys too
        for (int x = 0; x < 550; ++x)
            if (testsupport::countPixelsNear(*picture, Rectangle(x, y, 1, 1), grey, 4) != 0)
            {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no mark";
    // Both corners of the found area have to lie in the box, so no grey pixel is outside it.
    EXPECT_TRUE(markBox.contains(left, top) && markBox.contains(right, bottom))
        << "the mark spans " << left << "," << top << " to " << right << "," << bottom;
    // Fitted: it fills the box's height or its width, and sits in its middle.
    EXPECT_TRUE(bottom - top > 190 || right - left > 430) << right - left << "x" << bottom - top;
    // The middle of the box is 55 + 440 / 2 = 275 across and 20 + 200 / 2 = 120 down; 3 pixels are
    // allowed for soft edges and integer division.
    EXPECT_NEAR((left + right) / 2, 275, 3);
    EXPECT_NEAR((top + bottom) / 2, 120, 3);
}
} // namespace
