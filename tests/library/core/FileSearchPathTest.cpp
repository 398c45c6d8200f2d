/*
 * Covers two ways of finding files: an ordered list of search folders read from one text, and a
 * stepwise walk through a folder tree. List tests read the result back with toString(), so order
 * and spelling both matter. Tests that need real files build them in a Folder and compare paths
 * against its root. A walk starts with next(), and getCurrentFile() is meaningful once that has
 * returned true.
 */
#include "library/core/FileSearchPath.h"
#include "library/core/RecursiveFileSearch.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

using namespace VOKA;

namespace
{

std::string str(const String& s) { return std::string(s.toCString()); }

// Members are initialised in declaration order, so home has to stay above root, which is built
// from its path. The call operator makes d("one/a.vst") a file below that root.
struct Folder
{
    testsupport::TempHome home;
    File root { String(home.path().c_str()) };
    File operator()(const char* relative) const { return root.getChildFile(relative); }
};

// Runs the search to its end, so the same search object yields nothing more afterwards.
std::vector<std::string> walk(RecursiveFileSearch& search, const File& base)
{
    std::vector<std::string> names;
    while (search.next())
        names.push_back(str(search.getCurrentFile().getRelativePathFrom(base)));
    return names;
}

} // namespace

TEST(FileSearchPath, ParsesSeparatorsAndBlanks)
{
    // Semicolons and commas both separate, blanks around an entry are trimmed and empty pieces
    // vanish, which leaves a, b and c. Indexes 3 and -1 lie outside and answer with
    // File::nonexistent instead of failing.
    FileSearchPath path("a; b,,c ;");
    ASSERT_EQ(path.getNumPaths(), 3);
    EXPECT_EQ(str(path.toString()), "a;b;c");
    EXPECT_EQ(path[1], File("b"));
    EXPECT_EQ(path[3], File::nonexistent);
    EXPECT_EQ(path[-1], File::nonexistent);

    path = String(" ; ,\t, ");
    EXPECT_EQ(path.getNumPaths(), 0);
    EXPECT_EQ(str(path.toString()), "");

    path.init("/x/y ; ~/vst");
    EXPECT_EQ(str(path.toString()), "/x/y;~/vst") << "entries stay as typed";
}

TEST(FileSearchPath, AddInsertAndUnique)
{
    testsupport::TempHome home;
    FileSearchPath path("/a;/b");
    // Position 0 puts /c in front; 99 lies past the end and -1 is negative, and both append, so /d
    // and /e follow /b.
    path.add(File("/c"), 0);
    path.add(File("/d"), 99);
    path.add(File("/e"), -1);
    EXPECT_EQ(str(path.toString()), "/c;/a;/b;/d;/e");

    path.addUnique(File("/a/"));
    path.addUnique(File(String((home.path() + "/plugins").c_str())));
    // init() replaces the whole list, so the count below starts from this one entry.
    path.init("~/plugins");
    path.addUnique(File(String((home.path() + "/plugins").c_str())));
    EXPECT_EQ(path.getNumPaths(), 1) << "a differently written text for the same folder adds nothing";

    FileSearchPath other("/z;~/plugins;/y");
    // The folder ~/plugins is already listed, so /z and /y are appended in their own order.
    path.addPath(other);
    EXPECT_EQ(str(path.toString()), "~/plugins;/z;/y");

    path.remove(1);
    EXPECT_EQ(str(path.toString()), "~/plugins;/y");
}

TEST(FileSearchPath, RemoveRedundantAndNonexistent)
{
    // /x/y and /x/y/z fall under /x, and /q/r/s under /q, even where the parent is listed after
    // the child. /qq stays, because a shared beginning of the name does not make it a subfolder of
    // /q.
    FileSearchPath path("/x/y;/x;/q/r/s;/q;/x/y/z;/qq");
    path.removeRedundantPaths();
    EXPECT_EQ(str(path.toString()), "/x;/q;/qq");

    Folder d;
    ASSERT_TRUE(d("dir").createDirectory());
    ASSERT_TRUE(d("plain").create());
    FileSearchPath mixed;
    mixed.add(d("dir"));
    mixed.add(d("plain"));
    mixed.add(d("missing"));
    mixed.add(File::nonexistent);
    // An entry has to be an existing folder to stay: the plain file goes as well as the missing
    // one.
    mixed.removeNonexistentPaths();
    ASSERT_EQ(mixed.getNumPaths(), 1);
    EXPECT_EQ(mixed[0], d("dir"));
}

