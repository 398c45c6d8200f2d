// Text pasted from other programs (up to the clipboard cap of 1 MB) goes into
// a text editor. The first byte sets the editor up; the rest is the
// clipboard's text. Afterwards the editor's text must be whole and within its
// limits, and the caret and selection inside it.
#include "library/core/MessageManager.h"
#include "library/gui/TextEditor.h"
#include "platform/window/WindowSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The headless window system holds the clipboard in memory.
const bool headlessChosen = [] { return ::setenv("BREVALUNE_PLATFORM", "headless", 1) == 0; }();
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!headlessChosen || size < 1 || size > platform::window::maxClipboardBytes + 1)
        return 0;

    // components live on the message thread, as in the program
    (void) VOKA::MessageManager::getInstance();

    const uint8_t setup = data[0];
    auto& windows = platform::window::getWindowSystem();
    windows.setClipboardText(std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    VOKA::TextEditor editor;
    editor.setBounds(0, 0, 200, 60);
    editor.setMultiLine((setup & 1) != 0);
    const int maxLength = (setup & 2) != 0 ? 40 : 0;
    if (maxLength > 0 || (setup & 4) != 0)
        editor.setInputRestrictions(maxLength, (setup & 4) != 0 ? VOKA::String("abc 0123\n") : VOKA::String());
    if ((setup & 8) != 0)
        editor.setText("existing text", false);
    editor.setCaretPosition((setup >> 4) & 7);

    editor.paste();
    if ((setup & 0x80) != 0)
        editor.paste(); // a second paste lands after the first

    const VOKA::String text = editor.getText();
    const int length = text.length();
    if (length != static_cast<int>(std::strlen(text)))
        std::abort();
    if (maxLength > 0 && length > maxLength)
        std::abort();
    if (editor.getCaretPosition() < 0 || editor.getCaretPosition() > length || editor.getHighlightedRegionStart() < 0
        || editor.getHighlightedRegionStart() + editor.getHighlightedRegionLength() > length)
        std::abort();
    (void) editor.getTextIndexAt(50, 20);
    return 0;
}
