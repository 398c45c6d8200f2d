/*
 * Checks how a track behaves inside its edit: reading and writing XML, heights, automatic names,
 * clip order and lookup, undo, mute, solo, freezing, latency and output names. Each test gets a
 * fresh edit from the fixture and mostly works on its first track, while cases that need
 * particular starting data parse an XML string and pass it to createTrack or makeEdit. Values go
 * in through setters or XML and come back through getters or createXml, so both directions of the
 * stored form are compared. Clips are addressed by index, which relies on the track keeping them
 * in order of start time.
 */
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "ui/MainWindow.h"

#include <string>

using namespace VOKA;
using namespace edittest;

namespace
{
struct TrackFixture : public ::testing::Test
{
    std::unique_ptr<Edit> edit = makeEdit();
    // Refers to an object the edit owns, so edit has to stay declared above it: members are
    // initialised in order of declaration.
    Track& track = *edit->getTrack(0);
};
} // namespace

TEST_F(TrackFixture, TrackElementWritesOptionalAttributesOnlyWhenSet)
{
    // createXml returns a raw pointer that the caller has to delete, hence the wrapping here and
    // in the tests below.
    std::unique_ptr<XmlElement> plain(track.createXml());
    for (auto* name : { "solo", "mute", "frozen", "latency", "useAutoLatency" })
        EXPECT_FALSE(plain->hasAttribute(name)) << name;
    for (auto* name : { "mediaId", "name", "index", "height", "midiVProp", "midiVOffset" })
        EXPECT_TRUE(plain->hasAttribute(name)) << name;

    auto e = parse("<TRACK name=\"x\" useAutoLatency=\"0\" latency=\"0.012\" height=\"80\"/>");
    auto t = edit->createTrack(e.get(), 0);
    EXPECT_FALSE(t->usesAutoLatency());
    std::unique_ptr<XmlElement> out(t->createXml());
    EXPECT_EQ(out->getAttribute("useAutoLatency"), String("0"));
    EXPECT_EQ(out->getAttribute("latency"), String("0.012"));
    EXPECT_EQ(out->getAttribute("height"), String("80"));

    // A missing flag reads as true. That is why the writer may leave it out for a plain track but
    // has to write "0" once it is off.
    auto noFlag = parse("<TRACK name=\"y\"/>");
    EXPECT_TRUE(edit->createTrack(noFlag.get(), 0)->usesAutoLatency());
}

TEST_F(TrackFixture, FrozenTrackIsFifteenHighAndKeepsItsStoredHeight)
{
    track.setHeight(120);
    track.setFrozen(true);
    EXPECT_DOUBLE_EQ(track.getHeight(), 15.0);
    // A height set while the track is frozen is dropped, not kept for later: the stored value
    // stays 120 and goes into the XML, though getHeight answers 15.
    track.setHeight(200);
    EXPECT_DOUBLE_EQ(track.getStoredHeight(), 120);
    std::unique_ptr<XmlElement> out(track.createXml());
    EXPECT_EQ(out->getAttribute("height"), String("120"));
    EXPECT_EQ(out->getAttribute("frozen"), String("1"));
}

TEST_F(TrackFixture, ShrinkAndGrowSteps)
{
    // The pairs pin down where the steps change. 300 shrinks to 180 but 220 goes straight to 50,
    // and 50 itself moves on to 10. Growing, 180 goes to 220 but 200 already jumps to 500.
    const double shrinkFrom[] = { 300, 220, 120, 50 }, shrinkTo[] = { 180, 50, 50, 10 };
    const double growFrom[] = { 200, 180, 50, 30 }, growTo[] = { 500, 220, 220, 50 };
    for (int i = 0; i < 4; ++i)
    {
        track.setHeight(shrinkFrom[i]);
        // Setting this property acts as a command that changes the height. The height is set anew
        // before each command, so no case starts from the result of the last.
        track.setPropertyValue("shrink", "1");
        EXPECT_DOUBLE_EQ(track.getHeight(), shrinkTo[i]) << shrinkFrom[i];
        track.setHeight(growFrom[i]);
        track.setPropertyValue("grow", "1");
        EXPECT_DOUBLE_EQ(track.getHeight(), growTo[i]) << growFrom[i];
    }
}

