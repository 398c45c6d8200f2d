/*
 * Checks what happens when one track's output is routed into another, along with the track
 * behaviour around it: undo, freezing, latency, mute and solo, heights and end times. Most tests
 * build a small edit from XML, change it through its tracks, and compare the state that comes
 * back. Routes are given as text such as "track 3", which counts from one, while getTrack() counts
 * from zero, so "track 3" is getTrack(2). Settings, controller notifications and the temporary
 * directory are reached through shared instances, so the tests that use them clear, restore or
 * reset them.
 */
#include "external/ExternalControllerManager.h"
#include "misc/TempDirectory.h"
#include "misc/UserSettings.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <cmath>
#include <memory>

using namespace VOKA;
using namespace edittest;

namespace
{
/** An edit of five tracks named "a" to "e". */
std::unique_ptr<Edit> makeFiveTrackEdit()
{
    return makeEdit("<EDIT><TRACK name=\"a\"/><TRACK name=\"b\"/><TRACK name=\"c\"/><TRACK name=\"d\"/>"
                    "<TRACK name=\"e\"/></EDIT>");
}

// Reads the name from the track's own XML, so a test can compare what would be saved with what
// getOutputName() reports. Only the first child of OUTPUTDEVICES is looked at, and "(none)" stands
// for a missing element or an element without children.
String writtenOutputName(Track& t)
{
    std::unique_ptr<XmlElement> e(t.createXml());
    auto* devices = e->findChildWithTag("OUTPUTDEVICES");
    return devices != nullptr && devices->getFirstChild() != nullptr ? devices->getFirstChild()->getAttribute("name")
                                                                     : String("(none)");
}

// A filter with a fixed, known latency, so that the latency sums in the tests can be worked out by
// hand.
struct LatentFilter : public AudioFilter
{
    // The base class is constructed before the seconds member is set, which is why element() is
    // static and uses nothing from the object.
    explicit LatentFilter(double seconds) : AudioFilter(element()), seconds(seconds) {}
    double getLatencySeconds() const override { return seconds; }

    static XmlElement element()
    {
        XmlElement e("FILTER");
        e.setAttribute("type", "latent");
        e.setAttribute("id", AudioFilter::createNewFilterId());
        return e;
    }

    double seconds;
};
} // namespace

// A route that would close a loop is not made, but the requested name is still stored, so
// getOutputName() and getDestinationTrack() can disagree on purpose.
TEST(TrackRoutingTest, RoutingBackIntoAFeedingTrackKeepsOnlyTheName)
{
    auto edit = makeFiveTrackEdit();
    auto* a = edit->getTrack(0);
    auto* b = edit->getTrack(1);

    // The number picks the track; the bracketed name is accepted along with it.
    a->getOutput().setOutputByName("track 2 (b)", false);
    EXPECT_EQ(a->getOutput().getDestinationTrack(), b);
    EXPECT_TRUE(a->getOutput().feedsInto(b));

    // a already feeds b, so this would close the loop a -> b -> a. b gets no destination, and a's
    // existing route must stay as it was.
    b->getOutput().setOutputByName("track 1", false);
    EXPECT_EQ(b->getOutput().getDestinationTrack(), nullptr);
    EXPECT_EQ(b->getOutput().getOutputName(), String("track 1"));
    EXPECT_EQ(a->getOutput().getDestinationTrack(), b);

    // through a chain as well: a -> b -> c, then c -> a is refused
    b->getOutput().setOutputByName("track 3", false);
    auto* c = edit->getTrack(2);
    EXPECT_TRUE(a->getOutput().feedsInto(c));
    c->getOutput().setOutputByName("track 1", false);
    EXPECT_EQ(c->getOutput().getDestinationTrack(), nullptr);

    // a track never feeds itself, and other cases and numbers are names only
    struct Case
    {
        const char* name;
        bool routed;
    };
    // All of these are set on the fifth track, so "track 5" is the track itself. "track 9" and
    // "track 0" lie outside the five tracks, and the twenty-digit number is too large for a 64-bit
    // integer, so parsing it must not wrap round to a valid track. "Track 4" shows that the prefix
    // is case-sensitive when setting a route.
    for (auto k : { Case { "track 4", true }, Case { "Track 4", false }, Case { "track 5", false },
                    Case { "track 9", false }, Case { "track ", false }, Case { "track 0", false },
                    Case { "track 99999999999999999999", false }, Case { "speakers", false } })
    {
        edit->getTrack(4)->getOutput().setOutputByName(k.name, false);
        EXPECT_EQ(edit->getTrack(4)->getOutput().getDestinationTrack() != nullptr, k.routed) << k.name;
        if (!k.routed)
        {
            EXPECT_EQ(edit->getTrack(4)->getOutput().getOutputName(), String(k.name));
        }
    }
}

