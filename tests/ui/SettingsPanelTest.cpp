/*
 * Exercises the settings screen of the started application: switching categories, saving on a
 * switch or on leaving, the layout of buttons and card, and how the buttons are painted. The
 * fixture brings the application up and opens the screen, then tests click category buttons
 * through simulated input and read the panel showing. Two settings stores are watched throughout,
 * the application's file and the user's, since a switch writes only the first and closing the
 * screen writes both.
 */
#include "tests/misc/AppTestFixture.h"

#include "library/core/PropertiesFile.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "misc/UserSettings.h"
#include "library/graphics/Colours.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TestSelectables.h"
#include "ui/SettingsPanel.h"

#include <cmath>
#include <memory>

using namespace VOKA;
using shelltest::AppTest;

namespace
{
/** The application started on a 1280 x 1024 display, on its settings screen. */
class SettingsScreen : public AppTest
{
protected:
    // Has to stay above the object, which is constructed from it.
    testsupport::TestKind kind { "thing" };
    testsupport::TestSelectable thing { kind, "one" };

    void SetUp() override
    {
        AppTest::SetUp();
        start();
        ASSERT_NE(mainWindow, nullptr);
        mainWindow->showSettingsScreen();
        // Fatal, because the helpers below use the screen without testing it for null.
        ASSERT_NE(screen(), nullptr);
        pump.dispatchPending();
    }

    void TearDown() override
    {
        // The object belongs to the fixture, so it leaves the selection while both it and the
        // window exist. The window can be null if the start failed.
        if (mainWindow != nullptr)
            mainWindow->deselectAll();
        AppTest::TearDown();
    }

    // Looked up anew each time: the screen is gone while another one shows and is a new lookup's
    // result afterwards, so a kept pointer could go stale.
    static SettingsPanel* screen() { return mainWindow->getSettingsPanel(); }
    static String showing()
    {
        // The dash stands for "no panel" and lets a comparison fail with a readable message
        // instead of a crash.
        return screen()->getCurrentPanel() != nullptr ? screen()->getCurrentPanel()->getName() : "-";
    }

    void clickCategory(const char* name)
    {
        auto* button = screen()->findSelector(name);
        ASSERT_NE(button, nullptr) << name;
        input.click(*button, 20, 20);
    }

    /** A change to each settings store that only a save writes out. */
    void leaveChangesPending()
    {
        // The counter goes up with each call, so a repeated call stores a new value and not the
        // one already there.
        setAppSetting("settingsScreenProbe", String(++probe));
        UserSettings::getInstance()->setValue("settingsScreenProbe", String(probe));
        // Both stores must be pending at this point, or a later check that they were saved would
        // prove nothing.
        ASSERT_TRUE(getAppSettingsFile().needsToBeSaved());
        ASSERT_TRUE(UserSettings::getInstance()->hasChanged());
    }
    int probe = 0;

    /** Pixels of a painted button whose colour is near white, or near black. */
    static int countInk(CategorySelectorComp& button, bool mouseOver, bool white)
    {
        Image image(button.getWidth(), button.getHeight(), true);
        GraphicsContext g(image);
        button.paintButton(g, mouseOver, false);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const Colour c(image.getPixelAt(x, y));
                const int sum = c.getRed() + c.getGreen() + c.getBlue();
                // The sum of the three channels runs from 0 to 765. A grey of 240 gives 720 and
                // counts as white, 230 gives 690 and does not; 19 gives 57 and counts as black, 20
                // gives 60 and does not. The alpha test keeps see-through pixels from being taken
                // for black ink.
                if (c.getAlpha() > 128 && (white ? sum > 700 : sum < 60))
                    ++n;
            }
        return n;
    }
};
} // namespace