TEST_F(TrackFixture, AutomaticNames)
{
    struct Case
    {
        int index;
        const char* before;
        const char* after;
    };
    // The number becomes index + 1 and the word keeps its capitals: "Track 7" at index 2 turns
    // into "Track 3". A letter after the digits, as in "track 2a", makes the name the user's own
    // and it stays. An empty name and one with the number missing both count as automatic.
    const Case cases[] = {
        { 2, "Track 7", "Track 3" }, { 1, "track 2a", "track 2a" }, { 1, "My track", "My track" },
        { 0, "", "track 1" },        { 3, "TRACK ", "TRACK 4" },
    };
    for (auto& k : cases)
    {
        auto* t = edit->getTrack(k.index);
        t->setName(k.before);
        t->updateAutomaticName();
        EXPECT_EQ(t->getName(), String(k.after)) << k.before;
    }
}

TEST_F(TrackFixture, PastingTracksUpToTheLimitRenumbersTheAutomaticNames)
{
    auto many = makeEdit("<EDIT><TRACK name=\"track 1\"/><TRACK name=\"Bass\"/><TRACK name=\"TRACK 9\"/>"
                         "<TRACK name=\"track 3b\"/></EDIT>");
    std::string set = "<TRACKSET>";
    // Builds as many elements as an edit may hold, so with four tracks already there the last four
    // find no room. Names cycle through "Pad 0", "track 1" and "Track  2", the last with two
    // spaces.
    for (int i = 0; i < Edit::maxNumTracks; ++i)
        set += i % 3 == 0
                   ? "<TRACK name=\"Pad " + std::to_string(i) + "\"/>"
                   : "<TRACK name=\"" + std::string(i % 3 == 1 ? "track " : "Track  ") + std::to_string(i) + "\"/>";
    set += "</TRACKSET>";
    // Inserting at index 1 leaves "track 1" in front and pushes the other three old tracks to the
    // very end, where the last checks look for them.
    many->insertTracksFromXml(*parse(set.c_str()), 1);

    // the limit stops the paste; the names that are automatic follow their index
    ASSERT_EQ(many->getNumTracks(), Edit::maxNumTracks);
    for (int i = 0; i < many->getNumTracks(); ++i)
    {
        const String name = many->getTrack(i)->getName();
        if (name.startsWithIgnoreCase("track "))
        {
            // Starts like an automatic name, but the letter after the number exempts it from
            // renumbering.
            if (name == "track 3b")
                continue;
            EXPECT_EQ(name.substring(6).trim(), String(i + 1)) << i << " " << name.toCString();
        }
        else
        {
            EXPECT_TRUE(name == "Bass" || name.startsWith("Pad ")) << i << " " << name.toCString();
        }
    }
    EXPECT_EQ(many->getTrack(0)->getName(), String("track 1"));
    EXPECT_EQ(many->getTrack(2)->getName(), String("track 3"));
    EXPECT_EQ(many->getTrack(3)->getName(), String("Track 4")); // "Track  2", its spaces gone
    EXPECT_EQ(many->getTrack(Edit::maxNumTracks - 3)->getName(), String("Bass"));
    // This was "TRACK 9". It ends up at index 254, so it gets 255 and keeps its capitals.
    EXPECT_EQ(many->getTrack(Edit::maxNumTracks - 2)->getName(), String("TRACK 255"));
    EXPECT_EQ(many->getTrack(Edit::maxNumTracks - 1)->getName(), String("track 3b"));
}

TEST_F(TrackFixture, LongNamesKeepSixtyFourCharacters)
{
    // The limit counts bytes, as the next test shows. With one-byte letters that equals the number
    // of characters, so 70 become 64.
    track.setName(String(std::string(70, 'n').c_str()));
    EXPECT_EQ(track.getName().length(), 64);
}