TEST(TrackRoutingTest, WrittenNamesDescriptionsAndMatching)
{
    auto edit = makeFiveTrackEdit();
    auto* a = edit->getTrack(0);
    // The bracketed name is out of date on purpose. The XML keeps only "track 3", and the
    // description takes the name from the destination track as it is now, so it shows "c".
    a->getOutput().setOutputByName("track 3 (old name of c)", false);
    EXPECT_EQ(writtenOutputName(*a), String("track 3"));
    EXPECT_EQ(a->getOutput().getDescription(), String("feeds into track 3 (c)"));

    // With this name the description drops the bracketed part that it showed for "c".
    edit->getTrack(2)->setName("Track for drums");
    EXPECT_EQ(a->getOutput().getDescription(), String("feeds into track 3"));

    // Matching is looser than setting: "TRACK 3 (c)" matches here although "Track 4" makes no
    // route in setOutputByName().
    EXPECT_TRUE(a->getOutput().isOutputName("track 3", false));
    EXPECT_TRUE(a->getOutput().isOutputName("TRACK 3 (c)", false));
    EXPECT_FALSE(a->getOutput().isOutputName("track 2", false));

    auto* b = edit->getTrack(1);
    // A name that is no track is kept with its capitals in the description and the XML, while
    // isOutputName() still ignores case.
    b->getOutput().setOutputByName("Speakers", false);
    EXPECT_EQ(b->getOutput().getDescription(), String("Speakers"));
    EXPECT_TRUE(b->getOutput().isOutputName("speakers", false));
    EXPECT_EQ(writtenOutputName(*b), String("Speakers"));

    // The first argument selects the midi default; the name set before it is replaced.
    b->getOutput().setDefaultOutput(true, false);
    EXPECT_EQ(b->getOutput().getOutputName(), String("(default midi output)"));
}

TEST(TrackRoutingTest, RoutingFollowsMovesAndEndsWithTheDestination)
{
    auto edit = makeFiveTrackEdit();
    auto* a = edit->getTrack(0);
    auto* c = edit->getTrack(2);
    a->getOutput().setOutputByName("track 3", false);

    // The order becomes a, b, d, e, c, so c is now the fifth track. The route holds on to the
    // track and not to its number, so the name reported and written changes from "track 3" to
    // "track 5".
    edit->moveTrack(2, 4);
    EXPECT_EQ(a->getOutput().getDestinationTrack(), c);
    EXPECT_EQ(a->getOutput().getOutputName(), String("track 5"));
    EXPECT_EQ(writtenOutputName(*a), String("track 5"));

    edit->moveTrack(0, 3); // the feeding track moves too
    EXPECT_EQ(a->getOutput().getDestinationTrack(), c);

    auto& um = edit->getUndoManager();
    // Starting a transaction here makes the undo below take back the deletion alone.
    um.beginNewTransaction("delete");
    edit->deleteTrack(c, true);
    EXPECT_EQ(a->getOutput().getDestinationTrack(), nullptr);
    EXPECT_FALSE(a->getOutput().feedsIntoAnotherTrack());

    um.undo(); // the same track object comes back, and so does the routing
    EXPECT_EQ(a->getOutput().getDestinationTrack(), c);
}

