// The "audio devices" settings over scripted headless audio devices and
// in-memory MIDI ports, inside the running application.

#include "tests/misc/AppTestFixture.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/ComboBox.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/SimpleListBoxModel.h"
#include "midi/MidiInputDevice.h"
#include "midi/MidiOutputDevice.h"
#include "playback/BrevaluneAudioDevice.h"
#include "playback/InputDevice.h"
#include "playback/OutputDevice.h"
#include "platform/audio/HeadlessAudioBackend.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/ui/SettingsPicture.h"
#include "ui/DevicesListBox.h"
#include "ui/DevicesListHolder.h"
#include "ui/DevicesSettingsPanel.h"
#include "ui/PropertyPanel.h"
#include "ui/SettingsPanel.h"
#include "ui/StandardButton.h"
#include "wave/WaveInputDevice.h"
#include "wave/WaveOutputDevice.h"

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using shelltest::AppTest;

namespace
{
// Copies the names into standard strings, in the same order, because gtest can compare whole
// vectors of those with == and print both sides when they differ.
[[maybe_unused]] std::vector<std::string> toVector(const StringArray& a)
{
    std::vector<std::string> v;
    for (int i = 0; i < a.size(); ++i)
        v.emplace_back(a[i].toCString());
    return v;
}

/** The application over two scripted sound cards and two MIDI ports each
    way, with the device settings laid out as the settings screen shows them. */
class DevicesPanelTest : public AppTest
{
protected:
    platform::audio::HeadlessBackend audio;
    // The backend that was installed before this test, as returned by setBackend; TearDown puts it
    // back so that later tests in the same process don't keep a pointer to this fixture's members.
    platform::audio::Backend* previousAudio = nullptr;
    platform::midi::VirtualBackend midiPorts;
    platform::midi::Backend* previousMidi = nullptr;
    // Owned here although it is shown as a child of the main window, which is handed a plain
    // pointer. It therefore has to be destroyed while the window still exists. It stays null in
    // the tests that open the real settings screen instead.
    std::unique_ptr<DevicesSettingsPanel> panel;

    // Read by SetUp, which gtest calls after the fixture is fully constructed, so a subclass's
    // override takes effect there.
    virtual bool withSoundCards() const { return true; }

    // The order matters: devices, ports and the stored card name are all in place before start(),
    // so the application comes up with the scripted hardware already there.
    void SetUp() override
    {
        AppTest::SetUp();
        if (withSoundCards())
        {
            for (const char* name : { "Desk Card", "Studio Card" })
            {
                platform::audio::DeviceScript script;
                script.name = name;
                // One stream of four channels appears in the wave list as two stereo outputs,
                // "output 1 + 2" and "output 3 + 4"; the two input channels below make the single
                // "input 1 + 2". Changing these counts changes the row names used throughout the
                // tests.
                script.outputStreams = { 4 };
                script.inputStreams = { 2 };
                audio.addDevice(script);
            }
            // Chooses the second card added, so a test can tell the stored choice from a fallback
            // to the first card in the list.
            setAppSetting("waveDevice", "Studio Card");
        }
        // Installed even when no card was added: the application then sees an empty scripted
        // machine, not the sound cards of the computer running the tests.
        previousAudio = platform::audio::setBackend(&audio);
        midiPorts.addSource("Keys In");
        midiPorts.addSource("Pads In");
        midiPorts.addDestination("Synth Out");
        midiPorts.addDestination("Drum Out");
        previousMidi = platform::midi::setBackend(&midiPorts);
        start();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use mainWindow
        // without checking it again. TearDown still runs and restores the backends.
        ASSERT_NE(mainWindow, nullptr);
    }

    // Undoes SetUp from the inside out: the panel goes while its window and the device manager
    // still exist, then the application shuts down, and the backends are swapped back last so that
    // the scripted ones stay installed during the shutdown.
    void TearDown() override
    {
        panel.reset();
        AppTest::TearDown();
        platform::midi::setBackend(previousMidi);
        platform::audio::setBackend(previousAudio);
    }

    DeviceManager& devices() { return *DeviceManager::getInstance(); }

