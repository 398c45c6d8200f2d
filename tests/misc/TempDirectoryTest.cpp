/*
 * Checks where temporary files are kept, when low disk space is reported and which files a
 * clean-up deletes. The tests share one TempDirectory instance, the "tempDirectory" setting, a
 * replaceable figure for free space and a handler that collects warnings. A setting has to be
 * stored before getInstance() makes the instance that reads it, so a test that tries several
 * settings resets the instance in between. The clean-up tests set the free space, which fixes the
 * budget, then make files with chosen ages and see which ones are left.
 */
#include "misc/TempDirectory.h"
#include "tests/misc/ShellTestFixture.h"

#include "library/core/File.h"

#include <string>
#include <vector>

using namespace VOKA;

namespace
{
// Milliseconds, as file ages are subtracted from currentTimeMillis(): 24 * 60 * 60 * 1000.
constexpr int64 day = 86400000;
constexpr int64 megabyte = 1048576;

class TempDirectoryTest : public shelltest::ShellTest
{
protected:
    std::vector<std::string> bubbles;

    void SetUp() override
    {
        // The handler captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        setErrorBubbleHandler([this](const String& m) { bubbles.push_back(m.toCString()); });
    }

    void TearDown() override
    {
        setErrorBubbleHandler(nullptr);
        // A value of -1 ends the override, so that a made-up figure does not carry over into the
        // next test.
        TempDirectory::setFreeSpaceForTesting(-1);
        TempDirectory::resetInstanceForTesting();
        ShellTest::TearDown();
    }

    File cacheFolder() const { return File(home.file("Library/Caches/Brevalune").c_str()); }

    /** A file of the given size, last accessed and modified at the given ages. */
    static File makeFile(const File& f, int size, int64 accessAgeMs, int64 modificationAgeMs)
    {
        // Needed for files in a sub folder that does not exist yet, such as "mine/thumb_9.thumb".
        EXPECT_TRUE(f.getParentDirectory().createDirectory());
        writeFile(f.fullPath.toCString(), std::string((size_t) size, 'x'));
        const int64 now = Time::currentTimeMillis();
        // Both times are set after the write, because writing the contents would itself move the
        // modification time to now.
        EXPECT_TRUE(f.setLastModificationTime(Time(now - modificationAgeMs)));
        EXPECT_TRUE(f.setLastAccessTime(Time(now - accessAgeMs)));
        return f;
    }

    static File makeFile(const File& f, int size, int64 ageMs) { return makeFile(f, size, ageMs, ageMs); }
};
} // namespace

TEST_F(TempDirectoryTest, TheSettingNamesTheFolderRelativeToTheCacheFolder)
{
    // A setting of blanks counts as none: the cache folder itself is used and the stored value is
    // removed, which is why the lookup below returns its default, "absent".
    setAppSetting("tempDirectory", "   ");
    EXPECT_EQ(TempDirectory::getInstance()->getDirectory(), cacheFolder());
    EXPECT_EQ(getAppSetting("tempDirectory", "absent"), String("absent"));
    TempDirectory::resetInstanceForTesting();

    // Blanks around the name are trimmed, and the folder is created along with the instance.
    setAppSetting("tempDirectory", " scratch ");
    EXPECT_EQ(TempDirectory::getInstance()->getDirectory(), cacheFolder().getChildFile("scratch"));
    EXPECT_TRUE(cacheFolder().getChildFile("scratch").isDirectory());
    TempDirectory::resetInstanceForTesting();

    setAppSetting("tempDirectory", "");
    EXPECT_EQ(TempDirectory::getInstance()->getDirectory(), cacheFolder());
}

TEST_F(TempDirectoryTest, SetDirectoryStoresARelativeTextInsideTheCacheFolder)
{
    auto* temp = TempDirectory::getInstance();

    temp->setDirectory(cacheFolder().getChildFile("x"));
    EXPECT_EQ(getAppSetting("tempDirectory", ""), String("x"));
    EXPECT_EQ(temp->getDirectory(), cacheFolder().getChildFile("x"));
    EXPECT_TRUE(temp->getDirectory().isDirectory());

    // A folder outside the cache folder cannot be stored as a short relative name, so its full
    // path goes into the setting.
    const File elsewhere(home.file("elsewhere/temp").c_str());
    temp->setDirectory(elsewhere);
    EXPECT_EQ(getAppSetting("tempDirectory", ""), elsewhere.fullPath);
    EXPECT_EQ(temp->getDirectory(), elsewhere);
    EXPECT_TRUE(elsewhere.isDirectory());

    EXPECT_EQ(temp->getThumbnailFile(0x1a2b), elsewhere.getChildFile("thumb_1a2b.thumb"));
    // Numbers appear in file names as lower-case hex without padding. A negative one is written as
    // its unsigned 32-bit pattern, so -1 gives ffffffff.
    EXPECT_EQ(temp->getThumbnailFile(-1), elsewhere.getChildFile("thumb_ffffffff.thumb"));
    EXPECT_EQ(temp->getCacheFileFor(255, ".wav"), elsewhere.getChildFile("cache_ff.wav"));
    EXPECT_EQ(temp->getChildFile("VSTState.txt"), elsewhere.getChildFile("VSTState.txt"));
}

