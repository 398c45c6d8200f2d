// Project items: their metadata tail, their record in the project file and
// their file.
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "model/ProjectManager.h"
#include "model/KeywordIndex.h"
#include "model/SearchOperation.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestSelectables.h"
#include "tests/support/TestProjects.h"
#include "wave/WaveAudioClip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

using namespace VOKA;

namespace
{
// Each test gets its own temporary home and a project file below it. The project is declared after
// the home because its path comes from home, and members are destroyed in reverse order, so the
// project goes while its directory still exists.
struct MediaObjectTest : public ::testing::Test
{
    testsupport::TempHome home;
    ProjectPtr project { new Project(File(home.file("p/items.brevalune").c_str())) };

    // Adds an item of type "wave" named "item" to the project. The path is relative to the project
    // directory and no file is created, so a test that needs one on disk has to call touch or
    // write it.
    MediaObjectPtr item(const char* description, const char* path = "x.wav")
    {
        // The counter is static, so it keeps counting across all tests run in one process. Ids
        // stay distinct, but a test must not expect a particular item number.
        static int next = 1;
        return project->addItemWithFilePath(path, "wave", "item", description,
                                            MediaId(next++, project->getProjectId()));
    }
    File file(const char* name) const { return project->getProjectDirectory().getChildFile(name); }
    // The assertion ends only this helper, not the calling test: after a failed create the test
    // carries on and reports further errors.
    void touch(const char* name) const { ASSERT_TRUE(file(name).create()); }
};

TEST_F(MediaObjectTest, TheMetadataTail)
{
    // Text before the first bar is the plain description; after it, keys and values alternate,
    // each set off by a bar.
    auto drums = item("drums|history|imported from: /a.wav");
    EXPECT_EQ(drums->getDescription(), String("drums"));
    EXPECT_EQ(drums->getMetadataValue("history"), String("imported from: /a.wav"));
    // Keys are matched with their case, and a key that is not there gives an empty string, just as
    // an empty value would.
    EXPECT_EQ(drums->getMetadataValue("History"), String());
    EXPECT_EQ(drums->getHistory().getLine(0, false), String("imported from: /a.wav"));

    // The rows are applied in order to the same item, so each expected field builds on the row
    // before it. Reordering the rows changes what they should give.
    struct Step
    {
        const char* key;
        const char* value;
        const char* field; // the whole description field afterwards
    };
    // A new key goes to the end and a bar inside its value is stored as [[slash]], so that it
    // can't be taken for a separator. An empty value removes key and value together, and setting a
    // value again replaces it instead of adding a second pair.
    const Step steps[] = {
        { "cats", "a|b", "drums|history|imported from: /a.wav|cats|a[[slash]]b" },
        { "history", "", "drums|cats|a[[slash]]b" },
        { "cats", "a|b", "drums|cats|a[[slash]]b" },
        { "cats", "", "drums|" }, // the lone bar stays
        { "marks", "1", "drums|marks|1" },
    };
    for (const Step& s : steps)
    {
        drums->setMetadataValue(s.key, s.value);
        EXPECT_EQ(drums->getFullDescription(), String(s.field)) << s.key << "=" << s.value;
    }
    // The steps above compare the stored form; this reads the value back, so [[slash]] has to turn
    // into a bar again.
    drums->setMetadataValue("cats", "a|b");
    EXPECT_EQ(drums->getMetadataValue("cats"), String("a|b"));

    // In the plain description a bar is dropped, not escaped. Its two neighbouring blanks both
    // stay, which is why the expected text has a double blank, and the metadata tail is carried
    // over untouched.
    drums->setDescription("new | text");
    EXPECT_EQ(drums->getDescription(), String("new  text"));
    EXPECT_EQ(drums->getMetadataValue("cats"), String("a|b"));

    // a malformed tail loses only its last, incomplete key
    auto odd = item("x|k1|v1|k2");
    EXPECT_EQ(odd->getMetadataValue("k1"), String("v1"));
    EXPECT_EQ(odd->getMetadataValue("k2"), String());

    // categories, marks and the keywords built from them
    drums->setCategories("Drums/Loops \"big room\"");
    // Blanks divide the ids, except inside quotes. The slash in Drums/Loops is part of the id.
    EXPECT_EQ(drums->getCategories().join(","), String("Drums/Loops,\"big room\""));
    Array<double> marks;
    marks.add(1.5);
    marks.add(2.25);
    drums->setMarks(marks);
    // Marks live in the same metadata tail as text, in seconds divided by blanks, so they are
    // written and read through the "marks" key.
    EXPECT_EQ(drums->getMetadataValue("marks"), String("1.5 2.25"));
    EXPECT_EQ(drums->getMarks().size(), 2);
    EXPECT_DOUBLE_EQ(drums->getMarks()[1], 2.25);
    StringArray words;
    drums->getKeywords(words);
    // The order is name, description words, whole category ids, then the single words of an id
    // that holds a blank. Those pieces keep their half of the quotes, and the one-word id
    // Drums/Loops is not listed twice. The marks add no words.
    EXPECT_EQ(words.join(","), String("item,new,text,Drums/Loops,\"big room\",\"big,room\""));
}

TEST_F(MediaObjectTest, CategoryIdsKeepTheQuotesThatHoldTheirBlanks)
{
    struct Case
    {
        const char* stored;
        // A bar is used for joining because an id may itself hold a blank; with a blank, one
        // quoted id would look the same as two plain ones.
        const char* ids; // joined by "|"
    };
    const Case cases[] = {
        { "cat01 \"big room\" cat02", "cat01|\"big room\"|cat02" },
        { "\"one\"", "\"one\"" },
        { "  cat03\tcat04 ", "cat03|cat04" },
        { "a\"b c\"", "a\"b c\"" }, // quotes inside an id are part of it
    };
    auto drums = item("drums");
    for (const Case& c : cases)
    {
        // One item serves all rows, so each call also has to replace the categories left by the
        // row before.
        drums->setCategories(c.stored);
        EXPECT_EQ(drums->getCategories().join("|"), String(c.ids)) << c.stored;
    }
}

// Earlier builds handed the index their category ids without the quotes; the
// index keeps only letters and digits, so a project file written by either
// holds the same keyword block and is searched alike.
TEST_F(MediaObjectTest, TheKeywordBlockIsTheSameWhetherCategoryIdsCarryTheirQuotesOrNot)
{
    auto door = item("door");
    door->setCategories("\"big room\" cat01");

    KeywordIndex quoted(project->getProjectId());
    // The words come from the item itself here: its name, its description and the category ids
    // with their quotes.
    quoted.addItem(door.get());

    // The raw words as they came without the quotes, last first as addItem takes them.
    KeywordIndex unquoted(project->getProjectId());
    const int itemId = door->getMediaId().getItemId();
    // The order matters because the two written blocks are compared byte by byte below. It is the
    // item's keyword list from back to front, with the quotes taken off.
    for (const char* word : { "room", "big", "cat01", "big room", "door", "item" })
        unquoted.addWord(String(word), itemId);

    MemoryOutputStream a, b;
    ASSERT_TRUE(quoted.writeToStream(a));
    ASSERT_TRUE(unquoted.writeToStream(b));
    // The sizes must match before the contents are compared, otherwise memcmp could read past the
    // end of the shorter block.
    ASSERT_EQ(a.getDataSize(), b.getDataSize());
    EXPECT_EQ(std::memcmp(a.getData(), b.getData(), a.getDataSize()), 0);

    // The quoted id is kept as its letters and digits alone, so "bigroom" has to find it too,
    // while "room" is found through the separate word.
    for (const char* query : { "big room", "bigroom", "room", "cat01" })
    {
        std::unique_ptr<SearchOperation> op(createSearchOperation(query));
        ASSERT_NE(op, nullptr) << query;
        for (auto* stored : { &a, &b })
        {
            // A new index for each block and query makes sure that the hit comes from the bytes
            // just read and not from an earlier round.
            KeywordIndex read(project->getProjectId());
            MemoryInputStream in(stored->getData(), stored->getDataSize(), false);
            ASSERT_TRUE(read.readFromStream(in));
            Array<MediaId> found;
            read.search(*op, found);
            ASSERT_EQ(found.size(), 1) << query;
            EXPECT_EQ(found[0], door->getMediaId()) << query;
        }
    }
}

TEST_F(MediaObjectTest, MarksSetJustBeforeASaveAreSavedAndEarlierChangesStillGoOut)
{
    testsupport::MessagePump pump;
    auto drums = item("drums");
    // Adding the item changed the project, so this save gives the rest of the test a known
    // starting point.
    ASSERT_TRUE(project->save());

    // a rename waiting to go out to the project's listeners when the marks are set
    testsupport::RecordingListener heard;
    project->addListener(&heard);
    // The rename is not reported at once but when the pump runs. Until then it is pending, and
    // neither setting the marks nor saving may drop it.
    drums->setName("kick");
    Array<double> marks;
    marks.add(0.5);
    drums->setMarks(marks);
    EXPECT_TRUE(project->hasChangedSinceSaved());
    ASSERT_TRUE(project->save());
    // The listener has to stay registered while the pump runs, because that is when the report
    // arrives. It is removed afterwards since it is a local object that the project knows only by
    // address.
    pump.advance(500);
    project->removeListener(&heard);
    EXPECT_EQ(heard.changes, 1) << "the rename was not reported";

    // marks alone still go out to nobody
    heard.changes = 0;
    project->addListener(&heard);
    marks.add(1.0);
    drums->setMarks(marks);
    pump.advance(500);
    project->removeListener(&heard);
    EXPECT_EQ(heard.changes, 0);
    // The save after the rename cleared the changed state, so this time it can come only from the
    // marks: they go unreported but still have to be saved.
    EXPECT_TRUE(project->hasChangedSinceSaved());
    ASSERT_TRUE(project->save());

    // A second Project object on the same file sees only what was written to disk. The second
    // mark, 1.0, was added after the first save, so finding it shows that the later save took
    // place as well.
    ProjectPtr reopened(new Project(project->getProjectFile()));
    reopened->open();
    auto again = reopened->getItemForId(drums->getMediaId());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getName(), String("kick"));
    ASSERT_EQ(again->getMarks().size(), 2);
    EXPECT_DOUBLE_EQ(again->getMarks()[1], 1.0);
}