    // Builds a fresh panel at a fixed size and delivers the messages its construction posted. The
    // old panel is destroyed first, so two never exist at once, and any reference to a list, row
    // or button of the old one is dead after this call.
    DevicesSettingsPanel& makePanel()
    {
        panel.reset();
        panel = std::make_unique<DevicesSettingsPanel>();
        mainWindow->addVisibleChild(panel.get());
        panel->setBounds(0, 0, 900, 700);
        pump.dispatchPending();
        return *panel;
    }

    DevicesListBox& waveList() { return panel->getWaveHolder().getListBox(); }
    DevicesListBox& midiList() { return panel->getMidiHolder().getListBox(); }

    // Names in the order the rows stand: outputs first, then inputs. With all four MIDI ports
    // shown that is Synth Out, Drum Out, Keys In, Pads In, which makes "Keys In" row 2.
    static std::vector<std::string> rows(DevicesListBox& list)
    {
        auto v = toVector(list.getOutputNames());
        for (auto& name : toVector(list.getInputNames()))
            v.push_back(name);
        return v;
    }

    /** The row showing the device of that name. */
    DevicesListRow& rowOf(DevicesListBox& list, const std::string& name)
    {
        // The first row with a matching name wins, and a null row is passed over. Names are
        // matched within one list, so a wave and a MIDI device may share a name without confusion.
        for (int i = 0; i < list.getNumRows(); ++i)
            if (auto* r = list.getRow(i); r != nullptr && r->getDeviceName() == String(name.c_str()))
                return *r;
        // Records a failure without leaving the function, since gtest's fatal assertions work only
        // in functions returning void. The first row is then returned to give the caller a
        // reference, and the test is already marked as failed.
        ADD_FAILURE() << "no row for " << name;
        return *list.getRow(0);
    }

    Selectable* deviceOf(DevicesListBox& list, const std::string& name) { return rowOf(list, name).findDevice(); }

    // Outputs and inputs each have their own isEnabled, so the device is cast to one kind and then
    // the other. A null pointer, or a Selectable that is neither, counts as not enabled.
    static bool isEnabled(Selectable* s)
    {
        if (auto* out = dynamic_cast<OutputDevice*>(s))
            return out->isEnabled();
        auto* in = dynamic_cast<InputDevice*>(s);
        return in != nullptr && in->isEnabled();
    }

    // The areas are hit by position, as a user would hit them: 30 pixels from the left edge for
    // the enable mark, 40 pixels in from the right edge for the default text. The click goes
    // through the simulated mouse, so the row's own hit testing is covered too.
    void clickEnableArea(DevicesListRow& row) { input.click(row, 30, row.getHeight() / 2); }
    void clickDefaultArea(DevicesListRow& row) { input.click(row, row.getWidth() - 40, row.getHeight() / 2); }
};

/** The same, on a machine whose system offers no sound card. */
class DevicesPanelWithoutSoundCardsTest : public DevicesPanelTest
{
protected:
    // SetUp then adds no card and stores no "waveDevice" setting, while the MIDI ports are still
    // there.
    bool withSoundCards() const override { return false; }
};

/** Whether anything is drawn in a box around the component's centre: the
    background there is one colour unless text lies over it. */
bool drawsInTheMiddle(Component& c)
{
    std::unique_ptr<Image> image(c.createImageOfComponent());
    const int cx = c.getWidth() / 2, cy = c.getHeight() / 2;
    // The background is sampled 120 pixels left of the centre, well outside the scanned box, which
    // reaches 60 pixels to each side and 8 up and down. In a component 600 wide the sample is at x
    // = 180 and the box covers 240 to 360. The component must be more than 240 wide for the sample
    // to lie inside the image.
    const uint32 background = image->getPixelAt(cx - 120, cy).getARGB();
    for (int y = cy - 8; y <= cy + 8; ++y)
        for (int x = cx - 60; x <= cx + 60; ++x)
            if (image->getPixelAt(x, y).getARGB() != background)
                return true;
    return false;
}
} // namespace

