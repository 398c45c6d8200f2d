/*
 * Checks how wave clips are read from XML, changed, undone and written back. Clips come either
 * from XML text, which goes through the reading rules, or straight from addClip(), and in both
 * cases the track keeps them alive while the tests use plain pointers. Changes to fades go through
 * the edit's UndoManager, so the tests count its transactions as well as the values. The last test
 * follows clip times into source times, which differ by the clip's speed.
 */
#include "library/core/UndoManager.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/TestProjects.h"
#include "wave/WaveAudioClip.h"
#include "wave/WaveClipCommands.h"

using namespace VOKA;
using namespace edittest;

namespace
{
struct WaveClipFixture : public ::testing::Test
{
    // Must stay the first member: the two references below point into the edit and are initialised
    // in the order of declaration.
    std::unique_ptr<Edit> edit = makeEdit();
    Track& track = *edit->getTrack(0);
    UndoManager& um = edit->getUndoManager();

    // Reads the text as a clip and adds it to the track. The local reference ends on return, so
    // the pointer is good only while the track holds the clip. Answers null when the text makes no
    // wave clip.
    WaveAudioClip* load(const char* clipText)
    {
        auto e = parse(clipText);
        auto clip = Clip::createFromXml(*e, &track, 1);
        track.addClip(clip.get());
        return dynamic_cast<WaveAudioClip*>(clip.get());
    }

    // A clip without any attributes beyond its place, for tests where the XML reading plays no
    // part.
    WaveAudioClip* add(double start, double length, double offset = 0.0)
    {
        return dynamic_cast<WaveAudioClip*>(addClip(track, start, length, "wave", offset));
    }
};
} // namespace

TEST_F(WaveClipFixture, OwnAttributesAndKeptOnesRoundTripInTheirPlaces)
{
    // The fades add up to 4.5 s in a clip of 8 s, so reading leaves them unscaled. The attribute
    // "later" has no getter here and must still come back, as must the exact text of the gain.
    const char* text = "<CLIP name=\"a\" type=\"wave\" start=\"1\" length=\"8\" offset=\"0.5\" gain=\"-3.0999999\" "
                       "pan=\"0.25\" fadeIn=\"3\" fadeInType=\"2\" fadeOut=\"1.5\" fadeOutType=\"4\" loopStart=\"2\" "
                       "loopLength=\"4\" channels=\"l\" timeStretch=\"1\" stretchMode=\"2\" later=\"x\" "
                       "mediaId=\"1/9\"><FILTER type=\"vst\" id=\"0/a\"/></CLIP>";
    auto* c = load(text);
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(c->getFadeIn(), 3);
    EXPECT_DOUBLE_EQ(c->getFadeOut(), 1.5);
    EXPECT_EQ(c->getFadeInType(), 2);
    EXPECT_EQ(c->getFadeOutType(), 4);
    EXPECT_DOUBLE_EQ(c->getLoopStart(), 2);
    EXPECT_DOUBLE_EQ(c->getLoopLength(), 4);
    ASSERT_EQ(c->getFilterList()->size(), 1); // the clip's own chain
    // The part of the id after the slash is hexadecimal: "a" is 10.
    EXPECT_EQ(c->getFilterList()->getFilter(0)->getFilterId(), 10);

    std::unique_ptr<XmlElement> written(c->createXml());
    written->setAttribute("mediaId", c->getMediaId().toString()); // the track writes it
    // The expected text takes the same way through parse() and toText(), so only real differences
    // in content or attribute order show up.
    auto expected = parse(text);
    EXPECT_EQ(toText(*written), toText(*expected));
}

TEST_F(WaveClipFixture, DefaultsAreNotWritten)
{
    // Each value here is a default or means none, among them a negative loop start and a fade-out
    // that is not a number, which has to be read as 0.
    auto* c = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" fadeIn=\"0\" fadeInType=\"1\" "
                   "loopStart=\"-1\" fadeOut=\"nan\"/>");
    ASSERT_NE(c, nullptr);
    std::unique_ptr<XmlElement> written(c->createXml());
    for (auto* name : { "fadeIn", "fadeInType", "fadeOut", "fadeOutType", "loopStart", "loopLength" })
        EXPECT_FALSE(written->hasAttribute(name)) << name;
    EXPECT_DOUBLE_EQ(c->getFadeOut(), 0);
}

