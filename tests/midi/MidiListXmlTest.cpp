/*
 * Checks that a MidiList written to XML and read back keeps its name, channel, notes, controllers
 * and system exclusive messages, and that odd input still gives a usable list. Text goes through
 * read(), which parses it and hands the element to restoreFromXml(); written() goes the other way
 * through createXml(). Later tests cover sorting, the numbering of ids and the form without a
 * version attribute, whose times are in seconds and need an owner clip to become beats. The id
 * counter is a global shared with every other list in the process.
 */
#include "midi/MidiList.h"

#include "library/core/XmlParser.h"
#include "midi/MidiClip.h"
#include "model/Edit.h"
#include "model/Track.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <cmath>

using namespace VOKA;

namespace
{
std::unique_ptr<XmlElement> parse(const char* text)
{
    XmlParser parser { String(text) };
    return std::unique_ptr<XmlElement>(parser.getDocumentElement());
}

String toText(const XmlElement& e) { return e.toDocumentText(String(), true, false, "UTF-8"); }

// The list starts on channel 1, so a different channel in a result must have come from the text.
// The parsed tree is destroyed on return, so the list has to hold its own copy of what it read.
MidiList read(const char* text)
{
    MidiList list(1);
    auto e = parse(text);
    list.restoreFromXml(e.get());
    return list;
}

String written(const MidiList& list)
{
    std::unique_ptr<XmlElement> e(list.createXml());
    return toText(*e);
}
} // namespace

TEST(MidiListXmlTest, EventsRoundTrip)
{
    MidiList list(5);
    list.setName("lead <1>");
    // A third has no exact decimal form. It is written with nine decimals, which is why the value
    // read back is compared with 0.333333333 and not with 1.0 / 3.0.
    list.addNote(MidiNote(60, 1.0 / 3.0, 0.5, 100), nullptr);
    list.addNote(MidiNote(64, 2.0, 1.0, 90), nullptr);
    list.insertControllerEvent(7, 1.5, 100 << 7, nullptr);
    // Controller values have 14 bits. 12345 is 96 * 128 + 57, so losing the low seven bits on the
    // way would show, which 100 << 7 above could not reveal.
    list.insertControllerEvent(MidiControllerEvent::pitchWheelType, 2.5, 12345, nullptr);
    const uint8 data[] = { 0x7E, 0x7F, 0x09, 0x01 };
    // The four bytes go in without their frame: sysExMessage puts f0 before and f7 after them, so
    // the text holds six bytes.
    auto m = MidiMessage::sysExMessage(data, 4);
    m.setTimeStamp(3.0);
    list.addSysexEvent(m, nullptr);

    const String text = written(list);
    EXPECT_TRUE(text.contains("b=\"0.333333333\"")) << text.toCString();
    EXPECT_TRUE(text.contains("data=\"f07e7f0901f7\"")) << text.toCString();

    MidiList back = read(text.toCString());
    EXPECT_EQ(back.getName(), String("lead <1>"));
    EXPECT_EQ(back.getChannel(), 5);
    ASSERT_EQ(back.getNumNotes(), 2);
    EXPECT_EQ(back.getNote(0)->startBeat, 0.333333333);
    EXPECT_EQ(back.getNote(1)->velocity, 90);
    ASSERT_EQ(back.getNumControllerEvents(), 2);
    EXPECT_EQ(back.getControllerEvent(1)->value, 12345);
    ASSERT_EQ(back.getNumSysexEvents(), 1);
    EXPECT_EQ(back.getSysexEvent(0)->getBeat(), 3.0);
    // Rounding may happen only once: 0.333333333 is written as itself the second time, so saving a
    // loaded list again doesn't change the text.
    EXPECT_EQ(written(back), text);
}

TEST(MidiListXmlTest, NotesWithoutLengthAreNotWritten)
{
    MidiList list(1);
    list.addNote(MidiNote(60, 1.0, 0.0, 100), nullptr);
    list.addNote(MidiNote(61, 1.0, 1.0, 100), nullptr);
    // Both notes start at beat 1, so the length alone decides. The count takes in every child
    // element, and the name and channel add none because they are attributes.
    std::unique_ptr<XmlElement> e(list.createXml());
    EXPECT_EQ(e->countChildren(), 1);
}