TEST_F(DevicesPanelTest, OnlyEnabledDevicesHidesDisabledOnesFromBothListsAndBringsThemBack)
{
    makePanel();
    const std::vector<std::string> allWave { "output 1 + 2", "output 3 + 4", "input 1 + 2" };
    const std::vector<std::string> allMidi { "Synth Out", "Drum Out", "Keys In", "Pads In" };
    ASSERT_EQ(rows(waveList()), allWave);
    ASSERT_EQ(rows(midiList()), allMidi);
    ASSERT_FALSE(panel->getEnabledOnlyButton().getToggleState());

    auto& button = panel->getEnabledOnlyButton();
    input.click(button, 10, button.getHeight() / 2);
    pump.dispatchPending();
    // The fallback is the opposite of the expected value, so a missing setting fails the check.
    // The later check for false passes true as its fallback for the same reason.
    EXPECT_TRUE(getAppSettingBool("showOnlyEnabledDevices", false));
    // Relies on what the devices start as: the first output of each kind, the wave input and the
    // first MIDI input are enabled. "output 3 + 4", "Drum Out" and "Pads In" are the rows that go.
    EXPECT_EQ(rows(waveList()), (std::vector<std::string> { "output 1 + 2", "input 1 + 2" }));
    EXPECT_EQ(rows(midiList()), (std::vector<std::string> { "Synth Out", "Keys In" }));

    // a new panel reads the stored switch
    makePanel();
    EXPECT_TRUE(panel->getEnabledOnlyButton().getToggleState());
    EXPECT_EQ(rows(midiList()), (std::vector<std::string> { "Synth Out", "Keys In" }));

    // Fetched again because makePanel destroyed the panel that the earlier button reference
    // belonged to.
    auto& again = panel->getEnabledOnlyButton();
    input.click(again, 10, again.getHeight() / 2);
    pump.dispatchPending();
    EXPECT_FALSE(getAppSettingBool("showOnlyEnabledDevices", true));
    EXPECT_EQ(rows(waveList()), allWave);
    EXPECT_EQ(rows(midiList()), allMidi);
}

TEST_F(DevicesPanelTest, TheSettingsScreensRefreshRebuildsTheListsFromTheManager)
{
    // Stored before the panel is made, because the panel takes the switch's state from the setting
    // when it is built.
    setAppSettingBool("showOnlyEnabledDevices", true);
    makePanel();
    ASSERT_EQ(rows(midiList()), (std::vector<std::string> { "Synth Out", "Keys In" }));

    // enabled elsewhere (the track's device menu, a property row)
    for (int i = 0; i < devices().getNumMidiOutputs(); ++i)
        devices().getMidiOutput(i)->setEnabled(true);
    EXPECT_EQ(rows(midiList()), (std::vector<std::string> { "Synth Out", "Keys In" })) << "not yet";
    // Calls the panel's refresh command directly, so the lists are rebuilt before the next line
    // without pumping messages. "Pads In" stays hidden because the loop above enabled outputs
    // only.
    panel->handleCommand(1);
    EXPECT_EQ(rows(midiList()), (std::vector<std::string> { "Synth Out", "Drum Out", "Keys In" }));
}

TEST_F(DevicesPanelWithoutSoundCardsTest, TheChooserHidesTheTabFitsItsTitleAndAnEmptyListSaysSo)
{
    makePanel();
    EXPECT_FALSE(panel->getDeviceChooser().isVisible());
    // The width is a static member whose value depends on whether there are cards, 0 here and 240
    // with cards, so it is read after the panel has been built.
    EXPECT_EQ(DevicesSettingsPanel::deviceChooserWidth, 0);
    auto& wave = panel->getWaveHolder();
    EXPECT_EQ(wave.getTabWidth(), Font(14.0f, Font::bold).getStringWidth("Wave device:") + 22);
    EXPECT_EQ(wave.getDevicePanel(), nullptr);

    EXPECT_EQ(waveList().getNumRows(), 0);
    EXPECT_TRUE(drawsInTheMiddle(wave)) << "\"(none found)\"";
    settingstest::writeSettingsCategoryToPng(*panel, "devices_settings_no_sound_card");
}