TEST(FileSearchPath, FindChildFilesInEntryOrder)
{
    Folder d;
    ASSERT_TRUE(d("two/b.vst").create());
    ASSERT_TRUE(d("one/a.vst").create());
    ASSERT_TRUE(d("one/deep/c.vst").create());
    FileSearchPath path;
    // "two" is added before "one", so the expected order can come from the list and not from
    // sorting by name.
    path.add(d("two"));
    path.add(d("one"));
    path.add(d("missing"));
    path.add(File::nonexistent); // never the whole disk

    OwningArray<File> found;
    EXPECT_EQ(path.findChildFiles(found, false, true, "*.vst"), 3);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(*found[0], d("two/b.vst"));
    EXPECT_EQ(*found[1], d("one/a.vst"));
    EXPECT_EQ(*found[2], d("one/deep/c.vst"));
    found.clear(true);
}

TEST(RecursiveFileSearch, VisitsFilesBeforeSubfolders)
{
    Folder d;
    ASSERT_TRUE(d("a.wav").create());
    ASSERT_TRUE(d("b.txt").create());
    ASSERT_TRUE(d("sub/c.wav").create());

    RecursiveFileSearch search(d.root, true, "*.wav");
    // Before the first next() there is no current file and the progress is zero.
    EXPECT_EQ(search.getCurrentFile(), File::nonexistent);
    EXPECT_FLOAT_EQ(search.getEstimatedProgress(), 0.0f);
    ASSERT_TRUE(search.next());
    EXPECT_EQ(search.getCurrentFile(), d("a.wav"));
    ASSERT_TRUE(search.next());
    EXPECT_EQ(search.getCurrentFile(), d("sub/c.wav"));
    EXPECT_GT(search.getEstimatedProgress(), 0.0f);
    EXPECT_LE(search.getEstimatedProgress(), 1.0f);
    EXPECT_FALSE(search.next());
    // Asking again after the end keeps answering false.
    EXPECT_FALSE(search.next());

    RecursiveFileSearch flat(d.root, false, "*.wav");
    EXPECT_EQ(walk(flat, d.root), std::vector<std::string> { "a.wav" });
}

TEST(RecursiveFileSearch, DeepOrderAndProgress)
{
    Folder d;
    for (const char* f : { "1.wav", "x/2.wav", "x/y/3.wav", "x/y/z/4.wav", "x/5.txt", "w/6.wav" })
        ASSERT_TRUE(d(f).create());

    // Five of the six files match, as x/5.txt is no .wav. The order of the sibling folders w and x
    // is left open, so the checks compare positions within one branch.
    RecursiveFileSearch search(d.root, true, "*.wav");
    std::vector<std::string> names;
    float last = 0.0f;
    while (search.next())
    {
        names.push_back(str(search.getCurrentFile().getRelativePathFrom(d.root)));
        const float p = search.getEstimatedProgress();
        // Progress may stand still from one file to the next but must not go back.
        EXPECT_GE(p, last);
        last = p;
    }
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "1.wav");
    // each folder's own files come before its subfolders' files
    const auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("x/2.wav"), at("x/y/3.wav"));
    EXPECT_LT(at("x/y/3.wav"), at("x/y/z/4.wav"));
}

TEST(RecursiveFileSearch, EmptyFolderAndLinkLoops)
{
    Folder d;
    ASSERT_TRUE(d("empty").createDirectory());
    RecursiveFileSearch none(d("empty"), true, "*");
    EXPECT_FALSE(none.next());
    EXPECT_FLOAT_EQ(none.getEstimatedProgress(), 0.0f);

    ASSERT_TRUE(d("loop/in/a.wav").create());
    // "up" leads from in back to loop, and "self" from in to itself. Following them without a stop
    // would list a.wav again as in/up/in/a.wav and so on; one entry is expected.
    ASSERT_EQ(symlink("..", d("loop/in/up").fullPath.toCString()), 0);
    ASSERT_EQ(symlink(".", d("loop/in/self").fullPath.toCString()), 0);
    RecursiveFileSearch search(d("loop"), true, "*.wav");
    EXPECT_EQ(walk(search, d("loop")), std::vector<std::string> { "in/a.wav" });
}