TEST(TrackRoutingTest, LoadingResolvesTracksReadLaterAndRefusesLoops)
{
    // a names track 3 before that track has been read, so names can only be resolved once the
    // later tracks exist. c names track 1 in return, which would make a loop. The spaces round b's
    // second name must not stop it from resolving, and d's empty name gives the default output.
    auto edit = makeEdit("<EDIT>"
                         "<TRACK name=\"a\"><OUTPUTDEVICES><DEVICE name=\"track 3\"/></OUTPUTDEVICES></TRACK>"
                         "<TRACK name=\"b\"><OUTPUTDEVICES><DEVICE name=\"x\"/><DEVICE name=\" track 3 \"/>"
                         "</OUTPUTDEVICES></TRACK>"
                         "<TRACK name=\"c\"><OUTPUTDEVICES><DEVICE name=\"track 1\"/></OUTPUTDEVICES></TRACK>"
                         "<TRACK name=\"d\"><OUTPUTDEVICES><DEVICE name=\"\"/></OUTPUTDEVICES></TRACK>"
                         "<TRACK name=\"e\"/>"
                         "</EDIT>");
    auto* a = edit->getTrack(0);
    auto* b = edit->getTrack(1);
    auto* c = edit->getTrack(2);

    // b's last DEVICE wins; of a and c, which name each other, only one feeds
    EXPECT_EQ(b->getOutput().getDestinationTrack(), c);
    // Comparing the two conditions with NE works as an exclusive or: exactly one of the routes
    // must exist, and the test leaves open which one.
    EXPECT_NE(a->getOutput().getDestinationTrack() != nullptr, c->getOutput().getDestinationTrack() != nullptr);
    EXPECT_FALSE(a->getOutput().feedsInto(a));
    EXPECT_FALSE(c->getOutput().feedsInto(c));

    EXPECT_EQ(edit->getTrack(3)->getOutput().getOutputName(), String("(default audio output)"));
    EXPECT_EQ(edit->getTrack(4)->getOutput().getOutputName(), String("(default audio output)"));
    // Resolving the routes and refusing one of them while loading must not mark the edit as
    // changed.
    EXPECT_FALSE(edit->hasChangedSinceSaved());

    // a new track takes the output of the track before it
    auto* made = edit->insertNewTrack(2, nullptr);
    // b, at index 1, feeds c, so the track inserted after it does too. The comparison uses the
    // pointer because the insertion moves c along.
    EXPECT_EQ(made->getOutput().getDestinationTrack(), c);
}

TEST(TrackRoutingTest, SetTrackOutputCommandIsUndoable)
{
    auto edit = makeFiveTrackEdit();
    auto* a = edit->getTrack(0);
    auto& um = edit->getUndoManager();

    // Each route gets its own transaction, so each undo steps back once: "monitors", then track 2,
    // then the default output. The redo returns to track 2.
    um.beginNewTransaction("route");
    a->getOutput().setOutputByName("track 2", true);
    EXPECT_EQ(a->getOutput().getDestinationTrack(), edit->getTrack(1));
    um.beginNewTransaction("route again");
    a->getOutput().setOutputByName("monitors", true);
    EXPECT_EQ(a->getOutput().getOutputName(), String("monitors"));

    um.undo();
    EXPECT_EQ(a->getOutput().getDestinationTrack(), edit->getTrack(1));
    um.undo();
    EXPECT_EQ(a->getOutput().getOutputName(), String("(default audio output)"));
    um.redo();
    EXPECT_EQ(a->getOutput().getDestinationTrack(), edit->getTrack(1));

    // Index 7 does not exist in an edit of five tracks. Both directions must report failure
    // instead of reaching for a track.
    SetTrackOutputCommand missing(*edit, 7, "track 1");
    EXPECT_FALSE(missing.perform());
    EXPECT_FALSE(missing.undo());
}

TEST(TrackRoutingTest, FreezingAFeedingTrackIsRefusedAndRoutingThaws)
{
    // The window has to exist while the freeze is refused, because the refusal is read back from
    // its error bubble.
    MainWindow window;
    auto edit = makeFiveTrackEdit();
    auto* a = edit->getTrack(0);
    auto* b = edit->getTrack(1);
    a->getOutput().setOutputByName("track 2", false);

    // Muting first makes it visible if a refused freeze touches the mute state.
    a->setMute(true);
    a->setFrozen(true);
    EXPECT_FALSE(a->isFrozen());
    EXPECT_TRUE(a->isMuted()); // nothing changed
    EXPECT_EQ(window.getLastErrorBubbleText(),
              String("Tracks which output to another track can't themselves be frozen; instead, you should freeze "
                     "the track they input into."));

    // the track fed into can be frozen; a new routing into it thaws it
    b->setFrozen(true);
    EXPECT_TRUE(b->isFrozen());
    // b is frozen when c starts to feed it; the routing call itself thaws b, with no separate
    // step.
    edit->getTrack(2)->getOutput().setOutputByName("track 2", false);
    EXPECT_FALSE(b->isFrozen());

    // changing a feeding track's output thaws the tracks it fed into
    b->setFrozen(true);
    // a has fed b since the start of the test. Sending it to a device instead of a track is enough
    // to thaw b, which was frozen again just before.
    a->getOutput().setOutputByName("speakers", false);
    EXPECT_FALSE(b->isFrozen());
}

