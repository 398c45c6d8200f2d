// The ReWire filter: its FILTER element, choosing a device and channels, the
// MIDI bus and channel properties, note names, the property panel and its
// errors, and the filter as the filter manager makes it.
#include "filters/FilterManager.h"
#include "tests/filters/rewire/ReWireTestSupport.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "filters/FilterComponent.h"
#include "library/graphics/Image.h"
#include "library/graphics/Path.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertySet.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"

#include <cstring>
#include <memory>

using namespace VOKA;
using namespace rewiretest;

namespace
{
// Checks the filter from the outside: XML in and out, property strings, panel rows, error bubbles
// and painted pixels. Most tests use the test device set up by the fixture; two install a table of
// small fake functions instead, to get a device with one channel or none. Those two must install
// the table before the filter opens a device, then release the filter, shut the system down and
// only then remove the table. Tests that read an error bubble create a MainWindow first, since the
// text is read back from it.
class ReWireFilterTest : public ReWireFixture
{
protected:
    // A property row flattened to plain values, so that a whole panel can be compared with one ==
    // and a mismatch in order, help text or position fails. The cell holds x, y, width and height
    // in grid units.
    struct Row
    {
        std::string name, help;
        std::vector<int> cell;
        bool operator==(const Row& o) const { return name == o.name && help == o.help && cell == o.cell; }
    };

    // Asks for the property list as it would be for a selection of this one filter. The first two
    // rows are skipped by default, so expected lists begin at the "device" row.
    static std::vector<Row> panelRows(ReWireFilter& f, bool skipCommonRows = true)
    {
        Array<Selectable*> items;
        items.add(&f);
        const PropertySet set = f.getSelectableClass()->getPropertyList(items);
        std::vector<Row> rows;
        for (int i = skipCommonRows ? 2 : 0; i < set.getNumProperties(); ++i)
        {
            auto p = set.getProperty(i);
            // The strings are copied into std::string, so the rows stay valid after the property
            // set is gone.
            rows.push_back({ p->getName().toCString(),
                             p->getTipText().toCString(),
                             { p->getGridX(), p->getGridY(), p->getGridWidth(), p->getGridHeight() } });
        }
        return rows;
    }
};

// Walks the linked list from its head, so the names come out in the order the element holds them
// and a test can pin that order.
std::vector<std::string> attributeNamesOf(const XmlElement& e)
{
    std::vector<std::string> names;
    for (auto* a = e.getFirstAttribute(); a != nullptr; a = a->next)
        names.push_back(a->name.toCString());
    return names;
}

// A one-channel device in a fake library, for what the stand-in cannot be.
int32_t fakeOk(int32_t, int32_t) { return brwResultOk; }
// Reports a single device, which is why the functions below can ignore the device index they are
// given.
int32_t fakeCount(int32_t* n)
{
    *n = 1;
    return brwResultOk;
}
// Clearing the whole struct first leaves every field not set here at zero and every other channel
// name empty.
int32_t fakeInfo(int32_t, BrwDeviceInfo* info)
{
    std::memset(info, 0, sizeof(*info));
    std::strcpy(info->name, "Mono");
    info->channelCount = 1;
    std::strcpy(info->channelNames[0], "Only");
    return brwResultOk;
}
// Hands out a fixed handle. The other fakes never look at the handle they receive, so its value
// does not matter.
int32_t fakeOpenDevice(int32_t, int32_t* h)
{
    *h = 5;
    return brwResultOk;
}
int32_t fakeDrive(int32_t, BrwDriveInput*, BrwDriveOutput*) { return brwResultOk; }
void fakeIdle() {}
// Stands in for both launching and quitting the panel.
int32_t fakeFails(int32_t) { return 3; }
// Succeeds, but with everything zero, so the device answers the query without offering any MIDI
// bus.
int32_t fakeEventInfo(int32_t, BrwEventInfo* info)
{
    std::memset(info, 0, sizeof(*info));
    return brwResultOk;
}
int32_t fakeBusInfo(int32_t, int32_t, BrwBusInfo*) { return 3; }
int32_t fakeChannelInfo(int32_t, int32_t, int32_t, BrwChannelInfo*) { return 3; }
int32_t fakeNoteInfo(int32_t, int32_t, int32_t, int32_t, BrwNoteInfo*) { return 3; }
// Answers both "is the panel running" and "may the device close", which share a signature. The
// second answer matters at the end of a test, when shutDown() is expected to return true.
int32_t fakeYes(int32_t, int32_t* yes)
{
    *yes = 1;
    return brwResultOk;
}
// The library-wide question takes no handle, so fakeYes cannot serve for it.
int32_t fakeMayClose(int32_t* yes)
{
    *yes = 1;
    return brwResultOk;
}
int32_t fakeClose() { return brwResultOk; }
int32_t fakeCloseDevice(int32_t) { return brwResultOk; }

// Returns the table by value, so a test can replace a single entry before installing it.
ReWireLibrary makeMonoLibrary()
{
    ReWireLibrary l;
    l.open = fakeOk;
    l.getDeviceCount = fakeCount;
    l.getDeviceInfo = fakeInfo;
    l.openDevice = fakeOpenDevice;
    l.setAudioInfo = fakeOk;
    l.driveAudio = fakeDrive;
    l.idle = fakeIdle;
    l.getEventInfo = fakeEventInfo;
    l.getBusInfo = fakeBusInfo;
    l.getChannelInfo = fakeChannelInfo;
    l.getNoteInfo = fakeNoteInfo;
    l.launchPanel = fakeFails;
    l.quitPanel = fakeFails;
    l.isPanelRunning = fakeYes;
    l.mayCloseDevice = fakeYes;
    l.closeDevice = fakeCloseDevice;
    l.mayClose = fakeMayClose;
    l.close = fakeClose;
    return l;
}
} // namespace