TEST_F(MediaObjectTest, ARecordReadsBackWhole)
{
    // This item belongs to no project; writing a record and reading it back needs only the item
    // itself.
    MediaObjectPtr empty(new MediaObject(MediaId(3, 4), "midi", "", "a/b.mid", "d|cats|x"));
    empty->setLength(2.5);
    MemoryOutputStream out;
    ASSERT_TRUE(empty->writeToStream(out));
    // The size is checked first because the next line reads byte 0 of the buffer.
    ASSERT_GE(out.getDataSize(), 1);
    EXPECT_EQ(static_cast<const char*>(out.getData())[0], 0) << "an empty name is one zero byte";

    MemoryInputStream in(out.getData(), (int64) out.getDataSize(), false);
    // The record does not decide the id: the reader passes it in. The item was written as 3 of
    // project 4 and comes back as 9 of project 8.
    MediaObjectPtr back(new MediaObject(MediaId(9, 8), in));
    EXPECT_EQ(back->getName(), String());
    EXPECT_EQ(back->getType(), String("midi"));
    EXPECT_EQ(back->getFullDescription(), String("d|cats|x"));
    EXPECT_EQ(back->getStoredFilePath(), String("a/b.mid"));
    EXPECT_DOUBLE_EQ(back->getLength(), 2.5);
    EXPECT_EQ(back->getMediaId(), MediaId(9, 8));
}

