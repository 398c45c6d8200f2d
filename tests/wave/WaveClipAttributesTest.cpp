/*
 * Loads wave clips from short XML texts and checks the values they end up with, then the XML they
 * write back. Most cases run one loop: attributes are put into a CLIP element, the clip is loaded,
 * its getters are compared, and createXml() is reduced to one line of words by
 * writtenWaveAttributes(). Reading and writing are checked separately because an accepted
 * attribute may be corrected, or may equal the default and so not be written. The later tests
 * cover fades in a shortened clip, the longest allowed length, channel choice and the filter list.
 */
#include "tests/wave/WaveClipTestSupport.h"

using namespace VOKA;
using namespace wavetests;

namespace
{
/** The wave attributes the clip writes, in order, as "name=value" words. */
std::string writtenWaveAttributes(WaveAudioClip& clip)
{
    // The element from createXml() belongs to the caller, so it is held here until its attributes
    // have been copied out as text.
    std::unique_ptr<XmlElement> e(clip.createXml());
    std::string out;
    // The output follows this list and not the order in the XML, so expected strings must name
    // attributes in this order. An attribute left out of the list would go unnoticed by the tests.
    for (auto* name : { "gain", "pan", "fadeIn", "fadeInType", "fadeOut", "fadeOutType", "loopStart", "loopLength",
                        "channels", "timeStretch", "stretchMode" })
        if (e->hasAttribute(name))
            out += std::string(out.empty() ? "" : " ") + name + "=" + e->getAttribute(name).toCString();
    return out;
}

// One row of the table: the attribute text to load, the state the getters must then report, and
// the words expected on writing.
struct ExpectedState
{
    const char* attributes;
    float gainDb, pan;
    double fadeIn, fadeOut, loopStart, loopLength;
    int fadeInType, fadeOutType;
    bool left, right;
    // -1 means no stretching. It is expected unless timeStretch is on, even where a stretchMode is
    // given.
    int stretchMode;
    const char* written;
};
} // namespace