TEST_F(ReWireFilterTest, TheFilterElementRoundTripsWithItsAttributesInOrder)
{
    auto xml = parse("<FILTER type=\"ReWire\" enabled=\"0\" device=\"Gone\" channelL=\"A\" channelR=\"B\" bus=\"7\" "
                     "channel=\"9\"/>");
    // No device system is set up here. The filter has to carry the device, channel, bus and
    // channel numbers through unchanged without opening "Gone", and it shows a general name
    // meanwhile.
    ReferencePtr<ReWireFilter> f(new ReWireFilter());
    f->restoreFromXml(xml.get());
    std::unique_ptr<XmlElement> out(f->createXml());
    EXPECT_EQ(attributeNamesOf(*out),
              (std::vector<std::string> { "type", "enabled", "device", "channelL", "channelR", "bus", "channel" }));
    EXPECT_TRUE(out->isSameAs(xml.get(), false));
    EXPECT_EQ(f->getName(), String("ReWire Device"));
    EXPECT_FALSE(f->canBeAddedToClip());
}

TEST_F(ReWireFilterTest, HostileBusAndChannelValuesAreClamped)
{
    // Each case gives the bus and channel text, then the expected indices. Buses are held to 0 to
    // 254 and channels to 0 to 15. A number too big for 32 bits still ends at the top of the
    // range, and text without a number, or empty text, becomes 0.
    const std::tuple<const char*, const char*, int, int> cases[] = {
        { "300", "40", 254, 15 },
        { "-4", "-1", 0, 0 },
        { "65790", "99999999999", 254, 15 },
        { "x", "", 0, 0 },
    };
    for (auto& c : cases)
    {
        auto xml = parse(
            (std::string("<FILTER type=\"ReWire\" bus=\"") + std::get<0>(c) + "\" channel=\"" + std::get<1>(c) + "\"/>")
                .c_str());
        ReferencePtr<ReWireFilter> f(new ReWireFilter());
        f->restoreFromXml(xml.get());
        EXPECT_EQ(f->getBus(), std::get<2>(c)) << std::get<0>(c);
        EXPECT_EQ(f->getChannel(), std::get<3>(c)) << std::get<1>(c);
    }

    ReferencePtr<ReWireFilter> f(new ReWireFilter());
    // Property text counts from one while the stored index counts from zero: "900." means index
    // 899, which is cut to 254, and "17." means 16, which is cut to 15.
    f->setPropertyValue("midi bus", "900. far");
    EXPECT_EQ(f->getBus(), 254);
    f->setPropertyValue("channel", "17. beyond");
    EXPECT_EQ(f->getChannel(), 15);
}

TEST_F(ReWireFilterTest, TheFilterManagerMakesAReWireFilter)
{
    auto xml = parse("<FILTER type=\"ReWire\" id=\"4711\" device=\"Test Device\" bus=\"1\"/>");
    auto made = FilterManager::createFilterFromXml(*xml, nullptr);
    // The manager picks the class from the type attribute. The cast proves that it is the real
    // filter, and the checks below that its attributes were restored as well.
    auto* f = dynamic_cast<ReWireFilter*>(made.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getDeviceName(), String("Test Device"));
    EXPECT_EQ(f->getBus(), 1);
}

