/*
 * Checks the limits a clip keeps when it is edited, its XML form and the commands that undo its
 * changes, on clips that addClip puts into the tracks of a test edit. A last argument of false
 * changes the clip directly, while true sends the change through the edit's undo manager. The XML
 * tests parse an element, build a clip with Clip::createFromXml and compare what createXml writes
 * back. The commands name their clip by MediaId and not by pointer, so an older command can still
 * reach a clip that was deleted and brought back.
 */
#include "model/ClipCommands.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/TestProjects.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using namespace VOKA;
using namespace edittest;

namespace
{
struct ClipFixture : public ::testing::Test
{
    // Must stay declared above track, whose initialiser reads it: members are set up in the order
    // of their declaration.
    std::unique_ptr<Edit> edit = makeEdit();
    Track& track = *edit->getTrack(0);
};
} // namespace

TEST_F(ClipFixture, SetPositionKeepsTheClipWithinSixHours)
{
    auto* c = addClip(track, 0, 10);
    // The end would be 21000 + 1000 = 22000, past the limit of 21600 seconds, so the start moves
    // back to 21600 - 1000 = 20600 and the length is kept. The negative offset becomes 0.
    c->setPosition(21000, 1000, -5, false);
    EXPECT_DOUBLE_EQ(c->getStart(), 20600);
    EXPECT_DOUBLE_EQ(c->getLength(), 1000);
    EXPECT_DOUBLE_EQ(c->getOffset(), 0);

    // A length over the whole limit is the one case here where the length is cut: 30000 becomes
    // 21600, which leaves 0 as the only possible start.
    c->setPosition(-3, 30000, 2, false);
    EXPECT_DOUBLE_EQ(c->getStart(), 0);
    EXPECT_DOUBLE_EQ(c->getLength(), 21600);
    EXPECT_DOUBLE_EQ(c->getOffset(), 2);
}

TEST_F(ClipFixture, SetStartAndSetEnd)
{
    auto* c = addClip(track, 10, 8, "wave", 1);
    // With the first flag set the end stays at 18: moving the start from 10 to 12 takes 2 off the
    // length and adds 2 to the offset, so the audio keeps its place in time.
    c->setStart(12, true, false, false);
    EXPECT_DOUBLE_EQ(c->getStart(), 12);
    EXPECT_DOUBLE_EQ(c->getLength(), 6);
    EXPECT_DOUBLE_EQ(c->getOffset(), 3);

    c->setPosition(10, 8, 1, false);
    // With the second flag set instead, the whole clip moves, and length and offset stay as they
    // were.
    c->setStart(12, false, true, false);
    EXPECT_DOUBLE_EQ(c->getStart(), 12);
    EXPECT_DOUBLE_EQ(c->getLength(), 8);
    EXPECT_DOUBLE_EQ(c->getOffset(), 1);

    c->setPosition(10, 8, 1, false);
    // An end before the start gives an empty clip and not a negative length. The offset still
    // moves on by the whole lost length, 1 + 8 = 9.
    c->setEnd(5, false, false);
    EXPECT_DOUBLE_EQ(c->getLength(), 0);
    EXPECT_DOUBLE_EQ(c->getOffset(), 9);
}

TEST_F(ClipFixture, SpeedIsLimitedAndAnUnchangedSpeedMakesNoCommand)
{
    auto* c = addClip(track, 0, 10);
    c->setSpeed(50, false);
    EXPECT_DOUBLE_EQ(c->getSpeed(), 20.0);
    c->setSpeed(0.001, false);
    EXPECT_DOUBLE_EQ(c->getSpeed(), 0.02);

    // The speed is already 0.02, the lower limit, so asking for 0.02 is no change. Beginning a
    // transaction adds nothing to the count by itself, so an equal count means that no command was
    // performed.
    auto& um = edit->getUndoManager();
    const int before = um.getNumTransactions();
    um.beginNewTransaction("speed");
    c->setSpeed(0.02, true);
    EXPECT_EQ(um.getNumTransactions(), before);
}