// Each row also guards the defaults, since fields its attributes don't touch must still read 0,
// fade type 1 and both channels on. Bad values fall back by kind: a gain of nan becomes 0, one of
// 1e300 becomes 100, fade type 99 becomes 1, and stretch mode 7 becomes 1 when timeStretch is on.
TEST_F(WaveClipTest, ClipAttributesReadAndWriteAsTheFileFormatSays)
{
    const ExpectedState cases[] = {
        // nothing of its own: defaults, and nothing written back
        { "", 0, 0, 0, 0, 0, 0, 1, 1, true, true, -1, "" },
        { "timeStretch=\"1\"", 0, 0, 0, 0, 0, 0, 1, 1, true, true, 1, "timeStretch=1" },
        { "stretchMode=\"2\"", 0, 0, 0, 0, 0, 0, 1, 1, true, true, -1, "" },
        { "timeStretch=\"yes\" stretchMode=\"2\"", 0, 0, 0, 0, 0, 0, 1, 1, true, true, 2,
          "timeStretch=1 stretchMode=2" },
        { "timeStretch=\"1\" stretchMode=\"0\"", 0, 0, 0, 0, 0, 0, 1, 1, true, true, 0, "timeStretch=1 stretchMode=0" },
        // only lower-case l and r pick a channel
        { "channels=\"L\"", 0, 0, 0, 0, 0, 0, 1, 1, true, true, -1, "" },
        { "channels=\"l\"", 0, 0, 0, 0, 0, 0, 1, 1, true, false, -1, "channels=l" },
        { "channels=\"r\"", 0, 0, 0, 0, 0, 0, 1, 1, false, true, -1, "channels=r" },
        // pan is limited, a loud gain is kept, the float is widened on writing
        { "pan=\"1.5\"", 0, 1, 0, 0, 0, 0, 1, 1, true, true, -1, "pan=1" },
        { "pan=\"-7\"", 0, -1, 0, 0, 0, 0, 1, 1, true, true, -1, "pan=-1" },
        { "gain=\"40\"", 40, 0, 0, 0, 0, 0, 1, 1, true, true, -1, "gain=40" },
        { "gain=\"-3.1\"", -3.1f, 0, 0, 0, 0, 0, 1, 1, true, true, -1, "gain=-3.0999999" },
        { "fadeIn=\"1\" fadeInType=\"3\" fadeOut=\"2\" fadeOutType=\"4\" loopStart=\"1\" loopLength=\"2\"", 0, 0, 1, 2,
          1, 2, 3, 4, true, true, -1, "fadeIn=1 fadeInType=3 fadeOut=2 fadeOutType=4 loopStart=1 loopLength=2" },
        // outside input: nothing that is not finite, no absurd gain, no negative loop
        { "gain=\"nan\" pan=\"inf\" fadeIn=\"inf\" fadeOut=\"-inf\"", 0, 0, 0, 0, 0, 0, 1, 1, true, true, -1, "" },
        { "gain=\"1e30\"", 100, 0, 0, 0, 0, 0, 1, 1, true, true, -1, "gain=100" },
        { "gain=\"1e300\"", 100, 0, 0, 0, 0, 0, 1, 1, true, true, -1, "gain=100" },
        { "gain=\"-1e300\"", -1000, 0, 0, 0, 0, 0, 1, 1, true, true, -1, "gain=-1000" },
        { "loopStart=\"-5\" loopLength=\"-2\"", 0, 0, 0, 0, 0, 0, 1, 1, true, true, -1, "" },
        { "loopStart=\"nan\" loopLength=\"inf\"", 0, 0, 0, 0, 0, 0, 1, 1, true, true, -1, "" },
        { "fadeInType=\"0\" fadeOutType=\"99\" stretchMode=\"7\" timeStretch=\"1\"", 0, 0, 0, 0, 0, 0, 1, 1, true, true,
          1, "timeStretch=1" },
    };

    for (const auto& c : cases)
    {
        auto* clip = load(String("<CLIP type=\"wave\" start=\"0\" length=\"8\" offset=\"0\" ") + c.attributes + "/>");
        ASSERT_NE(clip, nullptr) << c.attributes;
        EXPECT_FLOAT_EQ(clip->getGainDb(), c.gainDb) << c.attributes;
        // The gain pointer holds the linear factor, which has to stay in step with the decibel
        // value.
        EXPECT_FLOAT_EQ(*clip->getGainPointer(), dbToGain(c.gainDb)) << c.attributes;
        // Checked on its own because two equal infinities would pass the comparison above.
        EXPECT_TRUE(std::isfinite(*clip->getGainPointer())) << c.attributes;
        EXPECT_FLOAT_EQ(clip->getPan(), c.pan) << c.attributes;
        EXPECT_DOUBLE_EQ(clip->getFadeIn(), c.fadeIn) << c.attributes;
        EXPECT_DOUBLE_EQ(clip->getFadeOut(), c.fadeOut) << c.attributes;
        EXPECT_EQ(clip->getFadeInType(), c.fadeInType) << c.attributes;
        EXPECT_EQ(clip->getFadeOutType(), c.fadeOutType) << c.attributes;
        EXPECT_DOUBLE_EQ(clip->getLoopStart(), c.loopStart) << c.attributes;
        EXPECT_DOUBLE_EQ(clip->getLoopLength(), c.loopLength) << c.attributes;
        EXPECT_EQ(clip->isUsingLeftChannel(), c.left) << c.attributes;
        EXPECT_EQ(clip->isUsingRightChannel(), c.right) << c.attributes;
        EXPECT_EQ(clip->getStretchMode(), c.stretchMode) << c.attributes;
        EXPECT_EQ(writtenWaveAttributes(*clip), c.written) << c.attributes;
        // Taken off again so that the next row starts without this clip on the track.
        track->removeClip(clip, false);
    }
}