// The flag passed to getLatencySeconds() decides whether the tracks further along the route are
// added to the track's own latency.
TEST(TrackRoutingTest, AutomaticLatencyAddsTheDownstreamTracks)
{
    auto edit = makeFiveTrackEdit();
    auto* a = edit->getTrack(0);
    auto* b = edit->getTrack(1);
    AudioFilterPtr latent(new LatentFilter(0.01));
    a->getFilterList().insertFilter(latent.get(), -1);

    EXPECT_NEAR(a->getLatencySeconds(true), 0.01, 1e-12);

    // With automatic latency off, b contributes its manual value, so a's total is 0.01 + 0.02 =
    // 0.03. Passing false still gives a's own 0.01.
    b->setUseAutoLatency(false, nullptr);
    b->setManualLatency(0.02, nullptr);
    a->getOutput().setOutputByName("track 2", false);
    EXPECT_NEAR(a->getLatencySeconds(true), 0.03, 1e-12);
    EXPECT_NEAR(a->getLatencySeconds(false), 0.01, 1e-12);

    // and further down the chain
    auto* c = edit->getTrack(2);
    c->setUseAutoLatency(false, nullptr);
    // A manual latency may be negative and then lowers the sum: 0.01 + 0.02 - 0.005 = 0.025.
    c->setManualLatency(-0.005, nullptr);
    b->getOutput().setOutputByName("track 3", false);
    EXPECT_NEAR(a->getLatencySeconds(true), 0.025, 1e-12);
}

// Mute and solo exclude each other here, so switching one on switches the other off. The change
// that was asked for is reported first and its side effect second.
TEST(TrackRoutingTest, ControllersHearMuteThenSolo)
{
    auto edit = makeFiveTrackEdit();
    auto* controllers = ExternalControllerManager::getInstance();
    auto* c = edit->getTrack(2);

    c->setSolo(true);
    // The manager is shared and has just recorded the solo above, so the list is emptied to leave
    // only what the next call sends.
    controllers->clearReceivedNotifications();
    c->setMute(true);
    auto received = controllers->getReceivedNotifications();
    // This has to be an ASSERT, since the lines below index into the list and must not run if it
    // is shorter.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].operation, String("muteChanged"));
    EXPECT_EQ(received[0].trackIndex, 2);
    EXPECT_TRUE(received[0].value);
    EXPECT_EQ(received[1].operation, String("soloChanged"));
    EXPECT_FALSE(received[1].value);

    controllers->clearReceivedNotifications();
    c->setSolo(true);
    received = controllers->getReceivedNotifications();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].operation, String("soloChanged"));
    EXPECT_TRUE(received[0].value);
    EXPECT_EQ(received[1].operation, String("muteChanged"));
    EXPECT_FALSE(received[1].value);

    controllers->clearReceivedNotifications();
    c->setSolo(true); // unchanged: nothing sent
    EXPECT_TRUE(controllers->getReceivedNotifications().empty());
}

