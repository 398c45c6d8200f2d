/*
 * Checks the native file layer on real files in a temporary home: listing, handles, times,
 * standard places, and what may be opened or started. Folder supplies the home and paths below it,
 * and Recording swaps the launch backend so that starts are noted, not made. The launch tests
 * create their files, call the open functions and compare the recorded argument lists. The
 * executable path is shared by the whole process, so the last test depends on its order of calls
 * and puts the path back.
 */
#include "library/core/File.h"
#include "library/core/StringArray.h"
#include "library/native/NativeFileSystem.h"
#include "platform/launch/Launcher.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <sys/stat.h>

using namespace VOKA;
using Starts = std::vector<std::vector<std::string>>;

namespace
{

struct Folder
{
    // Must stay declared before root, whose initialiser reads home.path(); members are built in
    // declaration order.
    testsupport::TempHome home;
    File root { String(home.path().c_str()) };
    File operator()(const char* relative) const { return root.getChildFile(relative); }
};

/** Notes what would be started instead of starting it. */
struct Recording
{
    // The backend is global and points into this object, so the destructor has to withdraw it
    // before recorder is gone.
    Recording() { platform::launch::setBackend(&recorder); }
    ~Recording() { platform::launch::setBackend(nullptr); }
    platform::launch::RecordingBackend recorder;
};

std::string str(const String& s) { return std::string(s.toCString()); }

} // namespace

TEST(NativeFileSystem, ListingDeliversDotsAndClosesOnNoMatch)
{
    Folder d;
    ASSERT_TRUE(d("a.wav").create());
    ASSERT_TRUE(d("sub").createDirectory());

    String name;
    bool isDir = true;
    std::set<std::string> seen;
    NativeDirectoryIterator* it = nativeFindFirstFile(d.root.fullPath, "*", name, isDir);
    ASSERT_NE(it, nullptr);
    // The find-first call has already filled in name and isDir, so the body runs before the next
    // entry is fetched; a plain while loop would lose the first one.
    do
    {
        seen.insert(str(name) + (isDir ? "/" : ""));
    } while (nativeFindNextFile(it, name, isDir));
    nativeFindClose(it);
    // Compared as a set, so the order of the listing does not matter. The added slash checks isDir
    // along with the name.
    EXPECT_EQ(seen, (std::set<std::string> { "./", "../", "a.wav", "sub/" }));

    // Stale values are planted to show that a search without a match clears both outputs.
    name = "stale";
    isDir = true;
    EXPECT_EQ(nativeFindFirstFile(d.root.fullPath, "*.aif", name, isDir), nullptr);
    EXPECT_EQ(name, String());
    EXPECT_FALSE(isDir);
    EXPECT_EQ(nativeFindFirstFile(d("missing").fullPath, "*", name, isDir), nullptr);
    nativeFindClose(nullptr);
}