TEST_F(TrackFixture, ALongNameIsCutBeforeACharacterItWouldSplit)
{
    // 'a' and 32 two-byte letters make 65 bytes: the last letter goes whole
    std::string name = "a";
    for (int i = 0; i < 32; ++i)
        name += "\xc3\xa9";
    // The last letter takes up bytes 63 and 64, counted from 0. A plain cut to 64 bytes would keep
    // its first half, so the name has to end at 63 bytes: the 'a' and 31 whole letters.
    const std::string kept = name.substr(0, 63);

    track.setName(name.c_str());
    EXPECT_EQ(std::string(track.getName().toCString()), kept);

    // Clears the earlier result, so that a rename which did nothing could not pass. Setting,
    // renaming and reading from XML must all cut alike.
    track.setName("x");
    track.rename(name.c_str());
    EXPECT_EQ(std::string(track.getName().toCString()), kept);

    auto e = parse(("<TRACK name=\"" + name + "\"/>").c_str());
    EXPECT_EQ(std::string(edit->createTrack(e.get(), 0)->getName().toCString()), kept);
}

TEST_F(TrackFixture, ClipIndexAndSnapTimes)
{
    addClip(track, 0, 10);
    addClip(track, 20, 10);
    // The clips cover 0 to 10 and 20 to 30. A time between them gives the index of the next clip,
    // and an end does not belong to its clip, so 10 and 15 both give 1. Past the last clip the
    // answer is the clip count, 2.
    const double times[] = { 5, 10, 15, 20, 35, 0 };
    const int expected[] = { 0, 1, 1, 1, 2, 0 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(track.getClipIndexAt(times[i]), expected[i]) << times[i];

    EXPECT_EQ(track.getClipAtOrAfter(15), track.getClip(1));
    EXPECT_EQ(track.getClipAtOrAfter(35), nullptr);
    EXPECT_TRUE(track.isEmptyBetween(10, 20));
    EXPECT_FALSE(track.isEmptyBetween(10, 21));

    // snap times 0, 10, 20, 30
    EXPECT_DOUBLE_EQ(track.getNextSnapTime(19.99995), 30);
    EXPECT_DOUBLE_EQ(track.getNextSnapTime(35), 30);
    // A time a hair away from a snap point counts as being on it. 10.00005 is treated as 10, so
    // the previous point is 0, just as 19.99995 moves on to 30 above.
    EXPECT_DOUBLE_EQ(track.getPreviousSnapTime(10.00005), 0);
    EXPECT_DOUBLE_EQ(track.getPreviousSnapTime(-1), 0);
    EXPECT_DOUBLE_EQ(track.getNextSnapTime(-1), 0);
}

TEST_F(TrackFixture, FirstClipEndingAfterATimeReachesBackByTheLongestClip)
{
    // a long clip far before the times asked about, then many short ones,
    // some overlapping each other
    auto* longClip = addClip(track, 0.0, 100.0);
    for (int i = 0; i < 60; ++i)
        addClip(track, 1.0 + i, i % 3 == 0 ? 2.5 : 0.5);

    // every clip before the answer ends at or before the time; the first
    // clip reaching past it is never skipped
    auto expectSound = [&](double t, const char* when) {
        const int first = track.getFirstClipIndexEndingAfter(t);
        for (int i = 0; i < first; ++i)
            EXPECT_LE(track.getClip(i)->getEnd(), t) << when << " t " << t << " clip " << i;
        int reaching = 0;
        // A plain scan finds the exact index of the first clip that reaches past t. The track's
        // answer may stop short of it but must not go beyond.
        while (reaching < track.getNumClips() && track.getClip(reaching)->getEnd() <= t)
            ++reaching;
        EXPECT_LE(first, reaching) << when << " t " << t;
        return first;
    };

    // The long clip has index 0 and ends at 100, so for every one of these times the search has to
    // go back to the very front.
    for (double t : { -1.0, 0.0, 5.2, 30.0, 60.7, 99.9 })
        EXPECT_EQ(expectSound(t, "with the long clip"), 0) << t;
    expectSound(100.0, "where the long clip ends");
    EXPECT_EQ(expectSound(500.0, "after all"), track.getNumClips());

    // without it the search reaches back only as far as the 2.5-second clips
    track.removeClip(longClip, false);
    // Clip i now starts at 1 + i, so going back 2.5 seconds from 40 gives 37.5 and index 37. The
    // bound of 35 leaves some room, while a remembered length of 100 would lead back to 0.
    EXPECT_GE(expectSound(40.0, "after removal"), 35);

    // a clip that grows, moved or re-read, reaches back again
    auto* grown = track.getClip(5);
    // Clip 5 starts at 6 and now ends at 76, past the 50 asked about, so the answer may not lie
    // after it.
    grown->setLength(70.0, true, false);
    EXPECT_LE(expectSound(50.0, "grown by a move"), track.indexOfClip(grown));
    auto* reread = track.getClip(10);
    // The start stays at 11 and the end moves to 91. At 85 the clip grown before has already
    // ended, so this check depends on the length just read.
    auto state = parse("<CLIP type=\"wave\" start=\"11\" length=\"80\"/>");
    reread->restoreFromXml(state.get(), &track);
    EXPECT_LE(expectSound(85.0, "grown by a read"), track.indexOfClip(reread));
}

namespace
{
struct ViewCounter : public EditListener
{
    int views = 0;
    void viewRangeChanged() override { ++views; }
};
} // namespace

TEST_F(TrackFixture, ClipMovedToTheFrontGoesFirstWithOneRefresh)
{
    testsupport::MessagePump pump;
    addClip(track, 10, 1);
    addClip(track, 20, 1);
    auto* c = addClip(track, 50, 1);
    // Lets whatever the additions queued run out before the counter is attached, so that the count
    // covers the move alone.
    pump.advance(20);

    ViewCounter counter;
    edit->addEditListener(&counter, false);
    c->setPosition(5, 1, 0, false);
    pump.advance(20);
    EXPECT_EQ(track.getClip(0), c);
    EXPECT_EQ(counter.views, 1);
    // The counter lives on the stack and the edit outlives it, so it has to leave the listener
    // list before the test returns.
    edit->removeEditListener(&counter);
}

TEST_F(TrackFixture, UnknownClipTypeIsSkipped)
{
    // The wave clip comes last in the text but starts at 1, ahead of the midi clip at 2, so this
    // also shows that reading sorts by start.
    auto e = parse("<TRACK name=\"t\"><CLIP type=\"video\" start=\"1\"/><CLIP type=\"midi\" start=\"2\" length=\"1\"/>"
                   "<CLIP type=\"wave\" start=\"1\" length=\"1\"/></TRACK>");
    auto t = edit->createTrack(e.get(), 0);
    ASSERT_EQ(t->getNumClips(), 2);
    EXPECT_DOUBLE_EQ(t->getClip(0)->getStart(), 1);
    EXPECT_TRUE(t->getClip(1)->isMidi());
}

TEST_F(TrackFixture, AClipNamedTwiceIsRestoredOnce)
{
    // Enough clips that the table of those already read grows a few times,
    // each repeat coming long after its first.
    const int distinct = 300;
    std::string text = "<TRACK name=\"t\">";
    auto addClipElement = [&text](int id, int start) {
        text += "<CLIP type=\"wave\" mediaId=\"7/" + std::to_string(1000 + id) + "\" start=\"" + std::to_string(start)
                + "\" length=\"1\"/>";
    };
    for (int i = 0; i < distinct; ++i)
        addClipElement(i, 2 * i);
    // Repeats every seventh clip with the same mediaId, start and length: 43 more elements, 343 in
    // all, which must still give 300 clips.
    for (int i = 0; i < distinct; i += 7)
        addClipElement(i, 2 * i);
    text += "</TRACK>";

    auto e = parse(text.c_str());
    auto t = edit->createTrack(e.get(), 0);
    ASSERT_EQ(t->getNumClips(), distinct);
    // Starts lie 2 apart, so a clip held twice would sit next to itself. Comparing neighbours is
    // enough to find it.
    for (int i = 1; i < distinct; ++i)
        EXPECT_NE(t->getClip(i - 1), t->getClip(i)) << i;
}

TEST_F(TrackFixture, AddClipOrderAndLimit)
{
    addClip(track, 5, 1);
    addClip(track, 5, 2);
    // Among clips with equal starts the newest goes in front, so the third one added gets index 0.
    auto* first = addClip(track, 5, 3);
    EXPECT_EQ(track.getClip(0), first);

    while (track.getNumClips() < Track::maxNumClips - 1)
        addClip(track, 100, 1);
    EXPECT_NE(addClip(track, 200, 1)->getTrack(), nullptr); // the 1500th is accepted
    EXPECT_EQ(track.getNumClips(), Track::maxNumClips);

    XmlElement e("CLIP");
    e.setAttribute("type", "wave");
    // Made without a track, so the refusal comes from addClip itself and can be read from its
    // result.
    auto extra = Clip::createFromXml(e, nullptr, 1);
    EXPECT_FALSE(track.addClip(extra.get()));
    EXPECT_EQ(track.getNumClips(), Track::maxNumClips);
}

TEST_F(TrackFixture, UndoneDeletionBringsBackTheSameClip)
{
    auto* c = addClip(track, 1, 1);
    auto& um = edit->getUndoManager();
    um.beginNewTransaction("delete");
    track.removeClip(c, true);
    EXPECT_FALSE(track.containsClip(c));
    // The check after this uses the old pointer, so the undo has to put back the same object and
    // not a copy.
    um.undo();
    EXPECT_TRUE(track.containsClip(c));
}

TEST_F(TrackFixture, MuteAndSolo)
{
    track.setSolo(true);
    // the only soloed track of several stays soloed
    EXPECT_TRUE(track.isSolo());
    EXPECT_TRUE(edit->isTrackAudible(0));
    EXPECT_FALSE(edit->isTrackAudible(1));

    // Muting takes the solo away as well, which makes track 1 audible again.
    track.setMute(true);
    EXPECT_FALSE(track.isSolo());
    EXPECT_FALSE(edit->isTrackAudible(0));
    EXPECT_TRUE(edit->isTrackAudible(1));
    EXPECT_TRUE(edit->hasChangedSinceSaved());

    auto single = makeEdit("<EDIT><TRACK name=\"only\"/></EDIT>");
    // With a single track there is nothing to solo it against, so the flag does not stay set.
    single->getTrack(0)->setSolo(true);
    EXPECT_FALSE(single->getTrack(0)->isSolo());
    EXPECT_TRUE(single->isTrackAudible(0));
}

TEST_F(TrackFixture, ManualLatencyIsLimited)
{
    track.setManualLatency(0.8, nullptr);
    EXPECT_DOUBLE_EQ(track.getManualLatency(), 0.5);
    track.setManualLatency(-2, nullptr);
    EXPECT_DOUBLE_EQ(track.getManualLatency(), -0.5);
}

TEST_F(TrackFixture, FreezingUnmutes)
{
    track.setMute(true);
    track.setFrozen(true);
    EXPECT_TRUE(track.isFrozen());
    EXPECT_FALSE(track.isMuted());
}

TEST_F(TrackFixture, MissingOutputDevicesReadsTheDefaultOutput)
{
    auto e = parse("<TRACK name=\"t\"/>");
    auto t = edit->createTrack(e.get(), 0);
    EXPECT_EQ(t->getOutput().getOutputName(), String("(default audio output)"));

    auto routed = parse("<TRACK name=\"t\"><OUTPUTDEVICES><DEVICE name=\"  track 3 \"/></OUTPUTDEVICES></TRACK>");
    auto r = edit->createTrack(routed.get(), 0);
    EXPECT_EQ(r->getOutput().getOutputName(), String("track 3"));
}
