// The sound-effect library builder, as functions and as the program a
// maintainer runs on a folder of CD listings.
#include "misc/AppSettings.h"
#include "model/ProjectManager.h"
#include "model/SoundEffectLibrary.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

using namespace VOKA;

namespace
{
// Binary mode keeps line breaks as they are; a missing file gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text)
{
    // Makes the parent folders too, which is how the tests get their listings and out folders.
    ASSERT_TRUE(File(path.c_str()).getParentDirectory().createDirectory());
    std::ofstream(path, std::ios::binary) << text;
}

// The id formula written out independently: Java-style hash over signed bytes.
int expectedId(const std::string& name)
{
    // Unsigned arithmetic wraps on overflow, as the hash needs. The cast through signed char makes
    // bytes from 0x80 up negative, so 0xE9 adds -23.
    uint32_t h = 0;
    for (char c : name)
        h = h * 31u + (uint32_t) (int32_t) (signed char) c;
    const int32_t s = (int32_t) h;
    // Folds the upper half into the lower and keeps 15 bits, giving 0 to 32767. The name "ab"
    // hashes to 97 * 31 + 98 = 3105 and stays 3105, as its upper half is zero.
    return (s ^ (s >> 16)) & 0x7fff;
}

//==============================================================================
TEST(SoundEffectListingTest, FieldsOfALine)
{
    // Fields count from 0 and are trimmed. Two tabs in a row enclose an empty field, and an index
    // past the end gives empty text, not an error.
    EXPECT_EQ(getTabSeparatedField("a\t b \t\tc", 1), String("b"));
    EXPECT_EQ(getTabSeparatedField("a\t b \t\tc", 2), String());
    EXPECT_EQ(getTabSeparatedField("a\t b \t\tc", 3), String("c"));
    EXPECT_EQ(getTabSeparatedField("a\t b \t\tc", 4), String());
    EXPECT_EQ(getTabSeparatedField("", 0), String());

    // Listing columns by index: 0 name, 1 description, 2 length, 3 CD, 4 track, 5 index, 7 and 8
    // categories, 9 file stem. The cases leave out columns at different places to show the
    // defaults.
    struct Case
    {
        const char* line;
        // Outer quotes go and doubled quotes become single ones, while the CD name loses its inner
        // spaces: "BBC 01" becomes "BBC01".
        const char *name, *description, *cd;
        // Either plain seconds or minutes and seconds: 2:05 is 2 * 60 + 5 = 125, and spaces around
        // the colon do no harm, so " 1 : 7 " is 67.
        double seconds;
        // Both fall back to 1 when empty, and also when there is no CD: the Cat line gives 7 and 7
        // but is expected to yield 1 and 1.
        int track, index;
        // Each category number is padded to two digits and preceded by a space, so 3 and 12 give "
        // cat03 cat12"; the stem is turned to lower case.
        const char *categories, *stem;
    } cases[] = {
        { "Dog\tbarking\t2:05\tBBC 01\t3\t2\tx\t3\t12\tSFX/Dog01", "Dog", "barking", "BBC01", 125, 3, 2, " cat03 cat12",
          "sfx/dog01" },
        { "\"Cat\"\t'purr'\t93\t\t7\t7\t\t15\t\tcat", "Cat", "purr", "", 93, 1, 1, " cat15", "cat" },
        { "\"\"Big\"\" bang\t\"a \"\"loud\"\" one\"\t 1 : 7 \tCD\t\t\t\t\t4\tb", "Big\" bang", "a \"loud\" one", "CD",
          67, 1, 1, " cat04", "b" },
        { "only a name", "only a name", "", "", 0, 1, 1, "", "" },
    };
    for (auto& c : cases)
    {
        const SoundEffectListing l { String(c.line) };
        EXPECT_EQ(l.name, String(c.name)) << c.line;
        EXPECT_EQ(l.description, String(c.description)) << c.line;
        EXPECT_EQ(l.cdName, String(c.cd)) << c.line;
        EXPECT_DOUBLE_EQ(l.lengthSeconds, c.seconds) << c.line;
        EXPECT_EQ(l.track, c.track) << c.line;
        EXPECT_EQ(l.index, c.index) << c.line;
        EXPECT_EQ(l.categories, String(c.categories)) << c.line;
        EXPECT_EQ(l.fileStem, String(c.stem)) << c.line;
    }

    // duplicates: by CD, track and index; without a CD by name and description
    EXPECT_EQ(SoundEffectListing(String("a\tb\t1\tCD 1\t2\t3")).key,
              SoundEffectListing(String("x\ty\t5\tCD1\t2\t3")).key);
    // A different index on the same CD and track is a different recording.
    EXPECT_NE(SoundEffectListing(String("a\tb\t1\tCD1\t2\t3")).key,
              SoundEffectListing(String("a\tb\t1\tCD1\t2\t4")).key);
    // The length is not part of the key, so 1 and 9 seconds still count as the same sound.
    EXPECT_EQ(SoundEffectListing(String("a\tb\t1")).key, SoundEffectListing(String("a\tb\t9")).key);
    EXPECT_NE(SoundEffectListing(String("a\tb\t1")).key, SoundEffectListing(String("a\tc\t1")).key);
}

TEST(SoundEffectListingTest, TheCategoryTableAndTheProjectId)
{
    const String table(getSoundEffectCategoryTable());
    StringArray entries;
    entries.tokenise(table.toCString(), ";", "");
    // The table ends with a semicolon; blank entries are dropped so that it cannot add to the
    // count.
    entries.removeBlank(false);
    // With exactly 100 entries in order, an entry's position equals its category number, as the
    // samples below check.
    ASSERT_EQ(entries.size(), 100);
    EXPECT_TRUE(table.endsWithChar(';'));
    EXPECT_EQ(entries[0], String("cat00=The Elements/Misc. Elements"));
    EXPECT_EQ(entries[15], String("cat15=Animals/Cats"));
    EXPECT_EQ(entries[27], String("cat27=Backgrounds/Public Places - Ext"));
    EXPECT_EQ(entries[74], String("cat74=Cars/Cars 1946-1980"));
    EXPECT_EQ(entries[86], String("cat86=Transport/Aircraft - prop"));
    EXPECT_EQ(entries[99], String("cat99=Warfare/Explosions and Impact"));

    EXPECT_EQ(getSoundEffectLibraryProjectId("animals"), expectedId("animals"));
    // Makes sure the comparison above used the plain formula and not the special case for 0.
    EXPECT_NE(expectedId("animals"), 0);

    // a name the formula maps to 0 ("no project") gets 32768 instead
    std::string zero;
    // About one name in 32768 should map to 0, so the search normally ends long before its limit.
    for (int i = 0; zero.empty() && i < 2000000; ++i)
        if (expectedId("lib" + std::to_string(i)) == 0)
            zero = "lib" + std::to_string(i);
    ASSERT_FALSE(zero.empty());
    // One above the largest value the formula can give, so it cannot clash with the id of another
    // name.
    EXPECT_EQ(getSoundEffectLibraryProjectId(zero.c_str()), 32768);
}

//==============================================================================
struct SoundEffectProgramTest : public ::testing::Test
{
    testsupport::TempHome home;