TEST_F(MediaObjectTest, FilesLengthsAndReadOnlyProjects)
{
    touch("loop.ogg");
    EXPECT_TRUE(item("", "loop.wav")->getFile() == file("loop.ogg")) << "a compressed copy beside a missing wav";
    // Both items have type "wave", so it is the extension in the path that decides: loop.ogg
    // stands in for loop.wav but not for loop.mid.
    EXPECT_FALSE(item("", "loop.mid")->getFile().existsAsFile());

    auto moved = item("");
    // A file below the project directory is stored as a relative path, even when it does not exist
    // yet. One outside it is stored with its full path, as the next case shows.
    moved->setFile(file("sub/inside.wav"));
    EXPECT_EQ(moved->getStoredFilePath(), String("sub/inside.wav"));
    const File outside(home.file("elsewhere/out.wav").c_str());
    ASSERT_TRUE(outside.create());
    moved->setFile(outside);
    EXPECT_EQ(moved->getStoredFilePath(), outside.fullPath);
    EXPECT_TRUE(moved->getFile() == outside);

    auto timed = item("");
    timed->setLength(10.0);
    // Saving clears the changed state left by setting the length, so the check below sees only the
    // effect of the second setLength.
    ASSERT_TRUE(project->save());
    // The difference is 0.0005 s, under the limit of a millisecond, so the old value 10.0 stays
    // and the project is not marked as changed.
    timed->setLength(10.0005);
    EXPECT_DOUBLE_EQ(timed->getLength(), 10.0);
    EXPECT_FALSE(project->hasChangedSinceSaved()) << "within a millisecond nothing changes";

    // a read-only project (here: a file of a newer version) keeps its items' metadata
    const File newer(home.file("ro/newer.brevalune").c_str());
    ASSERT_TRUE(newer.create());
    // The count of 20 covers the text without its terminating zero. Changing the text means
    // changing the count.
    ASSERT_TRUE(newer.replaceWithData("BP02 a newer version", 20));
    ProjectPtr ro(new Project(newer));
    ASSERT_TRUE(ro->isReadOnly());
    // An item can still be added to a read-only project in memory, which gives the calls below
    // something to work on.
    auto roItem = ro->addItemWithFilePath("a.wav", "wave", "a", "d|history|old", MediaId(1, ro->getProjectId()));
    // An empty history would normally remove the key, so reading "old" afterwards shows that the
    // call was ignored.
    roItem->setHistory(MediaHistory());
    EXPECT_EQ(roItem->getMetadataValue("history"), String("old"));
    roItem->setMarks(Array<double>());
    roItem->setMetadataValue("cats", "x");
    EXPECT_EQ(roItem->getFullDescription(), String("d|history|old"));
    // Only the metadata is locked. The plain description of the same item can still be changed.
    roItem->setDescription("still settable");
    EXPECT_EQ(roItem->getDescription(), String("still settable"));
}

