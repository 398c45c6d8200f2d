// The rack's file form, in a rack and in an edit file, and the hostile forms a file may hold.
#include "tests/filters/RackTestSupport.h"
#include "tests/support/TestProjects.h"

#include <chrono>
#include <cmath>
#include <string>

using namespace VOKA;
using namespace filtertest;
using namespace racktest;

namespace
{
// The expected strings begin right at the element and hold no line breaks, so the flags here have
// to give text with neither a header nor formatting; otherwise the byte comparisons fail.
String toText(const XmlElement& e) { return e.toDocumentText(String(), true, false, "UTF-8"); }

// Adds nothing to RackFixture; it only gives these tests a suite name of their own.
class RackFileFormTest : public RackFixture
{};
} // namespace

TEST_F(RackFileFormTest, TheChorusExampleIsWrittenExactlyAndReadsBackToTheSameBytes)
{
    auto edit = makeEdit();
    // No XML is passed, so the rack starts with its default pin names. The INPUT and OUTPUT
    // elements expected below come from there, as the test never sets a name.
    RackFilterTypePtr rack(new RackFilterType(nullptr, edit.get()));
    edit->addRackType(rack);
    rack->setName("chorus rack");
    auto chorus = FilterManager::createNewFilter("chorus");
    // The last argument is false, and the only connections expected in the output are the two
    // added by hand below.
    rack->addFilter(chorus, 0.25f, 0.5f, false);
    // A null filter stands for the rack itself and is written as "0/0". Only pin 1 is wired each
    // way, so "input 2 (right)" and "output 2 (right)" appear as names without a connection.
    rack->addConnection(nullptr, 1, chorus, 1);
    rack->addConnection(chorus, 1, nullptr, 1);

    // The chorus's own element is taken from the live filter, so the test pins the rack's form and
    // does not break when the chorus writes its parameters differently.
    std::unique_ptr<XmlElement> chorusXml(chorus->createXmlWithId());
    // Connections name a filter by "0/" and its id in hex, while the FILTER elements in the XML
    // below carry the same id in decimal.
    const String chorusId = "0/" + String::toHex(chorus->getFilterId());
    const String expected =
        "<RACKFILTER name=\"chorus rack\" id=\"" + String::toHex(rack->getId())
        + "\">"
          "<FILTERINSTANCE x=\"0.25\" y=\"0.5\">"
        + toText(*chorusXml)
        + "</FILTERINSTANCE>"
          "<FILTERCONNECTION src=\"0/0\" srcPin=\"1\" dst=\""
        + chorusId
        + "\" dstPin=\"1\"/>"
          "<FILTERCONNECTION src=\""
        + chorusId
        + "\" srcPin=\"1\" dst=\"0/0\" dstPin=\"1\"/>"
          "<INPUT name=\"midi input\" midi=\"0\"/><INPUT name=\"input 1 (left)\" midi=\"0\"/>"
          "<INPUT name=\"input 2 (right)\" midi=\"0\"/><OUTPUT name=\"midi output\" midi=\"0\"/>"
          "<OUTPUT name=\"output 1 (left)\" midi=\"0\"/><OUTPUT name=\"output 2 (right)\" midi=\"0\"/>"
          "</RACKFILTER>";
    std::unique_ptr<XmlElement> written(rack->createXml());
    EXPECT_EQ(toText(*written), expected);

    // read into another edit and written again: the same bytes
    auto other = makeEdit();
    RackFilterTypePtr again(new RackFilterType(written.get(), other.get()));
    std::unique_ptr<XmlElement> rewritten(again->createXml());
    // The expected text holds the rack and chorus ids of the first edit, so reading into another
    // edit must keep both ids and not hand out new ones.
    EXPECT_EQ(toText(*rewritten), expected);
    ASSERT_EQ(again->getNumFilters(), 1);
    // Equal text alone would not show that the ids still resolve. Connection 0 runs from the rack
    // input to the chorus, so its destination has to find the very filter that was read.
    EXPECT_EQ(again->findFilterInRack(again->getConnection(0).destination), again->getFilter(0).get());
}