TEST_F(DevicesPanelTest, WithSoundCardsTheChooserListsThemAndTheTabMakesRoom)
{
    makePanel();
    auto& chooser = panel->getDeviceChooser();
    ASSERT_TRUE(chooser.isVisible());
    EXPECT_EQ(DevicesSettingsPanel::deviceChooserWidth, 240);
    ASSERT_EQ(chooser.getNumItems(), 3);
    EXPECT_EQ(chooser.getItemText(0), String("Desk Card"));
    EXPECT_EQ(chooser.getItemText(1), String("Studio Card"));
    EXPECT_EQ(chooser.getItemText(2), String("<none>"));
    EXPECT_EQ(chooser.getText(), String("Studio Card"));
    // Without cards the tab is the title's width plus 22. The chooser adds its own 240 and a
    // further 20, so the tab is 282 wider than the title.
    EXPECT_EQ(panel->getWaveHolder().getTabWidth(),
              Font(14.0f, Font::bold).getStringWidth("Wave device:") + 22 + 240 + 20);
    EXPECT_EQ(chooser.getBounds(),
              Rectangle(panel->getWaveHolder().getX() + 120, panel->getWaveHolder().getY() + 7, 240, 16));
    EXPECT_FALSE(drawsInTheMiddle(panel->getWaveHolder())) << "a list with rows has no \"(none found)\"";
}

TEST_F(DevicesPanelTest, ClicksOnTheEnableAreaToggleTheDeviceAndAPressReleasedElsewhereDoesNothing)
{
    makePanel();
    struct Case
    {
        bool wave;
        const char* name;
    };
    // The cases start from both states: "output 3 + 4", "Drum Out" and "Pads In" are disabled,
    // "input 1 + 2" and "Keys In" enabled. Toggling is thus tried in both directions and on all
    // four kinds of device.
    for (const Case c : { Case { true, "output 3 + 4" }, Case { true, "input 1 + 2" }, Case { false, "Drum Out" },
                          Case { false, "Keys In" }, Case { false, "Pads In" } })
    {
        SCOPED_TRACE(c.name);
        auto& list = c.wave ? waveList() : midiList();
        auto* device = deviceOf(list, c.name);
        ASSERT_NE(device, nullptr);
        const bool was = isEnabled(device);

        clickEnableArea(rowOf(list, c.name));
        // Row and device are looked up by name after each click, not kept, since toggling a wave
        // input makes the card's inputs anew and would leave the old pointer dangling.
        EXPECT_EQ(isEnabled(deviceOf(list, c.name)), !was);

        auto& row = rowOf(list, c.name);
        input.press(row, 30, row.getHeight() / 2);
        // Pressed inside the enable area at x = 30 and released at x = 300, still on the same row,
        // so it is the area and not the row that decides whether the click counts.
        input.release(row, 300, row.getHeight() / 2);
        EXPECT_EQ(isEnabled(deviceOf(list, c.name)), !was) << "released off the area";

        clickEnableArea(rowOf(list, c.name));
        EXPECT_EQ(isEnabled(deviceOf(list, c.name)), was);
    }
}