    // Mixes CR LF, CR and LF line ends with a blank line. Puppy repeats Dog's CD position, the
    // second Cat repeats the first by name and description, and Horse has no file stem, so two
    // items should remain.
    const std::string animals = "\"Dog\"\t\"barking, \"\"woof\"\" loudly\"\t2:05\tBBC 01\t3\t2\tx\t3\t12\tSFX/Dog01\r\n"
                                "Cat\tpurr\t93\t\t\t\t\t15\t\tsfx/cat\r\n"
                                "\r\n"
                                "Puppy\tagain\t10\tBBC01\t3\t2\t\t\t\tsfx/puppy\r"
                                "Cat\tpurr\t50\t\t\t\t\t\t\tsfx/cat2\n"
                                "Horse\tno file stem\t4\n";

    // Runs the program with the temporary home; its standard output.
    std::string run(const std::string& listings, const std::string& projects, int& status)
    {
        std::vector<std::string> env;
        // Everything but HOME is passed on; leaving the old entry in would give the child two
        // values for it.
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("HOME=", 0) != 0)
                env.push_back(*e);
        env.push_back("HOME=" + home.path());
        std::vector<char*> envp;
        // The pointers refer to the strings in env, which must not be changed or added to until
        // the program has started.
        for (auto& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);

        const std::string out = home.file("report.txt");
        std::vector<std::string> args { BREVALUNE_SFX_LIBRARY_EXECUTABLE, listings, projects };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Redirects standard output only, so error messages still show up in the test's own
        // output.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        // Stays -1 if the program could not be started at all.
        status = -1;
        if (posix_spawn(&pid, BREVALUNE_SFX_LIBRARY_EXECUTABLE, &actions, nullptr, argv.data(), envp.data()) == 0)
        {
            int s = 0;
            waitpid(pid, &s, 0);
            // A program ended by a signal gives 128 plus the signal number, as shells do, which no
            // caller here can mistake for success.
            status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        }
        posix_spawn_file_actions_destroy(&actions);
        // Read after waitpid, when the program has finished writing its report.
        return readFile(out);
    }
};

