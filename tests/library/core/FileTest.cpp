/*
 * Tests File from pure path text up to changes on disk, and then the saving built on it. The path
 * tests work mostly on tables of input and expected text; the others build a small tree in a
 * temporary Folder, act through File, and check with std streams, stat or lstat, so that the
 * result is seen independently. Several tests run in steps where each relies on the files the step
 * before has left. Saving goes through a temporary file that replaces its target on commit, and
 * the last groups check that the old contents survive when this does not happen.
 */
#include "library/core/File.h"
#include "library/core/FileInputStream.h"
#include "library/core/FileOutputStream.h"
#include "library/core/Logger.h"
#include "library/core/MemoryBlock.h"
#include "library/core/TemporaryFile.h"
#include "tests/support/FailingReads.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VOKA;

namespace
{

std::string str(const String& s) { return std::string(s.toCString()); }

// Replaces the whole contents through a std stream. It does not make missing folders, so the
// parent has to exist.
void writeText(const File& f, const std::string& text)
{
    std::ofstream out(f.fullPath.toCString(), std::ios::binary | std::ios::trunc);
    out << text;
}

// A missing file reads as empty text, so tests that care about the difference check existence
// separately.
std::string readText(const File& f)
{
    std::ifstream in(f.fullPath.toCString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empties the array once the names are copied, so it can be handed to the next search; the File
// objects must not be used after this call.
std::vector<std::string> namesOf(OwningArray<File>& files, const File& relativeTo)
{
    std::vector<std::string> names;
    for (int i = 0; i < files.size(); ++i)
        names.push_back(str(files[i]->getRelativePathFrom(relativeTo)));
    files.clear(true);
    return names;
}

/** A temporary folder as a File. */
struct Folder
{
    // Declared before root, which is built from its path: members are initialised in this order.
    testsupport::TempHome home;
    File root { String(home.path().c_str()) };
    File operator()(const char* relative) const { return root.getChildFile(relative); }
};

} // namespace

//==============================================================================
TEST(FilePaths, ParseAbsolutePath)
{
    testsupport::TempHome home;
    // The trailing '/' lets the table build expected paths as exeDir + "x".
    const std::string exeDir = str(File().fullPath);
    ASSERT_FALSE(exeDir.empty());
    ASSERT_EQ(exeDir.back(), '/') << "the default File is the executable's folder with its '/'";

    // Taken from the user database, as the root user's home folder differs between systems.
    std::string rootHome;
    if (passwd* pw = getpwnam("root"))
        rootHome = pw->pw_dir;

    // Trailing slashes go, so "/" becomes the empty path, which stands for the root. Backslashes
    // turn into slashes and enclosing quotes are dropped. Anything without a leading '/' or a
    // known '~' is taken from the executable's folder, even "C:\\x\\y". A leading "./" is removed,
    // while a "." further inside and a leading "../" stay. An unknown user after '~' leaves the
    // text untouched.
    const struct
    {
        const char* text;
        std::string expected;
    } cases[] = {
        { "", "" },
        { "/", "" },
        { "///", "" },
        { "/a/b/", "/a/b" },
        { "/a/./b", "/a/./b" },
        { "C:\\x\\y", exeDir + "C:/x/y" },
        { "\"/a b/c\"", "/a b/c" },
        { "'/q'", "/q" },
        { "~", home.path() },
        { "~/Music", home.path() + "/Music" },
        { "~/Music/", home.path() + "/Music" },
        { "~nosuchuser-xq/x", "~nosuchuser-xq/x" },
        { "~root/x", rootHome + "/x" },
        { "./x", exeDir + "x" },
        { "././x", exeDir + "x" },
        { "x", exeDir + "x" },
        { "../x", exeDir + "../x" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(str(File::parseAbsolutePath(c.text)), c.expected) << c.text;
        EXPECT_EQ(str(File(c.text).fullPath), c.expected) << c.text;
    }
}

TEST(FilePaths, ParentsAndNames)
{
    // The parent of "/a" is the empty path, and the parent of that is again the empty path, so
    // climbing stops changing at the root.
    const struct
    {
        const char* path;
        const char* parent;
        const char* name;
    } cases[] = {
        { "/a/b", "/a", "b" },
        { "/a", "", "a" },
        { "", "", "" },
        { "/a/b.c/d.e", "/a/b.c", "d.e" },
    };
    for (const auto& c : cases)
    {
        const File f(c.path);
        EXPECT_EQ(str(f.getParentDirectory().fullPath), c.parent) << c.path;
        EXPECT_EQ(str(f.getFileName()), c.name) << c.path;
    }
    EXPECT_EQ(File("/a/b").getSiblingFile("c"), File("/a/c"));
}

TEST(FilePaths, Extensions)
{
    // The extension starts at the last dot of the file name and includes it. A name that begins
    // with its only dot is all extension, which leaves nothing for the name.
    const struct
    {
        const char* path;
        const char* extension;
        const char* nameWithoutExtension;
    } cases[] = {
        { "/a/c.tar.gz", ".gz", "c.tar" },
        { "/a.b/c", "", "c" }, // the dot belongs to the folder
        { "/a/b", "", "b" },
        { "/a/.hidden", ".hidden", "" },
        { "/a/b.", ".", "b" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(str(File(c.path).getFileExtension()), c.extension) << c.path;
        EXPECT_EQ(str(File(c.path).getFileNameWithoutExtension()), c.nameWithoutExtension) << c.path;
    }

    // The leading dot is optional and case is ignored. The text may cover several parts, as
    // "tar.gz" does, but has to start right after a dot: "z" does not match ".gz". An empty
    // extension matches only names without one, and "/a/wav" has no dot at all.
    const struct
    {
        const char* path;
        const char* ext;
        bool has;
    } hasCases[] = {
        { "/a/c.tar.gz", "gz", true }, { "/a/c.tar.gz", ".GZ", true }, { "/a/c.tar.gz", "tar.gz", true },
        { "/a/c.tar.gz", "z", false }, { "/a/c.tar.gz", "", false },   { "/a/c.wav", "aif", false },
        { "/a/wav", "wav", false },    { "/a.b/c", "", true },         { "/a/b", "", true },
    };
    for (const auto& c : hasCases)
        EXPECT_EQ(File(c.path).hasFileExtension(c.ext), c.has) << c.path << " " << c.ext;

    // The last extension is replaced, an empty one removes it, and a missing dot is added. In
    // "/a.b/c" the folder's dot is left alone, giving "/a.b/c.x". A '~' inside the path is
    // ordinary text and must not be expanded when the new path is built.
    const struct
    {
        const char* path;
        const char* ext;
        const char* result;
    } withCases[] = {
        { "/a/b.aif", "wav", "/a/b.wav" }, { "/a/b.aif", "", "/a/b" },    { "/x.wav", "aif", "/x.aif" },
        { "/a/b", ".txt", "/a/b.txt" },    { "/a.b/c", "x", "/a.b/c.x" }, { "/a/~b.wav", "aif", "/a/~b.aif" },
    };
    for (const auto& c : withCases)
        EXPECT_EQ(str(File(c.path).withFileExtension(c.ext).fullPath), c.result) << c.path << " " << c.ext;
}

TEST(FilePaths, ExtensionOfAnExistingDirectoryIsEmpty)
{
    Folder d;
    // The answer depends on the disk here: the same text without an existing folder would have the
    // extension ".folder".
    ASSERT_TRUE(d("song.folder").createDirectory());
    EXPECT_EQ(str(d("song.folder").getFileExtension()), "");
}

TEST(FilePaths, GetChildFile)
{
    testsupport::TempHome home;
    // Steps of "./" and "../" are resolved at the start of the relative path only, so "x/../y" is
    // appended as it stands, and so is a bare "..", which has no slash after it. A relative text
    // that begins with '/', '\\' or '~' replaces the base altogether.
    const struct
    {
        const char* base;
        const char* relative;
        std::string result;
    } cases[] = {
        { "/a/b/c", "../../x", "/a/x" },
        { "/a", "../x", "/x" },
        { "/a", "../../x", "/x" }, // the root is its own parent
        { "/a/b", "/etc", "/etc" },
        { "/a/b", "\\etc\\x", "/etc/x" },
        { "/a/b", "~/m", home.path() + "/m" },
        { "/a", "b/c/", "/a/b/c" },
        { "/a/b", "./c", "/a/b/c" },
        { "/a/b", "./../c", "/a/c" },
        { "", "x", "/x" },
        { "/a", "..", "/a/.." },
        { "/a", "x/../y", "/a/x/../y" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(File(c.base).getChildFile(c.relative).fullPath), c.result) << c.base << " + " << c.relative;

    // This path already ends in '/', so joining must not add a second one.
    const File exeDir;
    EXPECT_EQ(str(exeDir.getChildFile("x").fullPath), str(exeDir.fullPath) + "x");
}

TEST(FilePaths, GetRelativePathFrom)
{
    // Shared leading folders are dropped, and each folder left over in the starting path becomes
    // one "../": from /x/y there are two, giving "../../a/b/c.txt". Whole names are compared, so
    // /ab shares nothing with /a. A path relative to itself steps out and back in, as "../b".
    const struct
    {
        const char* path;
        const char* from;
        const char* result;
    } cases[] = {
        { "/a/b/c.txt", "/x/y", "../../a/b/c.txt" },
        { "/a/b/c.txt", "/a", "b/c.txt" },
        { "/a/b/c.txt", "/a/b", "c.txt" },
        { "/a/b/c.txt", "", "a/b/c.txt" },
        { "/A/b.txt", "/a", "../A/b.txt" }, // case-sensitive: /A is not /a
        { "/ab/c", "/a", "../ab/c" },
        { "/a/b", "/a/b", "../b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(File(c.path).getRelativePathFrom(File(c.from))), c.result) << c.path << " from " << c.from;
}

TEST(FilePaths, RelativePathFromAFileUsesItsFolder)
{
    Folder d;
    // The file has to exist, since its being a file on disk is what makes its folder the starting
    // point. As a folder name the same text would give "../y/z.wav".
    ASSERT_TRUE(d("x/file.txt").create());
    EXPECT_EQ(str(d("x/y/z.wav").getRelativePathFrom(d("x/file.txt"))), "y/z.wav");
}

// The relation is strict and goes by whole names: a path is no child of itself, and /ab is not
// inside /a. The empty path is the root and contains /a.
TEST(FilePaths, IsAChildOf)
{
    EXPECT_TRUE(File("/a/b/c").isAChildOf(File("/a")));
    EXPECT_TRUE(File("/a/b/c").isAChildOf(File("/a/b")));
    EXPECT_TRUE(File("/a").isAChildOf(File::nonexistent));
    EXPECT_FALSE(File("/ab").isAChildOf(File("/a")));
    EXPECT_FALSE(File("/a").isAChildOf(File("/a/b")));
    EXPECT_FALSE(File("/a").isAChildOf(File("/a")));
    EXPECT_FALSE(File("~nosuchuser-xq").isAChildOf(File("/z"))) << "ends for a path without '/'";
}

TEST(FilePaths, LegalNames)
{
    // 196 letters and ".wav" make 200 characters. The cut to 128 takes letters from the name and
    // keeps the extension, so 124 of them remain.
    const std::string longName = std::string(196, 'n') + ".wav";
    const String legal = File::makeLegalFileName(longName.c_str());
    EXPECT_EQ(legal.length(), 128);
    EXPECT_TRUE(legal.endsWith(".wav"));
    EXPECT_EQ(str(File::makeLegalFileName(std::string(200, 'x').c_str())), std::string(128, 'x'));
    // Illegal characters are removed, not replaced, so the sixteen letters close up.
    EXPECT_EQ(str(File::makeLegalFileName("a/b\\c:d?e*f\"g<h>i|j#k@l,m;n^o\xa3p.wav")), "abcdefghijklmnop.wav");
    // A path keeps its slashes and the colon in second place; the later colon and the question
    // mark go.
    EXPECT_EQ(str(File::makeLegalPathName("C:a:b/c?d")), "C:ab/cd");
    EXPECT_EQ(File::makeLegalPathName(std::string(2000, 'p').c_str()).length(), 1024);
}

TEST(FilePaths, LegalNamesRemoveThePoundSignAsAWholeCharacter)
{
    // 0xA3 is also the last byte of these letters in UTF-8
    struct Case
    {
        const char* text;
        const char* legal;
    };
    // The pound sign is the pair C2 A3 in UTF-8, and both bytes must go together. The same A3
    // after C3, CE or D0 belongs to a letter and stays. The literal before "5" is split because
    // the digit would otherwise be read as part of the hex escape.
    const Case cases[] = {
        { "S\xc3\xa3o Paulo", "S\xc3\xa3o Paulo" },
        { "Can\xc3\xa7\xc3\xa3o", "Can\xc3\xa7\xc3\xa3o" },
        { "\xce\xa3igma", "\xce\xa3igma" },
        { "\xd0\xa3\xd0\xbb\xd0\xb8\xd1\x86\xd0\xb0", "\xd0\xa3\xd0\xbb\xd0\xb8\xd1\x86\xd0\xb0" },
        { "Price \xc2\xa3"
          "5",
          "Price 5" },
        { "Price \xa3", "Price " }, // Latin-1, from an older file
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(str(File::makeLegalFileName(c.text)), c.legal) << c.text;
        EXPECT_EQ(str(File::makeLegalPathName(c.text)), c.legal) << c.text;
    }
    EXPECT_EQ(str(File::makeLegalPathName("/home/jo\xc3\xa3o/proj/audio_x")), "/home/jo\xc3\xa3o/proj/audio_x");
}

TEST(FilePaths, LegalNamesCutToTheirLengthBetweenWholeCharacters)
{
    const std::string e = "\xc3\xa9";
    // One hundred letters of two bytes each, so a cut at a fixed byte count can fall in the middle
    // of one.
    std::string accents;
    for (int i = 0; i < 100; ++i)
        accents += e;

    // 'a' and 63 accents fill 127 bytes: the 64th would pass 128
    EXPECT_EQ(str(File::makeLegalFileName(("a" + accents).c_str())), "a" + accents.substr(0, 126));
    // the kept extension leaves 124 bytes for the name before it
    EXPECT_EQ(str(File::makeLegalFileName(("a" + accents + ".wav").c_str())), "a" + accents.substr(0, 122) + ".wav");
    // a path is cut at 1024 bytes the same way
    std::string longPath = "/p/";
    for (int i = 0; i < 600; ++i)
        longPath += e;
    const String legalPath = File::makeLegalPathName(longPath.c_str());
    // The three bytes of "/p/" and 510 accents of two bytes make 1023; one more accent would reach
    // 1025. The length counts bytes here, not letters.
    EXPECT_EQ(legalPath.length(), 1023);
    EXPECT_EQ(str(legalPath), longPath.substr(0, 1023));
}

//==============================================================================
TEST(FileQueries, RootAndMissingFiles)
{
    Folder d;
    // Its empty path names the root when asked for a directory, yet exists() answers false, so the
    // two questions cannot stand in for each other.
    EXPECT_TRUE(File::nonexistent.isDirectory());
    EXPECT_FALSE(File::nonexistent.exists());
    // A missing file has size and time 0, so existence has to be asked for separately.
    EXPECT_EQ(d("missing").getSize(), 0);
    EXPECT_FALSE(d("missing").exists());
    EXPECT_EQ(d("missing").getLastModificationTime().toMilliseconds(), 0);
    EXPECT_TRUE(d("missing/deeper/still").hasWriteAccess()) << "answers for the nearest existing folder";
    // Fails only if write access is claimed while the process is not running as the root user.
    EXPECT_FALSE(File::nonexistent.hasWriteAccess() && geteuid() != 0);

    OwningArray<File> roots;
    File::findFileSystemRoots(roots);
    ASSERT_EQ(roots.size(), 1);
    // There is one root, and its path is the empty text that "/" parses to.
    EXPECT_EQ(str(roots[0]->fullPath), "");
    roots.clear(true);
}

TEST(FileQueries, SizesBeyondFourGigabytes)
{
    Folder d;
    const File f = d("big.wav");
    const int fd = open(f.fullPath.toCString(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Growing the file this way leaves a hole, so it needs hardly any disk space. 6 GiB is above
    // the 32-bit range: cut to 32 bits, the size would appear as 2 GiB.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(6LL << 30)), 0);
    close(fd);
    EXPECT_EQ(f.getSize(), 6LL << 30);
}

TEST(FileQueries, Times)
{
    Folder d;
    const File f = d("t");
    ASSERT_TRUE(f.create());
    // Whole seconds in milliseconds, so a file system that stores no fractions returns the same
    // value.
    ASSERT_TRUE(f.setLastModificationTime(Time(1300000000000LL)));
    EXPECT_EQ(f.getLastModificationTime().toMilliseconds(), 1300000000000LL);
    ASSERT_TRUE(f.setLastAccessTime(Time(1310000000000LL)));
    EXPECT_EQ(f.getLastAccessTime().toMilliseconds(), 1310000000000LL);
    // The system sets access and modification time together, so changing one has to carry the
    // other over unchanged.
    EXPECT_EQ(f.getLastModificationTime().toMilliseconds(), 1300000000000LL);
    EXPECT_FALSE(f.setCreationTime(Time(1300000000000LL))) << "the creation time cannot be set here";
    // Either unknown, reported as 0, or later than the modification time set above; that older
    // value must not come back as the creation time.
    EXPECT_TRUE(f.getCreationTime().toMilliseconds() == 0 || f.getCreationTime().toMilliseconds() > 1600000000000LL);
}

TEST(FileQueries, VolumesAndMacFacts)
{
    Folder d;
    EXPECT_GT(d.root.getFreeSpace(), 0);
    EXPECT_GT(d("a/b/c").getFreeSpace(), 0) << "the nearest existing ancestor is asked";
    // From 1/2/3/4/5/6 the existing root folder is six steps up, one beyond the limit; from a/b/c
    // above it is three.
    EXPECT_EQ(d("1/2/3/4/5/6").getFreeSpace(), 0) << "only five levels are climbed";
    EXPECT_TRUE(d.root.isLocalDisk());
    EXPECT_TRUE(d("1/2/3/4/5/6").isLocalDisk());
    EXPECT_EQ(d.root.getVolumeLabel(), String());
    EXPECT_EQ(d.root.getVolumeSerialNumber(), 0);
    EXPECT_EQ(d.root.getMacFileType(), 0u);
}

//==============================================================================
TEST(FileOperations, NestedFoldersCreateAndDelete)
{
    Folder d;
    ASSERT_TRUE(d("a/b/c").createDirectory());
    EXPECT_TRUE(d("a/b").isDirectory());
    // Success means that the folder is there afterwards, whether or not this call made it.
    EXPECT_TRUE(d("a/b/c").createDirectory()) << "already there";

    ASSERT_TRUE(d("x/y/file.txt").create());
    EXPECT_TRUE(d("x/y/file.txt").existsAsFile());
    writeText(d("x/y/file.txt"), "keep");
    EXPECT_TRUE(d("x/y/file.txt").create()) << "an existing file is left as it is";
    EXPECT_EQ(readText(d("x/y/file.txt")), "keep");

    // A plain file stands in the way, and it is not replaced by a folder.
    EXPECT_FALSE(d("x/y/file.txt/z").createDirectory());
    EXPECT_FALSE(d("x/y").deleteFile()) << "a folder with something in it stays";
    EXPECT_TRUE(d("x/y/file.txt").deleteFile());
    EXPECT_TRUE(d("x/y").deleteFile());
    // Deleting follows the same idea: the wanted state is that nothing is there, so a second call
    // succeeds.
    EXPECT_TRUE(d("x/y").deleteFile()) << "nothing there is success";

    EXPECT_TRUE(d("a").deleteRecursively());
    EXPECT_FALSE(d("a").exists());
}

TEST(FileOperations, FindChildFilesNeverListsDots)
{
    Folder d;
    ASSERT_TRUE(d("a.wav").create());
    ASSERT_TRUE(d(".b.wav").create());
    ASSERT_TRUE(d("c.txt").create());
    ASSERT_TRUE(d("sub.wav").createDirectory());
    ASSERT_TRUE(d("sub.wav/d.wav").create());

    OwningArray<File> found;
    // The first flag chooses folders instead of files and the second searches subfolders too. The
    // three files are a.wav, c.txt and the hidden .b.wav; sub.wav is a folder and is not counted.
    EXPECT_EQ(d.root.findChildFiles(found, false, false, "*"), 3);
    for (int i = 0; i < found.size(); ++i)
    {
        EXPECT_NE(str(found[i]->getFileName()), ".");
        EXPECT_NE(str(found[i]->getFileName()), "..");
        EXPECT_TRUE(found[i]->getParentDirectory() == d.root);
    }
    found.clear(true);

    EXPECT_EQ(d.root.findChildFiles(found, true, false, "*"), 1) << "only sub.wav, never . or ..";
    EXPECT_EQ(str(found[0]->getFileName()), "sub.wav");
    found.clear(true);

    EXPECT_EQ(d.root.findChildFiles(found, false, true, "*.wav"), 3);
    // The order of a.wav and .b.wav depends on the file system, so the check looks at the last
    // entry alone.
    EXPECT_EQ(namesOf(found, d.root).back(), "sub.wav/d.wav") << "a folder's own files come first";

    EXPECT_EQ(d.root.countChildFiles(false, "*.wav"), 2);
    EXPECT_EQ(d.root.countChildFiles(true, "*"), 1);
    // A plain file has no children, which gives zero and not an error.
    EXPECT_EQ(d("a.wav").countChildFiles(false, "*"), 0);
    EXPECT_EQ(d("a.wav").findChildFiles(found, false, true, "*"), 0);
}

TEST(FileOperations, RecursiveSearchSurvivesLinkLoops)
{
    Folder d;
    ASSERT_TRUE(d("top/a.wav").create());
    ASSERT_TRUE(d("top/in/b.wav").create());
    // Three links lead back into the tree: to top, to the folder above it, and from top to itself.
    // A search that followed them without limit would not end.
    ASSERT_EQ(symlink("..", d("top/in/up").fullPath.toCString()), 0);
    ASSERT_EQ(symlink("../..", d("top/in/upup").fullPath.toCString()), 0);
    ASSERT_EQ(symlink(".", d("top/self").fullPath.toCString()), 0);

    OwningArray<File> found;
    const int n = d("top").findChildFiles(found, false, true, "*.wav");
    const auto names = namesOf(found, d("top"));
    EXPECT_EQ(n, static_cast<int>(names.size()));
    EXPECT_EQ(names.front(), "a.wav");
    // Files may be met again through a link, so the test asks whether b.wav is present and bounds
    // the total, without fixing the whole list.
    EXPECT_NE(std::find(names.begin(), names.end(), "in/b.wav"), names.end());
    EXPECT_LT(n, 10) << "each folder is searched a bounded number of times";
}

TEST(FileOperations, MoveAndCopy)
{
    Folder d;
    writeText(d("a"), "alpha");
    ASSERT_TRUE(d("a").copyFileTo(d("deep/er/b"))) << "the target's folders are made";
    EXPECT_EQ(readText(d("deep/er/b")), "alpha");
    EXPECT_EQ(readText(d("a")), "alpha");

    writeText(d("c"), "old");
    // An existing file at the target is replaced by the move.
    ASSERT_TRUE(d("a").moveFileTo(d("c")));
    EXPECT_FALSE(d("a").exists());
    EXPECT_EQ(readText(d("c")), "alpha");

    // Moving or copying a file onto itself succeeds and must leave the contents alone; clearing
    // the target first would destroy the source.
    EXPECT_TRUE(d("c").moveFileTo(d("c")));
    EXPECT_TRUE(d("c").copyFileTo(d("c")));
    EXPECT_EQ(readText(d("c")), "alpha");

    EXPECT_FALSE(d("missing").moveFileTo(d("m2")));
    EXPECT_FALSE(d("missing").copyFileTo(d("m2")));
    EXPECT_FALSE(d("m2").exists());
    // Here the target's folders do not exist either. They must not remain if the copy had started
    // by making them.
    EXPECT_FALSE(d("missing").copyFileTo(d("new/folder/m3")));
    EXPECT_FALSE(d("new").exists()) << "a failed copy leaves nothing behind";

    ASSERT_TRUE(d("full/x").create());
    EXPECT_FALSE(d("c").moveFileTo(d("full"))) << "a folder with contents is not replaced";
    EXPECT_FALSE(d("c").copyFileTo(d("full")));
    EXPECT_EQ(readText(d("c")), "alpha");
    EXPECT_TRUE(d("full/x").exists());

    ASSERT_TRUE(d("folder/inner").create());
    // A folder moves together with its contents.
    ASSERT_TRUE(d("folder").moveFileTo(d("moved")));
    EXPECT_TRUE(d("moved/inner").existsAsFile());
}

TEST(FileOperations, MoveOrCopyOntoASecondSpellingKeepsTheFile)
{
    Folder d;
    writeText(d("dir/song.wav"), "");
    ASSERT_TRUE(d("dir").createDirectory());
    writeText(d("dir/song.wav"), "the only copy");
    ASSERT_EQ(symlink("dir", d("alias").fullPath.toCString()), 0);

    const File original = d("dir/song.wav");
    // Four texts for one file: through ".", through "..", through a linked folder and with doubled
    // slashes. A copy that truncates its target, or a move that deletes it first, would lose the
    // only contents.
    const File spellings[] = {
        File(String((str(d.root.fullPath) + "/dir/./song.wav").c_str())),
        File(String((str(d.root.fullPath) + "/dir/../dir/song.wav").c_str())),
        File(String((str(d.root.fullPath) + "/alias/song.wav").c_str())),
        File(String((str(d.root.fullPath) + "//dir//song.wav").c_str())),
    };
    for (const File& other : spellings)
    {
        // Makes sure that the texts really differ; otherwise a plain comparison of paths would be
        // enough to pass.
        ASSERT_NE(other.fullPath, original.fullPath);
        EXPECT_TRUE(original.copyFileTo(other)) << other.fullPath;
        EXPECT_EQ(readText(original), "the only copy") << other.fullPath;
        EXPECT_TRUE(original.moveFileTo(other)) << other.fullPath;
        EXPECT_EQ(readText(original), "the only copy") << other.fullPath;
        // Also in the other direction, with the second spelling as the source.
        EXPECT_TRUE(other.moveFileTo(original)) << other.fullPath;
        EXPECT_EQ(readText(original), "the only copy") << other.fullPath;
    }
}

TEST(FileOperations, RecursiveDeleteAndReadOnlyStayInsideTheTree)
{
    Folder d;
    writeText(d("outside/precious.txt"), "");
    ASSERT_TRUE(d("outside").createDirectory());
    writeText(d("outside/precious.txt"), "precious");
    // Sets the mode explicitly, so that the later comparison with 0644 does not depend on the
    // umask.
    chmod(d("outside/precious.txt").fullPath.toCString(), 0644);
    ASSERT_TRUE(d("tree/sub/file").create());
    // The tree holds a link to an outside folder, one to an outside file and one that leads
    // nowhere. Changing permissions or deleting through the first two would reach the precious
    // file.
    ASSERT_EQ(symlink(d("outside").fullPath.toCString(), d("tree/sub/to-folder").fullPath.toCString()), 0);
    ASSERT_EQ(symlink(d("outside/precious.txt").fullPath.toCString(), d("tree/to-file").fullPath.toCString()), 0);
    ASSERT_EQ(symlink("/nonexistent", d("tree/dangling").fullPath.toCString()), 0);

    EXPECT_TRUE(d("tree").setReadOnly(true, true));
    struct stat info
    {};
    stat(d("outside/precious.txt").fullPath.toCString(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "a link's target outside the tree keeps its permissions";
    stat(d("tree/sub/file").fullPath.toCString(), &info);
    // 0222 covers the write bits of owner, group and others.
    EXPECT_EQ(info.st_mode & 0222, 0u);
    // Undone before deleting: without write permission on a folder an ordinary user cannot remove
    // its entries.
    EXPECT_TRUE(d("tree").setReadOnly(false, true));

    EXPECT_TRUE(d("tree").deleteRecursively());
    EXPECT_FALSE(d("tree").exists());
    EXPECT_EQ(readText(d("outside/precious.txt")), "precious");

    ASSERT_EQ(symlink(d("outside").fullPath.toCString(), d("linkroot").fullPath.toCString()), 0);
    // The link goes and the folder behind it keeps its file, as the read below shows.
    EXPECT_TRUE(d("linkroot").deleteRecursively()) << "a link given directly is removed itself";
    EXPECT_EQ(readText(d("outside/precious.txt")), "precious");
}

TEST(FileOperations, ReadAndAppend)
{
    Folder d;
    const File f = d("log.txt");
    // Appending nothing succeeds without creating the file.
    EXPECT_TRUE(f.appendData("x", 0));
    EXPECT_FALSE(f.exists());
    ASSERT_TRUE(f.appendData("abc", 3));
    // A line feed is written as "\r\n", so "1\n2" adds four bytes. With both flags false the text
    // is stored as plain bytes.
    ASSERT_TRUE(f.appendText("1\n2", false, false));
    ASSERT_TRUE(f.printf("%s=%d", "n", 42));
    EXPECT_EQ(readText(f), "abc1\r\n2n=42");
    EXPECT_EQ(str(f.readAsString()), "abc1\r\n2n=42");

    MemoryBlock block;
    block.append("<", 1);
    ASSERT_TRUE(f.readAsData(block));
    // Data is added behind what the block already holds: the "<" and the file's 11 bytes make 12.
    EXPECT_EQ(block.getSize(), 12);
    EXPECT_EQ(std::string(static_cast<const char*>(block.getData()), 12), "<abc1\r\n2n=42");

    EXPECT_FALSE(d("missing").readAsData(block));
    EXPECT_EQ(str(d("missing").readAsString()), "");
    EXPECT_FALSE(d.root.readAsData(block));

    const File u = d("u.txt");
    ASSERT_TRUE(u.appendText("a\nb", true, true));
    // Two marker bytes and four characters of two bytes each make 10. The length is given because
    // the text contains zero bytes, and the literal is split because the 'a' would otherwise
    // extend the hex escape.
    EXPECT_EQ(readText(u), std::string("\xff\xfe"
                                       "a\0\r\0\n\0b\0",
                                       10));
    EXPECT_EQ(str(u.readAsString()), "a\r\nb");

    EXPECT_FALSE(d("nofolder/x").appendData("x", 1));
}

TEST(FileOperations, AFileThatFailsToReadPartWayGivesNothingOfIt)
{
    // Collects the log lines in memory so that the failed reads can be checked for their message.
    struct Lines : Logger
    {
        std::vector<std::string> lines;
        void logMessage(const String& m) override { lines.push_back(m.toCString()); }
    } log;
    Folder d;
    const File f = d("doc.xml");
    // A little over 3 MiB, so the failure offsets can fall at the very start, after 4096 bytes, in
    // the middle and on the last byte.
    const std::string text = "<DOC>" + std::string(3 << 20, 'x') + "</DOC>";
    ASSERT_TRUE(f.appendData(text.data(), (int) text.size()));

    for (const std::int64_t failAt :
         { (std::int64_t) 0, (std::int64_t) 4096, (std::int64_t) text.size() / 2, (std::int64_t) text.size() - 1 })
    {
        SCOPED_TRACE(failAt);
        log.lines.clear();
        Logger::setCurrentLogger(&log);
        // Both results start with values that a failed read must not leave, so a call that did not
        // touch them would be noticed.
        String read("unchanged");
        MemoryBlock block;
        bool whole = true;
        {
            testsupport::FailingReads diskError(f.fullPath.toCString(), failAt);
            read = f.readAsString();
            whole = f.readAsData(block);
        }
        // Comes before the checks, since a failing ASSERT leaves the function and destroys the
        // local logger while it would still be installed.
        Logger::setCurrentLogger(nullptr);
        EXPECT_EQ(read.length(), 0);
        EXPECT_FALSE(whole);
        // The two failed reads together leave one line, and it has to name the file.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(f.fullPath.toCString()), std::string::npos) << log.lines[0];
    }
    EXPECT_EQ(f.readAsString().length(), (int) text.size()) << "read whole once the disk is well";
}

TEST(FileOperations, AppendOnAFullDiskAnswersFalse)
{
    Folder d;
    const std::string big(200000, 'b');
    testsupport::FileSizeLimit full(50000);
    // Part of the 200000 bytes fits below the limit of 50000; a partial append still counts as
    // failure.
    EXPECT_FALSE(d("f").appendData(big.data(), static_cast<int64>(big.size())));
}

TEST(FileOperations, MakeUniqueNames)
{
    Folder d;
    // A free name is used as it is, otherwise counting starts at 2. After a final digit the number
    // goes in brackets, since "Track 12" would read as another track. A number already in brackets
    // is counted up, so (3) becomes (4). The flag asks for brackets in other cases too.
    const struct
    {
        const char* taken;
        const char* prefix;
        const char* suffix;
        bool brackets;
        const char* result;
    } cases[] = {
        { "Untitled", "Untitled", "", false, "Untitled2" },   { "Track 1", "Track 1", "", false, "Track 1(2)" },
        { "Song (3)", "Song (3)", "", false, "Song (4)" },    { "Take.wav", "Take", ".wav", true, "Take(2).wav" },
        { "Fresh.wav", "Other", ".wav", false, "Other.wav" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(d(c.taken).create());
        EXPECT_EQ(str(d.root.makeUniqueChildFile(c.prefix, c.suffix, c.brackets).getFileName()), c.result) << c.prefix;
    }

    // With both "Untitled" and "Untitled2" taken, the search goes on to the next free number.
    ASSERT_TRUE(d("Untitled2").create());
    EXPECT_EQ(str(d.root.makeUniqueChildFile("Untitled", "", false).getFileName()), "Untitled3");

    EXPECT_EQ(d("new.wav").makeUniqueSibling(true), d("new.wav"));
    ASSERT_TRUE(d("mix.wav").create());
    EXPECT_EQ(str(d("mix.wav").makeUniqueSibling(true).getFileName()), "mix(2).wav");
    EXPECT_EQ(str(d("mix.wav").makeUniqueSibling(false).getFileName()), "mix2.wav");

    // The dot in the folder name must not be taken for the start of an extension, which would
    // split the path in the wrong place.
    ASSERT_TRUE(d("v1.0/song").create());
    EXPECT_EQ(str(d("v1.0/song").makeUniqueSibling(false).getFileName()), "song2");
}

TEST(FileOperations, TemporaryFilesArePrivateAndExclusive)
{
    const File folder = File::getTemporaryDirectory();
    ASSERT_TRUE(folder.isDirectory());
    EXPECT_NE(folder.fullPath, File("/tmp").fullPath) << "a folder of our own, not the shared one";
    struct stat info
    {};
    // lstat looks at the entry itself, so a link in the folder's place would not pass with the
    // mode of its target.
    ASSERT_EQ(lstat(folder.fullPath.toCString(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const File a = File::createTempFile(".tmp");
    const File b = File::createTempFile(".tmp");
    ASSERT_TRUE(a.existsAsFile()) << "the file is created, not only named";
    ASSERT_TRUE(b.existsAsFile());
    EXPECT_TRUE(a.getParentDirectory() == folder);
    EXPECT_TRUE(a.getFileName().startsWith("temp"));
    EXPECT_TRUE(a.hasFileExtension(".tmp"));
    const int na = a.getFileNameWithoutExtension().getTrailingNumber();
    // Names are numbered in sequence, which lets the test predict the one after b.
    EXPECT_EQ(b.getFileNameWithoutExtension().getTrailingNumber(), na + 1);
    ASSERT_EQ(stat(a.fullPath.toCString(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A name already taken (here by a link) is skipped, never opened.
    const File next = folder.getChildFile(String("temp") + String(na + 2) + ".tmp");
    // The link points at nothing. Opening it for writing with plain creation would make the file
    // at its target, so the taken name has to be refused by an exclusive create.
    ASSERT_EQ(symlink("/nonexistent-target", next.fullPath.toCString()), 0);
    const File c = File::createTempFile(".tmp");
    EXPECT_NE(c, next);
    EXPECT_TRUE(c.existsAsFile());
    EXPECT_FALSE(File("/nonexistent-target").exists());

    // A suffix with a slash could lead out of the folder; no file is made for it.
    EXPECT_EQ(File::createTempFile("/../x"), File::nonexistent);
    for (const File& f : { a, b, c, next })
        (void) f.deleteFile(); // clean-up only
}

TEST(FileOperations, WorkingDirectoryAndExecutable)
{
    Folder d;
    // The working directory belongs to the whole process, so it is remembered here and set back
    // before the temporary folder goes.
    const File before = File::getCurrentWorkingDirectory();
    ASSERT_TRUE(d.root.setAsCurrentWorkingDirectory());
    char real[4096];
    // The system reports the directory with links resolved, so the expected path is resolved in
    // the same way.
    ASSERT_NE(realpath(d.root.fullPath.toCString(), real), nullptr);
    EXPECT_EQ(str(File::getCurrentWorkingDirectory().fullPath), real);
    EXPECT_TRUE(before.setAsCurrentWorkingDirectory());
    EXPECT_FALSE(d("missing").setAsCurrentWorkingDirectory());

    EXPECT_TRUE(File::getExecutableFile().existsAsFile());
    EXPECT_TRUE(File::getExecutableFile().getParentDirectory().getChildFile("x") == File().getChildFile("x"));
}

//==============================================================================
TEST(FileSaving, ReplaceWithDataKeepsTheOldFileOnAFullDisk)
{
    Folder d;
    const File f = d("project.xml");
    writeText(f, "<old/>");
    const std::string big(400000, 'x');
    {
        // 400000 bytes cannot fit below 100000, so the save breaks off part way. The limit ends
        // with this block, and the same data is saved successfully further down.
        testsupport::FileSizeLimit full(100000);
        EXPECT_FALSE(f.replaceWithData(big.data(), static_cast<int64>(big.size())));
    }
    EXPECT_EQ(readText(f), "<old/>");
    OwningArray<File> left;
    // The single file is project.xml itself.
    EXPECT_EQ(d.root.findChildFiles(left, false, false, "*"), 1) << "no temporary file stays behind";
    left.clear(true);

    ASSERT_TRUE(f.replaceWithData(big.data(), static_cast<int64>(big.size())));
    EXPECT_EQ(readText(f), big);
    ASSERT_TRUE(f.replaceWithText("a\nb"));
    // Text goes through the same line ending conversion as appendText().
    EXPECT_EQ(readText(f), "a\r\nb");
    EXPECT_FALSE(d.root.replaceWithData("x", 1)) << "a folder is never replaced";
    EXPECT_FALSE(d("nofolder/f").replaceWithData("x", 1));
}

TEST(FileSaving, TemporaryFileCommitsOrLeavesTheTargetAlone)
{
    Folder d;
    const File target = d("settings");
    writeText(target, "old");

    {
        TemporaryFile temp(target);
        ASSERT_FALSE(temp.failedToCreate());
        EXPECT_TRUE(temp.getFile().existsAsFile());
        // Kept next to its target, because a rename cannot cross from one file system to another.
        EXPECT_TRUE(temp.getFile().getParentDirectory() == d.root);
        EXPECT_EQ(temp.getFile().getSize(), 0);
        ASSERT_TRUE(temp.getFile().appendData("half", 4));
        // goes out of scope without committing: a failed save
    }
    EXPECT_EQ(readText(target), "old");
    // Leaving the block without a commit has removed the temporary file, so the target is alone
    // again.
    EXPECT_EQ(d.root.countChildFiles(false, "*"), 1);

    {
        TemporaryFile temp(target);
        ASSERT_TRUE(temp.getFile().appendData("new", 3));
        ASSERT_TRUE(temp.overwriteTargetFileWithTemporary());
        EXPECT_FALSE(temp.overwriteTargetFileWithTemporary()) << "only once";
    }
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(d.root.countChildFiles(false, "*"), 1);

    {
        // Two saves of one target may run at once: each has its own file, and the target need not
        // exist yet. Committing b does not need a to be finished.
        TemporaryFile a(d("fresh"));
        TemporaryFile b(d("fresh"));
        EXPECT_NE(a.getFile(), b.getFile());
        ASSERT_TRUE(b.overwriteTargetFileWithTemporary());
        EXPECT_TRUE(d("fresh").existsAsFile());
    }

    // A folder cannot be the target, and a later commit on the failed object is refused too.
    TemporaryFile none(d.root);
    EXPECT_TRUE(none.failedToCreate());
    EXPECT_FALSE(none.overwriteTargetFileWithTemporary());
}

TEST(FileSaving, StaleTemporaryFilesGoButNeverARunningSavesOwn)
{
    Folder d;
    const File target = d("song.bvxedit");
    writeText(target, "old");
    // Widened before the multiplication, so the count of milliseconds has room.
    const Time anHourAgo((int64) std::time(nullptr) * 1000 - 3600 * 1000); // the real clock, as the file system

    // what a save killed mid-write left behind
    const File dead = d(".song.bvxedit.k1LLed.tmp");
    writeText(dead, "half");
    // Set after writing, since the write itself would renew the time.
    ASSERT_TRUE(dead.setLastModificationTime(anHourAgo));

    {
        TemporaryFile running(target);
        ASSERT_FALSE(running.failedToCreate());
        EXPECT_FALSE(dead.exists()) << "removed before the next save of its target";

        // a long save that has not written for a while is still its own
        ASSERT_TRUE(running.getFile().setLastModificationTime(anHourAgo));
        // The file of the running save now looks an hour old, so age alone would class it as
        // stale. It is left alone while its TemporaryFile lives, by the cleaning for one target,
        // by a second save of that target and by the cleaning of the whole folder.
        EXPECT_EQ(TemporaryFile::removeStaleTemporaryFiles(target), 0);
        TemporaryFile second(target);
        EXPECT_TRUE(running.getFile().existsAsFile());
        EXPECT_EQ(TemporaryFile::removeStaleTemporaryFilesIn(d.root), 0);
        EXPECT_TRUE(running.getFile().existsAsFile());

        // The first save can still be completed after all the cleaning around it.
        ASSERT_TRUE(running.getFile().appendData("new", 3));
        ASSERT_TRUE(running.overwriteTargetFileWithTemporary());
    }
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(d.root.countChildFiles(false, "*"), 1);
}

TEST(FileSaving, SavingThroughALinkKeepsTheLink)
{
    Folder d;
    writeText(d("real.xml"), "old");
    ASSERT_EQ(symlink("real.xml", d("link.xml").fullPath.toCString()), 0);
    // Renaming a new file onto link.xml would put a plain file in the link's place; the save has
    // to go to the file behind the link.
    ASSERT_TRUE(d("link.xml").replaceWithData("new", 3));
    struct stat info
    {};
    // lstat does not follow the link, so it shows whether link.xml is still one.
    ASSERT_EQ(lstat(d("link.xml").fullPath.toCString(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readText(d("real.xml")), "new");

    TemporaryFile temp(d("link.xml"));
    // The target is already the resolved file, not the path that was passed in.
    EXPECT_EQ(temp.getTargetFile(), d("real.xml"));
}

TEST(FileOperations, StreamsOnFiles)
{
    Folder d;
    // When a stream cannot be opened the result is null, not a stream in a failed state, so
    // callers test the pointer.
    EXPECT_EQ(d("missing").createInputStream(), nullptr);
    EXPECT_EQ(d.root.createInputStream(), nullptr);
    EXPECT_EQ(d("nofolder/x").createOutputStream(), nullptr);
    EXPECT_EQ(d.root.createOutputStream(), nullptr);

    writeText(d("f"), "0123456789");
    {
        std::unique_ptr<FileOutputStream> out(d("f").createOutputStream(0));
        ASSERT_NE(out, nullptr);
        // An existing file is continued at its end, as with a FileOutputStream made directly.
        EXPECT_EQ(out->getPosition(), 10);
        EXPECT_TRUE(out->write("abc", 3));
        EXPECT_TRUE(out->close());
    }
    std::unique_ptr<FileInputStream> in(d("f").createInputStream());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->getTotalLength(), 13);
    // Zero-filled and larger than the 13 bytes read, so the text is terminated when it is turned
    // into a string.
    char buffer[16] = {};
    EXPECT_EQ(in->read(buffer, 16), 13);
    EXPECT_EQ(std::string(buffer), "0123456789abc");
}