TEST_F(RackFileFormTest, AnEditWithTwoRacksAndRackFiltersOnThreeTracksRoundTrips)
{
    ProjectPtr project = testsupport::makeTestProject(0x62, "racks");
    File editFile(String(home.file("Racks.bvxedit").c_str()));
    MediaObjectPtr item = testsupport::addTestItem(*project, 3, "edit", "Racks", editFile.fullPath);
    // FILTER ids are decimal and connection ends are hex: 8801 is 0x2261 and 8802 is 0x2262, so
    // rack 2a runs input, reverb, delay, output. Tracks a and c share rack 2a, and track b uses
    // 2b.
    ASSERT_TRUE(editFile.replaceWithText(
        "<EDIT><RACKFILTERS>"
        "<RACKFILTER name=\"verb\" id=\"2a\"><FILTERINSTANCE x=\"0.5\" y=\"0.5\"><FILTER type=\"reverb\" id=\"8801\"/>"
        "</FILTERINSTANCE><FILTERINSTANCE x=\"0.25\" y=\"0.75\"><FILTER type=\"delay\" id=\"8802\"/></FILTERINSTANCE>"
        "<FILTERCONNECTION src=\"0/0\" srcPin=\"1\" dst=\"0/2261\" dstPin=\"1\"/>"
        "<FILTERCONNECTION src=\"0/2261\" srcPin=\"1\" dst=\"0/2262\" dstPin=\"1\"/>"
        "<FILTERCONNECTION src=\"0/2262\" srcPin=\"1\" dst=\"0/0\" dstPin=\"1\"/>"
        "<INPUT name=\"midi input\" midi=\"0\"/><INPUT name=\"in\" midi=\"0\"/>"
        "<OUTPUT name=\"midi output\" midi=\"0\"/><OUTPUT name=\"out\" midi=\"0\"/></RACKFILTER>"
        "<RACKFILTER name=\"chorus\" id=\"2b\"><FILTERINSTANCE x=\"0.5\" y=\"0.5\"><FILTER type=\"chorus\" "
        "id=\"8803\"/></FILTERINSTANCE></RACKFILTER></RACKFILTERS>"
        "<TRACK name=\"a\"><FILTER type=\"rack\" id=\"8811\" rackType=\"2a\" dry=\"0.5\"/></TRACK>"
        "<TRACK name=\"b\"><FILTER type=\"rack\" id=\"8812\" rackType=\"2b\" leftTo=\"2\"/></TRACK>"
        "<TRACK name=\"c\"><FILTER type=\"rack\" id=\"8813\" rackType=\"2a\" rightOutDb=\"-3\"/></TRACK>"
        "</EDIT>"));

    std::string first, second;
    {
        auto edit = std::make_unique<Edit>(item);
        ASSERT_EQ(edit->getNumRackTypes(), 2);
        for (int t = 0; t < 3; ++t)
        {
            // Only the middle track refers to the second rack. The null check has to stop the
            // test, since the next line dereferences the result.
            auto rf = rackFilterOf(*edit, t);
            ASSERT_NE(rf, nullptr) << t;
            EXPECT_EQ(rf->getRackType(), edit->getRackType(t == 1 ? 1 : 0)) << t;
        }
        // The count is refreshed before it is read; tracks a and c give 2.
        edit->getRackType(0)->countInstances();
        EXPECT_EQ(edit->getRackType(0)->getInstanceCount(), 2);

        // the racks' filters come last: racks from the last, filters from the last
        RefCountedArray<AudioFilter> all;
        edit->getAllFilters(all, true);
        // Guards the indices counted back from the end. Rack 2b comes first with 8803, then rack
        // 2a gives its second filter, 8802, before its first, 8801.
        ASSERT_GE(all.size(), 3);
        EXPECT_EQ(all[all.size() - 3]->getFilterId(), 8803);
        EXPECT_EQ(all[all.size() - 2]->getFilterId(), 8802);
        EXPECT_EQ(all[all.size() - 1]->getFilterId(), 8801);

        EXPECT_EQ(edit->save(false, false, true), 1);
        first = editFile.readAsString().toCString();
    }
    {
        // The first edit is gone by now, so this one loads what the first save wrote to the same
        // file.
        auto edit = std::make_unique<Edit>(item);
        EXPECT_EQ(edit->save(false, false, true), 1);
        second = editFile.readAsString().toCString();
    }
    // Save is compared with save, not with the handwritten text, which need not match the writer's
    // own form.
    EXPECT_EQ(first, second);
    // Two saves that both dropped an attribute would still be equal, so the values from the
    // handwritten file are looked for as well.
    for (auto* kept : { "rackType=\"2a\"", "rackType=\"2b\"", "dst=\"0/2262\"", "dry=\"0.5\"", "rightOutDb=\"-3\"" })
        EXPECT_NE(first.find(kept), std::string::npos) << kept;
}