TEST_F(WaveClipFixture, FadesLongerThanTheClipAreScaledToFit)
{
    // read: the stored values themselves shrink
    auto* read = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" fadeIn=\"3\" fadeOut=\"2\"/>");
    // 3 + 2 = 5 s don't fit into 4 s, so both are multiplied by 4/5, which keeps their proportion.
    EXPECT_DOUBLE_EQ(read->getStoredFadeIn(), 2.4);
    EXPECT_DOUBLE_EQ(read->getStoredFadeOut(), 1.6);

    // shortened later: only the lengths used shrink; the stored ones are written
    auto* c = load("<CLIP type=\"wave\" start=\"10\" length=\"8\" offset=\"0\" fadeIn=\"3\" fadeOut=\"2\"/>");
    c->setLength(4, true, false);
    EXPECT_DOUBLE_EQ(c->getFadeIn(), 2.4);
    EXPECT_DOUBLE_EQ(c->getFadeOut(), 1.6);
    std::unique_ptr<XmlElement> written(c->createXml());
    EXPECT_EQ(written->getAttribute("fadeIn"), String("3"));
    EXPECT_EQ(written->getAttribute("fadeOut"), String("2"));

    // a negative fade in the file counts as none, so the other still fits
    auto* negative = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" fadeIn=\"-5\" fadeOut=\"10\"/>");
    // Had the -5 been added in, the sum would be 5 and the fade-out would come out as 10 * 4/5 =
    // 8, longer than the clip.
    EXPECT_DOUBLE_EQ(negative->getFadeIn(), 0);
    EXPECT_DOUBLE_EQ(negative->getFadeOut(), 4);
}

TEST_F(WaveClipFixture, SettingAFadeShortensTheOtherAndIsOneUndoableStep)
{
    auto* c = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" fadeOut=\"2\"/>");
    // Opening a transaction doesn't count as one until an action is performed in it, as the zero
    // below shows.
    um.beginNewTransaction("fades");

    // The fade-in stays at 0, so the call answers false and records nothing.
    EXPECT_FALSE(c->setFadeIn(-1));
    EXPECT_EQ(um.getNumTransactions(), 0);

    EXPECT_TRUE(c->setFadeIn(3));
    EXPECT_DOUBLE_EQ(c->getFadeIn(), 3);
    EXPECT_DOUBLE_EQ(c->getFadeOut(), 1);
    // Both fades change in a single action, so one undo can't leave them overlapping.
    EXPECT_EQ(um.getNumTransactions(), 1);
    EXPECT_EQ(um.getNumActionsInTransaction(0), 1);

    // Setting the value it already has is no change and answers false.
    EXPECT_FALSE(c->setFadeIn(3));
    EXPECT_TRUE(c->setFadeOut(10)); // clamped to the clip, the fade-in gives way
    EXPECT_DOUBLE_EQ(c->getFadeOut(), 4);
    EXPECT_DOUBLE_EQ(c->getFadeIn(), 0);

    // No transaction was begun between the two changes, so this undo takes back both and returns
    // to the 0 and 2 of the start.
    ASSERT_TRUE(um.undo());
    EXPECT_DOUBLE_EQ(c->getFadeIn(), 0);
    EXPECT_DOUBLE_EQ(c->getFadeOut(), 2);
    ASSERT_TRUE(um.redo());
    EXPECT_DOUBLE_EQ(c->getFadeOut(), 4);
}