TEST_F(ClipFixture, ScaleSpeedAroundStopsAtZero)
{
    auto* c = addClip(track, 4, 6);
    // The fixed point 10 is the clip's end. Doubling the length of 6 would put the start at 10 -
    // 12 = -2, so the factor is cut to 10 / 6, which brings the start exactly to 0. The speed is
    // divided by that same reduced factor, giving 0.6.
    c->scaleSpeedAround(10, 2, false);
    EXPECT_NEAR(c->getStart(), 0.0, 1e-9);
    EXPECT_NEAR(c->getLength(), 6 * 10.0 / 6.0, 1e-9);
    EXPECT_NEAR(c->getSpeed(), 1.0 / (10.0 / 6.0), 1e-9);
}

TEST_F(ClipFixture, ClipElementOmitsDefaultsAndRoundTrips)
{
    // The colour "0" stands for the default colour and is left out when written, as is the default
    // speed of 1. An offset of 0 is written all the same, the type comes back in lower case, and
    // the unknown attribute and child pass through unchanged.
    auto e = parse("<CLIP name=\"a\" type=\"WAVE\" start=\"1.5\" length=\"2\" offset=\"0\" colour=\"0\" "
                   "extra=\"kept\"><CHILD x=\"1\"/></CLIP>");
    auto c = Clip::createFromXml(*e, &track, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isAudio());
    EXPECT_DOUBLE_EQ(c->getSpeed(), 1.0);
    EXPECT_EQ(c->getColour(), c->getDefaultColour());

    std::unique_ptr<XmlElement> out(c->createXml());
    EXPECT_EQ(toText(*out), String("<CLIP name=\"a\" type=\"wave\" start=\"1.5\" length=\"2\" offset=\"0\" "
                                   "extra=\"kept\"><CHILD x=\"1\"/></CLIP>"));

    // A type that is not known gives no clip at all, so callers must check for null.
    auto video = parse("<CLIP type=\"video\"/>");
    EXPECT_EQ(Clip::createFromXml(*video, &track, 1), nullptr);
}

TEST_F(ClipFixture, ColourKeepsTheKindsAlphaAndIsWrittenWhenNotDefault)
{
    auto e = parse("<CLIP type=\"midi\" colour=\"ff00ff00\"/>");
    auto c = Clip::createFromXml(*e, &track, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isMidi());
    // Only the red, green and blue of the stored colour count. The alpha comes from the default
    // colour, whatever the element says.
    EXPECT_EQ(c->getColour().getARGB(), (c->getDefaultColour().getARGB() & 0xff000000u) | 0x0000ff00u);
    std::unique_ptr<XmlElement> out(c->createXml());
    EXPECT_TRUE(out->hasAttribute("colour"));

    // written and read again, the same colour
    auto again = Clip::createFromXml(*out, &track, 1);
    EXPECT_EQ(again->getColour(), c->getColour());
}

TEST_F(ClipFixture, LiveMediaIdRestoresThatClipInPlace)
{
    auto* c = addClip(track, 0, 10);
    XmlElement e("CLIP");
    e.setAttribute("type", "wave");
    e.setAttribute("name", "again");
    // An element that carries the id of a live clip does not make a second one: createFromXml
    // applies the attributes to the clip that exists and returns it.
    c->getMediaId().writeToXml(e);
    auto same = Clip::createFromXml(e, &track, c->getMediaId().getProjectId());
    EXPECT_EQ(same.get(), c);
    EXPECT_EQ(c->getName(), String("again"));
}

TEST_F(ClipFixture, SourceAndColourAreReadInAnyCaseAndWrittenAsBefore)
{
    // the names match as the element's look-ups do, ignoring ASCII case only
    struct Case
    {
        const char* text;
        // A printf format, in which %s takes the colour. The second case has no %s, and printf
        // ignores the argument left over.
        const char* written;
    };
    // Ids are hexadecimal and come back in lower case. The second case has an id with all 32 bits
    // set, which must not turn negative or be cut on the way.
    const Case cases[] = {
        { "<CLIP type=\"wave\" SOURCE=\"7F/1A2B\" Colour=\"ff123456\" start=\"2.5\" length=\"1\"/>",
          "<CLIP name=\"\" type=\"wave\" source=\"7f/1a2b\" start=\"2.5\" length=\"1\" offset=\"0\" "
          "colour=\"%s\"/>" },
        { "<CLIP type=\"wave\" source=\"1/ffffffff\" start=\"0\" length=\"1\"/>",
          "<CLIP name=\"\" type=\"wave\" source=\"1/ffffffff\" start=\"0\" length=\"1\" offset=\"0\"/>" },
    };
    for (const auto& k : cases)
    {
        auto e = parse(k.text);
        auto c = Clip::createFromXml(*e, &track, 1);
        ASSERT_NE(c, nullptr) << k.text;
        char colour[16];
        // The expected colour has to be worked out at run time, since its alpha is that of the
        // default colour and not the ff in the element.
        std::snprintf(colour, sizeof(colour), "%x", (c->getDefaultColour().getARGB() & 0xff000000u) | 0x123456u);
        char expected[512];
        std::snprintf(expected, sizeof(expected), k.written, colour);
        std::unique_ptr<XmlElement> out(c->createXml());
        EXPECT_EQ(toText(*out), String(expected)) << k.text;
    }
}