TEST_F(SoundEffectProgramTest, ListingsBecomeLibraryProjects)
{
    writeFile(home.file("listings/animals.txt"), animals);
    // Lies in a subfolder and has two dots in its name, which tests both the recursive search and
    // how the project name is derived.
    writeFile(home.file("listings/more/birds.v2.txt"), "Owl\thoot\t3\t\t\t\t\t18\t\towl\n");
    writeFile(home.file("listings/notes.md"), "not a listing");
    ASSERT_TRUE(File(home.file("out").c_str()).createDirectory());

    // the user's own project list must survive the tool's saves
    const File mine(home.file("mine/mine.brevalune").c_str());
    {
        ASSERT_TRUE(mine.getParentDirectory().createDirectory());
        ASSERT_NE(ProjectManager::getInstance()->createOrLoadProjectFile(mine), nullptr);
        ProjectManager::getInstance()->deselectProject();
        // The program is a separate process and sees the project list only through the settings
        // file, so it has to be saved before the run.
        saveAppSettings(false);
    }

    int status = -1;
    const std::string report = run(home.file("listings"), home.file("out"), status);
    EXPECT_EQ(status, 0);

    const std::string rule(69, '-');
    // Each listing prints its path between two rules, the subfolder's first. Below it come all
    // members of each duplicate group, including the one that is kept; birds has no duplicates and
    // so prints nothing more.
    const std::string expected = rule + "\n" + home.file("listings/more/birds.v2.txt") + "\n" + rule + "\n"
                                 + home.file("listings/animals.txt") + "\n"
                                 + "Dog - barking, \"woof\" loudly  cd BBC01/3/2\n" + "Puppy - again  cd BBC01/3/2\n"
                                 + "Cat - purr  cd /1/1\n" + "Cat - purr  cd /1/1\n";
    EXPECT_EQ(report, expected);

    const std::string settings = readFile(home.file("Library/Preferences/BrevaluneSettings"));
    EXPECT_NE(settings.find(mine.fullPath.toCString()), std::string::npos) << settings;
    // The user's project must still be listed, but the ones just built must not be added to it.
    EXPECT_EQ(settings.find("animals.brevalune"), std::string::npos) << "built projects leave the list";

    ProjectPtr birds(new Project(File(home.file("out/birds.v2.brevalune").c_str())));
    // The project name stops at the first dot, while the file keeps "birds.v2"; the id is computed
    // from the short name.
    EXPECT_EQ(birds->getName(), String("birds"));
    EXPECT_EQ(birds->getProjectId(), expectedId("birds"));

    ProjectPtr project(new Project(File(home.file("out/animals.brevalune").c_str())));
    ASSERT_TRUE(project->isValid());
    EXPECT_FALSE(project->isReadOnly());
    EXPECT_EQ(project->getProjectId(), expectedId("animals"));
    EXPECT_EQ(project->getName(), String("animals"));
    EXPECT_EQ(project->getCategory(), String("sound effect library"));
    EXPECT_EQ(project->getDataBlockText("categories"), getSoundEffectCategoryTable());

    ASSERT_EQ(project->getNumItems(), 2);
    // Gives a null pointer for an unknown name, so the assertions below can stop the test before
    // it is used.
    auto findItem = [&](const char* name) {
        for (int i = 0; i < project->getNumItems(); ++i)
            if (project->getItem(i)->getName() == String(name))
                return project->getItem(i);
        return MediaObjectPtr();
    };
    auto dog = findItem("Dog");
    auto cat = findItem("Cat");
    ASSERT_NE(dog, nullptr);
    ASSERT_NE(cat, nullptr);
    EXPECT_EQ(dog->getType(), String("wave"));
    // The file name is the stem with "4.wav" added: sfx/dog01 becomes sfx/dog014.wav, and sfx/cat
    // becomes sfx/cat4.wav.
    EXPECT_EQ(dog->getStoredFilePath(), String("sfx/dog014.wav"));
    EXPECT_EQ(dog->getDescription(), String("barking, \"woof\" loudly"));
    // The first line of a duplicate group wins: 125 seconds from Dog, not 10 from Puppy, and 93
    // for Cat, not 50.
    EXPECT_DOUBLE_EQ(dog->getLength(), 125.0);
    EXPECT_EQ(dog->getCategories().join(" "), String("cat03 cat12"));
    EXPECT_TRUE(dog->getHistory().toString().contains("BBC01")) << dog->getHistory().toString().toCString();
    EXPECT_EQ(dog->getMediaId().getProjectId(), project->getProjectId());
    EXPECT_EQ(cat->getStoredFilePath(), String("sfx/cat4.wav"));
    EXPECT_DOUBLE_EQ(cat->getLength(), 93.0);
    EXPECT_EQ(cat->getCategories().join(" "), String("cat15"));
    // The history names the CD, so an item without one has none.
    EXPECT_TRUE(cat->getHistory().toString().isEmpty());

    // a second run replaces the projects rather than adding to them
    run(home.file("listings"), home.file("out"), status);
    // Lets go of the old project before the rebuilt file is opened.
    project = nullptr;
    ProjectPtr again(new Project(File(home.file("out/animals.brevalune").c_str())));
    // Adding to the old project would have given more than two items.
    EXPECT_EQ(again->getNumItems(), 2);
}