TEST_F(WaveClipFixture, FadeTypesChangeThroughTheSameCommand)
{
    auto* c = add(0, 4);
    // Does nothing when called; it is there so that the clip has a listener to tell.
    struct Listener : public SelectableListener
    {
        virtual ~Listener() = default;
        void selectableObjectChanged(Selectable*) override {}
        void selectableObjectAboutToBeDeleted(Selectable*) override {}
    } listener;
    c->addListener(&listener);
    // Clears whatever is still pending from before, so that the check below sees only what
    // setFadeInType() causes.
    c->cancelPendingChange();

    um.beginNewTransaction("type");
    // Linear is already the type, so nothing goes into the undo history, but a change message is
    // still due.
    c->setFadeInType(WaveAudioClip::linearFade);
    EXPECT_EQ(um.getNumTransactions(), 0);
    EXPECT_TRUE(c->isChangePending()); // still tells its listeners

    c->setFadeOutType(WaveAudioClip::sCurveFade);
    EXPECT_EQ(c->getFadeOutType(), 4);
    EXPECT_EQ(c->getFadeInType(), 1);
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(c->getFadeOutType(), 1);
    // The listener is a local and the clip outlives it, so it has to be taken off here.
    c->removeListener(&listener);
}

TEST_F(WaveClipFixture, FadeCommandForAGoneClipFailsAndChangesNothing)
{
    auto* c = add(0, 4);
    // Copied while the clip exists: the pointer is no longer usable after removeClip(). The
    // command holds the id and looks for the clip when it runs, so a missing one is a plain
    // failure.
    const MediaId id = c->getMediaId();
    SetFadeInOutCommand command(id, 1, 1, 2, 2);
    track.removeClip(c, false); // the last reference goes with it

    EXPECT_FALSE(command.perform());
    EXPECT_FALSE(command.undo());

    // a MIDI clip with the id is not a wave clip either
    auto* midi = addClip(track, 0, 4, "midi");
    SetFadeInOutCommand onMidi(midi->getMediaId(), 1, 1, 2, 2);
    EXPECT_FALSE(onMidi.perform());
}

TEST_F(WaveClipFixture, SourceSectionsFollowTheLoopOrTheOffset)
{
    auto project = testsupport::makeTestProject(0x52, "sections");
    auto oldItem = testsupport::addTestItem(*project, 4, "wave", "old");
    auto newItem = testsupport::addTestItem(*project, 5, "wave", "new");

    // Offset 1 and length 3 are clip seconds. At speed 2 they are the source section from 2 s, 6 s
    // long.
    auto* plain = add(0, 3, 1);
    plain->setSpeed(2, false);
    plain->setSourceId(oldItem->getMediaId());
    // A looped clip needs only its loop from the source, whatever its own length: 2 * 2 = 4 s as
    // the start and 4 * 2 = 8 s as the length.
    auto* looped = load("<CLIP type=\"wave\" start=\"10\" length=\"20\" offset=\"0\" speed=\"2\" loopStart=\"2\" "
                        "loopLength=\"4\"/>");

    Array<MediaId> ids;
    Array<double> starts, lengths;
    // Both calls append to the same arrays, so index 0 is the plain clip and index 1 the looped
    // one.
    plain->addSourceSections(ids, starts, lengths);
    looped->addSourceSections(ids, starts, lengths);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[0], oldItem->getMediaId());
    EXPECT_DOUBLE_EQ(starts[0], 2);
    EXPECT_DOUBLE_EQ(lengths[0], 6);
    EXPECT_DOUBLE_EQ(starts[1], 4);
    EXPECT_DOUBLE_EQ(lengths[1], 8);

    // the copied section starts 1.5 s into the old file
    plain->moveContentBy(0, newItem->getMediaId(), 1.5);
    EXPECT_EQ(plain->getSourceId(), newItem->getMediaId());
    // The 1.5 s are source time, which at speed 2 is 0.75 s of clip time: 1 - 0.75 = 0.25.
    EXPECT_DOUBLE_EQ(plain->getOffset(), 0.25);
    looped->moveContentBy(0, newItem->getMediaId(), 4);
    // With a loop it is the loop start that moves, 2 - 4/2 = 0, and the offset stays as it was.
    EXPECT_DOUBLE_EQ(looped->getLoopStart(), 0);
    EXPECT_DOUBLE_EQ(looped->getOffset(), 0);
}