TEST_F(DevicesPanelTest, TheDefaultAreaMakesAnEnabledOutputTheDefaultOfItsKind)
{
    makePanel();
    auto& synth = rowOf(midiList(), "Synth Out");
    EXPECT_EQ(synth.getDefaultText(), String("default midi output"));
    EXPECT_EQ(rowOf(waveList(), "output 1 + 2").getDefaultText(), String("default wave output"));
    EXPECT_EQ(rowOf(waveList(), "input 1 + 2").getDefaultText(), String()) << "inputs have none";

    // a disabled output has no default area
    auto& drum = rowOf(midiList(), "Drum Out");
    EXPECT_EQ(drum.getDefaultText(), String());
    clickDefaultArea(drum);
    EXPECT_EQ(devices().getDefaultMidiOutput(), deviceOf(midiList(), "Synth Out"));

    // enabled, it offers itself and becomes the default when clicked there
    clickEnableArea(rowOf(midiList(), "Drum Out"));
    EXPECT_EQ(rowOf(midiList(), "Drum Out").getDefaultText(), String("(click to make this the default)"));
    clickDefaultArea(rowOf(midiList(), "Drum Out"));
    EXPECT_EQ(devices().getDefaultMidiOutput(), deviceOf(midiList(), "Drum Out"));
    // The default is stored as an index among the MIDI outputs, where "Drum Out" is 1. The
    // fallback of -1 can't be mistaken for a stored index.
    EXPECT_EQ(getAppSettingInt("defaultMidiDevice", -1), 1);
    EXPECT_EQ(rowOf(midiList(), "Drum Out").getDefaultText(), String("default midi output"));
    EXPECT_EQ(rowOf(midiList(), "Synth Out").getDefaultText(), String("(click to make this the default)"));
    EXPECT_EQ(devices().getDefaultWaveOutput(), deviceOf(waveList(), "output 1 + 2")) << "the other kind kept";
    EXPECT_EQ(mainWindow->getSelectedItems().size(), 1) << "the row is selected again";
    EXPECT_TRUE(mainWindow->isSelected(deviceOf(midiList(), "Drum Out")));

    // the same for the wave outputs, stored under the open card's name
    clickEnableArea(rowOf(waveList(), "output 3 + 4"));
    clickDefaultArea(rowOf(waveList(), "output 3 + 4"));
    EXPECT_EQ(devices().getDefaultWaveOutput(), deviceOf(waveList(), "output 3 + 4"));
    EXPECT_EQ(getAppSettingInt("defaultWaveDevice_Studio Card", -1), 1);
    EXPECT_EQ(devices().getDefaultMidiOutput(), deviceOf(midiList(), "Drum Out"));

    // clicking the default's own area changes nothing
    clickDefaultArea(rowOf(waveList(), "output 3 + 4"));
    EXPECT_EQ(devices().getDefaultWaveOutput(), deviceOf(waveList(), "output 3 + 4"));
}

TEST_F(DevicesPanelTest, RowsSelectTheirDeviceAndTheEmptyPartOfAListClearsEverySelection)
{
    makePanel();
    auto& keys = rowOf(midiList(), "Keys In");
    input.click(keys, keys.getWidth() / 2, keys.getHeight() / 2);
    ASSERT_EQ(mainWindow->getSelectedItems().size(), 1);
    EXPECT_TRUE(mainWindow->isSelected(deviceOf(midiList(), "Keys In")));
    // Row 2 because the two outputs come first: Synth Out 0, Drum Out 1, Keys In 2.
    EXPECT_TRUE(midiList().isRowSelected(2));

    // a row of the other list takes over: one row in one list selected
    auto& out = rowOf(waveList(), "output 1 + 2");
    input.click(out, out.getWidth() / 2, out.getHeight() / 2);
    ASSERT_EQ(mainWindow->getSelectedItems().size(), 1);
    EXPECT_TRUE(mainWindow->isSelected(deviceOf(waveList(), "output 1 + 2")));
    EXPECT_EQ(midiList().getNumSelectedRows(), 0);
    EXPECT_TRUE(waveList().isRowSelected(0));

    // a refresh keeps the selection following the rows
    panel->handleCommand(1);
    EXPECT_TRUE(mainWindow->isSelected(deviceOf(waveList(), "output 1 + 2")));

    // Six pixels above the bottom edge, below the last row. The click lands on the MIDI list, yet
    // the row selected in the wave list has to be cleared as well, because both lists follow the
    // window's one selection.
    input.click(midiList(), 100, midiList().getHeight() - 6);
    EXPECT_EQ(waveList().getNumSelectedRows(), 0);
    EXPECT_EQ(midiList().getNumSelectedRows(), 0);
    EXPECT_EQ(mainWindow->getSelectedItems().size(), 0);
}