TEST_F(ReWireFilterTest, ChannelsTheDeviceLacksBecomeItsFirstChannels)
{
    MainWindow window;
    systemWithTestDevice();
    // "Gone" is not among the device's channels, so the left side falls back to the first, "Mix
    // L". "Aux 2" exists and is kept, so each side is decided separately.
    auto f = makeFilter(nullptr, "Gone", "Aux 2");
    EXPECT_EQ(f->getPropertyValue("left channel"), String("Mix L"));
    EXPECT_EQ(f->getPropertyValue("right channel"), String("Aux 2"));
    EXPECT_EQ(f->getName(), String("Test Device"));
    EXPECT_TRUE(f->isTimerRunning());
    EXPECT_EQ(f->getTimerInterval(), 2000);

    // an unknown device: a bubble, and the filter keeps what it had
    EXPECT_EQ(f->setDevice("Elsewhere"), String("Unknown device"));
    EXPECT_EQ(window.getLastErrorBubbleText(), String("ReWire error - Couldn't open device: Unknown device"));
    EXPECT_EQ(f->getName(), String("Test Device"));
}

TEST_F(ReWireFilterTest, AOneChannelDeviceGivesBothSidesThatChannel)
{
    const ReWireLibrary mono = makeMonoLibrary();
    // The table is passed by address and is a local of this test, so it has to be uninstalled
    // before the test returns.
    ReWireLibrary::setLibraryForTesting(&mono);
    ReferencePtr<ReWireFilter> f(new ReWireFilter());
    EXPECT_EQ(f->setDevice("Mono"), String());
    EXPECT_EQ(f->getPropertyValue("left channel"), String("Only"));
    // There is no second channel to fall back to, so the right side repeats the first.
    EXPECT_EQ(f->getPropertyValue("right channel"), String("Only"));
    EXPECT_EQ(f->getPropertyValue("midi bus"), String("<none>"));
    // The filter goes first because it uses the device, then the system closes through the fake
    // functions, and only after that is the table removed.
    f = nullptr;
    EXPECT_TRUE(ReWireSystem::shutDown());
    ReWireLibrary::setLibraryForTesting(nullptr);
}

TEST_F(ReWireFilterTest, MidiBusAndChannelChoicesAreReadFromTheirEntries)
{
    systemWithTestDevice();
    auto f = makeFilter(nullptr);
    EXPECT_EQ(f->getBusNames().size(), 2);
    EXPECT_EQ(f->getBusNames()[1], String("2. Drum Rack"));
    EXPECT_EQ(f->getPropertyValue("midi bus"), String("1. Synth Rack"));
    EXPECT_EQ(f->getMidiChannelNames().size(), 3);

    const std::pair<const char*, int> buses[] = {
        { "3. Whatever", 2 }, { "<none>", 2 }, { "0. zero", 0 }, { "2. Drum Rack", 1 }
    };
    for (auto& b : buses)
    {
        f->setPropertyValue("midi bus", b.first);
        EXPECT_EQ(f->getBus(), b.second) << b.first;
    }
    // the chosen bus's channels
    EXPECT_EQ(f->getMidiChannelNames().size(), 2);
    EXPECT_EQ(f->getPropertyValue("channel"), String("1. Drums 1"));
    f->setPropertyValue("channel", "2. Drums 2");
    EXPECT_EQ(f->getPropertyValue("channel"), String("2. Drums 2"));
    // Index 8 is past the bus's two channels. The choice is kept, but with no name to show the
    // property is only its number.
    f->setPropertyValue("channel", "9. x");
    EXPECT_EQ(f->getPropertyValue("channel"), String("9."));
}

TEST_F(ReWireFilterTest, NoteNamesAndTheWarningComeFromTheDevice)
{
    systemWithTestDevice();
    auto f = makeFilter(nullptr);
    String name;
    EXPECT_TRUE(f->getNameForMidiNote(36, 0, name));
    EXPECT_EQ(name, String("Pad 1"));
    // A note the device has no name for returns false, so a caller can tell it from a named one.
    EXPECT_FALSE(f->getNameForMidiNote(60, 0, name));

    EXPECT_NE(f->getPropertyValue("warning"), String());
    // Setting this property works as pressing a button, and the value is ignored. Once the panel
    // has been launched the warning is empty.
    f->setPropertyValue("launch editor...", "");
    EXPECT_EQ(f->getPropertyValue("warning"), String());
}

TEST_F(ReWireFilterTest, AFailedLaunchShowsItsBubble)
{
    MainWindow window;
    systemWithTestDevice();
    auto f = makeFilter(nullptr);
    // Must be set before the property below, which launches the panel at once.
    controls.setPanelLaunchFails(1);
    f->setPropertyValue("launch editor...", "");
    EXPECT_EQ(window.getLastErrorBubbleText(), String("ReWire error opening interface: Unable to open device"));
}