// Names match in any case, and the first spelling in the text wins: fadeIn="0" followed by
// FADEIN="5" gives 0, which is the default and so is not written.
TEST_F(WaveClipTest, AnAttributeRepeatedInAnotherCaseIsReadOnceAndWrittenOnce)
{
    const struct
    {
        const char* attributes;
        float gainDb;
        double fadeIn;
        const char* written;
    } cases[] = {
        { "fadeIn=\"0\" FADEIN=\"5\"", 0, 0, "" },
        { "FADEIN=\"1\"", 0, 1, "fadeIn=1" },
        { "gain=\"-6\" GAIN=\"3\"", -6, 0, "gain=-6" },
        { "Gain=\"-6\" fadein=\"0.5\" unknownThing=\"7\"", -6, 0.5, "gain=-6 fadeIn=0.5" },
    };

    for (const auto& c : cases)
    {
        auto* clip = load(String("<CLIP type=\"wave\" start=\"0\" length=\"2\" offset=\"0\" ") + c.attributes + "/>");
        ASSERT_NE(clip, nullptr) << c.attributes;
        EXPECT_FLOAT_EQ(clip->getGainDb(), c.gainDb) << c.attributes;
        EXPECT_DOUBLE_EQ(clip->getFadeIn(), c.fadeIn) << c.attributes;
        EXPECT_EQ(writtenWaveAttributes(*clip), c.written) << c.attributes;

        // each name once, whatever its case, and a second save writes what the first did
        std::unique_ptr<XmlElement> first(clip->createXml());
        // The id is dropped from both texts, so they can be compared on everything else and the
        // copy is not read under the id of the clip still on the track.
        first->removeAttribute("mediaId");
        // Compares each attribute with those after it, which covers every pair once.
        for (auto* a = first->getFirstAttribute(); a != nullptr; a = a->next)
            for (auto* b = a->next; b != nullptr; b = b->next)
                EXPECT_FALSE(a->name.equalsIgnoreCase(b->name)) << c.attributes << ": " << a->name.toCString();
        // A name the clip doesn't know is carried through to the written XML, and must not appear
        // when it wasn't in the text.
        EXPECT_EQ(first->hasAttribute("unknownThing"), String(c.attributes).contains("unknownThing"));
        auto* reread = load(edittest::toText(*first), edit->getTrack(1));
        ASSERT_NE(reread, nullptr) << c.attributes;
        std::unique_ptr<XmlElement> second(reread->createXml());
        second->removeAttribute("mediaId");
        EXPECT_EQ(edittest::toText(*second), edittest::toText(*first)) << c.attributes;
        track->removeClip(clip, false);
        edit->getTrack(1)->removeClip(reread, false);
    }
}

// A clip made by its constructor starts in stretch mode 1, unlike one loaded without timeStretch,
// which gets -1. The difference shows on saving, as only the constructed clip writes
// timeStretch=1.
TEST_F(WaveClipTest, AClipOnlyConstructedStretchesInNormalMode)
{
    ClipPtr clip(new WaveAudioClip(MediaId(1234, 1)));
    // A plain pointer to the object that the ClipPtr holds, so it is good only while that
    // reference lasts.
    auto* wave = static_cast<WaveAudioClip*>(clip.get());
    EXPECT_EQ(wave->getStretchMode(), 1);
    EXPECT_EQ(writtenWaveAttributes(*wave), "timeStretch=1");
    EXPECT_EQ(wave->getGainDb(), 0.0f);
    EXPECT_EQ(*wave->getGainPointer(), 1.0f);
    EXPECT_TRUE(wave->isUsingLeftChannel() && wave->isUsingRightChannel());
}

// Fades of 3 and 2 need 5 seconds but the clip has 4, so both are scaled by 4/5 to 2.4 and 1.6.
// The written attributes keep the full 3 and 2, so the scaling in use does not alter what is
// saved.
TEST_F(WaveClipTest, FadesLongerThanAShortenedClipAreUsedScaledAndReadBackScaled)
{
    auto* clip = load("<CLIP type=\"wave\" start=\"0\" length=\"10\" offset=\"0\" fadeIn=\"3\" fadeOut=\"2\"/>");
    clip->setLength(4, true, false);
    EXPECT_DOUBLE_EQ(clip->getFadeIn(), 2.4);
    EXPECT_DOUBLE_EQ(clip->getFadeOut(), 1.6);
    EXPECT_EQ(writtenWaveAttributes(*clip), "fadeIn=3 fadeOut=2");

    std::unique_ptr<XmlElement> e(clip->createXml());
    e->removeAttribute("mediaId");
    auto* reread = load(edittest::toText(*e), edit->getTrack(1));
    ASSERT_NE(reread, nullptr);
    // Reading the shortened clip back does the scaling on the stored values themselves, so the
    // original 3 and 2 are gone from the copy.
    EXPECT_DOUBLE_EQ(reread->getStoredFadeIn(), 2.4);
    EXPECT_DOUBLE_EQ(reread->getStoredFadeOut(), 1.6);
}

