/*
 * Tests of the patch bay filter without its editor: how it mixes samples, which connections it
 * stores and writes back, and how it names its channels after its neighbours. Filters are built
 * from short XML texts or from the defaults, and constant signals are sent through them so that
 * one sample shows the gain of a whole route. The naming tests put filters into a list, because
 * the neighbours there supply the names. A last test checks that the overlay over the editor takes
 * clicks on arrows and lets the others through.
 */
#include "filters/FilterList.h"
#include "filters/PatchBayFilter.h"
#include "library/core/XmlParser.h"
#include "playback/SampleBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
// Without XML the filter keeps the connections it was constructed with. The parsed element lives
// until the end of the inner block, after the restore has read it.
ReferencePtr<PatchBayFilter> makePatchBay(const char* xml = nullptr)
{
    ReferencePtr<PatchBayFilter> f = new PatchBayFilter();
    if (xml != nullptr)
    {
        XmlParser parser { String(xml) };
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        f->restoreFromXml(e.get());
    }
    // No message pump runs in these tests, so the update queued so far is dropped instead of
    // waiting for a dispatch.
    f->cancelDeferredUpdate();
    f->initialise(44100.0, 64);
    return f;
}

/** Left 0.25 and right 0.5 (mono: 0.25 only), routed; the first sample of each output channel. */
std::pair<float, float> route(PatchBayFilter& f, int channels, int numSamples = 100)
{
    // The block starts at sample 10 to exercise the start offset. With 300 samples the buffer
    // holds 310, and the routed part runs from index 10 to 309.
    SampleBuffer b(channels, numSamples + 10);
    b.clear();
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples + 10; ++i)
            b.getWritePointer(c)[i] = c == 0 ? 0.25f : 0.5f;
    f.applyToBuffer(&b, 10, numSamples, nullptr, 0.0, 0.0);
    // Whatever number of channels went in, two must come out: a mono buffer grows and a
    // three-channel one shrinks.
    EXPECT_EQ(b.getNumChannels(), 2);
    // the last routed sample too: blocks longer than the work buffer go in pieces
    EXPECT_EQ(b.getReadPointer(0)[10], b.getReadPointer(0)[numSamples + 9]);
    return { b.getReadPointer(0)[10], b.getReadPointer(1)[10] };
}
} // namespace

TEST(PatchBayFilterTest, RoutingTable)
{
    // A gain of -6 dB is a factor of about 0.501. The case that sends both inputs to the left adds
    // them up: (0.25 + 0.5) x 0.501 is about 0.376.
    const float half = std::pow(10.0f, -6.0f / 20.0f);
    // A connection without gainDb passes at 0 dB, and a lower-case tag is read too. A channel of
    // -1, an output the buffer doesn't have or an input missing from a mono buffer adds nothing,
    // while the other connections carry on.
    struct Case
    {
        const char* xml;
        int channels;
        float left, right;
    } cases[] = {
        { nullptr, 2, 0.25f, 0.5f },
        { nullptr, 1, 0.25f, 0.0f },
        { nullptr, 3, 0.25f, 0.5f },
        { "<FILTER type=\"patchbay\"><CONNECTION srcChan=\"0\" dstChan=\"0\"/>"
          "<CONNECTION srcChan=\"0\" dstChan=\"1\"/></FILTER>",
          2, 0.25f, 0.25f },
        { "<FILTER type=\"patchbay\"><CONNECTION srcChan=\"0\" dstChan=\"0\"/>"
          "<CONNECTION srcChan=\"0\" dstChan=\"1\"/></FILTER>",
          1, 0.25f, 0.25f },
        { "<FILTER type=\"patchbay\"><CONNECTION srcChan=\"0\" dstChan=\"0\" gainDb=\"-6\"/>"
          "<connection srcChan=\"1\" dstChan=\"0\" gainDb=\"-6\"/></FILTER>",
          2, 0.75f * half, 0.0f },
        { "<FILTER type=\"patchbay\"><CONNECTION srcChan=\"0\" dstChan=\"3\"/></FILTER>", 2, 0.0f, 0.0f },
        { "<FILTER type=\"patchbay\"><CONNECTION srcChan=\"-1\" dstChan=\"0\"/>"
          "<CONNECTION srcChan=\"1\" dstChan=\"-1\"/><CONNECTION srcChan=\"1\" dstChan=\"1\"/></FILTER>",
          2, 0.0f, 0.5f },
    };
    for (auto& c : cases)
    {
        auto f = makePatchBay(c.xml);
        // The same filter takes the longer block after the shorter one, so anything left over from
        // the first pass would spoil the second.
        for (int n : { 100, 300 })
        {
            const auto out = route(*f, c.channels, n);
            EXPECT_FLOAT_EQ(out.first, c.left) << (c.xml ? c.xml : "defaults") << " " << c.channels << " " << n;
            EXPECT_FLOAT_EQ(out.second, c.right) << (c.xml ? c.xml : "defaults") << " " << c.channels << " " << n;
        }
    }
}