//==============================================================================
TEST_F(RackFileFormTest, HostileRacksLoadRenderAndAnswerAtOnce)
{
    auto edit = makeEdit();

    // a three-filter cycle, as only a file can hold it
    auto cycleXml = parse("<RACKFILTER name=\"loop\"><FILTERINSTANCE><FILTER type=\"volume\" id=\"8901\"/>"
                          "</FILTERINSTANCE><FILTERINSTANCE><FILTER type=\"volume\" id=\"8902\"/></FILTERINSTANCE>"
                          "<FILTERINSTANCE><FILTER type=\"volume\" id=\"8903\"/></FILTERINSTANCE>"
                          "<FILTERCONNECTION src=\"0/0\" srcPin=\"1\" dst=\"0/22c5\" dstPin=\"1\"/>"
                          "<FILTERCONNECTION src=\"0/22c5\" srcPin=\"1\" dst=\"0/22c6\" dstPin=\"1\"/>"
                          "<FILTERCONNECTION src=\"0/22c6\" srcPin=\"1\" dst=\"0/22c7\" dstPin=\"1\"/>"
                          "<FILTERCONNECTION src=\"0/22c7\" srcPin=\"1\" dst=\"0/22c5\" dstPin=\"1\"/>"
                          "<FILTERCONNECTION src=\"0/22c7\" srcPin=\"1\" dst=\"0/0\" dstPin=\"1\"/>"
                          "<INPUT name=\"midi input\"/><INPUT name=\"in\"/><OUTPUT name=\"midi output\"/>"
                          "<OUTPUT name=\"out\"/></RACKFILTER>");
    // The ids 8901 to 8903 are 0x22c5 to 0x22c7, and the fourth connection leads from the last
    // filter back to the first. The latency query and the rendering below must both come to an end
    // in spite of it.
    RackFilterTypePtr cycle(new RackFilterType(cycleXml.get(), edit.get()));
    ASSERT_EQ(cycle->getNumFilters(), 3);
    EXPECT_EQ(cycle->getNumConnections(), 5); // kept as read, and saved again
    EXPECT_EQ(cycle->getLatencySeconds(), 0.0);
    ReferencePtr<RackFilter> user(new RackFilter(cycle));
    user->initialiseForPlayback(0.0, rate, blockSize);
    SampleBuffer b(2, blockSize);
    for (int block = 0; block < 4; ++block)
    {
        // Refilled for each block, so every run starts from the same input whatever the last one
        // left in the buffer. Several blocks give a feedback loop the chance to build up; the
        // check asks only for finite samples, not for a certain level.
        fill(b, 0, 0.5f);
        fill(b, 1, 0.5f);
        run(*user, b, nullptr);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE(std::isfinite(b.getReadPointer(0)[i]));
    }
    user->releaseFromPlayback();

    // a ladder of 40 filters, each wired to the next two: 2^40 paths, answered at once
    String ladder = "<RACKFILTER name=\"ladder\">";
    for (int i = 0; i < 40; ++i)
        ladder += "<FILTERINSTANCE><FILTER type=\"volume\" id=\"" + String(9000 + i) + "\"/></FILTERINSTANCE>";
    // Same id in hex, as connections need it: filter 0 has id 9000 and becomes "0/2328".
    auto id = [](int i) { return "0/" + String::toHex(9000 + i); };
    ladder += "<FILTERCONNECTION src=\"0/0\" srcPin=\"1\" dst=\"" + id(0) + "\" dstPin=\"1\"/>";
    // Targets past the end go to the rack output. Filter 38 is wired to 39 and to the output, and
    // filter 39 to the output twice, so the rack also holds a duplicate connection.
    for (int i = 0; i < 40; ++i)
        for (int step : { 1, 2 })
            ladder += "<FILTERCONNECTION src=\"" + id(i) + "\" srcPin=\"1\" dst=\""
                      + (i + step < 40 ? id(i + step) : String("0/0")) + "\" dstPin=\"1\"/>";
    ladder += "<INPUT name=\"midi input\"/><INPUT name=\"in\"/><OUTPUT name=\"midi output\"/><OUTPUT name=\"out\"/>"
              "</RACKFILTER>";
    auto ladderXml = parse(ladder.toCString());
    RackFilterTypePtr ladderRack(new RackFilterType(ladderXml.get(), edit.get()));
    ASSERT_EQ(ladderRack->getNumFilters(), 40);
    // The clock starts after parsing and building, so only the latency query is timed. The paths
    // onward from a filter are those of its next two added together, so a walk along each path
    // separately would grow exponentially.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ladderRack->getLatencySeconds(), 0.0); // volume filters add none: every path sums to 0
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    // 100 000 input names are kept and written back; 256 are rendered, and that is logged once
    std::string many = "<RACKFILTER name=\"wide\">";
    for (int i = 0; i < 100000; ++i)
        many += "<INPUT name=\"c\"/>";
    many += "</RACKFILTER>";
    auto manyXml = parse(many.c_str());
    RackFilterTypePtr wide(new RackFilterType(manyXml.get(), edit.get()));
    // The file holds 100000 INPUT elements, so reading adds one name. Written back, those 100001
    // inputs leave one more child, though the file names no output.
    EXPECT_EQ(wide->getInputNames().size(), 100001);
    std::unique_ptr<XmlElement> wideOut(wide->createXml());
    EXPECT_EQ(wideOut->countChildren(), 100002);
    // Must exist before the first initialise, or the message would be logged before the capture
    // begins.
    LogCapture log;
    // Two users share one rack type, so the second initialise would show up as a second message if
    // the limit were reported per user.
    ReferencePtr<RackFilter> wideUser(new RackFilter(wide)), secondUser(new RackFilter(wide));
    wideUser->initialiseForPlayback(0.0, rate, blockSize);
    secondUser->initialiseForPlayback(0.0, rate, blockSize);
    EXPECT_EQ(wide->getNumRackInputBufferChannels(), RackFilterType::maxRenderChannels);
    EXPECT_EQ(log.count("more than 256 channels"), 1);
    // The buffer still has the two channels made for the cycle test, far fewer than the rack's
    // 256.
    run(*wideUser, b, nullptr);
    secondUser->releaseFromPlayback();
    wideUser->releaseFromPlayback();
    // Read only after both users are released, when the shared rack has to have given up its
    // render channels.
    EXPECT_EQ(wide->getNumRackInputBufferChannels(), 0);
}

TEST_F(RackFileFormTest, ALatencyBeforeAnyPreparationIsThePathLatencyAlone)
{
    auto edit = makeEditWithRackUsers(2);
    auto rack = edit->getRackType(0);
    ReferencePtr<TestFilter> slow(new TestFilter(0.01));
    // No connection is added by hand here, unlike in the first test; the last argument is true,
    // and the filter's latency is expected to count.
    rack->addFilter(slow.get(), 0.5f, 0.5f, true);
    rack->countInstances();
    ASSERT_EQ(rack->getInstanceCount(), 2);
    // Nothing has been initialised for playback. With two instances the answer is still the
    // filter's own 0.01 s, neither doubled nor lengthened, and a rack filter on a track reports
    // the same.
    EXPECT_DOUBLE_EQ(rack->getLatencySeconds(), 0.01);
    EXPECT_DOUBLE_EQ(rackFilterOf(*edit, 0)->getLatencySeconds(), 0.01);
}