TEST(TrackRoutingTest, ExpandAndCollapseInBothModes)
{
    testsupport::TempHome home; // the mode is a user setting, kept under HOME
    for (const char* mode : { "0", "1" })
    {
        UserSettings::getInstance()->setValue("trackExpansionMode", mode);
        auto edit = makeFiveTrackEdit();
        auto* t = edit->getTrack(1);
        const bool firstMode = String(mode) == "0";

        // Heights after four toggles from the starting 50. Mode "0" alternates 270, 50, 270, 50;
        // mode "1" goes through three sizes, 270, 500, 50, and then 270 again.
        double expected[] = { 270, firstMode ? 50.0 : 500.0, firstMode ? 270.0 : 50.0, firstMode ? 50.0 : 270.0 };
        for (double h : expected)
        {
            t->toggleExpanded();
            EXPECT_DOUBLE_EQ(t->getHeight(), h) << "mode " << mode;
        }
    }
    // The setting outlives the loop, which ends in mode "1", so it is put back before the checks
    // below.
    UserSettings::getInstance()->setValue("trackExpansionMode", "0");

    // collapsing a tall track scrolls by half the height removed, never past the top
    auto edit = makeFiveTrackEdit();
    for (int i = 0; i < 5; ++i)
        edit->setTrackHeight(i, 300);
    edit->setTrackViewTop(0, -600, false);
    ASSERT_DOUBLE_EQ(edit->getTrackAreaTop(), -600);
    // Going from 300 to 50 removes 250, and half of that is 125, so the top moves from -600 to
    // -475. The second collapse adds another 125 and gives -350.
    edit->getTrack(3)->collapse();
    EXPECT_DOUBLE_EQ(edit->getTrack(3)->getHeight(), 50);
    EXPECT_DOUBLE_EQ(edit->getTrackAreaTop(), -475);
    edit->getTrack(4)->collapse();
    EXPECT_DOUBLE_EQ(edit->getTrackAreaTop(), -350);

    edit->setTrackHeight(0, 170); // below 180: no scroll
    edit->getTrack(0)->collapse();
    EXPECT_DOUBLE_EQ(edit->getTrackAreaTop(), -350);

    // Two calls go from 50 through 270 to 500, although the mode is "0", in which toggleExpanded()
    // goes back to 50 after 270.
    edit->getTrack(0)->expand();
    edit->getTrack(0)->expand();
    EXPECT_DOUBLE_EQ(edit->getTrack(0)->getHeight(), 500);
}

TEST(TrackRoutingTest, DoubleSorterOrdersSnapTimes)
{
    DoubleSorter sorter;
    EXPECT_EQ(sorter.compare(1.0, 2.0), -1);
    EXPECT_EQ(sorter.compare(2.0, 1.0), 1);
    // Negative and positive zero must count as equal, or the order of such times would depend on
    // their sign bit.
    EXPECT_EQ(sorter.compare(-0.0, 0.0), 0);

    Array<double> times;
    for (double v : { 5.0, -1.0, 3.5, 3.5, 0.0, 100.0, 2.0 })
        times.add(v);
    // The last argument is the index of the last element, not the count, hence the - 1.
    sortElements(sorter, times.getRawDataPointer(), 0, times.size() - 1);
    for (int i = 1; i < times.size(); ++i)
        EXPECT_LE(times[i - 1], times[i]);
}

//==============================================================================
namespace
{
// Gives each freeze test a temporary home and a message pump it drives itself. The members are
// constructed before SetUp() and destroyed after TearDown(), so both resets of the temporary
// directory instance happen while the temporary home is in place.
struct FreezeFixture : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;

    void SetUp() override { TempDirectory::resetInstanceForTesting(); }
    void TearDown() override { TempDirectory::resetInstanceForTesting(); }

    // Puts a file where the edit expects the frozen audio for this device id. The content is plain
    // text, because the tests look only at whether the file exists.
    static File makeFreezeFile(Edit& edit, const char* deviceId)
    {
        const File f(edit.getFreezeFile(deviceId));
        EXPECT_TRUE(f.replaceWithText("frozen audio"));
        return f;
    }

    static int numFreezeFiles(Edit& edit)
    {
        // The edit fills the array with its own freeze files only; the count has to be taken
        // before clear() empties it.
        OwningArray<File> files;
        edit.getFreezeFiles(files);
        const int n = files.size();
        files.clear(true);
        return n;
    }
};

// The media id is fixed, and tracks a and c are marked as frozen while b is not.
const char* const frozenEdit = "<EDIT mediaId=\"3/7\"><TRACK name=\"a\" frozen=\"1\"/><TRACK name=\"b\"/>"
                               "<TRACK name=\"c\" frozen=\"1\"/></EDIT>";
} // namespace

