/*
 * Checks the volume, level meter and reverb filters as objects made from XML, as members of a
 * track's or master's filter list, and as text written back. Most tests parse a small element, let
 * FilterManager or an Edit build the filters from it, then compare values, audio output or the XML
 * produced. Filter ids run through all of it: they are read in two text forms, looked up across
 * the process, and must survive undo, redo and saving.
 */
#include "filters/LevelMeterFilter.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/StringArray.h"
#include "misc/Utilities.h"
#include "playback/SampleBuffer.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"

#include <cmath>

using namespace VOKA;
using namespace edittest;

namespace
{
AudioFilterPtr makeFilter(const char* text)
{
    auto e = parse(text);
    return FilterManager::createFilterFromXml(*e);
}
} // namespace

TEST(VolumeAndPanFilterTest, ElementAndValueOperations)
{
    auto f =
        makeFilter("<FILTER type=\"volume\" id=\"4711\" volume=\"0.5\" pan=\"-0.25\" applyToMidi=\"1\" junk=\"x\"/>");
    auto* v = dynamic_cast<VolumeAndPanFilter*>(f.get());
    ASSERT_NE(v, nullptr);
    // The decimal id 4711 is 0x1267, which is why the same filter is written below as "0/1267".
    EXPECT_EQ(v->getFilterId(), 4711);
    EXPECT_EQ(AudioFilter::findFilterWithId(4711), v);
    EXPECT_FLOAT_EQ(v->getVolumeSliderPos(), 0.5f);
    EXPECT_FLOAT_EQ(v->getPan(), -0.25f);
    EXPECT_TRUE(v->isApplyingToMidi());
    EXPECT_EQ(v->getName(), String("volume & pan filter"));
    EXPECT_EQ(v->getVolumeParameter()->getName(), String("volume"));
    EXPECT_EQ(v->getPanParameter()->getName(), String("pan"));

    std::unique_ptr<XmlElement> xml(v->createXmlWithId());
    // Comparing the full text also fixes the order of the attributes and shows that the unknown
    // "junk" is dropped.
    EXPECT_EQ(toText(*xml),
              String("<FILTER type=\"volume\" volume=\"0.5\" pan=\"-0.25\" applyToMidi=\"1\" id=\"0/1267\"/>"));

    // values clamped, pan snapped to the centre, "volume" in decibels
    struct Case
    {
        // Values up to 0.005 from the centre become exactly 0, while 0.006 is kept; anything
        // beyond 1 either way is held at the end of the range.
        float pan, expected;
    } pans[] = { { 0.004f, 0.0f }, { -0.005f, 0.0f }, { 0.006f, 0.006f }, { 3.0f, 1.0f }, { -7.0f, -1.0f } };
    for (auto& c : pans)
    {
        v->setPan(c.pan);
        EXPECT_FLOAT_EQ(v->getPan(), c.expected) << c.pan;
    }
    v->setVolumeSliderPos(2.0f);
    EXPECT_FLOAT_EQ(v->getVolumeSliderPos(), 1.0f);
    EXPECT_NEAR(v->getVolumeDb(), 6.0f, 1e-4);
    v->setVolumeDb(0.0f);
    // The slider is logarithmic: these values fit dB = 20 * ln(position) + 6. Position 1 gives +6
    // dB, and exp(-0.3) gives 20 * -0.3 + 6 = 0 dB.
    EXPECT_NEAR(v->getVolumeSliderPos(), std::exp(-0.3f), 1e-6);
    EXPECT_EQ(v->getPropertyValue("volume").substring(0, 9), String("0.000000\""));
    v->setVolumeSliderPos(0.0f);
    // The property holds the number, a quote mark and then the text to show. Position 0 has no
    // logarithm and reads as the floor of -100 dB, shown as -INF.
    EXPECT_EQ(v->getPropertyValue("volume"), String("-100\"-INF dB\""));
    v->setPropertyValue("volume", "-6");
    EXPECT_NEAR(v->getVolumeDb(), -6.0f, 1e-4);

    // The parameter takes slider positions, not decibels. By the same curve 0.0005 is about -146
    // dB, below the floor, so it shows as -INF.
    EXPECT_EQ(v->getVolumeParameter()->getTextForValue(std::exp(-0.3f)), String("+0.00 dB"));
    EXPECT_EQ(v->getVolumeParameter()->getTextForValue(0.0005f), String("-INF dB"));
    EXPECT_EQ(v->getPanParameter()->getTextForValue(-0.5f), String("-0.50 Left"));
    EXPECT_EQ(v->getPanParameter()->getTextForValue(0.0f), String("0.00"));

    // it cannot be bypassed
    v->setEnabled(false);
    EXPECT_TRUE(v->isEnabled());
}