TEST(MidiListXmlTest, AttributesAndOddValues)
{
    struct Case
    {
        const char* text;
        int channel, noteNumber, velocity, value;
    };
    // Numbers out of range are moved to the nearest limit: channel 0 becomes 1 and 20 becomes 17,
    // pitch 300 becomes 127, velocity -4 becomes 0 and value 99999 becomes 16383. Digits too long
    // for an int still end at the upper limit instead of wrapping. The second row shows that the
    // case of tags and attributes doesn't matter, and the last that a beat or length of nan or inf
    // keeps its event but turns finite.
    const Case cases[] = {
        { "<MIDISEQUENCE ver=\"1\" channelNumber=\"0\"><NOTE p=\"300\" v=\"-4\" b=\"1\" l=\"1\"/>"
          "<CONTROL b=\"1\" type=\"7\" val=\"99999\"/></MIDISEQUENCE>",
          1, 127, 0, 16383 },
        { "<midisequence VER=\"1\" CHANNELNUMBER=\"20\"><note P=\"64\" V=\"80\" B=\"1\" L=\"1\"/>"
          "<control B=\"1\" TYPE=\"7\" VAL=\"-3\"/></midisequence>",
          17, 64, 80, 0 },
        { "<MIDISEQUENCE ver=\"1\" channelNumber=\"99999999999999\"><NOTE p=\"99999999999\" v=\"5\" b=\"1\" l=\"1\"/>"
          "<CONTROL b=\"1\" type=\"7\" val=\"4000\"/></MIDISEQUENCE>",
          17, 127, 5, 4000 },
        { "<MIDISEQUENCE ver=\"1\" channelNumber=\"10\"><NOTE p=\"60\" v=\"5\" b=\"nan\" l=\"inf\"/>"
          "<CONTROL b=\"-inf\" type=\"7\" val=\"1\"/></MIDISEQUENCE>",
          10, 60, 5, 1 },
    };
    for (const auto& c : cases)
    {
        MidiList list = read(c.text);
        EXPECT_EQ(list.getChannel(), c.channel) << c.text;
        ASSERT_EQ(list.getNumNotes(), 1) << c.text;
        EXPECT_EQ(list.getNote(0)->noteNumber, c.noteNumber) << c.text;
        EXPECT_EQ(list.getNote(0)->velocity, c.velocity) << c.text;
        EXPECT_TRUE(std::isfinite(list.getNote(0)->startBeat)) << c.text;
        EXPECT_TRUE(std::isfinite(list.getNote(0)->lengthInBeats)) << c.text;
        ASSERT_EQ(list.getNumControllerEvents(), 1) << c.text;
        EXPECT_EQ(list.getControllerEvent(0)->value, c.value) << c.text;
        EXPECT_TRUE(std::isfinite(list.getControllerEvent(0)->beat)) << c.text;
    }
}

TEST(MidiListXmlTest, UnsortedElementsAreReadInOrderKeepingEqualOnesAsWritten)
{
    MidiList list = read("<MIDISEQUENCE ver=\"1\" channelNumber=\"1\">"
                         "<NOTE p=\"1\" v=\"1\" b=\"3\" l=\"1\"/><NOTE p=\"2\" v=\"1\" b=\"1\" l=\"1\"/>"
                         "<NOTE p=\"3\" v=\"1\" b=\"3\" l=\"1\"/><NOTE p=\"4\" v=\"1\" b=\"0\" l=\"1\"/>"
                         "<CONTROL b=\"5\" type=\"1\" val=\"0\"/><CONTROL b=\"2\" type=\"2\" val=\"0\"/>"
                         "<SYSEX time=\"4\" data=\"f001f7\"/><SYSEX time=\"1\" data=\"f002f7\"/>"
                         "</MIDISEQUENCE>");
    // Pitches 1 to 4 stand at beats 3, 1, 3 and 0, so sorting gives 4, 2, 1, 3. Pitches 1 and 3
    // share beat 3 and keep their written order, which needs a stable sort.
    ASSERT_EQ(list.getNumNotes(), 4);
    EXPECT_EQ(list.getNote(0)->noteNumber, 4);
    EXPECT_EQ(list.getNote(1)->noteNumber, 2);
    EXPECT_EQ(list.getNote(2)->noteNumber, 1);
    EXPECT_EQ(list.getNote(3)->noteNumber, 3);
    EXPECT_EQ(list.getControllerEvent(0)->type, 2);
    EXPECT_EQ(list.getSysexEvent(0)->message.getRawData()[1], 2);
}

TEST(MidiListXmlTest, IdsAreNumberedAndNewEventsNeverReuseThem)
{
    nextMidiEventId = 2; // as if few events had been made since start
    MidiList list = read("<MIDISEQUENCE ver=\"1\" channelNumber=\"1\">"
                         "<NOTE p=\"1\" v=\"1\" b=\"0\" l=\"1\"/><NOTE p=\"2\" v=\"1\" b=\"1\" l=\"1\"/>"
                         "<NOTE p=\"3\" v=\"1\" b=\"2\" l=\"1\"/>"
                         "<CONTROL b=\"1\" type=\"1\" val=\"0\"/><CONTROL b=\"2\" type=\"2\" val=\"0\"/>"
                         "<SYSEX time=\"1\" data=\"f002f7\"/></MIDISEQUENCE>");
    // Reading numbers the events from 1 in one run across the kinds: three notes take 1 to 3, two
    // controllers 4 and 5, the message 6. The counter stood at 2, so it has to be raised past 6 or
    // the events added below would repeat an id.
    EXPECT_EQ(list.getNote(0)->id, 1);
    EXPECT_EQ(list.getNote(2)->id, 3);
    EXPECT_EQ(list.getControllerEvent(0)->id, 4);
    EXPECT_EQ(list.getControllerEvent(1)->id, 5);
    EXPECT_EQ(list.getSysexEvent(0)->id, 6);

    list.addNote(MidiNote(70, 5.0, 1.0, 100), nullptr);
    list.insertControllerEvent(7, 5.0, 0, nullptr);
    std::set<int> ids;
    for (int i = 0; i < list.getNumNotes(); ++i)
        ids.insert(list.getNote(i)->id);
    for (int i = 0; i < list.getNumControllerEvents(); ++i)
        ids.insert(list.getControllerEvent(i)->id);
    ids.insert(list.getSysexEvent(0)->id);
    // Four notes, three controllers and one message make eight events, and the set shrinks below
    // eight if two share an id.
    EXPECT_EQ(ids.size(), 8u);
}