TEST_F(TempDirectoryTest, WarnsBelow80MegabytesFreeOnlyWithAMainWindow)
{
    auto* temp = TempDirectory::getInstance();

    TempDirectory::setFreeSpaceForTesting(80 * megabyte);
    EXPECT_EQ(temp->checkFreeSpace(), 80);
    EXPECT_TRUE(bubbles.empty());

    // One byte less than 80 MB rounds down to 79 and brings the warning, while exactly 80 MB does
    // not.
    TempDirectory::setFreeSpaceForTesting(80 * megabyte - 1);
    EXPECT_EQ(temp->checkFreeSpace(), 79);
    ASSERT_EQ(bubbles.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the opening of the message
    // and leaves its remaining text open.
    EXPECT_EQ(
        bubbles[0].rfind("WARNING: The drive that Brevalune is using for temporary storage is almost full.\n\n", 0),
        0u);

    setErrorBubbleHandler(nullptr); // no main window
    EXPECT_EQ(temp->checkFreeSpace(), 79);
    EXPECT_EQ(bubbles.size(), 1u);
}

TEST_F(TempDirectoryTest, TheBudgetIsAQuarterOfTheFreeSpaceUpTo500Megabytes)
{
    auto* temp = TempDirectory::getInstance();
    TempDirectory::setFreeSpaceForTesting(100 * megabyte);
    EXPECT_EQ(temp->getCleanUpBudget(), 25 * megabyte);
    // A quarter would be 2500 MB, so the upper limit of 500 MB applies.
    TempDirectory::setFreeSpaceForTesting(10000 * megabyte);
    EXPECT_EQ(temp->getCleanUpBudget(), 500 * megabyte);
    // With the override off the real disk is measured, so the exact budget is unknown and only its
    // sign can be checked.
    TempDirectory::setFreeSpaceForTesting(-1);
    EXPECT_GT(temp->getCleanUpBudget(), 0);
}

TEST_F(TempDirectoryTest, CleanUpDropsTheLeastRecentlyUsedBeyond500Files)
{
    auto* temp = TempDirectory::getInstance();
    // Leaves the number of files as the only reason to delete: 600 files of 1 KB are far below the
    // 500 MB budget, and their ages, just over two days, are below ten. The 100 oldest must go to
    // get down to 500, so thumb_100 is the first one kept.
    TempDirectory::setFreeSpaceForTesting(100000 * megabyte);

    // thumb_0 is the least recently used, thumb_599 the most.
    for (int i = 0; i < 600; ++i)
        makeFile(temp->getChildFile(String::format("thumb_%d.thumb", i)), 1024, 2 * day + (600 - i) * 1000);

    temp->cleanUp();

    for (int i = 0; i < 600; ++i)
        EXPECT_EQ(temp->getChildFile(String::format("thumb_%d.thumb", i)).exists(), i >= 100) << i;
}

TEST_F(TempDirectoryTest, CleanUpTouchesOnlyTheSystemsOwnFilesDirectlyInTheFolder)
{
    auto* temp = TempDirectory::getInstance();
    const File dir(temp->getDirectory());

    // Over budget (1 KB with 4 KB free): everything older than a day that is ours goes.
    TempDirectory::setFreeSpaceForTesting(4096);
    const File old11 = makeFile(dir.getChildFile("thumb_11.thumb"), 2000, 11 * day);
    const File cached = makeFile(dir.getChildFile("cache_5.wav"), 2000, 2 * day);
    const File frozen = makeFile(dir.getChildFile("freeze_7.freeze"), 2000, 3 * day);
    const File fresh = makeFile(dir.getChildFile("thumb_12h.thumb"), 2000, day / 2);
    // The later of the two times decides: last accessed 20 days ago but modified an hour ago, this
    // file counts as in use.
    const File written = makeFile(dir.getChildFile("thumb_written.thumb"), 2000, 20 * day, 3600 * 1000);
    const File usersFile = makeFile(dir.getChildFile("notes.txt"), 2000, 30 * day);
    // The name alone would qualify, but files in sub folders are left alone.
    const File usersFolderFile = makeFile(dir.getChildFile("mine/thumb_9.thumb"), 2000, 30 * day);
    const File settingsFile = makeFile(dir.getChildFile("CurrentUserSettings.bvxsettings"), 2000, 30 * day);

    temp->cleanUp();

    EXPECT_FALSE(old11.exists());
    EXPECT_FALSE(cached.exists());
    EXPECT_FALSE(frozen.exists());
    EXPECT_TRUE(fresh.exists()) << "used within the day";
    EXPECT_TRUE(written.exists()) << "old access time, fresh modification time";
    EXPECT_TRUE(usersFile.exists());
    EXPECT_TRUE(usersFolderFile.exists());
    EXPECT_TRUE(settingsFile.exists());
}

TEST_F(TempDirectoryTest, WithinTheBudgetOnlyFilesUnusedForTenDaysGo)
{
    auto* temp = TempDirectory::getInstance();
    const File dir(temp->getDirectory());
    // The budget is 500 MB against 300 bytes of files, so age alone decides here, with the limit
    // at ten days instead of one.
    TempDirectory::setFreeSpaceForTesting(100000 * megabyte);

    const File old11 = makeFile(dir.getChildFile("thumb_a.thumb"), 100, 11 * day);
    const File old9 = makeFile(dir.getChildFile("thumb_b.thumb"), 100, 9 * day);
    const File oldAccessOnly = makeFile(dir.getChildFile("cache_c.wav"), 100, 11 * day, 2 * day);

    temp->cleanUp();

    EXPECT_FALSE(old11.exists());
    EXPECT_TRUE(old9.exists());
    EXPECT_TRUE(oldAccessOnly.exists());
}

TEST_F(TempDirectoryTest, IsMadeOnceAndNotAgainAfterShutDown)
{
    auto* temp = TempDirectory::getInstance();
    EXPECT_EQ(TempDirectory::getInstance(), temp);
    // Unlike resetInstanceForTesting(), this is final for callers: getInstance() returns null from
    // then on, so code that runs during shut-down must be ready for that.
    TempDirectory::deleteInstance();
    EXPECT_EQ(TempDirectory::getInstance(), nullptr);
}