TEST(VolumeAndPanFilterTest, MissingOrDamagedValuesReadAsDefaults)
{
    auto f = makeFilter("<FILTER type=\"volume\" volume=\"nan\" pan=\"inf\"/>");
    auto* v = dynamic_cast<VolumeAndPanFilter*>(f.get());
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->getVolumeDb(), 0.0f, 1e-4); // a damaged volume must not mute the track
    EXPECT_FLOAT_EQ(v->getPan(), 0.0f);
    // With no id in the element the filter takes a new one, which is greater than 0.
    EXPECT_GT(v->getFilterId(), 0);

    VolumeAndPanFilter fresh(false);
    EXPECT_NEAR(fresh.getVolumeDb(), 0.0f, 1e-4);

    // The constructor's flag marks the master's filter, whose parameters carry "master" in their
    // names instead of the filter's name as a prefix.
    VolumeAndPanFilter master(true);
    EXPECT_EQ(master.getVolumeParameter()->getName(), String("master volume"));
    EXPECT_EQ(master.getPanParameter()->getFullName(), String("master pan"));
    EXPECT_EQ(fresh.getPanParameter()->getFullName(), String("volume & pan filter >> pan"));
}

TEST(VolumeAndPanFilterTest, MonoBecomesStereoAndGainsRampOverTheBlock)
{
    VolumeAndPanFilter v(false);
    v.setVolumeDb(0.0f);
    v.setPan(1.0f); // right side doubled, left silent
    v.initialise(44100.0, 512);
    // A single channel, so panning only works if the filter adds the second one to the caller's
    // buffer.
    SampleBuffer buffer(1, 8);
    for (int i = 0; i < 8; ++i)
        buffer.getWritePointer(0)[i] = 0.5f;
    v.applyToBuffer(&buffer, 0, 8, nullptr, 0.0, 0.0);
    ASSERT_EQ(buffer.getNumChannels(), 2);
    // The last sample is tested because gains that ramp over the block have arrived by then. At
    // full right the gain is 2 on that side and 0 on the other: 0.5 becomes 1.0 and 0.
    EXPECT_NEAR(buffer.getWritePointer(0)[7], 0.0f, 1e-6);
    EXPECT_NEAR(buffer.getWritePointer(1)[7], 1.0f, 1e-5);
}

TEST(LevelMeterFilterTest, WritesOnlyItsTypeAndKeepsAtMostTwoChannels)
{
    auto f = makeFilter("<FILTER type=\"level\" id=\"812\" something=\"1\"/>");
    auto* m = dynamic_cast<LevelMeterFilter*>(f.get());
    ASSERT_NE(m, nullptr);
    std::unique_ptr<XmlElement> xml(m->createXmlWithId());
    // 812 is 0x32c; the unknown attribute isn't carried over.
    EXPECT_EQ(toText(*xml), String("<FILTER type=\"level\" id=\"0/32c\"/>"));
    EXPECT_EQ(m->getName(), String("level meter filter"));

    // Channels beyond the second are removed from the caller's buffer, while a mono buffer stays
    // mono: the meter doesn't widen it as the volume filter does.
    SampleBuffer three(3, 16);
    m->applyToBuffer(&three, 0, 16, nullptr, 0.0, 0.0);
    EXPECT_EQ(three.getNumChannels(), 2);
    SampleBuffer mono(1, 16);
    m->applyToBuffer(&mono, 0, 16, nullptr, 0.0, 0.0);
    EXPECT_EQ(mono.getNumChannels(), 1);
    m->setEnabled(false);
    EXPECT_TRUE(m->isEnabled());
}

TEST(FilterListTest, NewIdsLimitsAndLatency)
{
    auto tree =
        parse("<TRACK><FILTER type=\"x\" id=\"5\"><FILTER id=\"6\"/></FILTER><CLIP><FILTER id=\"7\"/></CLIP></TRACK>");
    // The walk goes down through tracks and clips but stops at a FILTER, so the outer filter and
    // the clip's get new ids while the nested one keeps 6.
    AudioFilter::giveFiltersNewIds(*tree);
    auto* outer = tree->getChild(0);
    EXPECT_NE(AudioFilter::readFilterId(*outer, 0), 5);
    EXPECT_EQ(AudioFilter::readFilterId(*outer->getChild(0), 0), 6); // inside a FILTER: not visited
    EXPECT_NE(AudioFilter::readFilterId(*tree->getChild(1)->getChild(0), 0), 7);

    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/></EDIT>");
    auto& master = edit->getMasterFilters();
    // One more than the master takes: the fifth insert is dropped without an error and the size
    // stays at 4. A track's list stops at 16 in the same way.
    for (int i = 0; i < 5; ++i)
        master.insertFilter(FilterManager::createNewFilter("reverb"), -1, false);
    EXPECT_EQ(master.size(), 4);
    // Inserting also links the filter to its edit and its list, which a filter made by
    // FilterManager alone can't know.
    EXPECT_EQ(master.getFilter(0)->getEdit(), edit.get());
    EXPECT_EQ(master.getFilter(0)->getOwningList(), &master);

    auto& trackList = edit->getTrack(0)->getFilterList();
    for (int i = 0; i < 20; ++i)
        trackList.insertFilter(FilterManager::createNewFilter("reverb"), -1, false);
    EXPECT_EQ(trackList.size(), 16);
    EXPECT_EQ(trackList.getFilter(0)->getTrack(), edit->getTrack(0));
    EXPECT_DOUBLE_EQ(trackList.getTotalLatencySeconds(), 0.0);
}