TEST_F(DevicesPanelTest, OnlyTheLastOutputRowHasTheDarkerSeparator)
{
    makePanel();
    // Reads the opacity of the bottom pixel line at mid width, where the separator is drawn. A
    // darker separator gives a higher alpha, so the other rows must come out below the last
    // output's value.
    auto separatorAlpha = [](DevicesListRow& row) {
        std::unique_ptr<Image> image(row.createImageOfComponent());
        return image->getPixelAt(row.getWidth() / 2, row.getHeight() - 1).getAlpha();
    };
    const int last = separatorAlpha(rowOf(midiList(), "Drum Out"));
    EXPECT_TRUE(rowOf(midiList(), "Drum Out").isLastOutput());
    for (const char* name : { "Synth Out", "Keys In", "Pads In" })
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(rowOf(midiList(), name).isLastOutput());
        EXPECT_LT(separatorAlpha(rowOf(midiList(), name)), last);
    }

    // a list with no outputs has none
    setAppSettingBool("showOnlyEnabledDevices", true);
    for (int i = 0; i < devices().getNumWaveOutputs(); ++i)
        devices().getWaveOutput(i)->setEnabled(false);
    // With disabled devices hidden and every wave output switched off, the refreshed list starts
    // with the input. Row 0 must not be taken for the last output just because no output stands
    // before it.
    panel->refreshLists();
    ASSERT_EQ(rows(waveList()), (std::vector<std::string> { "input 1 + 2" }));
    EXPECT_FALSE(waveList().getRow(0)->isLastOutput());
}

TEST_F(DevicesPanelTest, TheOpenDevicesRowsShowUnderTheWaveListAndTheChooserReopensAnother)
{
    makePanel();
    ASSERT_NE(devices().getAudioDevice(), nullptr);
    auto* properties = panel->getWaveHolder().getDevicePanel();
    ASSERT_NE(properties, nullptr);
    EXPECT_GT(properties->getY(), waveList().getBottom()) << "under the list";
    EXPECT_EQ(properties->getNumColumns(), 32);

    auto& chooser = panel->getDeviceChooser();
    // Ids count from 1 while item indexes count from 0, so id 1 is "Desk Card", the item at index
    // 0.
    chooser.setSelectedId(1);
    pump.dispatchPending();
    EXPECT_EQ(devices().getWaveDeviceName(), String("Desk Card"));
    EXPECT_EQ(getAppSetting("waveDevice"), String("Desk Card"));
    // Asked for again instead of reusing the properties pointer, which belonged to the card that
    // has just been closed.
    ASSERT_NE(panel->getWaveHolder().getDevicePanel(), nullptr) << "rebuilt for the new card";
    settingstest::writeSettingsCategoryToPng(*panel, "devices_settings_other_card");

    chooser.setText("<none>");
    pump.dispatchPending();
    EXPECT_EQ(devices().getAudioDevice(), nullptr);
    EXPECT_EQ(panel->getWaveHolder().getDevicePanel(), nullptr);
    EXPECT_EQ(rows(waveList()), std::vector<std::string>());
}

TEST_F(DevicesPanelTest, SettingTheChoosersTextAtConstructionSendsNothing)
{
    devices().setWaveDevice("<none>");
    auto countChanges = [this] {
        const std::string log = logText();
        int n = 0;
        for (size_t at = log.find("Changing wave device"); at != std::string::npos;
             at = log.find("Changing wave device", at + 1))
            ++n;
        return n;
    };
    const int before = countChanges();
    makePanel();
    EXPECT_EQ(panel->getDeviceChooser().getText(), String("<none>"));
    // Gives any change notice that the chooser posted or delayed the time to arrive; counting
    // straight after construction could miss it.
    pump.advance(100);
    EXPECT_EQ(countChanges(), before);
}