TEST_F(ClipFixture, RestoringALiveClipAgainKeepsOnlyWhatTheNewElementHas)
{
    auto* c = addClip(track, 0, 10);
    XmlElement e("CLIP");
    e.setAttribute("type", "wave");
    e.setAttribute("extra", "1");
    e.appendChild(new XmlElement("CHILD"));
    c->getMediaId().writeToXml(e);
    ASSERT_EQ(Clip::createFromXml(e, &track, c->getMediaId().getProjectId()).get(), c);

    // The id is still in the element, so this restores the same clip once more. What the first
    // restore kept must be replaced and not added to, or the old attribute and child would be
    // written again.
    e.removeAttribute("extra");
    e.deleteChildren();
    ASSERT_EQ(Clip::createFromXml(e, &track, c->getMediaId().getProjectId()).get(), c);
    std::unique_ptr<XmlElement> out(c->createXml());
    EXPECT_FALSE(out->hasAttribute("extra"));
    EXPECT_EQ(out->getFirstChild(), nullptr);
}

TEST_F(ClipFixture, KeptChildrenAreWrittenBackExactlyAsRead)
{
    // nested and ordered children, text, escapes, a name repeated in another
    // case, and an element with more attributes than are copied one by one
    std::string many = "<MANY";
    for (int i = 0; i < 40; ++i)
        many += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    many += "/>";
    const std::string children = "<SEQUENCE p=\"1\" P=\"2\"><NOTE p=\"60\" b=\"0\"/>some &amp; text<NOTE p=\"64\">"
                                 "<X q=\"&lt;&quot;\"/></NOTE></SEQUENCE><EMPTY/>"
                                 + many;
    // Both kinds are tried because a clip may write child elements of its own beside the kept
    // ones.
    for (auto* type : { "midi", "wave" })
    {
        const std::string text =
            std::string("<CLIP type=\"") + type + "\" start=\"0\" length=\"1\">" + children + "</CLIP>";
        auto e = parse(text.c_str());
        auto c = Clip::createFromXml(*e, &track, 1);
        ASSERT_NE(c, nullptr) << type;

        std::unique_ptr<XmlElement> out(c->createXml());
        String expected, written;
        for (auto* child = e->getFirstChild(); child != nullptr; child = child->getNextSibling())
            expected += toText(*child);
        // Leaves out the elements the clip writes for itself, so that only the children carried
        // over from the input are compared, in their order.
        for (auto* child = out->getFirstChild(); child != nullptr; child = child->getNextSibling())
            if (!child->matchesTag("MIDISEQUENCE") && !child->matchesTag("QUANTISATION")
                && !child->matchesTag("GROOVE"))
                written += toText(*child);
        EXPECT_EQ(written, expected) << type;
        // If the parser itself dropped the attribute that differs only in case, both texts would
        // lack it and still be equal. This check rules that out.
        EXPECT_NE(written.indexOf("P=\"2\""), -1) << type;

        // and the same again from what was written
        auto again = Clip::createFromXml(*out, &track, 1);
        // Here the clip's own elements are compared too, so a second round must not double them or
        // change them.
        std::unique_ptr<XmlElement> second(again->createXml());
        EXPECT_EQ(toText(*second), toText(*out)) << type;
    }
}