TEST_F(SettingsScreen, OpensOnTheDevicesFirstThenOnTheCategoryLastShown)
{
    EXPECT_EQ(showing(), String(SettingsPanel::devicesCategory));
    EXPECT_EQ(screen()->getCurrentSelector(), screen()->findSelector(SettingsPanel::devicesCategory));
    // The window remembers the category, not the screen, which is why it survives the screen being
    // closed further down.
    EXPECT_EQ(mainWindow->lastSettingsCategory, String(SettingsPanel::devicesCategory));

    clickCategory(SettingsPanel::pluginsCategory);
    EXPECT_EQ(showing(), String(SettingsPanel::pluginsCategory));
    // one panel shows; the others live on hidden
    for (auto* name : { SettingsPanel::devicesCategory, SettingsPanel::pluginsCategory,
                        SettingsPanel::keyMappingsCategory, SettingsPanel::miscCategory })
    {
        auto* panel = screen()->findPanel(name);
        ASSERT_NE(panel, nullptr) << name;
        EXPECT_EQ(panel->isVisible(), String(name) == SettingsPanel::pluginsCategory) << name;
    }

    mainWindow->showProjectsScreen();
    // Showing the projects removes the settings screen altogether, so the next one has to be set
    // up from the remembered category.
    EXPECT_EQ(screen(), nullptr);
    EXPECT_EQ(mainWindow->lastSettingsCategory, String(SettingsPanel::pluginsCategory));
    mainWindow->showSettingsScreen();
    EXPECT_EQ(showing(), String(SettingsPanel::pluginsCategory));
}

TEST_F(SettingsScreen, TheCategoryShowingIgnoresItsButtonAnotherSwitchesAndSaves)
{
    // The selection and the pending changes are both witnesses: a real switch clears the first and
    // saves the application's settings.
    mainWindow->select(&thing, false);
    leaveChangesPending();
    auto* before = screen()->getCurrentPanel();

    clickCategory(SettingsPanel::devicesCategory);
    // Compares pointers, so a panel of the same name built afresh would fail too.
    EXPECT_EQ(screen()->getCurrentPanel(), before);
    EXPECT_TRUE(mainWindow->isSelected(&thing)) << "no deselection";
    EXPECT_TRUE(getAppSettingsFile().needsToBeSaved()) << "no save";

    clickCategory(SettingsPanel::miscCategory);
    EXPECT_EQ(showing(), String(SettingsPanel::miscCategory));
    EXPECT_FALSE(mainWindow->isSelected(&thing));
    EXPECT_EQ(mainWindow->getNumSelected(), 0);
    EXPECT_FALSE(getAppSettingsFile().needsToBeSaved());
    EXPECT_TRUE(UserSettings::getInstance()->hasChanged()) << "a switch writes the machine-wide file only";
}

TEST_F(SettingsScreen, ClosingSavesBothSettingsFiles)
{
    leaveChangesPending();
    // Going to another screen is what closes this one.
    mainWindow->showProjectsScreen();
    EXPECT_FALSE(getAppSettingsFile().needsToBeSaved());
    EXPECT_FALSE(UserSettings::getInstance()->hasChanged());
}

TEST_F(SettingsScreen, ButtonsStandInAColumnOverlappingTheCard)
{
    auto* card = screen()->getCategoryPanel();
    const Rectangle bounds = screen()->getBounds();
    // The card takes fixed shares of the screen, each rounded to whole pixels. On a screen of 1000
    // by 700 it would stand at 220, 21 and measure 730 by 665.
    EXPECT_EQ(card->getBounds(),
              Rectangle((int) std::lround(0.22 * bounds.getWidth()), (int) std::lround(0.03 * bounds.getHeight()),
                        (int) std::lround(0.73 * bounds.getWidth()), (int) std::lround(0.95 * bounds.getHeight())));

    const char* order[] = { SettingsPanel::devicesCategory, SettingsPanel::pluginsCategory,
                            SettingsPanel::keyMappingsCategory, SettingsPanel::miscCategory };
    for (int i = 0; i < 4; ++i)
    {
        auto* button = screen()->findSelector(order[i]);
        ASSERT_NE(button, nullptr) << order[i];
        // The buttons start 32, 76, 120 and 164 pixels below the card's top; at 40 pixels high, a
        // step of 44 leaves a gap of 4.
        EXPECT_EQ(button->getBounds(), Rectangle(card->getX() - 138, card->getY() + 32 + 44 * i, 140, 40)) << order[i];
        // Starting 138 pixels left of the card with a width of 140, each button reaches 2 pixels
        // into it.
        EXPECT_EQ(button->getRight() - card->getX(), 2);
        EXPECT_EQ(button->getMouseCursor().getStandardType(), (int) MouseCursor::pointingHandCursor);
    }
    // every panel fills the card inside its 4-pixel frame, shown or not
    for (auto* name : order)
        EXPECT_EQ(screen()->findPanel(name)->getBounds(), Rectangle(4, 4, card->getWidth() - 8, card->getHeight() - 8));
}