TEST_F(DevicesPanelTest, PictureOfTheDevicesWithTheChooserShown)
{
    makePanel();
    auto& keys = rowOf(midiList(), "Keys In");
    input.click(keys, keys.getWidth() / 2, keys.getHeight() / 2);
    auto& drum = rowOf(midiList(), "Drum Out");
    // Moves the pointer off the clicked row, leaving "Keys In" selected but not hovered and "Drum
    // Out" hovered but not selected. "Pads In" is neither and serves as the comparison for both.
    input.moveTo(drum, 30, drum.getHeight() / 2);
    settingstest::writeSettingsCategoryToPng(*panel, "devices_settings");

    // The clicked row is shaded as selected; the hovered disabled row's mark
    // turns white while an unhovered disabled row's stays red.
    auto& pads = rowOf(midiList(), "Pads In");
    auto keysImage = testsupport::paintComponent(keys);
    auto drumImage = testsupport::paintComponent(drum);
    auto padsImage = testsupport::paintComponent(pads);
    ASSERT_TRUE(keysImage && drumImage && padsImage);
    const Colour selectedShade = Colours::red.withAlpha(0.16f);
    // A patch that keeps clear of the mark on the left, the default text on the right and the
    // separator at the bottom. In a row 600 wide it runs from x = 200 to 350.
    const Rectangle middle { keys.getWidth() / 3, 1, keys.getWidth() / 4, keys.getHeight() - 3 };
    EXPECT_GT(testsupport::countPixelsNear(*keysImage, middle, selectedShade, 6), middle.getWidth())
        << testsupport::describeRegion(*keysImage, middle);
    EXPECT_FALSE(testsupport::regionContainsColour(*padsImage, middle, selectedShade, 6));
    const Rectangle mark { 0, 0, 70, drum.getHeight() };
    EXPECT_GT(testsupport::countPixelsNear(*drumImage, mark, Colours::white, 40), 20)
        << testsupport::describeRegion(*drumImage, mark);
    EXPECT_FALSE(testsupport::regionContainsColour(*padsImage, mark, Colours::white, 40));
    EXPECT_GT(testsupport::countPixelsNear(*padsImage, mark, Colours::red.withAlpha(0.7f), 40), 20)
        << testsupport::describeRegion(*padsImage, mark);
}

TEST_F(DevicesPanelTest, OnTheSettingsScreenARefreshRebuildsTheListsAndAChangedCardShowsUp)
{
    setAppSettingBool("showOnlyEnabledDevices", true);
    mainWindow->showSettingsScreen();
    auto* screen = mainWindow->getSettingsPanel();
    ASSERT_NE(screen, nullptr);
    auto* shown = dynamic_cast<DevicesSettingsPanel*>(screen->getCurrentPanel());
    ASSERT_NE(shown, nullptr) << "the first category is the devices";
    auto& midi = shown->getMidiHolder().getListBox();
    ASSERT_EQ(rows(midi), (std::vector<std::string> { "Synth Out", "Keys In" }));

    devices().getMidiInput(1)->setEnabled(true);
    // The list box reference is used again afterwards without a new lookup: the refresh has to
    // rebuild the rows inside the panel already on the screen, not replace the panel.
    mainWindow->refreshSettingsPageIfShowing();
    EXPECT_EQ(rows(midi), (std::vector<std::string> { "Synth Out", "Keys In", "Pads In" }));

    // the device manager refreshes the screen itself once another card is open
    devices().setWaveDevice("Desk Card");
    pump.advance(100);
    EXPECT_EQ(shown->getDeviceChooser().getText(), String("Desk Card")) << "the chooser names the open card";
    ASSERT_NE(shown->getWaveHolder().getDevicePanel(), nullptr);
    testsupport::writeComponentToPng(*mainWindow, "settings_screen_devices");
}

TEST_F(DevicesPanelTest, AWaveAndAMidiInputSharingANameAreEachToggledByTheirOwnRow)
{
    // listed after the wave input, so a search of every kind from the last finds it first
    auto owned = std::make_unique<MidiInputDevice>("input 1 + 2", 0);
    // Taken before the pointer is moved into the device manager. The move hands over ownership but
    // leaves the object where it is, so the reference holds for as long as the manager keeps the
    // device.
    auto& midiTwin = *owned;
    devices().addInputDeviceForTesting(std::move(owned));
    makePanel();
    // toggling a wave input makes the card's inputs anew: look it up each time
    auto waveInputEnabled = [this] { return devices().getWaveInput(0)->isEnabled(); };
    ASSERT_EQ(devices().getWaveInput(0)->getName(), String("input 1 + 2"));
    ASSERT_TRUE(waveInputEnabled());
    const bool twinWas = midiTwin.isEnabled();

    clickEnableArea(rowOf(waveList(), "input 1 + 2"));
    EXPECT_FALSE(waveInputEnabled());
    EXPECT_EQ(midiTwin.isEnabled(), twinWas);

    // The twin is still found by the same name, but through the MIDI list. The wave input must
    // stay off, as the click before left it, which shows that the row acts on its own device and
    // not on the first one with that name.
    clickEnableArea(rowOf(midiList(), "input 1 + 2"));
    EXPECT_EQ(midiTwin.isEnabled(), !twinWas);
    EXPECT_FALSE(waveInputEnabled());
    midiTwin.setEnabled(false);
}