TEST_F(ClipFixture, NonFiniteNumbersAndZeroSpeedAreMended)
{
    struct Case
    {
        const char* text;
        double start, length, offset, speed;
    };
    // NaN and infinity fall back to the defaults, 0 for times and 1 for speed, while finite speeds
    // are held between 0.02 and 20. Length is limited before start: with both at 1e308 the length
    // becomes 21600, and so the start can only be 0. A start of -4 moves to 0 without shortening
    // the clip.
    const Case cases[] = {
        { "<CLIP type=\"wave\" start=\"nan\" length=\"inf\" offset=\"-inf\" speed=\"nan\"/>", 0, 0, 0, 1 },
        { "<CLIP type=\"wave\" start=\"3\" length=\"2\" speed=\"0\"/>", 3, 2, 0, 0.02 },
        { "<CLIP type=\"wave\" start=\"3\" length=\"2\" speed=\"-4\"/>", 3, 2, 0, 0.02 },
        { "<CLIP type=\"wave\" start=\"3\" length=\"2\" speed=\"1e300\"/>", 3, 2, 0, 20 },
        // held to the bounds a user's move obeys: nothing ends after the time line's limit
        { "<CLIP type=\"wave\" start=\"30000\" length=\"-1\" speed=\"1.5\"/>", 21600, 0, 0, 1.5 },
        { "<CLIP type=\"wave\" start=\"1e308\" length=\"1e308\" offset=\"-2\"/>", 0, 21600, 0, 1 },
        { "<CLIP type=\"wave\" start=\"-4\" length=\"2\" offset=\"1\"/>", 0, 2, 1, 1 },
    };
    for (auto& k : cases)
    {
        auto e = parse(k.text);
        auto c = Clip::createFromXml(*e, &track, 1);
        ASSERT_NE(c, nullptr) << k.text;
        EXPECT_DOUBLE_EQ(c->getStart(), k.start) << k.text;
        EXPECT_DOUBLE_EQ(c->getLength(), k.length) << k.text;
        EXPECT_DOUBLE_EQ(c->getOffset(), k.offset) << k.text;
        EXPECT_DOUBLE_EQ(c->getSpeed(), k.speed) << k.text;
    }
}

TEST_F(ClipFixture, MarkAndSnapTimesComeFromTheSourceItem)
{
    auto project = testsupport::makeTestProject(0x51, "clipmarks");
    auto item = testsupport::addTestItem(*project, 7, "wave", "source");
    Array<double> marks;
    marks.add(4.0);
    marks.add(10.0);
    item->setMarks(marks);

    auto* c = addClip(track, 20, 10, "wave", 1);
    // Mark times are counted from the clip's start, as mark / speed - offset: 4 / 2 - 1 = 1 and 10
    // / 2 - 1 = 4.
    c->setSpeed(2.0, false);
    c->setSourceId(item->getMediaId());

    const auto times = c->getMarkTimes();
    ASSERT_EQ(times.size(), 2);
    EXPECT_DOUBLE_EQ(times[0], 1.0);
    EXPECT_DOUBLE_EQ(times[1], 4.0);

    Array<double> snaps;
    // Adds the clip's start and end and its marks in edit time, 20 + 1 and 20 + 4. The marks come
    // last one first, so the list is not in ascending order.
    c->addSnapTimes(snaps);
    ASSERT_EQ(snaps.size(), 4);
    EXPECT_DOUBLE_EQ(snaps[0], 20);
    EXPECT_DOUBLE_EQ(snaps[1], 24);
    EXPECT_DOUBLE_EQ(snaps[2], 21);
    EXPECT_DOUBLE_EQ(snaps[3], 30);
}

TEST_F(ClipFixture, MovesToFrozenOrOwnTrackDoNothing)
{
    auto* c = addClip(*edit->getTrack(0), 0, 10);
    c->moveToTrack(0, false);
    EXPECT_EQ(c->getTrack(), edit->getTrack(0));

    edit->getTrack(2)->setFrozen(true);
    ASSERT_TRUE(edit->getTrack(2)->isFrozen());
    c->moveToTrack(2, false);
    EXPECT_EQ(c->getTrack(), edit->getTrack(0));

    c->moveToTrack(99, false); // clamped to the last track
    EXPECT_EQ(c->getTrack(), edit->getTrack(7));
}

