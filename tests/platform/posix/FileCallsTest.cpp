/*
 * Checks the POSIX file calls on real files, mostly in a temporary home. writeText and readText
 * use standard streams, so results are judged apart from the calls under test, while namesIn
 * relies on DirectoryLister itself. Copies and replacements go through a temporary file beside the
 * target, so tests look for leftovers after both success and failure. The last tests show how the
 * remains of a dead save are told from a running save's file by name, age and lock.
 */
#include "platform/posix/FileCalls.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::posix;

namespace
{

// Truncates and rewrites the file in place, so an existing file keeps its inode, and with it its
// mode, hard links and locks.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects the names in a set, because a directory is read in no fixed order. A folder that cannot
// be opened gives an empty set.
std::set<std::string> namesIn(const std::string& folder, const std::string& wildcard = "*")
{
    std::set<std::string> names;
    DirectoryLister lister(folder, wildcard);
    std::string name;
    bool isDir = false, isLink = false;
    while (lister.next(name, isDir, isLink))
        names.insert(name);
    return names;
}

} // namespace

TEST(FileCalls, QueriesOnTheRootMissingFilesAndLinks)
{
    testsupport::TempHome home;
    // The empty path counts as a directory and yet not as existing, so the two queries cannot
    // stand in for each other.
    EXPECT_TRUE(isDirectory(""));
    EXPECT_FALSE(exists(""));
    // A missing file has size 0, so the size alone does not tell it from an empty file.
    EXPECT_EQ(fileSize(home.file("missing")), 0);
    EXPECT_FALSE(exists(home.file("missing")));

    ASSERT_EQ(symlink("nowhere", home.file("dangling").c_str()), 0);
    EXPECT_TRUE(exists(home.file("dangling"))) << "a dangling link is still an entry";
    EXPECT_FALSE(isDirectory(home.file("dangling")));
    EXPECT_TRUE(isSymbolicLink(home.file("dangling")));
}

TEST(FileCalls, SizesAndPositionsBeyondFourGigabytes)
{
    testsupport::TempHome home;
    const std::string path = home.file("sparse.bin");
    // 5 GiB plus 3 bytes is 5368709123, which does not fit in 32 bits, so an offset cut to that
    // width would show.
    const int64_t big = 5LL * 1024 * 1024 * 1024 + 3;
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // Extends the file without writing data, so where sparse files are supported it takes
        // hardly any disk space.
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(big)), 0);
        close(fd);
    }
    EXPECT_EQ(fileSize(path), big);

    std::FILE* f = openFileForWriting(path);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(getFilePosition(f), big) << "writing starts at the end of an existing file";
    // big - 1 is the last byte of the file, so the z overwrites it and the size stays the same.
    EXPECT_EQ(setFilePosition(f, big - 1), big - 1);
    EXPECT_EQ(writeFile(f, "z", 1), 1);
    EXPECT_TRUE(closeFile(f));

    f = openFileForReading(path);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(setFilePosition(f, big - 2), big - 2);
    // Filled with 1, so the zero read from the hole at big - 2 can be told from an untouched
    // buffer.
    char two[2] = { 1, 1 };
    EXPECT_EQ(readFile(f, two, 2), 2);
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[1], 'z');
    EXPECT_TRUE(closeFile(f));
}