TEST(FilterListTest, UndoableInsertAndRemoveKeepIdsAndPlaces)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit(); // new tracks get their volume and meter
    auto& um = edit->getUndoManager();
    auto& list = edit->getTrack(1)->getFilterList();
    ASSERT_EQ(list.size(), 2);

    auto added = makeFilter("<FILTER type=\"volume\" volume=\"0.25\"/>");
    const int id = added->getFilterId();
    // Each change opens its own transaction, so that one undo takes back the insert or the removal
    // and not both.
    um.beginNewTransaction("insert");
    list.insertFilter(added, 1, true);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.getFilter(1), added.get());

    // the settings at the time of the undo come back with the redo
    dynamic_cast<VolumeAndPanFilter*>(added.get())->setVolumeSliderPos(0.75f);
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(list.size(), 2);
    ASSERT_TRUE(um.redo());
    ASSERT_EQ(list.size(), 3);
    // Fetched from the list again, since what counts is the filter the redo put there. The slider
    // was moved after the insert, so 0.75 shows that the undo saved the current state rather than
    // the original 0.25.
    auto* back = dynamic_cast<VolumeAndPanFilter*>(list.getFilter(1));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getFilterId(), id);
    EXPECT_FLOAT_EQ(back->getVolumeSliderPos(), 0.75f);

    um.beginNewTransaction("remove");
    list.removeFilter(0, true);
    EXPECT_EQ(list.size(), 2);
    ASSERT_TRUE(um.undo());
    ASSERT_EQ(list.size(), 3);
    // The track's own volume filter is back at index 0 and the added one has moved back to 1, so
    // the undo restores the place as well as the filter.
    EXPECT_EQ(list.getFilter(0)->getType(), String("volume"));
    EXPECT_EQ(list.getFilter(1)->getFilterId(), id);

    // a command whose track is gone does nothing
    um.beginNewTransaction("remove again");
    list.removeFilter(2, true);
    EXPECT_EQ(list.size(), 2);
    // Deletes from the end without undo until one track is left. That takes away the track that
    // owns list, so the reference must not be used after this loop.
    while (edit->getNumTracks() > 1)
        edit->deleteTrack(edit->getTrack(edit->getNumTracks() - 1), false);
    EXPECT_FALSE(um.undo());
}