TEST(PatchBayFilterTest, OddConnectionsAreKeptAndWrittenBack)
{
    auto f = makePatchBay("<FILTER type=\"patchbay\"><CONNECTION srcChan=\"-1\" dstChan=\"0\"/>"
                          "<CONNECTION srcChan=\"0\" dstChan=\"3\" gainDb=\"-3.5\"/></FILTER>");
    std::unique_ptr<XmlElement> xml(f->createXml());
    ASSERT_EQ(xml->countChildren(), 2);
    // Channels that routing passes over still survive being read and written, so a loaded setup
    // isn't lost on saving.
    EXPECT_EQ(xml->getChild(0)->getAttribute("srcChan"), "-1");
    EXPECT_EQ(xml->getChild(1)->getAttribute("dstChan"), "3");
    EXPECT_EQ(xml->getChild(1)->getAttribute("gainDb"), "-3.5");
    EXPECT_FALSE(xml->hasAttribute("enabled"));

    // The pair 0 to 3 exists already, so this adds nothing, and the old gain of -3.5 stays instead
    // of 6.
    f->addConnection(0, 3, 6.0f);
    EXPECT_EQ(f->getNumConnections(), 2);
    EXPECT_EQ(f->getConnection(1).gainDb, -3.5f);
    f->addConnection(1, 1, 0.0f);
    EXPECT_EQ(f->getNumConnections(), 3);
    f->removeConnection(0, 3);
    EXPECT_EQ(f->getNumConnections(), 2);
    // Removing a pair that isn't there leaves the count alone.
    f->removeConnection(5, 5);
    EXPECT_EQ(f->getNumConnections(), 2);
    // Just two connections are left, so index 7 names nothing and the call must do no harm.
    f->setConnectionGain(7, 1.0f);
    f->setEnabled(false);
    // Disabling has no effect on a patch bay, which fits the XML above having no "enabled"
    // attribute.
    EXPECT_TRUE(f->isEnabled());
    EXPECT_FALSE(f->canBeAddedToClip());
}

TEST(PatchBayFilterTest, NeighbouringPatchBaysNameLeftAndRight)
{
    FilterList list;
    ReferencePtr<PatchBayFilter> a = new PatchBayFilter(), b = new PatchBayFilter();
    a->cancelDeferredUpdate();
    b->cancelDeferredUpdate();
    list.insertFilter(a.get(), -1);
    list.insertFilter(b.get(), -1);
    StringArray in, out;
    // Each of the two is the other's neighbour. If a patch bay passed the question on, they would
    // ask one another without end; instead the answer is plain left and right.
    a->getChannelNames(&in, &out);
    EXPECT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], "Left");
    EXPECT_EQ(out[1], "Right");
    StringArray in2;
    // Asks for the inputs alone, so the null output list has to be accepted.
    b->getChannelNames(&in2, nullptr);
    EXPECT_EQ(in2.size(), 2);
    EXPECT_EQ(in2[0], "Left");
}

namespace
{
/** A filter kind with channel names of its own, as a plug-in has. */
class NamedChannelsFilter : public AudioFilter
{
public:
    NamedChannelsFilter(StringArray in, StringArray out)
        : AudioFilter(String("test")), inputs(std::move(in)), outputs(std::move(out))
    {}
    void getChannelNames(StringArray* inputNames, StringArray* outputNames) override
    {
        // Counted before the null checks, so a call is noted whichever lists it asks for.
        ++asked;
        if (inputNames != nullptr)
            inputNames->addRange(inputs);
        if (outputNames != nullptr)
            outputNames->addRange(outputs);
    }
    StringArray inputs, outputs;
    int asked = 0;
};

StringArray names(std::initializer_list<const char*> texts)
{
    StringArray a;
    for (auto* t : texts)
        a.add(t);
    return a;
}

// Standard strings in a vector can be compared in one go, and gtest prints both lists when they
// differ.
std::vector<std::string> texts(const StringArray& a)
{
    std::vector<std::string> v;
    for (int i = 0; i < a.size(); ++i)
        v.push_back(a[i].toCString());
    return v;
}
} // namespace