TEST_F(FreezeFixture, FreezeFileNames)
{
    auto edit = makeEdit();
    // The media id contains a '/', which would split the file name into a directory and a name, so
    // it appears there as '-'.
    const String idText(edit->getMediaId().toString().replaceChar('/', '-'));
    EXPECT_EQ(edit->getFreezeFile("1a2b").getFileName(), "freeze_" + idText + "_1a2b.freeze");
    EXPECT_EQ(edit->getFreezeFile("1a2b").getParentDirectory(), TempDirectory::getInstance()->getDirectory());

    makeFreezeFile(*edit, "1a2b");
    makeFreezeFile(*edit, "ff");
    // This id starts with the edit's own id and goes on with a "5". A search for the bare id as a
    // prefix would take the file too, so the separator after the id has to be part of the match.
    const File otherEdits(TempDirectory::getInstance()->getChildFile("freeze_" + idText + "5_1a2b.freeze"));
    ASSERT_TRUE(otherEdits.replaceWithText("another edit's"));
    EXPECT_EQ(numFreezeFiles(*edit), 2);

    edit->checkFrozenTrackFiles(); // no frozen track: the edit's own files go
    EXPECT_EQ(numFreezeFiles(*edit), 0);
    EXPECT_TRUE(otherEdits.exists());
}

TEST_F(FreezeFixture, LoadedFrozenTracksWithoutFreezeFilesThaw)
{
    // The fixture's directory holds no freeze files for this edit, so the frozen flags read from
    // the XML cannot stand.
    auto edit = makeEdit(frozenEdit);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(edit->getTrack(i)->isFrozen()) << i;
    EXPECT_DOUBLE_EQ(edit->getTrackHeight(0), 50);
    // Thawing during the load counts neither as an edit by the user nor as a request for a new
    // freeze update.
    EXPECT_FALSE(edit->hasChangedSinceSaved());
    EXPECT_FALSE(edit->isFrozenTrackUpdatePending());
}

TEST_F(FreezeFixture, FreezeFilesOfNoPresentDeviceOrNoFrozenTrackAreDeleted)
{
    {
        auto edit = makeEdit(frozenEdit);
        makeFreezeFile(*edit, "1a2b");
        // Loading has already thawed this track for want of a file, so it must be frozen again.
        // The pump is not run here, which leaves the file in place until the check is called
        // directly.
        edit->getTrack(0)->setFrozen(true);
        ASSERT_TRUE(edit->getTrack(0)->isFrozen());
        // no output device has the file's id: the file goes and the track thaws
        edit->checkFrozenTrackFiles();
        EXPECT_FALSE(edit->getTrack(0)->isFrozen());
        EXPECT_EQ(numFreezeFiles(*edit), 0);
    }
    {
        auto edit = makeEdit("<EDIT mediaId=\"3/7\"><TRACK name=\"a\"/></EDIT>");
        // No track is frozen in this edit, so a leftover file has no use and the check deletes it.
        const File left(makeFreezeFile(*edit, "1a2b"));
        edit->checkFrozenTrackFiles();
        EXPECT_FALSE(left.exists());
    }
}

TEST_F(FreezeFixture, FreezingAsksForOneUpdateWhichReplacesTheFiles)
{
    auto edit = makeEdit("<EDIT mediaId=\"3/7\"><TRACK name=\"a\"/><TRACK name=\"b\"/></EDIT>");
    pump.advance(20);
    const File old(makeFreezeFile(*edit, "1a2b"));

    edit->getTrack(0)->setFrozen(true);
    edit->getTrack(1)->setFrozen(true);
    // Freezing only asks for the update. The old file therefore survives both calls and goes when
    // the pump delivers the message.
    EXPECT_TRUE(edit->isFrozenTrackUpdatePending());
    EXPECT_TRUE(old.exists());

    pump.dispatchPending();
    EXPECT_FALSE(edit->isFrozenTrackUpdatePending());
    EXPECT_FALSE(old.exists());
    // nothing renders them yet, and the flags stand as set
    EXPECT_TRUE(edit->getTrack(0)->isFrozen());
    EXPECT_TRUE(edit->getTrack(1)->isFrozen());
    // b starts at 15, so the frozen track above it takes up 15 and not the usual 50.
    EXPECT_DOUBLE_EQ(edit->getTrack(1)->getYPosition(), 15);
}