TEST(MasterVolumeTest, OlderFormAbsentAndPresent)
{
    struct Case
    {
        const char* text;
        float volumeDb, pan;
    } cases[] = {
        // absent: -3 dB and centred
        { "<EDIT/>", -3.0f, 0.0f },
        // the older form: left and right fader positions become volume and pan
        { "<EDIT><MASTERVOLUME left=\"0.740818221\" right=\"0.740818221\"/></EDIT>", 0.0f, 0.0f },
        // both sides silent: no mean gain to divide by, the pan is centred
        { "<EDIT><MASTERVOLUME left=\"0\" right=\"0\"/></EDIT>", -100.0f, 0.0f },
        { "<EDIT><MASTERVOLUME left=\"nan\" right=\"inf\"/></EDIT>", 0.0f, 0.0f },
    };
    for (auto& c : cases)
    {
        auto edit = makeEdit(c.text);
        // The fader value 0.740818221 is exp(-0.3), the slider position for 0 dB, so equal sides
        // give 0 dB and a centred pan.
        auto* master = edit->getMasterVolume();
        ASSERT_NE(master, nullptr);
        EXPECT_NEAR(master->getVolumeDb(), c.volumeDb, 1e-3) << c.text;
        EXPECT_FLOAT_EQ(master->getPan(), c.pan) << c.text;
        EXPECT_TRUE(std::isfinite(master->getPan()));
        EXPECT_TRUE(master->isMasterFilter());
    }

    // one side silent: the whole level on the other side
    auto edit = makeEdit("<EDIT><MASTERVOLUME left=\"0\" right=\"0.740818221\"/></EDIT>");
    // The sides have gains 0 and 1, with a mean of 0.5, or about -6.02 dB. Full right pan doubles
    // that side, which brings it back to 1.
    EXPECT_NEAR(edit->getMasterVolume()->getPan(), 1.0f, 1e-5);
    EXPECT_NEAR(edit->getMasterVolume()->getVolumeDb(), 20.0f * std::log10(0.5f), 1e-3);

    // the older form's curves are cleared; the new form reads its FILTER and id
    edit = makeEdit("<EDIT><MASTERVOLUME fadeIn=\"2\"><FILTER type=\"volume\" id=\"9123\" volume=\"0.5\" pan=\"0.5\">"
                    "<AUTOMATIONCURVE name=\"master volume\" colour=\"ff00ff00\"><POINT t=\"1\" v=\"0.25\"/>"
                    "</AUTOMATIONCURVE></FILTER></MASTERVOLUME></EDIT>");
    auto* master = edit->getMasterVolume();
    EXPECT_EQ(master->getFilterId(), 9123);
    EXPECT_FLOAT_EQ(master->getPan(), 0.5f);
    EXPECT_EQ(master->getVolumeParameter()->getCurve().getNumPoints(), 1);
    EXPECT_DOUBLE_EQ(edit->getFadeIn(), 2.0);
    std::unique_ptr<XmlElement> xml(edit->createXml());
    // In the new form the filter is written as a child of MASTERVOLUME, and its curve as a child
    // of the filter.
    auto* written = xml->findChildWithTag("MASTERVOLUME")->getChild(0);
    EXPECT_EQ(written->getAttribute("volume"), String("0.5"));
    EXPECT_EQ(written->getAttribute("applyToMidi"), String("0"));
    EXPECT_EQ(written->getChild(0)->getAttribute("colour"), String("ff00ff00"));
    // 9123 in hexadecimal is 23a3.
    EXPECT_EQ(written->getAttribute("id"), String("0/23a3")); // the id in its text form
    EXPECT_EQ(written->getChild(0)->getAttribute("name"), String("master volume"));
}

TEST(FilterIdTest, TheTextFormAndTheOlderDecimalFormBothRead)
{
    struct Case
    {
        const char* id;
        int expected; // 0: the filter takes a new id
    };
    const Case cases[] = {
        { "0/4e", 0x4e }, // the text form written now
        { "0/7FFFFFF0", 0x7ffffff0 },
        { "78", 78 },     // the decimal counter of files written before
        { "3/4f", 0x4f }, // another project's id keeps its item part
        { "0/0", 0 },
        { "", 0 },
        { "-5", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        const std::string text = std::string("<FILTER type=\"volume\" id=\"") + c.id + "\"/>";
        // The filter is released at the end of each round. That matters because "0/4e" and "78"
        // both mean id 78, and the lookup by id must find the filter of this round.
        auto f = makeFilter(text.c_str());
        ASSERT_NE(f, nullptr);
        if (c.expected != 0)
        {
            EXPECT_EQ(f->getFilterId(), c.expected);
            EXPECT_EQ(AudioFilter::findFilterWithId(c.expected), f.get());
        }
        else
        {
            // Zero, empty and negative texts are no valid ids, so the filter gets a fresh one
            // instead of sharing 0 with others.
            EXPECT_GT(f->getFilterId(), 0);
        }

        // written in the text form, which reads back to the same id
        std::unique_ptr<XmlElement> xml(f->createXmlWithId());
        EXPECT_EQ(xml->getAttribute("id"), "0/" + String::toHex(f->getFilterId()));
        EXPECT_EQ(AudioFilter::readFilterId(*xml, 0), f->getFilterId());
    }
}

TEST(FilterIdTest, AnEditWithTextIdsKeepsThemThroughALoadAndASave)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"><FILTER type=\"volume\" id=\"0/7a120\"/>"
                         "<FILTER type=\"reverb\" id=\"0/7a121\"/></TRACK></EDIT>");
    auto& list = edit->getTrack(0)->getFilterList();
    // A track loaded with filters of its own keeps just those; no default volume and meter are
    // added as they are for new tracks.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.getFilter(0)->getFilterId(), 0x7a120);
    // Goes from the id to the filter and on to its track, so the id read from the text must be the
    // one the filter is registered under.
    EXPECT_EQ(edit->getTrackIndexOfFilter(AudioFilter::findFilterWithId(0x7a121)), 0);

    std::unique_ptr<XmlElement> xml(edit->createXml());
    auto* track = xml->findChildWithTag("TRACK");
    ASSERT_NE(track, nullptr);
    StringArray ids;
    // Children are visited in document order, so the joined text checks the order of the filters
    // as well as their ids.
    for (auto* c = track->getFirstChild(); c != nullptr; c = c->getNextSibling())
        if (c->matchesTag("FILTER"))
            ids.add(c->getAttribute("id"));
    EXPECT_EQ(ids.join(" "), String("0/7a120 0/7a121"));
}