//==============================================================================
TEST_F(ClipFixture, MoveDeleteAndUndoTwiceRestoresTheSameClip)
{
    auto& um = edit->getUndoManager();
    auto* c = addClip(track, 5, 10);
    // Kept because the clip must be looked up by id once it has been removed; c is not used after
    // that.
    const MediaId id = c->getMediaId();

    um.beginNewTransaction("move");
    c->setPosition(30, 10, 0, true);
    um.beginNewTransaction("delete");
    track.removeClip(c, true);
    EXPECT_EQ(edit->findClipWithId(id), nullptr);

    EXPECT_TRUE(um.undo());
    auto* back = edit->findClipWithId(id);
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->getStart(), 30);
    // This undoes the move, which was recorded before the deletion, on the clip that the first
    // undo brought back.
    EXPECT_TRUE(um.undo());
    EXPECT_DOUBLE_EQ(back->getStart(), 5);
}

TEST_F(ClipFixture, RenameTwiceUndoOnce)
{
    auto& um = edit->getUndoManager();
    auto* c = addClip(track, 0, 1);
    c->setName("first");
    um.beginNewTransaction("a");
    um.perform(new ChangeClipNameCommand(c->getMediaId(), "second"));
    um.beginNewTransaction("b");
    um.perform(new ChangeClipNameCommand(c->getMediaId(), "third"));
    // Each command has to hold the name it found, not the first name of all: one undo goes from
    // "third" to "second", the next to "first".
    um.undo();
    EXPECT_EQ(c->getName(), String("second"));
    um.undo();
    EXPECT_EQ(c->getName(), String("first"));
}

TEST_F(ClipFixture, SpeedIsUndoneBeforeItsPositionInOneTransaction)
{
    auto& um = edit->getUndoManager();
    auto* c = addClip(track, 0, 8, "wave", 2);
    um.beginNewTransaction("speed");
    // Both changes belong to one transaction, so a single undo takes back the speed and then the
    // position. Half the length and half the offset at twice the speed cover the same part of the
    // source, from 2 to 10.
    c->setPosition(0, 4, 1, true);
    c->setSpeed(2.0, true);
    EXPECT_DOUBLE_EQ(c->getSpeed(), 2.0);
    EXPECT_TRUE(um.undo());
    EXPECT_DOUBLE_EQ(c->getSpeed(), 1.0);
    EXPECT_DOUBLE_EQ(c->getLength(), 8);
    EXPECT_DOUBLE_EQ(c->getOffset(), 2);
}

TEST_F(ClipFixture, TrackMoveUndoClampsAndToleratesFrozenTracks)
{
    auto& um = edit->getUndoManager();
    auto* c = addClip(*edit->getTrack(7), 0, 1);

    // the old track index no longer exists: the clip goes to the nearest one
    um.beginNewTransaction("move");
    c->moveToTrack(1, true);
    EXPECT_EQ(c->getTrackIndex(), 1);
    // Goes from the last track down, so that the indices still to come stay valid. Four tracks
    // remain, and the old index 7 is brought down to 3 by the undo.
    for (int i = 7; i >= 4; --i)
        edit->deleteTrack(edit->getTrack(i), false);
    EXPECT_TRUE(um.undo());
    EXPECT_EQ(c->getTrackIndex(), 3);

    // undoing onto a track frozen since leaves the clip and still succeeds
    um.beginNewTransaction("move again");
    c->moveToTrack(0, true);
    edit->getTrack(3)->setFrozen(true);
    // The undo reports success although the clip stays on track 0, as track 3 no longer takes
    // clips.
    EXPECT_TRUE(um.undo());
    EXPECT_EQ(c->getTrackIndex(), 0);
}

TEST(ClipCommands, Costs)
{
    const MediaId id(1, 1);
    EXPECT_EQ(ChangeClipPositionCommand(id, 0, 0, 0).getCostUnits(), 5);
    EXPECT_EQ(ChangeClipNameCommand(id, "x").getCostUnits(), 10);
    EXPECT_EQ(ChangeClipTrack(id, 0, 1).getCostUnits(), 2);
    EXPECT_EQ(SpeedChangeCommand(id, 2).getCostUnits(), 10);
    // With no clip of this id to be found, the command fails and changes nothing.
    EXPECT_FALSE(ChangeClipPositionCommand(id, 0, 0, 0).perform());
}