TEST(TrackRoutingTest, FeedingTracksCountTowardsTheEnd)
{
    auto edit = makeFiveTrackEdit();
    auto* a = edit->getTrack(0);
    auto* b = edit->getTrack(1);
    auto* c = edit->getTrack(2);
    // The clips are given as start and length, so a's ends at 10 + 30 = 40. It reaches c through
    // b, which is why c reports 40 although its own last clip ends at 20. The fourth track has no
    // clips and nothing feeding it, so it gives 0.
    addClip(*a, 10, 30);
    addClip(*b, 0, 5);
    addClip(*c, 0, 20);
    a->getOutput().setOutputByName("track 2", false);
    b->getOutput().setOutputByName("track 3", false);

    EXPECT_DOUBLE_EQ(c->getEndOfLastClip(), 20);
    EXPECT_DOUBLE_EQ(c->getEndIncludingFeedingTracks(), 40);
    EXPECT_DOUBLE_EQ(b->getEndIncludingFeedingTracks(), 40);
    EXPECT_DOUBLE_EQ(a->getEndIncludingFeedingTracks(), 40);
    EXPECT_DOUBLE_EQ(edit->getTrack(3)->getEndIncludingFeedingTracks(), 0);
}

// By id the chain reads 1/5, 1/6, 1/5, 1/6, and the last track names the first. A walk along the
// routes has to end even though ids repeat, so the main thing tested is that each call returns at
// all.
TEST(TrackRoutingTest, TracksSharingAnIdCannotMakeRoutingLoopForever)
{
    // pasted tracks keep the ids they were copied with
    auto edit = makeEdit("<EDIT>"
                         "<TRACK mediaId=\"1/5\" name=\"a\"><OUTPUTDEVICES><DEVICE name=\"track 2\"/></OUTPUTDEVICES>"
                         "</TRACK>"
                         "<TRACK mediaId=\"1/6\" name=\"b\"><OUTPUTDEVICES><DEVICE name=\"track 3\"/></OUTPUTDEVICES>"
                         "</TRACK>"
                         "<TRACK mediaId=\"1/5\" name=\"a copy\"><OUTPUTDEVICES><DEVICE name=\"track 4\"/>"
                         "</OUTPUTDEVICES></TRACK>"
                         "<TRACK mediaId=\"1/6\" name=\"b copy\"><OUTPUTDEVICES><DEVICE name=\"track 1\"/>"
                         "</OUTPUTDEVICES></TRACK>"
                         "</EDIT>");
    for (int i = 0; i < 4; ++i)
    {
        auto* t = edit->getTrack(i);
        // The clip on track i runs from i to i + 1, so the latest end is 3 + 1 = 4. That is the
        // upper bound below, whichever of the routes were accepted.
        addClip(*t, i, 1);
        EXPECT_TRUE(std::isfinite(t->getLatencySeconds(true)));
        EXPECT_LE(t->getEndIncludingFeedingTracks(), 4.0);
        (void) t->getOutput().feedsInto(edit->getTrack(0));
        std::unique_ptr<XmlElement> written(t->createXml());
        EXPECT_NE(written->findChildWithTag("OUTPUTDEVICES"), nullptr);
    }
}

TEST(TrackRoutingTest, SoloingEveryTrackInTurnClearsTheSolos)
{
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/><TRACK name=\"b\" mute=\"1\"/><TRACK name=\"c\"/></EDIT>");
    edit->getTrack(0)->setSolo(true);
    edit->getTrack(2)->setSolo(true);
    EXPECT_TRUE(edit->getTrack(2)->isSolo());
    // b is not soloed while a and c are, and it also starts out muted.
    EXPECT_FALSE(edit->isTrackAudible(1));

    // With b added, all three tracks would be soloed, which is the same as no solo, so the solos
    // are cleared and all the tracks are heard again.
    edit->getTrack(1)->setSolo(true); // the last one: every solo goes
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(edit->getTrack(i)->isSolo()) << i;
    EXPECT_TRUE(edit->isTrackAudible(0));
    EXPECT_TRUE(edit->isTrackAudible(1)); // soloing it cleared its mute
    EXPECT_TRUE(edit->isTrackAudible(2));
}