TEST_F(MediaObjectTest, AFileFoundIsRememberedAMissingOneIsLookedForAgain)
{
    // Neither the file nor its directory exists yet.
    auto late = item("", "sub/late.wav");
    EXPECT_TRUE(late->getFile() == File::nonexistent) << "a missing file gives the empty file";
    EXPECT_EQ(late->getFileName(), String("late.wav")) << "the name needs no file";
    // getStoredFile only turns the stored path into a file, whether or not it exists; getFile also
    // looks for it on disk.
    EXPECT_TRUE(late->getStoredFile() == file("sub/late.wav"));

    ASSERT_TRUE(file("sub").createDirectory());
    touch("sub/late.wav");
    EXPECT_TRUE(late->getFile() == file("sub/late.wav")) << "nothing was kept from the failed look-up";
    EXPECT_TRUE(late->refersToFile(file("sub/late.wav")));

    ASSERT_TRUE(file("sub/late.wav").deleteFile());
    // The remembered file is returned without another look at the disk, so a result from getFile
    // does not prove that the file is still there.
    EXPECT_TRUE(late->getFile() == file("sub/late.wav")) << "a file found once is remembered";

    touch("moved.wav");
    // Without dropping the remembered file, getFile would go on giving sub/late.wav although the
    // stored path had changed.
    late->setFile(file("moved.wav"));
    EXPECT_TRUE(late->getFile() == file("moved.wav")) << "setFile forgets the old one";
    EXPECT_FALSE(late->refersToFile(file("sub/late.wav")));
}

TEST_F(MediaObjectTest, AnItemKnowsItsProjectAndWhetherItWasRemoved)
{
    project->setName("Songs");
    auto kept = item("");
    auto removed = item("");
    EXPECT_EQ(kept->getProjectName(), String("Songs"));
    EXPECT_FALSE(kept->isDeleted());

    // The local pointer keeps the object alive after the project lets go of it, so code that holds
    // an item has to ask isDeleted before treating it as part of a project.
    ASSERT_TRUE(project->removeItem(removed->getMediaId(), false));
    EXPECT_TRUE(removed->isDeleted()) << "still held here, but no longer in its project";
    EXPECT_FALSE(kept->isDeleted());

    // an item whose project is not loaded
    MediaObjectPtr stray(new MediaObject(MediaId(1, 0x7a7a7a), "wave", "stray", "s.wav", ""));
    // An item counts as deleted whenever it can't be found through a loaded project, so this one
    // does too, although nobody removed it.
    EXPECT_TRUE(stray->isDeleted());
    EXPECT_EQ(stray->getProjectName(), String());
    stray->setFile(file("x.wav"));
    EXPECT_EQ(stray->getStoredFilePath(), String("s.wav")) << "nothing is stored without a project";
}