// The source lasts 10 seconds, and at double speed it fills 5 on the timeline, which is then the
// limit. A looping clip is not bound by its source and gets 86400 seconds.
TEST_F(WaveClipTest, MaximumLengthFollowsLoopSpeedAndSource)
{
    const String tenSeconds = addSource("ten.wav", 1, 441000);
    auto* plain = addOver(tenSeconds, 0, 4, 0, "speed=\"2\"");
    EXPECT_DOUBLE_EQ(plain->getSourceLength(), 10.0);
    EXPECT_DOUBLE_EQ(plain->getMaximumLength(), 5.0);

    auto* looping = addOver(tenSeconds, 10, 4, 0, "loopStart=\"1\" loopLength=\"2\"");
    EXPECT_DOUBLE_EQ(looping->getMaximumLength(), 86400.0);

    // This source id resolves to nothing usable: the length reads 0, but the maximum is 100000
    // rather than 0, so the clip is not squeezed to nothing.
    auto* lost = load("<CLIP type=\"wave\" source=\"1/999\" start=\"20\" length=\"4\" offset=\"0\"/>");
    EXPECT_DOUBLE_EQ(lost->getSourceLength(), 0.0);
    EXPECT_DOUBLE_EQ(lost->getMaximumLength(), 100000.0);
}

// At least one channel stays on: switching off the last one switches the other on instead of
// leaving the clip silent.
TEST_F(WaveClipTest, TurningOffTheOnlyChannelTurnsTheOtherOn)
{
    auto* clip = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" channels=\"l\"/>");
    ASSERT_FALSE(clip->isUsingRightChannel());

    clip->setUseLeftChannel(false);
    EXPECT_FALSE(clip->isUsingLeftChannel());
    EXPECT_TRUE(clip->isUsingRightChannel());

    clip->setUseRightChannel(false);
    EXPECT_TRUE(clip->isUsingLeftChannel());
    EXPECT_FALSE(clip->isUsingRightChannel());

    clip->setUseRightChannel(true);
    EXPECT_TRUE(clip->isUsingLeftChannel() && clip->isUsingRightChannel());
    // A count of 0 after three changes shows that none of them reached the undo manager.
    EXPECT_EQ(um().getNumTransactions(), 0) << "channel choices are not undoable";
}

// Five filters is the limit. canAddFilter() gives the reason as text, with an empty string for no
// objection, and insertFilter() returns false and leaves the list alone.
TEST_F(WaveClipTest, ASixthFilterIsRefused)
{
    auto* clip = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\"/>");
    um().beginNewTransaction("filters");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(clip->insertFilter(FilterManager::createNewFilter("reverb"))) << i;
    EXPECT_EQ(clip->getFilterList()->size(), 5);

    auto sixth = FilterManager::createNewFilter("reverb");
    EXPECT_EQ(clip->canAddFilter(sixth.get()), String("can't add any more filters to this clip!"));
    EXPECT_FALSE(clip->insertFilter(sixth));
    EXPECT_EQ(clip->getFilterList()->size(), 5);
    EXPECT_EQ(clip->canAddFilter(nullptr), String());

    // All five inserts fell into the one transaction begun above, so a single undo empties the
    // list.
    ASSERT_TRUE(um().undo());
    EXPECT_EQ(clip->getFilterList()->size(), 0) << "the inserts were undoable";
}

// A filter type the program can't create still counts in the list and is written back with its own
// attributes, so saving does not lose it. Its id 77 comes back as 0/4d, because 77 is 4d in
// hexadecimal.
TEST_F(WaveClipTest, UnknownFilterKindsAreKeptAsRead)
{
    const char* text = "<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" gain=\"-6\">"
                       "<FILTER type=\"someday\" id=\"77\" knob=\"3\"/><FILTER type=\"reverb\" id=\"78\"/></CLIP>";
    auto* clip = load(text);
    ASSERT_EQ(clip->getFilterList()->size(), 2);
    std::unique_ptr<XmlElement> e(clip->createXml());
    const String written = edittest::toText(*e);
    // kept in its place, the id in its text form
    EXPECT_TRUE(written.contains("<FILTER type=\"someday\" id=\"0/4d\" knob=\"3\"/>")) << written;
    EXPECT_TRUE(written.contains("type=\"reverb\"")) << written;
}