TEST(NativeFileSystem, HandlesAndTimes)
{
    Folder d;
    EXPECT_EQ(nativeFileSetPosition(nullptr, 3), -1);
    EXPECT_EQ(nativeFileGetPosition(nullptr), -1);
    // Closing a null handle counts as success, whereas its position calls give -1.
    EXPECT_TRUE(nativeFileClose(nullptr));

    NativeFileHandle h = nativeFileOpen(d("new").fullPath, true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(nativeFileGetPosition(h), 0);
    EXPECT_EQ(nativeFileWrite(h, "0123456789", 10), 10);
    EXPECT_TRUE(nativeFileSync(h));
    EXPECT_TRUE(nativeFileClose(h));

    // Opening for writing again does not truncate: the position starts at 10, after the bytes
    // written above.
    h = nativeFileOpen(d("new").fullPath, true);
    EXPECT_EQ(nativeFileGetPosition(h), 10) << "an existing file is kept and written at its end";
    nativeFileClose(h);
    EXPECT_EQ(nativeFileOpen(d("missing").fullPath, false), nullptr);

    // A zero leaves a time alone: the call succeeds, yet m read below is still above 0. A non-zero
    // last time is refused.
    EXPECT_TRUE(nativeSetFileTimes(d("new").fullPath, 0, 0, 0));
    EXPECT_FALSE(nativeSetFileTimes(d("new").fullPath, 0, 0, 1000));
    // Starting at 1 shows that a failed read clears all three: the sum goes from 3 to 0.
    int64 m = 1, a = 1, c = 1;
    EXPECT_EQ(nativeGetFileTimes(d("missing").fullPath, m, a, c), -1);
    EXPECT_EQ(m + a + c, 0);
    EXPECT_EQ(nativeGetFileTimes(d("new").fullPath, m, a, c), 0);
    EXPECT_GT(m, 0);
}

TEST(NativeFileSystem, PlacesAndRoots)
{
    Folder d;
    EXPECT_EQ(str(nativeGetDocumentsPath()), d.home.path() + "/Documents");
    EXPECT_EQ(str(nativeGetLibraryPath()), d.home.path() + "/Library");
    const StringArray roots = nativeGetFileSystemRoots();
    ASSERT_EQ(roots.size(), 1);
    EXPECT_EQ(str(roots[0]), "/");
    // Must come back as 0, so the call writes the serial even when there is no label.
    int serial = 7;
    EXPECT_EQ(nativeGetVolumeLabel(d.root.fullPath, serial), String());
    EXPECT_EQ(serial, 0);
    EXPECT_EQ(nativeGetMacFileType(d.root.fullPath), 0u);
    EXPECT_FALSE(nativeHasBundleBit(d.root.fullPath));
}

TEST(NativeFileSystem, OpensDocumentsFoldersAndWebAddresses)
{
    Folder d;
    Recording r;
    // The help folder does not exist yet; create() makes it as well.
    ASSERT_TRUE(d("help/index.html").create());

    EXPECT_TRUE(d("help/index.html").openWithSystem(String()));
    EXPECT_TRUE(d("help").openWithSystem(String()));
    EXPECT_TRUE(nativeOpenAddress("http://example.org/a?b=c"));
    EXPECT_TRUE(nativeOpenAddress("HTTPS://example.org/"));
    // A mail address without a scheme gets mailto: put in front, as the expected list shows.
    EXPECT_TRUE(nativeOpenAddress("someone@example.org"));
    EXPECT_TRUE(nativeOpenAddress(d("help/index.html").fullPath));

    // One entry for each call, in call order: the program, then its arguments. The web addresses
    // pass through unchanged, capitals included.
    const Starts expected = {
        { "xdg-open", str(d("help/index.html").fullPath) }, { "xdg-open", str(d("help").fullPath) },
        { "xdg-open", "http://example.org/a?b=c" },         { "xdg-open", "HTTPS://example.org/" },
        { "xdg-open", "mailto:someone@example.org" },       { "xdg-open", str(d("help/index.html").fullPath) },
    };
    EXPECT_EQ(r.recorder.starts, expected);
}

TEST(NativeFileSystem, RefusesOtherAddressesProgramsAndMissingFiles)
{
    Folder d;
    Recording r;
    ASSERT_TRUE(d("tool.sh").create());
    chmod(d("tool.sh").fullPath.toCString(), 0755);
    ASSERT_TRUE(d("evil.desktop").create());
    // In capitals, so the extension must be matched whatever its case.
    ASSERT_TRUE(d("EVIL2.DESKTOP").create());

    for (const char* address : { "file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x", "smb://host/share",
                                 "", "-h", "www.example.org", "x-scheme-handler:run" })
        EXPECT_FALSE(nativeOpenAddress(address)) << address;

    EXPECT_FALSE(d("tool.sh").openWithSystem(String())) << "named, not chosen: a program does not run";
    EXPECT_FALSE(d("evil.desktop").openWithSystem(String()));
    EXPECT_FALSE(d("EVIL2.DESKTOP").openWithSystem(String()));
    // An existing file as the parameter does not help: a .desktop file is refused as the program
    // too.
    EXPECT_FALSE(nativeOpenDocument(d("evil.desktop").fullPath, d("tool.sh").fullPath));
    EXPECT_FALSE(d("missing.html").openWithSystem(String()));
    EXPECT_FALSE(nativeOpenAddress(d("tool.sh").fullPath));
    // Returning false is not enough; nothing may have been started along the way.
    EXPECT_TRUE(r.recorder.starts.empty());
}

TEST(NativeFileSystem, AChosenProgramGetsOnlyExistingDocuments)
{
    Folder d;
    Recording r;
    ASSERT_TRUE(d("editor").create());
    chmod(d("editor").fullPath.toCString(), 0755);
    ASSERT_TRUE(d("my take.wav").create());

    // Three parts are parsed. The quoted path with a space stays one argument, while the option
    // and the missing file are dropped, which leaves the program and one document.
    const String parameters = "\"" + d("my take.wav").fullPath + "\" --evil " + d("missing.wav").fullPath;
    EXPECT_TRUE(d("editor").openWithSystem(parameters));
    const Starts expected = { { str(d("editor").fullPath), str(d("my take.wav").fullPath) } };
    EXPECT_EQ(r.recorder.starts, expected);

    r.recorder.starts.clear();
    EXPECT_FALSE(d.root.openWithSystem(d("my take.wav").fullPath)) << "no application folders here";
    EXPECT_TRUE(d("my take.wav").openWithSystem("ignored")) << "a document opens; parameters do not apply";
    // Stops the test here when the list is empty, as the next line reads its first entry.
    ASSERT_EQ(r.recorder.starts.size(), 1u);
    EXPECT_EQ(r.recorder.starts[0], (std::vector<std::string> { "xdg-open", str(d("my take.wav").fullPath) }));
}

TEST(NativeFileSystem, ExecutablePath)
{
    const File exeDirectory; // taken once, before the stored path changes
    const File running = File::getExecutableFile();
    ASSERT_TRUE(running.existsAsFile());

    File::setExecutablePath("/opt/brevalune/bin/brevalune");
    EXPECT_EQ(str(nativeGetExecutablePath()), "/opt/brevalune/bin/brevalune");
    EXPECT_EQ(File::getExecutableFile(), File("/opt/brevalune/bin/brevalune"));

    // A bare name holds no folder, so the path of the running program is found instead.
    File::setExecutablePath("brevalune"); // started through PATH
    EXPECT_EQ(File::getExecutableFile(), running);

    // Restores the process-wide path for whatever test runs next.
    File::setExecutablePath(running.fullPath);
    EXPECT_EQ(File().fullPath, exeDirectory.fullPath) << "the executable's folder never changes once taken";
}
