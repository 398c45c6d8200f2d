/*
 * Checks the chooser's helpers for patterns, start location and save path first, and then whole
 * showFileChooser calls. The fixture installs a scripted backend, so a call is turned into a
 * request, recorded, and answered with the next queued reply. The backend is shared by the whole
 * process, so tests that swap it put the earlier one back at their end.
 */
#include "platform/filechooser/FileChooserService.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace filechooser;

TEST(FilePatterns, SplittingTable)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> expected;
    };
    // Comma, semicolon and colon all separate, blanks around a pattern are trimmed and empty
    // pieces vanish, so " ; ,, : " gives an empty list. Quotes are kept as ordinary characters.
    const Case cases[] = {
        { "*.wav, *.aif;*.aiff", { "*.wav", "*.aif", "*.aiff" } },
        { "*.mid:*.midi", { "*.mid", "*.midi" } },
        { "", {} },
        { " ; ,, : ", {} },
        { "  *.txt  ", { "*.txt" } },
        { "\"*.a\";*.b", { "\"*.a\"", "*.b" } },
    };

    for (auto& c : cases)
        EXPECT_EQ(splitFilePatterns(c.text), c.expected) << c.text;
}

TEST(FilePatterns, MatchingIsCaseBlind)
{
    auto patterns = splitFilePatterns("*.WAV;*.aif");
    EXPECT_TRUE(matchesFilePatterns("take1.wav", patterns));
    EXPECT_TRUE(matchesFilePatterns("TAKE1.AIF", patterns));
    EXPECT_FALSE(matchesFilePatterns("take1.mp3", patterns));
    // A pattern has to cover the whole name, so a .wav in the middle does not count.
    EXPECT_FALSE(matchesFilePatterns("take1.wav.bak", patterns));
    // An empty pattern list matches nothing rather than everything.
    EXPECT_FALSE(matchesFilePatterns("anything", {}));
    EXPECT_TRUE(matchesFilePatterns("Song.App", splitFilePatterns("*.app")));
}

TEST(FileChooserStart, FileThenParentThenNothing)
{
    testsupport::TempHome home;
    auto existing = home.path() + "/a.txt";
    std::ofstream(existing) << "x";

    EXPECT_EQ(chooseStartLocation(existing), existing);
    // A missing file falls back to its parent, but one level up at most: with nofolder missing
    // too, the answer below is empty and not home.
    EXPECT_EQ(chooseStartLocation(home.path() + "/missing.txt"), home.path());
    EXPECT_EQ(chooseStartLocation(home.path() + "/nofolder/missing.txt"), "");
    EXPECT_EQ(chooseStartLocation(""), "");
}

TEST(FileChooserSave, JoinsFolderAndNameWithoutLengthCap)
{
    EXPECT_EQ(joinSavePath("/tmp/songs", "mix.wav"), "/tmp/songs/mix.wav");
    EXPECT_EQ(joinSavePath("/tmp/songs/", "mix.wav"), "/tmp/songs/mix.wav");

    // A long path is kept whole, never cut into a different file name.
    std::string deep(3000, 'd');
    auto joined = joinSavePath("/" + deep, "take.wav");
    EXPECT_EQ(joined, "/" + deep + "/take.wav");

    EXPECT_EQ(joinSavePath("/tmp", ""), "");
    // The explicit length 3 keeps the zero byte in the string, where a plain literal would stop
    // after the a. Such a name is refused with an empty path, just like an empty name.
    EXPECT_EQ(joinSavePath("/tmp", std::string("a\0b", 3)), "");
}

class ScriptedChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scripted = std::make_shared<ScriptedFileChooser>();
        previous = setBackend(scripted);
    }

    void TearDown() override { setBackend(previous); }

    std::shared_ptr<ScriptedFileChooser> scripted;
    std::shared_ptr<FileChooserBackend> previous;
};

TEST_F(ScriptedChooserTest, RecordsRequestsAndAnswersInOrder)
{
    testsupport::TempHome home;
    // The calls below use up these answers in this order. The fourth call finds the queue empty
    // and gets the same empty string as a cancel.
    scripted->queuePath("/x/one.mid");
    scripted->queueSave(home.path(), "new.mid");
    scripted->queueCancel();

    EXPECT_EQ(showFileChooser("Open", home.path() + "/gone.mid", "*.mid:*.midi", false, false), "/x/one.mid");
    EXPECT_EQ(showFileChooser("Save", home.path(), "*.mid", false, true), home.path() + "/new.mid");
    EXPECT_EQ(showFileChooser("Folder", "", "", true, true), "");
    EXPECT_EQ(showFileChooser("Nothing queued", "", "", false, false), "");

    auto& r = scripted->getRequests();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].mode, Mode::openFile);
    EXPECT_EQ(r[0].title, "Open");
    // gone.mid does not exist, so the backend is handed its parent folder instead.
    EXPECT_EQ(r[0].startLocation, home.path());
    EXPECT_EQ(r[0].patterns, (std::vector<std::string> { "*.mid", "*.midi" }));
    EXPECT_EQ(r[1].mode, Mode::saveFile);
    EXPECT_EQ(r[2].mode, Mode::chooseFolder); // folder wins over save
    EXPECT_EQ(scripted->getNumPendingAnswers(), 0u);
}

TEST(FileChooserBackendless, CancelsWithoutBackend)
{
    auto previous = setBackend(nullptr);
    EXPECT_EQ(showFileChooser("t", "", "*", false, false), "");
    setBackend(previous);
}