TEST_F(ReWireFilterTest, ChoosingADeviceFromTheMenuOrBeingToldThereIsNone)
{
    MainWindow window;
    testsupport::ScriptedPopupMenus menus;
    ReferencePtr<ReWireFilter> f(new ReWireFilter());
    // With no device to offer, the menu is skipped altogether and a bubble explains why.
    f->setPropertyValue("choose device<p>", "");
    EXPECT_EQ(menus.numShown(), 0);
    EXPECT_EQ(window.getLastErrorBubbleText(), String("Can't find any ReWire devices!"));
    // the stand-in as users have it: nothing listed, and the engine's call drives nothing
    ASSERT_NE(ReWireSystem::getInstanceIfOpen(), nullptr);
    EXPECT_EQ(ReWireSystem::getInstanceIfOpen()->getNumDevices(), 0);
    newBlock(makeEdit());
    SampleBuffer buf(2, 64);
    render(*f, buf, nullptr);
    EXPECT_EQ(controls.counters().drives, 0);

    // The system opened by the first attempt found no devices. It is closed before the device is
    // added, so the next choice starts from a newly opened one.
    EXPECT_TRUE(ReWireSystem::shutDown());
    controls.addDevice();
    // The answer is scripted beforehand, because setting the property shows the menu and acts on
    // the choice within the same call.
    menus.chooseText("Test Device");
    f->setPropertyValue("choose device<p>", "");
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(menus.last().texts(), (std::vector<std::string> { "Test Device" }));
    EXPECT_EQ(f->getName(), String("Test Device"));
}

TEST_F(ReWireFilterTest, ThePanelRowsForEachState)
{
    const Row device { "device", "current status of this ReWire filter", { 0, 0, 10, 1 } };
    const Row choose { "choose device<p>", "selects the ReWire device to use for this filter", { 10, 0, 6, 1 } };
    const std::string channelHelp = "the subchannel to use from the current ReWire device$rewirechannel";
    const std::string midiHelp = "the ReWire bus to use for midi messages going into the device$rewiremidiin";
    const std::string channelMidiHelp =
        "the ReWire channel to use for midi messages going into the device$rewiremidiin";

    systemWithTestDevice();
    ReferencePtr<ReWireFilter> none(new ReWireFilter());
    // Whole lists are compared, so an extra row fails as surely as a missing one. Without a device
    // there is nothing beyond its status and the button to choose one.
    EXPECT_EQ(panelRows(*none), (std::vector<Row> { device, choose }));

    auto withNames = makeFilter(nullptr);
    EXPECT_EQ(panelRows(*withNames),
              (std::vector<Row> {
                  device,
                  choose,
                  { "output channels to use:", "", { 0, 2, 10, 1 } },
                  { "left channel", channelHelp, { 0, 3, 8, 1 } },
                  { "right channel", channelHelp, { 0, 4, 8, 1 } },
                  { "input channel for MIDI:", "", { 10, 2, 10, 1 } },
                  { "midi bus", midiHelp, { 10, 3, 8, 1 } },
                  { "channel", channelMidiHelp, { 10, 4, 8, 1 } },
                  { "warning", "", { 0, 5, 24, 1 } },
                  { "launch editor...", "launches the user interface for this ReWire device", { 24, 0, 8, 1 } },
              }));

    ReferencePtr<ReWireFilter> failed(new ReWireFilter());
    auto xml = parse("<FILTER type=\"ReWire\" device=\"Not There\"/>");
    failed->restoreFromXml(xml.get());
    // Called by hand, as this filter belongs to no edit. The device cannot be opened, and one
    // error row takes the place of the channel, MIDI and launch rows.
    failed->editAttached();
    EXPECT_EQ(
        panelRows(*failed),
        (std::vector<Row> { device, choose, { "An error occurred when opening this device", "", { 0, 2, 24, 1 } } }));
}

TEST_F(ReWireFilterTest, ADeviceWithoutChannelNamesHasNoChannelRows)
{
    const ReWireLibrary mono = [] {
        ReWireLibrary l = makeMonoLibrary();
        // A lambda without captures converts to the plain function pointer the table needs.
        // channelCount stays zero from the memset, so the device opens but has no channels.
        l.getDeviceInfo = [](int32_t, BrwDeviceInfo* info) -> int32_t {
            std::memset(info, 0, sizeof(*info));
            std::strcpy(info->name, "Mono");
            return brwResultOk;
        };
        return l;
    }();
    ReWireLibrary::setLibraryForTesting(&mono);
    ReferencePtr<ReWireFilter> f(new ReWireFilter());
    EXPECT_EQ(f->setDevice("Mono"), String());
    const auto rows = panelRows(*f);
    // The four are device, choose, warning and launch. The MIDI rows are missing too, as this
    // device offers no buses.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].name, "warning");
    EXPECT_EQ(rows[3].name, "launch editor...");
    f = nullptr;
    EXPECT_TRUE(ReWireSystem::shutDown());
    ReWireLibrary::setLibraryForTesting(nullptr);
}