TEST(FileCalls, HandlesRefuseNullAndDirectories)
{
    testsupport::TempHome home;
    EXPECT_EQ(setFilePosition(nullptr, 0), -1);
    EXPECT_EQ(getFilePosition(nullptr), -1);
    EXPECT_EQ(readFile(nullptr, nullptr, 4), 0);
    // Closing null counts as success, while the other calls on a null handle give -1 or 0.
    EXPECT_TRUE(closeFile(nullptr));
    EXPECT_EQ(openFileForReading(home.path()), nullptr);
    EXPECT_EQ(openFileForWriting(home.path()), nullptr);

    writeText(home.file("ten"), "0123456789");
    std::FILE* f = openFileForWriting(home.file("ten"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(getFilePosition(f), 10);
    EXPECT_EQ(writeFile(f, "abc", 3), 3);
    EXPECT_TRUE(syncFile(f));
    EXPECT_TRUE(closeFile(f));
    EXPECT_EQ(readText(home.file("ten")), "0123456789abc");
}

TEST(FileCalls, FileTimes)
{
    testsupport::TempHome home;
    const std::string path = home.file("t");
    writeText(path, "x");

    // Two zeros leave both times alone, and that counts as success.
    EXPECT_TRUE(setFileTimes(path, 0, 0));
    // The odd 123 ms show that the time is kept finer than whole seconds.
    ASSERT_TRUE(setFileTimes(path, 1000000000123LL, 0));
    FileTimes times;
    ASSERT_TRUE(getFileTimes(path, times));
    EXPECT_EQ(times.modificationMs, 1000000000123LL);
    EXPECT_NE(times.accessMs, 1000000000123LL) << "0 leaves the access time alone";

    ASSERT_TRUE(setFileTimes(path, 0, 1200000000000LL));
    ASSERT_TRUE(getFileTimes(path, times));
    EXPECT_EQ(times.modificationMs, 1000000000123LL);
    EXPECT_EQ(times.accessMs, 1200000000000LL);

    FileTimes missing;
    // Preset to 5 to show that a failed call resets the field to 0 instead of leaving it.
    missing.modificationMs = 5;
    EXPECT_FALSE(getFileTimes(home.file("missing"), missing));
    EXPECT_EQ(missing.modificationMs, 0);
}

TEST(FileCalls, DirectoryListingIncludesDotsAndMatchesCaseSensitively)
{
    testsupport::TempHome home;
    writeText(home.file("a.wav"), "");
    writeText(home.file("B.WAV"), "");
    writeText(home.file(".hidden.wav"), "");
    ASSERT_EQ(mkdir(home.file("sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("sub", home.file("link").c_str()), 0);

    EXPECT_EQ(namesIn(home.path()),
              (std::set<std::string> { ".", "..", "a.wav", "B.WAV", ".hidden.wav", "sub", "link" }));
    // B.WAV is left out because case counts. The star also matches a leading dot, unlike in a
    // shell, so .hidden.wav is in.
    EXPECT_EQ(namesIn(home.path(), "*.wav"), (std::set<std::string> { "a.wav", ".hidden.wav" }));

    DirectoryLister lister(home.path(), "l*");
    std::string name;
    bool isDir = false, isLink = false;
    ASSERT_TRUE(lister.next(name, isDir, isLink));
    EXPECT_EQ(name, "link");
    // For a link, isDir speaks of the target and isLink of the entry itself, so both are true
    // here.
    EXPECT_TRUE(isDir);
    EXPECT_TRUE(isLink);
    EXPECT_FALSE(lister.next(name, isDir, isLink));

    DirectoryLister missing(home.file("missing"), "*");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.next(name, isDir, isLink));
}

TEST(FileCalls, DeleteAndReadOnlyNeverFollowLinks)
{
    testsupport::TempHome home;
    ASSERT_EQ(mkdir(home.file("outside").c_str(), 0700), 0);
    writeText(home.file("outside/keep"), "keep");
    chmod(home.file("outside/keep").c_str(), 0644);
    ASSERT_EQ(symlink(home.file("outside").c_str(), home.file("dirlink").c_str()), 0);
    ASSERT_EQ(symlink(home.file("outside/keep").c_str(), home.file("filelink").c_str()), 0);

    // The call gives true for a link but leaves the target's mode alone. A plain chmod would
    // follow the link and change outside/keep.
    EXPECT_TRUE(setReadOnly(home.file("filelink"), true));
    struct stat info
    {};
    ASSERT_EQ(stat(home.file("outside/keep").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "the link's target keeps its permissions";

    // Removes the link as an entry, while the folder behind it and its file stay.
    EXPECT_TRUE(deleteEntry(home.file("dirlink")));
    EXPECT_TRUE(deleteEntry(home.file("filelink")));
    EXPECT_EQ(readText(home.file("outside/keep")), "keep");
    EXPECT_FALSE(deleteEntry(home.file("outside"))) << "a full directory is not removed";
    EXPECT_FALSE(deleteEntry(""));
}

TEST(FileCalls, ReadOnlyAndBackUseTheUmask)
{
    testsupport::TempHome home;
    const std::string path = home.file("f");
    writeText(path, "x");
    chmod(path.c_str(), 0640);
    // The umask decides which write bits come back, so it is fixed here and restored at the end of
    // the test.
    const mode_t oldMask = umask(022);

    ASSERT_TRUE(setReadOnly(path, true));
    struct stat info
    {};
    stat(path.c_str(), &info);
    // 0640 without its write bits is 0440.
    EXPECT_EQ(info.st_mode & 0777, 0440u);

    ASSERT_TRUE(setReadOnly(path, false));
    stat(path.c_str(), &info);
    // 0222 without the mask's 022 leaves 0200, so just the owner gets write access back: 0440 with
    // 0200 is 0640.
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "never made world-writable";
    umask(oldMask);
}

TEST(FileCalls, CopyWritesBytesAndPermissionsAndReplacesTheTarget)
{
    testsupport::TempHome home;
    std::string data;
    // Multiplying by 7 and cutting to a byte runs through all 256 values before it repeats, so the
    // data holds zero bytes and high bytes too.
    for (int i = 0; i < 700000; ++i)
        data += static_cast<char>(i * 7);
    writeText(home.file("src"), data);
    chmod(home.file("src").c_str(), 0751);
    writeText(home.file("dst"), "old");

    ASSERT_TRUE(copyFile(home.file("src"), home.file("dst")));
    EXPECT_EQ(readText(home.file("dst")), data);
    struct stat info
    {};
    stat(home.file("dst").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0751u);
    // The wildcard takes names that start with a dot and end in tmp, which is the form of the
    // temporaries.
    EXPECT_EQ(namesIn(home.path(), ".*tmp"), (std::set<std::string> {})) << "no temporary file stays";

    EXPECT_FALSE(copyFile(home.file("missing"), home.file("dst2")));
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(exists(home.file("dst2")));
    EXPECT_FALSE(copyFile(home.path(), home.file("dst3"))) << "folders are not copied";
}

// A run that turns the disk syncs off (a fuzz target) must still replace
// files whole, keeping the old permissions and leaving no temporary behind.
TEST(FileCalls, ReplacingWithoutDiskSyncsStillWritesWholeFiles)
{
    testsupport::TempHome home;
    // The setting is shared by the process. The destructor turns syncs back on even when a failed
    // ASSERT leaves the test early.
    struct SyncsOff
    {
        SyncsOff() { setSyncsToDisk(false); }
        ~SyncsOff() { setSyncsToDisk(true); }
    } off;

    writeText(home.file("doc"), "old text");
    chmod(home.file("doc").c_str(), 0640);
    const std::string text(100000, 'x');
    ASSERT_TRUE(replaceFileContents(home.file("doc"), text.data(), (int64_t) text.size()));
    EXPECT_EQ(readText(home.file("doc")), text);
    struct stat info
    {};
    stat(home.file("doc").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    ASSERT_TRUE(copyFile(home.file("doc"), home.file("copy")));
    EXPECT_EQ(readText(home.file("copy")), text);
    EXPECT_EQ(namesIn(home.path(), ".*tmp"), (std::set<std::string> {})) << "no temporary file stays";
}

TEST(FileCalls, CopyAndMoveOntoASecondSpellingOfTheSameFileKeepIt)
{
    testsupport::TempHome home;
    ASSERT_EQ(mkdir(home.file("d").c_str(), 0700), 0);
    writeText(home.file("d/f"), "precious");
    ASSERT_EQ(symlink("d", home.file("alias").c_str()), 0);
    // A hard link is a second name for the same inode, so comparing resolved paths would not show
    // that the two are one file.
    ASSERT_EQ(link(home.file("d/f").c_str(), home.file("hard").c_str()), 0);

    // These reach d/f by a dot step, a folder link, a step back and a hard link. A copy that
    // truncated its target first would destroy its own source here.
    for (const std::string& other :
         { home.file("d/./f"), home.file("alias/f"), home.file("d/../d/f"), home.file("hard") })
    {
        EXPECT_TRUE(copyFile(home.file("d/f"), other)) << other;
        EXPECT_EQ(readText(home.file("d/f")), "precious") << other;
        // Source and target are one file, so removing the target before the rename would lose the
        // content.
        EXPECT_TRUE(moveFile(home.file("d/f"), other)) << other;
        EXPECT_EQ(readText(other), "precious") << other;
        if (!exists(home.file("d/f"))) // moved onto the hard link: put it back
        {
            ASSERT_EQ(link(other.c_str(), home.file("d/f").c_str()), 0);
        }
        EXPECT_EQ(readText(home.file("d/f")), "precious") << other;
    }
}

TEST(FileCalls, CopyThroughALinkKeepsTheLink)
{
    testsupport::TempHome home;
    writeText(home.file("real"), "old");
    ASSERT_EQ(symlink("real", home.file("link").c_str()), 0);
    writeText(home.file("src"), "new");
    // The file behind the link is replaced. A rename onto the link's own path would turn the link
    // into a plain file.
    ASSERT_TRUE(copyFile(home.file("src"), home.file("link")));
    EXPECT_TRUE(isSymbolicLink(home.file("link")));
    EXPECT_EQ(readText(home.file("real")), "new");
}

TEST(FileCalls, FailedCopyLeavesTheOldTargetWhole)
{
    testsupport::TempHome home;
    writeText(home.file("src"), std::string(200000, 's'));
    writeText(home.file("dst"), "old contents");
    {
        // The limit of 100000 bytes is below the 200000 to be copied, so the copy fails part way.
        // The block ends the limit before the files are checked.
        testsupport::FileSizeLimit full(100000);
        EXPECT_FALSE(copyFile(home.file("src"), home.file("dst")));
    }
    EXPECT_EQ(readText(home.file("dst")), "old contents");
    EXPECT_EQ(namesIn(home.path(), ".*tmp"), (std::set<std::string> {}));
}

TEST(FileCalls, MoveRenamesAndReplaces)
{
    testsupport::TempHome home;
    writeText(home.file("a"), "A");
    writeText(home.file("b"), "B");
    ASSERT_TRUE(moveFile(home.file("a"), home.file("b")));
    EXPECT_FALSE(exists(home.file("a")));
    EXPECT_EQ(readText(home.file("b")), "A");

    // An empty directory at the target gives way to the file, which a plain rename would refuse.
    ASSERT_EQ(mkdir(home.file("emptyDir").c_str(), 0700), 0);
    ASSERT_TRUE(moveFile(home.file("b"), home.file("emptyDir")));
    EXPECT_EQ(readText(home.file("emptyDir")), "A");

    EXPECT_FALSE(moveFile(home.file("missing"), home.file("x")));
    EXPECT_FALSE(exists(home.file("x")));
}

TEST(FileCalls, MoveAcrossFileSystemsCopiesThenRemovesTheSource)
{
    testsupport::TempHome home;
    uint64_t devA = 0, devB = 0, ino = 0;
    // rename cannot cross file systems, so copying is needed only when the two device numbers
    // differ. The inode number is asked for but not used.
    if (!isDirectory("/dev/shm") || !hasWriteAccess("/dev/shm") || !fileIdentity(home.path(), devA, ino)
        || !fileIdentity("/dev/shm", devB, ino) || devA == devB)
        GTEST_SKIP() << "needs /dev/shm on another file system";

    // mkdtemp writes over the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/dev/shm/voka-move-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string other = std::string(pattern) + "/moved";
    writeText(home.file("src"), "payload");
    EXPECT_TRUE(moveFile(home.file("src"), other));
    EXPECT_FALSE(exists(home.file("src")));
    EXPECT_EQ(readText(other), "payload");
    // This folder lies outside home, so it is removed here.
    testsupport::removeTree(pattern);
}

TEST(FileCalls, CreateNewFileIsExclusiveAndDoesNotFollowLinks)
{
    testsupport::TempHome home;
    EXPECT_TRUE(createNewFile(home.file("n")));
    EXPECT_FALSE(createNewFile(home.file("n")));
    // The link dangles, so a call that followed it would create target. The check below shows that
    // nothing appeared there.
    ASSERT_EQ(symlink(home.file("target").c_str(), home.file("trap").c_str()), 0);
    EXPECT_FALSE(createNewFile(home.file("trap")));
    EXPECT_FALSE(exists(home.file("target")));
}

TEST(FileCalls, PrivateTemporaryDirectoryIsOursAlone)
{
    const std::string folder = privateTemporaryDirectory();
    ASSERT_FALSE(folder.empty());
    // A second call gives the same folder again and not a new one.
    EXPECT_EQ(folder, privateTemporaryDirectory());
    struct stat info
    {};
    // lstat looks at the entry itself, so a link to some other folder would fail the S_ISDIR
    // check.
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
}

TEST(FileCalls, ReplaceFileContentsKeepsModeAndLinks)
{
    testsupport::TempHome home;
    writeText(home.file("settings"), "old");
    // 0604 is an unusual mode, so a new file's default would hardly match it by chance.
    chmod(home.file("settings").c_str(), 0604);
    ASSERT_EQ(symlink("settings", home.file("link").c_str()), 0);

    // The text goes to settings through the link, and link itself stays a link.
    ASSERT_TRUE(replaceFileContents(home.file("link"), "new!", 4));
    EXPECT_TRUE(isSymbolicLink(home.file("link")));
    EXPECT_EQ(readText(home.file("settings")), "new!");
    struct stat info
    {};
    stat(home.file("settings").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0604u);

    // A length of 0 is valid, and a target that does not exist yet is created.
    ASSERT_TRUE(replaceFileContents(home.file("fresh"), "", 0));
    EXPECT_TRUE(exists(home.file("fresh")));
    EXPECT_EQ(namesIn(home.path(), ".*tmp"), (std::set<std::string> {}));
}

TEST(FileCalls, ReplaceOnAFullDiskKeepsTheOldFile)
{
    testsupport::TempHome home;
    writeText(home.file("doc"), "the old document");
    const std::string big(300000, 'n');
    {
        // 65536 bytes is less than the 300000 to be written, so the save fails before the old
        // document is replaced.
        testsupport::FileSizeLimit full(65536);
        EXPECT_FALSE(replaceFileContents(home.file("doc"), big.data(), static_cast<int64_t>(big.size())));
    }
    EXPECT_EQ(readText(home.file("doc")), "the old document");
    EXPECT_EQ(namesIn(home.path(), ".*tmp"), (std::set<std::string> {}));
}

TEST(FileCalls, SiblingTemporaryThenReplace)
{
    testsupport::TempHome home;
    writeText(home.file("doc.xml"), "old");
    const std::string temp = createSiblingTemporaryFile(home.file("doc.xml"));
    ASSERT_FALSE(temp.empty());
    // rfind from position 0 tests for a prefix. The temporary lies in the target's own folder,
    // thus normally on the same file system, where a rename can replace the target in one step.
    EXPECT_EQ(temp.rfind(home.path() + "/.doc.xml.", 0), 0u) << temp;
    EXPECT_EQ(fileSize(temp), 0);
    // A second call gives another name, so two saves of one document do not share a temporary.
    EXPECT_NE(temp, createSiblingTemporaryFile(home.file("doc.xml")));

    writeText(temp, "new");
    ASSERT_TRUE(replaceFileWithTemporary(temp, home.file("doc.xml")));
    EXPECT_EQ(readText(home.file("doc.xml")), "new");
    // The temporary has become the target, so its own name is gone.
    EXPECT_FALSE(exists(temp));
    // A missing temporary gives false and leaves the target as it was.
    EXPECT_FALSE(replaceFileWithTemporary(home.file("missing"), home.file("doc.xml")));
    EXPECT_EQ(readText(home.file("doc.xml")), "new");
}

TEST(FileCalls, VolumesAndPlaces)
{
    testsupport::TempHome home;
    EXPECT_GT(freeSpace(home.path()), 0);
    // A path that cannot be examined also gives 0, so 0 does not have to mean a full volume.
    EXPECT_EQ(freeSpace(home.file("missing/deeper")), 0);
    EXPECT_TRUE(isLocalFileSystem(home.path()));
    EXPECT_TRUE(isLocalFileSystem(home.file("missing/deeper"))) << "an unreadable volume counts as local";

    EXPECT_EQ(homeDirectory(), home.path());
    setenv("HOME", (home.path() + "/").c_str(), 1);
    EXPECT_EQ(homeDirectory(), home.path()) << "one trailing slash removed";

    std::string rootHome;
    EXPECT_TRUE(userHomeDirectory("root", rootHome));
    EXPECT_FALSE(rootHome.empty());
    EXPECT_FALSE(userHomeDirectory("no-such-user-xq", rootHome));

    // The working directory belongs to the whole process, so it is kept here and set back at the
    // end.
    const std::string before = currentWorkingDirectory();
    ASSERT_TRUE(changeWorkingDirectory(home.path()));
    // The system reports the working directory with links resolved, so the expected path is
    // resolved too.
    char real[4096];
    ASSERT_NE(realpath(home.path().c_str(), real), nullptr);
    EXPECT_EQ(currentWorkingDirectory(), real);
    ASSERT_TRUE(changeWorkingDirectory(before));
}

TEST(FileCalls, ReplaceKeepsTheOwnerWhereAllowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file away";
    testsupport::TempHome home;
    writeText(home.file("users.xml"), "old");
    // Files made by the superuser normally belong to the superuser, so a replacement keeps 1234
    // only if the ids are carried over. chown takes plain numbers, so no such account is needed.
    ASSERT_EQ(chown(home.file("users.xml").c_str(), 1234, 1234), 0);
    ASSERT_TRUE(replaceFileContents(home.file("users.xml"), "new", 3));
    struct stat info
    {};
    ASSERT_EQ(stat(home.file("users.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 1234u);
}

namespace
{
/** A file that looks like what a save killed long ago left behind. */
void makeOld(const std::string& path)
{
    writeText(path, "half-written");
    // One hour back, turned from seconds into milliseconds. The time is set after the write, which
    // would otherwise make the file new again.
    const int64_t hourAgoMs = (static_cast<int64_t>(time(nullptr)) - 3600) * 1000;
    ASSERT_TRUE(setFileTimes(path, hourAgoMs, hourAgoMs));
}
} // namespace

TEST(FileCalls, StaleTemporaryFilesOfATargetGoBeforeItsNextSave)
{
    testsupport::TempHome home;
    writeText(home.file("doc.xml"), "old");
    makeOld(home.file(".doc.xml.Ab3xYz.tmp"));       // a dead save of doc.xml
    makeOld(home.file(".doc.xml.Q0w9e8.tmp"));       // the same, locked below by a running save
    writeText(home.file(".doc.xml.Rrrrrr.tmp"), ""); // a save that has only just begun
    makeOld(home.file(".other.txt.Ab3xYz.tmp"));     // another target's
    makeOld(home.file(".doc.xml.Ab3xYzz.tmp"));      // not a name the saves make
    // The middle part is six letters or digits. The name above has seven, this one has a dash, and
    // the next lacks the leading dot.
    makeOld(home.file(".doc.xml.Ab-xYz.tmp"));
    makeOld(home.file("doc.xml.Ab3xYz.tmp"));
    makeOld(home.file("elsewhere"));
    // The name fits the pattern but the entry is a link, so it must stay, along with the file it
    // points to.
    ASSERT_EQ(symlink("elsewhere", home.file(".doc.xml.Link00.tmp").c_str()), 0);

    // flock belongs to the open file and not to the process, so this lock also holds against
    // another open of the same file within this test.
    const int running = open(home.file(".doc.xml.Q0w9e8.tmp").c_str(), O_RDONLY);
    ASSERT_GE(running, 0);
    ASSERT_EQ(flock(running, LOCK_EX | LOCK_NB), 0);

    // The save first clears dead temporaries of doc.xml. Of the names above, just
    // .doc.xml.Ab3xYz.tmp has the right form, is old and is not locked.
    ASSERT_TRUE(replaceFileContents(home.file("doc.xml"), "new", 3));
    EXPECT_EQ(readText(home.file("doc.xml")), "new");
    EXPECT_FALSE(exists(home.file(".doc.xml.Ab3xYz.tmp")));
    for (const char* kept :
         { ".doc.xml.Q0w9e8.tmp", ".doc.xml.Rrrrrr.tmp", ".other.txt.Ab3xYz.tmp", ".doc.xml.Ab3xYzz.tmp",
           ".doc.xml.Ab-xYz.tmp", "doc.xml.Ab3xYz.tmp", ".doc.xml.Link00.tmp", "elsewhere" })
        EXPECT_TRUE(exists(home.file(kept))) << kept;

    // the whole folder at start-up: every dead save's, but still not a running one's
    EXPECT_EQ(removeStaleTemporaryFiles(home.path(), true), 1);
    // This was the one file counted above. Doc.xml's dead one had already gone, and the others are
    // locked, new, wrongly named or a link.
    EXPECT_FALSE(exists(home.file(".other.txt.Ab3xYz.tmp")));
    EXPECT_TRUE(exists(home.file(".doc.xml.Q0w9e8.tmp")));
    EXPECT_TRUE(exists(home.file(".doc.xml.Rrrrrr.tmp")));

    // Closing the descriptor releases the lock, so the same old file now counts as dead.
    close(running); // that save died
    EXPECT_EQ(removeStaleTemporaryFiles(home.file("doc.xml")), 1);
    EXPECT_FALSE(exists(home.file(".doc.xml.Q0w9e8.tmp")));
}

TEST(FileCalls, ATemporaryFileIsLockedWhileItsSaveRuns)
{
    testsupport::TempHome home;
    std::string path;
    // This form returns an open handle and puts the name in path. The lock lasts until the handle
    // is closed.
    const int handle = createSiblingTemporaryFile(home.file("render.wav"), path);
    ASSERT_GE(handle, 0);
    // The same inode is rewritten, so the lock stays on it and age alone would now mark the file
    // as stale.
    makeOld(path); // a long render that has not written for a while

    EXPECT_EQ(removeStaleTemporaryFiles(home.file("render.wav")), 0);
    EXPECT_TRUE(exists(path));

    closeTemporaryFileHandle(handle);
    // The file is as old as before, so the released lock alone turns the count from 0 to 1.
    EXPECT_EQ(removeStaleTemporaryFiles(home.file("render.wav")), 1);
    EXPECT_FALSE(exists(path));
}