TEST(PatchBayFilterTest, ChannelsAreNamedAfterAnyKindOfNeighbour)
{
    FilterList list;
    ReferencePtr<NamedChannelsFilter> before =
        new NamedChannelsFilter(names({ "x" }), names({ "Kick", "Snare", "Hat" }));
    ReferencePtr<NamedChannelsFilter> after = new NamedChannelsFilter(names({ "In A", "In B" }), names({ "y" }));
    ReferencePtr<PatchBayFilter> bay = makePatchBay();
    // The casts give the braced list a single element type, which the loop needs. Appending in
    // this order puts the patch bay between its two neighbours.
    for (AudioFilter* f : { (AudioFilter*) before.get(), (AudioFilter*) bay.get(), (AudioFilter*) after.get() })
    {
        f->cancelDeferredUpdate();
        list.insertFilter(f, -1);
    }
    StringArray in, out;
    bay->getChannelNames(&in, &out);
    // Inputs take the previous filter's outputs and outputs take the next filter's inputs, so "x"
    // and "y" must not appear. The lengths follow too: three inputs and two outputs.
    EXPECT_EQ(texts(in), (std::vector<std::string> { "Kick", "Snare", "Hat" }));
    EXPECT_EQ(texts(out), (std::vector<std::string> { "In A", "In B" }));
    // One request to the patch bay costs each neighbour a single call, and putting them in the
    // list cost none.
    EXPECT_EQ(before->asked, 1);
    EXPECT_EQ(after->asked, 1);

    // a built-in effect, or no neighbour at all, gives left and right
    FilterList alone;
    ReferencePtr<PatchBayFilter> single = makePatchBay();
    alone.insertFilter(single.get(), -1);
    StringArray in2, out2;
    single->getChannelNames(&in2, &out2);
    EXPECT_EQ(texts(in2), (std::vector<std::string> { "Left", "Right" }));
    EXPECT_EQ(texts(out2), (std::vector<std::string> { "Left", "Right" }));
}

TEST(PatchBayFilterTest, ThreePatchBaysInARowStopAsking)
{
    FilterList list;
    ReferencePtr<PatchBayFilter> a = makePatchBay(), b = makePatchBay(), c = makePatchBay();
    for (auto* f : { a.get(), b.get(), c.get() })
        list.insertFilter(f, -1);
    // The middle one has a patch bay on both sides and the outer ones have none on one side, so
    // the three cover both positions.
    for (auto* f : { a.get(), b.get(), c.get() })
    {
        StringArray in, out;
        f->getChannelNames(&in, &out);
        EXPECT_EQ(texts(in), (std::vector<std::string> { "Left", "Right" }));
        EXPECT_EQ(texts(out), (std::vector<std::string> { "Left", "Right" }));
    }
}

TEST(PatchBayFilterTest, OverlayTakesClicksOnArrowsOnly)
{
    struct Editor : public Component, public PatchBayConnectionLookup
    {
        // A single arrow, index 0, filling the square from 10 to 19 both ways; -1 means no arrow.
        int findConnectionAt(int x, int y) override { return x >= 10 && x < 20 && y >= 10 && y < 20 ? 0 : -1; }
    } editor;
    editor.setBounds(0, 0, 100, 100);
    editor.setVisible(true);
    Component knob;
    knob.setBounds(50, 50, 20, 20);
    editor.addVisibleChild(&knob);
    PatchBayEditorArrowOverlayComp overlay(editor);
    overlay.setBounds(0, 0, 100, 100);
    // Added last and as large as the editor, the overlay lies on top of the knob. The knob can be
    // reached just because hitTest refuses points without an arrow.
    editor.addVisibleChild(&overlay);

    EXPECT_TRUE(overlay.hitTest(15, 15));
    EXPECT_FALSE(overlay.hitTest(55, 55));
    // Empty space without a knob is refused as well: it is the arrow that counts, not what lies
    // beneath.
    EXPECT_FALSE(overlay.hitTest(80, 20));
    EXPECT_EQ(editor.getComponentAt(55, 55), &knob);
    EXPECT_EQ(editor.getComponentAt(15, 15), &overlay);
    // The children are locals, so they are taken out of their parent by hand before the scope
    // ends.
    editor.removeChildComponent(&overlay);
    editor.removeChildComponent(&knob);
}