TEST_F(ReWireFilterTest, ThePanelOfAFilterOnTheTestDeviceIsWrittenForAPersonToLookAt)
{
    MainWindow window;
    systemWithTestDevice();
    auto f = makeFilter(nullptr);
    Array<Selectable*> items;
    items.add(f.get());
    PropertyPanel panel(f->getSelectableClass()->getPropertyList(items), 32, 7);
    panel.setSize(960, 7 * 26);
    // The returned path is empty if the picture could not be written.
    const std::string path = testsupport::writeComponentToPng(panel, "rewire_filter_panel");
    EXPECT_FALSE(path.empty());
    ASSERT_NE(panel.findRow("left channel"), nullptr);
    EXPECT_GT(panel.findRow("left channel")->getWidth(), 200);
    EXPECT_EQ(panel.findRow("left channel")->getValue(), String("Mix L"));

    // The chosen channels are written in their rows, each its own, in the
    // combo boxes' squeezed font.
    auto picture = testsupport::paintComponent(panel);
    ASSERT_NE(picture, nullptr);
    // Each row names the text it should show and a text that belongs to a different row. The
    // second is a control: if it matched as well, the comparison would prove nothing.
    const struct
    {
        const char* row;
        const char* shows;
        const char* other;
    } rows[] = { { "left channel", "Mix L", "1. Synth 1" }, { "right channel", "Mix R", "Test Device" } };
    for (const auto& r : rows)
    {
        auto* row = panel.findRow(r.row);
        ASSERT_NE(row, nullptr) << r.row;
        // The picture is of the whole panel, so the row's bounds are needed in the panel's
        // coordinates.
        const Rectangle box = testsupport::boundsWithin(*row, panel);
        // The right text must score above 0.9 and the wrong one below 0.8, which leaves a gap
        // between the two outcomes.
        EXPECT_GT(testsupport::textMatchInBox(*picture, r.shows, Colour(0xff000000u), box, 0.9f), 0.9) << r.row;
        EXPECT_LT(testsupport::textMatchInBox(*picture, r.other, Colour(0xff000000u), box, 0.9f), 0.8) << r.row;
    }
}

TEST_F(ReWireFilterTest, TheBoxTakesTheBuiltInFiltersColourAndShowsItsIcon)
{
    MainWindow window;
    window.setSize(1200, 700);
    systemWithTestDevice();
    auto f = makeFilter(nullptr);
    EXPECT_EQ(f->getColour().getARGB(), SchemeColours::builtInFilterBackground.getARGB());
    const std::unique_ptr<Path> icon(ReWireFilter::createIcon());
    EXPECT_FALSE(icon->isEmpty());

    std::unique_ptr<Component> box(f->createFilterComponent());
    box->setBounds(0, 0, 90, 60);
    // The same filter in a box of the same size but without an icon, as a control for the pixel
    // count.
    TextOnlyFilterComponent plain(f.get(), nullptr, 0.2f, false);
    plain.setBounds(0, 0, 90, 60);
    auto withIcon = box->createImageOfComponent();
    auto without = plain.createImageOfComponent();

    // the icon, in the box's colour darkened, fills much of the box's lower part
    const Colour darker = SchemeColours::builtInFilterBackground.darker(0.2f);
    // Only exact matches of the darkened colour count, so blended edge pixels are left out. The
    // area is 80 by 33, or 2640 pixels, of which more than 200 must match. The plain box must have
    // none, which shows that the colour comes from the icon and not from the background or the
    // text.
    int iconPixels = 0, plainPixels = 0;
    for (int y = 25; y < 58; ++y)
        for (int x = 5; x < 85; ++x)
        {
            iconPixels += withIcon->getPixelAt(x, y).getARGB() == darker.getARGB() ? 1 : 0;
            plainPixels += without->getPixelAt(x, y).getARGB() == darker.getARGB() ? 1 : 0;
        }
    EXPECT_GT(iconPixels, 200);
    EXPECT_EQ(plainPixels, 0);
    EXPECT_FALSE(testsupport::writeComponentToPng(*box, "rewire_filter_box").empty());
}