TEST_F(SettingsScreen, ButtonsLightUnderTheMouseAndTheSelectedOneStaysBoldAndJoined)
{
    auto* selected = screen()->findSelector(SettingsPanel::devicesCategory);
    auto* other = screen()->findSelector(SettingsPanel::pluginsCategory);

    // an unselected button: black plain text, white under the mouse
    EXPECT_EQ(countInk(*other, false, true), 0);
    EXPECT_GT(countInk(*other, false, false), 0);
    // More white pixels than the plain text has black ones: the colour alone would not add any, so
    // the text must be heavier as well.
    EXPECT_GT(countInk(*other, true, true), countInk(*other, false, false)) << "white and bold under the mouse";

    // the selected one is bold without the mouse: more ink for the same text
    selected->setName(other->getName());
    // The selected button borrows the other's name for this painting, so both draw the same text
    // and any difference in ink comes from the weight.
    const int boldInk = countInk(*selected, false, false);
    selected->setName(SettingsPanel::devicesCategory);
    EXPECT_GT(boldInk, countInk(*other, false, false));

    // joined: filled in the card's colour, where an unselected one shows the screen through
    Image image(selected->getWidth(), selected->getHeight(), true);
    {
        // The inner scope ends the context before any pixel of the image is read.
        GraphicsContext g(image);
        selected->paintButton(g, false, false);
    }
    const Colour joined(image.getPixelAt(10, selected->getHeight() / 2));
    const Colour card(SettingsPanel::getSelectedCategoryColour());
    // The alpha is set to 255 so that this compares the colour only; how opaque the fill is gets
    // its own check on the next line.
    EXPECT_EQ(joined.withAlpha((uint8) 255).getARGB(), card.getARGB());
    EXPECT_GE(joined.getAlpha(), 250);
    Image plain(other->getWidth(), other->getHeight(), true);
    {
        GraphicsContext g(plain);
        other->paintButton(g, false, false);
    }
    // The same spot on an unselected button stays fully transparent.
    EXPECT_EQ(plain.getPixelAt(10, other->getHeight() / 2).getAlpha(), 0);
}

TEST_F(SettingsScreen, APictureOfTheScreen)
{
    // Despite its name, this is the button of the key mappings category and not the card itself.
    auto* card = screen()->findSelector(SettingsPanel::keyMappingsCategory);
    // Only moved over, not clicked, so the devices panel stays the one showing.
    input.moveTo(*card, 20, 20);
    const std::string path = testsupport::writeComponentToPng(*mainWindow, "settings_screen_structure");
    EXPECT_FALSE(path.empty());

    // On the whole screen: the button under the mouse is written in white,
    // the others are not; the card shows the devices panel.
    auto image = testsupport::paintComponent(*mainWindow);
    ASSERT_NE(image, nullptr);
    // Converted to the main window's coordinates, because the picture covers the whole window.
    const auto hovered = testsupport::boundsWithin(*card, *mainWindow);
    EXPECT_GT(testsupport::countPixelsNear(*image, hovered, Colours::white, 30), 20)
        << testsupport::describeRegion(*image, hovered);
    // The devices button is left out, as it is the selected one and painted differently.
    for (auto* name : { SettingsPanel::pluginsCategory, SettingsPanel::miscCategory })
    {
        const auto other = testsupport::boundsWithin(*screen()->findSelector(name), *mainWindow);
        EXPECT_FALSE(testsupport::regionContainsColour(*image, other, Colours::white, 30)) << name;
        // A region left blank would pass the check for no white, so this makes sure that something
        // was drawn there.
        EXPECT_GT(testsupport::countDistinctColours(*image, other), 3) << name;
    }
    auto* panel = screen()->getCurrentPanel();
    ASSERT_NE(panel, nullptr);
    const auto shown = testsupport::boundsWithin(*panel, *mainWindow);
    // An empty card would have few colours; more than 20 show that the panel's contents were
    // painted.
    EXPECT_GT(testsupport::countDistinctColours(*image, shown), 20) << testsupport::describeRegion(*image, shown);
}
