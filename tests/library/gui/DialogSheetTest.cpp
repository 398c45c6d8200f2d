#include "GuiTestFixture.h"

#include "library/core/File.h"
#include "library/core/StringArray.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/ColourSelector.h"
#include "library/gui/ComboBox.h"
#include "library/gui/FileChooserDialog.h"
#include "library/gui/KeyPress.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TempHome.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>

using namespace VOKA;

namespace
{

class DialogSheetTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
};

// Puts the dialogs a user meets side by side on one picture for a person to look
// at: an alert with a text field and its combo box open, the colour selector and
// the file chooser.
TEST_F(DialogSheetTest, WritesAPngOfTheDialogs)
{
    windows().setMonitorAreas({ platform::window::Bounds { 0, 0, 1024, 768 } });
    NativeWindowLayer::scanScreens();

    const std::string music = home.file("music");
    ::mkdir(music.c_str(), 0755);
    ::mkdir((music + "/stems").c_str(), 0755);
    for (auto* name : { "bass.wav", "drums.WAV", "keys.aif", "song.mid", "notes.txt" })
        std::ofstream(music + "/" + name) << "x";

    AlertWindow alert("New track", "Name the new track and choose its kind.", 0);
    alert.addTextEditor("name", "Bass");
    StringArray kinds;
    for (auto* k : { "Audio", "MIDI", "Instrument", "Folder" })
        kinds.add(k);
    alert.addComboBox("kind", kinds);
    alert.addButton("ok", 1, KeyPress(KeyPress::returnKey, ModifierKeys()));
    alert.addButton("cancel", 0, KeyPress(KeyPress::escapeKey, ModifierKeys()));
    alert.setVisible(true);
    pump.dispatchPending();

    // The alert as it first shows, before the list covers its text field.
    std::unique_ptr<Image> closedImage(alert.createImageOfComponent());

    ComboBox* kind = alert.getComboBoxComponent("kind");
    ASSERT_NE(kind, nullptr);
    input.press(*kind, 5, 5); // the button stays down: the list is open without a modal loop
    DDPopupComponent* popup = kind->getPopup();
    ASSERT_NE(popup, nullptr);

    ColourSelector selector;
    selector.setSize(300, 300);
    selector.setCurrentColour(Colour(0xff3a7bd5u));

    FileChooserDialog chooser("Import audio", File(String((music + "/bass.wav").c_str())), "*.wav;*.aif",
                              FileChooserDialog::openMode);
    chooser.setSize(520, 300);

    std::unique_ptr<Image> alertImage(alert.createImageOfComponent());
    std::unique_ptr<Image> popupImage(popup->createImageOfComponent());
    std::unique_ptr<Image> selectorImage(selector.createImageOfComponent());
    std::unique_ptr<Image> chooserImage(chooser.createImageOfComponent());
    ASSERT_TRUE(closedImage != nullptr && alertImage != nullptr && popupImage != nullptr && selectorImage != nullptr
                && chooserImage != nullptr);

    // Top row: the alert, then the same alert with its list open; bottom row:
    // the colour selector and the file chooser.
    const int margin = 16;
    const int popupX = popup->getScreenX() - alert.getScreenX();
    const int popupY = popup->getScreenY() - alert.getScreenY();
    const int alertW = std::max(alert.getWidth(), popupX + popup->getWidth());
    const int alertH = std::max(alert.getHeight(), popupY + popup->getHeight());
    const int bottomY = margin * 2 + alertH;
    const int sheetW = margin * 3 + std::max(alertW * 2, selector.getWidth() + chooser.getWidth());
    const int sheetH = bottomY + margin + std::max(selector.getHeight(), chooser.getHeight());
    const int openX = margin * 2 + alertW;
    const int chooserX = margin * 2 + selector.getWidth();

    Image sheet(sheetW, sheetH, false);
    {
        GraphicsContext g(sheet);
        g.fillAll(Colour(0xffd8d8d8u));
        g.drawImageAt(closedImage.get(), margin, margin);
        g.drawImageAt(alertImage.get(), openX, margin);
        g.drawImageAt(popupImage.get(), openX + popupX, margin + popupY);
        g.drawImageAt(selectorImage.get(), margin, bottomY);
        g.drawImageAt(chooserImage.get(), chooserX, bottomY);
    }
    const std::string written = testsupport::writeImageToPng(sheet, "dialog-sheet");
    EXPECT_FALSE(written.empty());

    // Each dialog really drew something over the sheet's grey.
    auto drew = [&sheet](int x0, int y0, int w, int h) {
        const uint32 grey = 0xffd8d8d8u;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (sheet.getPixelAt(x, y).getARGB() != grey)
                    return true;
        return false;
    };
    EXPECT_TRUE(drew(margin, margin, alert.getWidth(), alert.getHeight()));
    EXPECT_TRUE(drew(openX + popupX, margin + popupY, popup->getWidth(), popup->getHeight()));
    EXPECT_TRUE(drew(margin, bottomY, selector.getWidth(), selector.getHeight()));
    EXPECT_TRUE(drew(chooserX, bottomY, chooser.getWidth(), chooser.getHeight()));

    input.keyPress(KeyPress::escapeKey); // closes the list
    input.wait(5);
    input.release(alert, 2, 2);
}

} // namespace