TEST_F(DevicesPanelTest, PictureOfTheSettingsScreenWithTheChooserOpen)
{
    mainWindow->showSettingsScreen();
    auto* shown = dynamic_cast<DevicesSettingsPanel*>(mainWindow->getSettingsPanel()->getCurrentPanel());
    ASSERT_NE(shown, nullptr);
    auto& chooser = shown->getDeviceChooser();
    // The button is pressed and not released, so the popup is open with the mouse still held. The
    // release comes at the end of the test.
    input.press(chooser, 20, 8);
    pump.dispatchPending();
    auto* popup = chooser.getPopup();
    ASSERT_NE(popup, nullptr);

    // the list is a window of its own: laid over the screen where it stands
    std::unique_ptr<Image> screen(mainWindow->createImageOfComponent());
    std::unique_ptr<Image> list(popup->createImageOfComponent());
    ASSERT_NE(list, nullptr);
    {
        // The inner scope ends the drawing context before the image is written out and its pixels
        // are read.
        GraphicsContext g(*screen);
        g.drawImageAt(list.get(), popup->getScreenX() - mainWindow->getScreenX(),
                      popup->getScreenY() - mainWindow->getScreenY());
    }
    testsupport::writeImageToPng(*screen, "settings_screen_devices_chooser_open");

    // Every card is written in its row of the list where it lies over the
    // screen, the open one framed.
    SimpleListBox* rows = popup->getList();
    ASSERT_GE(chooser.getNumItems(), 2);
    Colour background, text, outline, buttonDown, listBackground, listText, listHighlight;
    // The colours and fonts are asked of the look and feel that draws the chooser, so the checks
    // below follow its theme and don't repeat fixed values. The fonts built next are starting
    // values passed in to be filled.
    chooser.getLookAndFeel().getComboBoxColours(background, text, outline, buttonDown, listBackground, listText,
                                                listHighlight);
    Font textFont(12.0f, Font::plain), listFont(12.0f, Font::plain);
    chooser.getLookAndFeel().getComboBoxFonts(textFont, listFont, chooser);
    const Rectangle listArea = testsupport::boundsWithin(*rows, *popup);
    const int left = popup->getScreenX() - mainWindow->getScreenX() + listArea.getX();
    const int top = popup->getScreenY() - mainWindow->getScreenY() + listArea.getY();
    const int rowHeight = rows->getRowHeight();
    for (int i = 0; i < chooser.getNumItems(); ++i)
    {
        // Rows are stacked without gaps: with a top of 100 and a row height of 16, row 2 starts at
        // y = 132.
        const Rectangle row(left, top + i * rowHeight, listArea.getWidth(), rowHeight);
        const String name = chooser.getItemText(i);
        EXPECT_GT(testsupport::textMatch(*screen, name.toCString(), listFont, listText,
                                         Rectangle(row.getX() + 4, row.getY(), row.getWidth() - 4, rowHeight),
                                         Justification(Justification::centredLeft)),
                  0.9)
            << name;
        // The frame is looked for in one column of pixels, 1 in from the row's left edge and 2
        // short of its top and bottom. For a row 16 high all 12 pixels must have the text colour.
        // The names are looked for from 4 pixels in, so this column lies clear of them.
        const bool framed = testsupport::countPixelsNear(
                                *screen, Rectangle(row.getX() + 1, row.getY() + 2, 1, rowHeight - 4), listText, 8)
                            == rowHeight - 4;
        EXPECT_EQ(framed, i == chooser.getSelectedItemIndex()) << name;
    }

    // released on the card already open: nothing is reopened
    input.dragTo(*rows, 10, rows->getRowHeight() + 3);
    input.release(*rows, 10, rows->getRowHeight() + 3);
    input.wait(5);
    EXPECT_EQ(chooser.getText(), String("Studio Card"));
    EXPECT_EQ(devices().getWaveDeviceName(), String("Studio Card"));
}