TEST(MidiListXmlTest, SystemExclusiveText)
{
    struct Case
    {
        const char* element;
        const char* data;
        double time;
    };
    // Characters that are not hex digits are skipped, even inside a byte: in "f0-7g-e-f7" the 7
    // and the e join to 7e. Without a single hex digit the event becomes two zero bytes at beat 0,
    // and its time attribute is dropped. A lone byte such as fd is kept as it stands.
    const Case cases[] = {
        { "<SYSEX time=\"2\" data=\"F0 7E 7F F7\"/>", "f07e7ff7", 2.0 },
        { "<SYSEX time=\"2\" data=\"f0-7g-e-f7\"/>", "f07ef7", 2.0 },
        { "<SYSEX time=\"2\"/>", "0000", 0.0 },
        { "<SYSEX time=\"2\" data=\"zz\"/>", "0000", 0.0 },
        { "<SYSEX time=\"2\" data=\"fd\"/>", "fd", 2.0 },
    };
    for (const auto& c : cases)
    {
        const String text = String("<MIDISEQUENCE ver=\"1\" channelNumber=\"1\">") + c.element + "</MIDISEQUENCE>";
        MidiList list = read(text.toCString());
        ASSERT_EQ(list.getNumSysexEvents(), 1) << c.element;
        std::unique_ptr<XmlElement> e(list.getSysexEvent(0)->createXml());
        EXPECT_EQ(e->getAttribute("data"), String(c.data)) << c.element;
        EXPECT_EQ(list.getSysexEvent(0)->getBeat(), c.time) << c.element;
    }
}

TEST(MidiListXmlTest, MissingOrForeignElementsGiveAnEmptyList)
{
    MidiList list(4);
    list.setName("x");
    list.addNote(MidiNote(60, 1.0, 1.0, 100), nullptr);
    // A null element clears the events and the name but leaves the channel at 4.
    list.restoreFromXml(nullptr);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.getName(), String());
    EXPECT_EQ(list.getChannel(), 4);

    auto e = parse("<OTHER><NOTE p=\"1\" v=\"1\" b=\"0\" l=\"1\"/></OTHER>");
    list.restoreFromXml(e.get());
    EXPECT_TRUE(list.isEmpty());
}

TEST(MidiListXmlTest, TheOlderFormInSecondsIsReadThroughTheClipsTempo)
{
    Edit edit { MediaObjectPtr() };
    auto e = parse("<EDIT/>");
    edit.restoreFromXml(*e);
    Track& track = *edit.getTrack(0);
    XmlElement clipElement("CLIP");
    clipElement.setAttribute("type", "midi");
    clipElement.setAttribute("start", 0.0);
    clipElement.setAttribute("length", 10.0);
    auto clip = Clip::createFromXml(clipElement, nullptr, track.getMediaId().getProjectId());
    track.addClip(clip.get());

    MidiList list(1);
    // The owner must be set before reading, since seconds become beats through the tempo at the
    // clip. The clip was added to a track first, which ties it to the edit and its tempo.
    list.setOwnerClip(dynamic_cast<MidiClip*>(clip.get()));
    auto sequence = parse("<MIDISEQUENCE name=\"old\" channelNumber=\"2\"><NOTE p=\"50\" v=\"80\" t=\"2\" l=\"0.5\"/>"
                          "<CONTROL time=\"1\" type=\"7\" val=\"128\"/><SYSEX time=\"3\" data=\"f0f7\"/>"
                          "</MIDISEQUENCE>");
    list.restoreFromXml(sequence.get());
    ASSERT_EQ(list.getNumNotes(), 1);
    // The edit runs at two beats a second, so 2 s becomes beat 4, the length 0.5 s becomes 1 beat,
    // and 1 s and 3 s become beats 2 and 6. With ver="1" on the root the same SYSEX time attribute
    // counts as beats.
    EXPECT_EQ(list.getNote(0)->startBeat, 4.0);
    EXPECT_EQ(list.getNote(0)->lengthInBeats, 1.0);
    EXPECT_EQ(list.getControllerEvent(0)->beat, 2.0);
    EXPECT_EQ(list.getSysexEvent(0)->getBeat(), 6.0);
    list.setOwnerClip(nullptr);
}
