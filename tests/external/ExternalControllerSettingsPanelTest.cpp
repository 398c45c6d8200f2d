// The settings page of the control surfaces: the list, the two device boxes,
// what choosing stores, and a picture of it for a person to look at.
#include "external/ExternalControllerSettingsPanel.h"
#include "library/graphics/Colours.h"
#include "library/graphics/Image.h"
#include "library/gui/ListBox.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "library/graphics/GraphicsContext.h"
#include "tests/external/SurfaceMidiTestSupport.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"

using namespace surfacetest;
using VOKA::String;

namespace
{
// Keeps the two helpers the page's tests share: one reads a box back as plain strings, the other
// paints the page and hands back the picture.
struct SettingsPanelTest : public SurfaceMidiFixture
{
    // Copies the item texts in index order, so a comparison against the result checks both the
    // choice of devices and their order.
    static std::vector<std::string> items(VOKA::ComboBox& box)
    {
        std::vector<std::string> v;
        for (int i = 0; i < box.getNumItems(); ++i)
            v.push_back(box.getItemText(i).toCString());
        return v;
    }

    /** Paints the page as the settings screen would show it, over the main
        background, into a PNG of that name. */
    static std::unique_ptr<VOKA::Image> paint(ExternalControllerSettingsPanel& page, const std::string& pngName)
    {
        // The page is painted as the child of a filled component, so whatever the page leaves
        // unpainted shows the main background and not an empty image.
        struct Screen : public VOKA::Component
        {
            void paint(VOKA::GraphicsContext& g) override { g.fillAll(SchemeColours::mainBackground); }
        } screen;
        screen.setBounds(0, 0, 640, 340);
        screen.addChildComponent(&page);
        // The page fills the screen from 0, 0, so page coordinates are also image coordinates. The
        // picture test relies on this when it looks for text at positions it asked the page for.
        page.setBounds(0, 0, 640, 340);
        page.setVisible(true);
        EXPECT_FALSE(testsupport::writeComponentToPng(screen, pngName).empty());
        auto image = testsupport::paintComponent(screen);
        // The screen is a local that dies on return while the page belongs to the caller, so the
        // page is detached first.
        screen.removeChildComponent(&page);
        return image;
    }
};

TEST_F(SettingsPanelTest, WithoutControllersTheListIsEmptyAndOnlyItsHeadingShows)
{
    ExternalControllerSettingsPanel page;
    EXPECT_EQ(page.getNumRows(), 0);
    EXPECT_FALSE(page.getInputDeviceBox().isVisible());
    EXPECT_FALSE(page.getOutputDeviceBox().isVisible());
    // The picture itself is not needed here. Painting has to come before the next check, because
    // the headings are collected as they are drawn.
    paint(page, "external_controller_settings_empty");
    EXPECT_EQ(page.getHeadingsDrawn().join("|"), String(" Available controllers:"));
}

TEST_F(SettingsPanelTest, TheBoxesListTheEnabledDevicesAndSelectTheStoredOnes)
{
    setAppSetting("externControlIn_Desk", "surface in"); // case is not significant
    setAppSetting("externControlOut_Desk", "Twin");
    auto& dm = *DeviceManager::getInstance();
    // A disabled input must not be offered, which is why "Keys" is missing from the input box's
    // expected items below.
    input("Keys").setEnabled(false);

    auto& desk = newSurface("Desk");
    addController(desk, "surface in", "Twin");
    auto& pads = newSurface("Pads");
    pads.description.wantsMidiOutput = 0;
    auto& padsController = addController(pads, "Gone", "");

    ExternalControllerSettingsPanel page;
    ASSERT_EQ(page.getNumRows(), 2);
    // The first controller is selected as soon as the page exists, without a click.
    ASSERT_EQ(page.getSelectedController(), ExternalControllerManager::getInstance()->getController(0));
    EXPECT_TRUE(page.getInputDeviceBox().isVisible());
    EXPECT_TRUE(page.getOutputDeviceBox().isVisible());
    EXPECT_EQ(items(page.getInputDeviceBox()),
              (std::vector<std::string> { ExternalControllerSettingsPanel::noDeviceText, "Surface In" }));
    EXPECT_EQ(page.getInputDeviceBox().getText(), String("Surface In"));
    EXPECT_EQ(page.getOutputDeviceBox().getText(), String("Twin"));
    // Entry 0 is the "no device" text, so index 2 is the second output device.
    EXPECT_EQ(page.getOutputDeviceBox().getSelectedItemIndex(), 2); // the first of the twins
    EXPECT_EQ(page.getOutputDeviceBox().getNumItems(), 1 + dm.getNumMidiOutputs());

    // the other surface wants no output and names an input that is not there
    page.getDeviceList().selectRow(1, true, true);
    EXPECT_EQ(page.getSelectedController(), &padsController);
    EXPECT_TRUE(page.getInputDeviceBox().isVisible());
    EXPECT_FALSE(page.getOutputDeviceBox().isVisible());
    EXPECT_EQ(page.getInputDeviceBox().getSelectedItemIndex(), 0);
    // The selection itself shows at once, but what it stores is read only after pending messages
    // have run. "Gone" matches no entry, so the box falls back to entry 0, and that text replaces
    // the old name in both the controller and the settings.
    pump.dispatchPending();
    EXPECT_EQ(padsController.getInputDeviceName(), String(ExternalControllerSettingsPanel::noDeviceText));
    EXPECT_EQ(getAppSetting("externControlIn_Pads"), String(ExternalControllerSettingsPanel::noDeviceText));
    paint(page, "external_controller_settings_input_only");
    EXPECT_EQ(page.getHeadingsDrawn().join("|"), String(" Available controllers:| MIDI input to use for this device:"));

    // choosing a device stores it through the controller, which claims the input
    page.getInputDeviceBox().setSelectedItemIndex(1);
    pump.dispatchPending();
    EXPECT_EQ(getAppSetting("externControlIn_Pads"), String("Surface In"));
    // Storing the name is not enough: a note sent from the device must arrive at this surface,
    // recorded as opcode 3. The wait keeps dispatching messages until it does.
    midi.inject(source, { { 0x90, 1, 1 } });
    ASSERT_TRUE(midi.flush());
    EXPECT_TRUE(pump.runUntil([&] { return !pads.callsOf(3).empty(); }));
}

TEST_F(SettingsPanelTest, APictureOfThePageWithTwoControllersAndTwoDevices)
{
    // The order of adding decides the rows: the desk becomes row 0 and the pads row 1, which the
    // name check at the end depends on.
    addController(newSurface("Studio Desk 24"), "Surface In", "Surface Out");
    auto& pads = newSurface("Pad Controller");
    addController(pads, "Keys", "");

    ExternalControllerSettingsPanel page;
    pump.dispatchPending();
    auto image = paint(page, "external_controller_settings");
    // The desk is the selected controller and uses an output, so both device headings are drawn
    // besides the list's own.
    EXPECT_EQ(page.getHeadingsDrawn().size(), 3);

    // The headings are written above the list and the two device boxes, and
    // the list writes each controller's name in its row.
    using namespace VOKA;
    ASSERT_NE(image, nullptr);
    const Colour ink = SchemeColours::mainBackground.blackOrWhiteContrast();
    const std::pair<const char*, Component*> headings[] = {
        { " Available controllers:", &page.getDeviceList() },
        { " MIDI input to use for this device:", &page.getInputDeviceBox() },
        { " MIDI output to use for this device:", &page.getOutputDeviceBox() },
    };
    // Each heading is looked for in the 18 pixel strip directly above its component: for a box at
    // y 60 that is y 42 to 60. The score only has to pass 0.9, so the match need not be exact.
    for (const auto& [text, below] : headings)
        EXPECT_GT(testsupport::textMatch(*image, text, Font(14.0f, Font::plain), ink,
                                         Rectangle(below->getX(), below->getY() - 18, 300, 18),
                                         Justification(Justification::centredLeft)),
                  0.9)
            << text;
    auto& list = page.getDeviceList();
    for (int row = 0; row < page.getNumRows(); ++row)
    {
        auto* item = list.getComponentForRowNumber(row);
        ASSERT_NE(item, nullptr);
        // A row component's own position is relative to its parent inside the list, so it is
        // converted to page coordinates before it is used on the image.
        const auto r = testsupport::boundsWithin(*item, page);
        // The text area starts 6 pixels in and ends 4 before the right edge, and the font is 80%
        // of the row height: a row 200 wide and 20 high gives 190 pixels of text area and a 16
        // pixel font.
        EXPECT_GT(testsupport::textMatch(*image, row == 0 ? "Studio Desk 24" : "Pad Controller",
                                         Font(r.getHeight() * 0.8f, Font::plain), Colours::black,
                                         Rectangle(r.getX() + 6, r.getY(), r.getWidth() - 10, r.getHeight()),
                                         Justification(Justification::centredLeft)),
                  0.9)
            << row;
    }
}
} // namespace