TEST_F(MediaObjectTest, MovingAnEditToAnotherProjectRewritesOnlyEditDocuments)
{
    // an edit whose clip uses item 5 of project 0x111
    {
        // The inner block closes the stream, so the text is on disk before the item reads it.
        std::ofstream out(file("song.bvxedit").fullPath.toCString());
        // An id is written as the project number in hex, a slash and the item number: MediaId(9,
        // 0x111) is "111/9".
        out << "<?xml version=\"1.0\"?>\n<EDIT mediaId=\"111/9\"><TRACK name=\"t\"><CLIP type=\"wave\" "
               "name=\"c\" start=\"0\" length=\"1\" offset=\"0\" source=\"111/5\"/></TRACK></EDIT>\n";
    }
    {
        std::ofstream out(file("notes.bvxedit").fullPath.toCString());
        out << "these are not an edit";
    }
    // The items sit in this project but still carry ids of project 0x111, the state that
    // changeProjectId has to put right.
    auto song = project->addItemWithFilePath("song.bvxedit", "edit", "song", "", MediaId(9, 0x111));
    auto notes = project->addItemWithFilePath("notes.bvxedit", "edit", "notes", "", MediaId(10, 0x111));
    auto missing = project->addItemWithFilePath("gone.bvxedit", "edit", "gone", "", MediaId(11, 0x111));

    // Two things change: the item's own id, and inside its document the ids that point into the
    // old project. The clip's source 111/5 must become item 5 of the new project.
    song->changeProjectId(0x111, project->getProjectId());
    EXPECT_EQ(song->getMediaId(), MediaId(9, project->getProjectId()));
    std::ifstream in(file("song.bvxedit").fullPath.toCString());
    // The extra brackets around the first iterator are needed, otherwise C++ reads the line as a
    // function declaration.
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find(MediaId(5, project->getProjectId()).toString().toCString()), std::string::npos) << written;

    // A document that can't be read as an edit has to stay as it is to the last byte, and a
    // missing one must not be created by the attempt to rewrite it.
    notes->changeProjectId(0x111, project->getProjectId());
    missing->changeProjectId(0x111, project->getProjectId());
    std::ifstream notesIn(file("notes.bvxedit").fullPath.toCString());
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(notesIn)), std::istreambuf_iterator<char>()),
              "these are not an edit");
    EXPECT_FALSE(file("gone.bvxedit").exists()) << "no file is created";
}

} // namespace

#include "tests/support/MessagePump.h"
#include "ui/MainWindow.h"

namespace
{
/** The same, with the main window that shows bubbles and tabs. */
struct MediaObjectWindowTest : public MediaObjectTest
{
    // The pump is created before the window and destroyed after it; the project and the home in
    // the base class outlast both.
    testsupport::MessagePump pump;
    MainWindow window;

    void TearDown() override { window.setCurrentEdit(nullptr); }

    void writeBytes(const char* name, const std::vector<unsigned char>& bytes) const
    {
        // Binary mode keeps a byte of value 10 from being turned into two on platforms that
        // translate line ends.
        std::ofstream out(file(name).fullPath.toCString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize) bytes.size());
    }
};

/** A 16-bit stereo WAV of silence, 44.1 kHz. */
std::vector<unsigned char> wavBytes(unsigned numFrames)
{
    std::vector<unsigned char> b;
    // Exactly four characters are copied, without a terminating zero, so a shorter tag needs
    // blanks, as in "fmt ".
    auto text = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
    // WAV numbers are stored with the low byte first: 44100 is 0xAC44 and becomes 44 AC 00 00.
    auto u32 = [&b](unsigned v) {
        for (int i = 0; i < 4; ++i)
            b.push_back((unsigned char) (v >> (8 * i)));
    };
    auto u16 = [&b](unsigned v) {
        b.push_back((unsigned char) v);
        b.push_back((unsigned char) (v >> 8));
    };
    text("RIFF");
    // This size counts what follows it: 36 bytes of header and 4 bytes a frame. For 22050 frames
    // that is 36 + 88200 = 88236.
    u32(36 + numFrames * 4);
    text("WAVE");
    text("fmt ");
    // The format block has 16 bytes: plain PCM (1), two channels, the sample rate, bytes a second,
    // bytes a frame (2 channels of 2 bytes) and bits a sample. They must agree with each other,
    // because a reader may use any of them to work out the length.
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    text("data");
    u32(numFrames * 4);
    b.resize(b.size() + numFrames * 4, 0);
    return b;
}