TEST_F(SoundEffectProgramTest, AProjectThatCannotBeReplacedIsReportedAndSkipped)
{
    writeFile(home.file("listings/a.txt"), "A\ta\t1\t\t\t\t\t\t\ta\n");
    writeFile(home.file("listings/b.txt"), "B\tb\t1\t\t\t\t\t\t\tb\n");
    // A folder that is not empty takes the place of the project file, so it cannot be deleted like
    // a file.
    writeFile(home.file("out/a.brevalune/keep.txt"), "a folder in the way");

    int status = -1;
    const std::string report = run(home.file("listings"), home.file("out"), status);
    // A skipped listing does not count as a failure of the whole run.
    EXPECT_EQ(status, 0);
    EXPECT_NE(report.find(home.file("listings/a.txt") + "\n!!!couldn't delete file!!!\n"), std::string::npos) << report;
    EXPECT_EQ(readFile(home.file("out/a.brevalune/keep.txt")), "a folder in the way");
    // b comes through although a failed, so one blocked project does not end the run.
    EXPECT_TRUE(File(home.file("out/b.brevalune").c_str()).existsAsFile());

    // no arguments: a usage message and a failure status
    std::vector<char*> argv { const_cast<char*>(BREVALUNE_SFX_LIBRARY_EXECUTABLE), nullptr };
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, BREVALUNE_SFX_LIBRARY_EXECUTABLE, nullptr, nullptr, argv.data(), environ), 0);
    int s = 0;
    waitpid(pid, &s, 0);
    EXPECT_EQ(WEXITSTATUS(s), 2);
}

TEST(SoundEffectLibraryTest, ABuiltProjectStaysOutOfTheUsersList)
{
    testsupport::TempHome home;
    // The manager is shared by the whole test process, so its list is loaded again from the new,
    // empty home.
    auto& pm = *ProjectManager::getInstance();
    pm.loadProjectList();

    // the user lists a project with the id the library is to get
    const File mine(home.file("mine.brevalune").c_str());
    {
        ProjectPtr p(new Project(mine));
        p->setProjectId(1234);
        ASSERT_TRUE(p->save());
    }
    // With this project loaded, the id 1234 is already taken when the library is built with the
    // same one.
    ASSERT_NE(pm.loadProject(mine, true, false), nullptr);

    const File file(home.file("lib.brevalune").c_str());
    ::testing::internal::CaptureStdout();
    // Both lines have the same name and description and no CD, so they are reported as duplicates
    // and make a single item.
    buildSoundEffectLibraryProject("lib", 1234, file, "A\ta\t1\t\t\t\t\t\t\ta\nA\ta\t2\t\t\t\t\t\t\tb\n");
    const std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(printed, "A - a  cd /1/1\nA - a  cd /1/1\n");
    ASSERT_EQ(pm.getActiveProjects().getNumProjects(), 1);
    // The user's project must not be replaced in the list by the library, even though their ids
    // are equal.
    EXPECT_EQ(pm.getActiveProjects().getProject(0)->getProjectFile(), mine);
    EXPECT_EQ(pm.getSelectedProject(), nullptr);
    {
        ProjectPtr project(new Project(file));
        EXPECT_EQ(project->getProjectId(), 1234);
        EXPECT_EQ(project->getNumItems(), 1);
    }
    // Empties the stored lists and reloads them, so the shared manager does not keep a project
    // from a home that is about to go.
    setAppSetting("projects", String());
    setAppSetting("recentProjects", String());
    pm.loadProjectList();
}
} // namespace