TEST_F(MediaObjectWindowTest, ReadingTheLengthOfAudioAndMidiFiles)
{
    // 22050 frames at 44100 a second last 0.5 s.
    writeBytes("half.wav", wavBytes(22050));
    // one track, 96 ticks a beat at the default 120 beats a minute: a note of
    // two beats ends at 1 s
    writeBytes("note.mid", { 'M', 'T', 'h', 'd', 0, 0,    0,  6,   0,    0,    0,    1,  0, 96, 'M',  'T',  'r', 'k',
                             0,   0,   0,   13,  0, 0x90, 60, 100, 0x81, 0x40, 0x80, 60, 0, 0,  0xFF, 0x2F, 0 });
    writeBytes("broken.mid", { 'n', 'o', 't', ' ', 'm', 'i', 'd', 'i' });

    struct Case
    {
        const char* file;
        const char* type;
        // The length is set to "before" and must be "after" once the details are read. Where both
        // are equal and not zero, the row shows that a failed read does not reset the length.
        double before, after;
    };
    // In note.mid the bytes 0x81 0x40 are the wait before the note ends: 1 * 128 + 64 = 192 ticks,
    // which is two beats of 96 and so 1 s. No absent.wav is ever written.
    const Case cases[] = {
        { "half.wav", "wave", 0.0, 0.5 },
        { "note.mid", "midi", 0.0, 1.0 },
        { "broken.mid", "midi", 3.0, 3.0 }, // an unreadable file keeps the known length
        { "absent.wav", "wave", 2.0, 2.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        auto it = project->addItemWithFilePath(c.file, c.type, "x", "", project->createNewItemId());
        it->setLength(c.before);
        it->readDetails();
        EXPECT_NEAR(it->getLength(), c.after, 1e-6);
    }
}

TEST_F(MediaObjectWindowTest, AnEditWithoutItsFileIsNotOpened)
{
    auto song = project->addItemWithFilePath("missing.bvxedit", "edit", "song", "", project->createNewItemId());
    // Old messages are cleared so that the text checked below can come only from this attempt to
    // open.
    window.clearErrorBubbleTexts();
    song->openForEditing();
    EXPECT_EQ(window.getLastErrorBubbleText(), String("Can't find the source file for this edit"));
    EXPECT_EQ(window.getCurrentEdit(), nullptr);
}

/** A wave clip on the track that plays the item. */
WaveAudioClip* addClipOf(Track& track, const MediaId& source)
{
    // The clip is built from XML, the way a stored edit describes it, and finds its item only
    // through the id in "source".
    XmlElement e("CLIP");
    e.setAttribute("type", "wave");
    e.setAttribute("start", 0.0);
    e.setAttribute("length", 0.25);
    e.setAttribute("source", source.toString());
    auto clip = Clip::createFromXml(e, nullptr, track.getMediaId().getProjectId());
    track.addClip(clip.get());
    // The returned pointer owns nothing: it is good only as long as the track keeps the clip. It
    // is null if the clip is of another kind, which is why the callers check it.
    return dynamic_cast<WaveAudioClip*>(clip.get());
}

// "find missing file..." or a rename points the item at another file: the
// open edit plays the new one at once, not after being opened again.
TEST_F(MediaObjectWindowTest, PointingAnItemAtAnotherFileRereadsTheOpenEdit)
{
    writeBytes("short.wav", wavBytes(22050)); // 0.5 s
    writeBytes("long.wav", wavBytes(88200));  // 2 s
    auto take = project->addItemWithFilePath("short.wav", "wave", "take", "", project->createNewItemId());
    auto song = project->addItemWithFilePath("song.bvxedit", "edit", "Song", "", project->createNewItemId());
    Edit edit(song);
    auto* clip = addClipOf(*edit.getTrack(0), take->getMediaId());
    ASSERT_NE(clip, nullptr);
    // The edit has to be the window's current one before the item changes, since it is the open
    // edit that is read again.
    window.setCurrentEdit(&edit);
    ASSERT_TRUE(clip->getSourceFile() == file("short.wav"));
    ASSERT_NEAR(clip->getSourceLength(), 0.5, 1e-6);
    // Adding the clip changed the edit. Once it is saved and reported unchanged, a change seen
    // later must come from setFile.
    ASSERT_EQ(edit.save(false, false, true), 1);
    ASSERT_FALSE(edit.hasChangedSinceSaved());

    take->setFile(file("long.wav"));
    EXPECT_TRUE(clip->getSourceFile() == file("long.wav")) << clip->getSourceFile().fullPath.toCString();
    EXPECT_NEAR(clip->getSourceLength(), 2.0, 1e-6) << "the new file is read, not the old one's details";
    EXPECT_TRUE(edit.hasChangedSinceSaved());
}

// A render, a new edit or an import creates an item that no clip plays yet:
// the open edit must not ask to be saved because of it.
TEST_F(MediaObjectWindowTest, ANewItemLeavesTheOpenEditUnchanged)
{
    writeBytes("take.wav", wavBytes(22050));
    writeBytes("render.wav", wavBytes(44100));
    auto take = project->addItemWithFilePath("take.wav", "wave", "take", "", project->createNewItemId());
    auto song = project->addItemWithFilePath("song.bvxedit", "edit", "Song", "", project->createNewItemId());
    Edit edit(song);
    // The clip gives the edit a source to read again, so staying unchanged below is a real result
    // and not that of an empty edit.
    ASSERT_NE(addClipOf(*edit.getTrack(0), take->getMediaId()), nullptr);
    window.setCurrentEdit(&edit);
    ASSERT_EQ(edit.save(false, false, true), 1);
    ASSERT_FALSE(edit.hasChangedSinceSaved());

    // createNewItem makes the project item from an existing file and picks the id itself. No clip
    // refers to that id, so the saved edit has nothing to update.
    auto rendered = project->createNewItem(file("render.wav"), "wave", "render", "", false);
    ASSERT_NE(rendered, nullptr);
    EXPECT_TRUE(rendered->getFile() == file("render.wav"));
    EXPECT_FALSE(edit.hasChangedSinceSaved());
}

// A clip of another project's item finds its file when that project is
// loaded, and loses it when the project is closed.
TEST_F(MediaObjectWindowTest, LoadingOrRemovingAProjectRereadsTheOpenEdit)
{
    const File otherFile(home.file("q/other.brevalune").c_str());
    MediaId takeId;
    {
        ProjectPtr other(new Project(otherFile));
        // The id is kept outside the block because the clip needs it after the project object has
        // gone; from there on the project exists only as a file.
        takeId = MediaId(1, other->getProjectId());
        other->addItemWithFilePath("take.wav", "wave", "take", "", takeId);
        ASSERT_TRUE(other->save());
    }
    // The item's path is relative, so its file has to lie beside its own project file in q, not
    // beside the project of the edit.
    const File takeFile(otherFile.getSiblingFile("take.wav"));
    {
        const auto bytes = wavBytes(4410);
        ASSERT_TRUE(takeFile.replaceWithData(bytes.data(), (int64) bytes.size()));
    }

    auto song = project->addItemWithFilePath("song.bvxedit", "edit", "Song", "", project->createNewItemId());
    Edit edit(song);
    auto* clip = addClipOf(*edit.getTrack(0), takeId);
    ASSERT_NE(clip, nullptr);
    window.setCurrentEdit(&edit);
    // The clip may refer to a project that is not loaded. It then has no file, but it keeps the
    // id, and that is what lets loading the project bring the file back.
    ASSERT_TRUE(clip->getSourceFile() == File::nonexistent);

    auto& manager = *ProjectManager::getInstance();
    ASSERT_NE(manager.loadProject(otherFile, false, false), nullptr);
    EXPECT_TRUE(clip->getSourceFile() == takeFile) << clip->getSourceFile().fullPath.toCString();

    manager.removeProject(otherFile);
    EXPECT_TRUE(clip->getSourceFile() == File::nonexistent) << clip->getSourceFile().fullPath.toCString();
}

TEST_F(MediaObjectWindowTest, RenamingAnOpenEditsItemRenamesItsTab)
{
    auto song = project->addItemWithFilePath("song.bvxedit", "edit", "Song", "", project->createNewItemId());
    Edit edit(song);
    // The tab takes its name from the edit's item and appears once the edit is the current one, so
    // the rename has to come after this call.
    window.setCurrentEdit(&edit);
    ASSERT_TRUE(window.getTabNames().contains("Song"));
    // The old name must go as well as the new one appear: the existing tab is renamed and no
    // second one is added.
    song->setName("Chorus");
    EXPECT_TRUE(window.getTabNames().contains("Chorus"));
    EXPECT_FALSE(window.getTabNames().contains("Song"));
}
} // namespace
