#include "library/gui/KeyPress.h"

#include "library/core/CharacterFunctions.h"
#include "library/core/Utf8.h"
#include "library/gui/NativeDesktopWindow.h"

namespace VOKA
{

namespace
{
struct KeyName
{
    const char* name;
    int code;
};

// The order matters to fromDescription: the first name found wins.
const KeyName keyNames[] = {
    { "spacebar", KeyPress::spaceKey },   { "return", KeyPress::returnKey },
    { "escape", KeyPress::escapeKey },    { "backspace", KeyPress::backspaceKey },
    { "page up", KeyPress::pageUpKey },   { "page down", KeyPress::pageDownKey },
    { "cursor left", KeyPress::leftKey }, { "cursor right", KeyPress::rightKey },
    { "cursor up", KeyPress::upKey },     { "cursor down", KeyPress::downKey },
    { "home", KeyPress::homeKey },        { "end", KeyPress::endKey },
    { "delete", KeyPress::deleteKey },    { "insert", KeyPress::insertKey },
    { "tab", KeyPress::tabKey },
};
} // namespace

bool KeyPress::operator==(const KeyPress& other) const noexcept
{
    if (mods != other.mods)
        return false;
    if (keyCode == other.keyCode)
        return true;
    if (keyCode > 255 || other.keyCode > 255)
        return false;
    return toLowerChar(static_cast<char>(keyCode & 0xff)) == toLowerChar(static_cast<char>(other.keyCode & 0xff));
}

uint32 KeyPress::getTextCharacter() const noexcept
{
    if (keyCode > unicodeCharacterBase && keyCode <= unicodeCharacterBase + 0x10ffff)
    {
        const auto c = (uint32) (keyCode - unicodeCharacterBase);
        return (c >= 0xa0 && (c < 0xd800 || c > 0xdfff)) ? c : 0;
    }
    // Codes 160 to 254 are Latin-1 characters; 255 and up are key codes.
    if ((keyCode >= 32 && keyCode < 127) || (keyCode >= 0xa0 && keyCode <= 254))
        return (uint32) keyCode;
    return 0;
}

KeyPress KeyPress::fromDescription(const String& text)
{
    int m = 0;
    if (text.containsWordIgnoreCase("ctrl") || text.containsWordIgnoreCase("control")
        || text.containsWordIgnoreCase("ctl"))
        m |= ModifierKeys::ctrlModifier;
    if (text.containsWordIgnoreCase("shift") || text.containsWordIgnoreCase("shft"))
        m |= ModifierKeys::shiftModifier;
    if (text.containsWordIgnoreCase("alt"))
        m |= ModifierKeys::altModifier;
    if (text.containsWordIgnoreCase("command") || text.containsWordIgnoreCase("cmd"))
        m |= ModifierKeys::commandModifier;

    for (const auto& k : keyNames)
        if (text.containsWordIgnoreCase(k.name))
            return KeyPress(k.code, m);

    // the names as literals: a string built for each of them cost more than the search
    static const char* const functionKeyNames[] = { "f1", "f2", "f3", "f4",  "f5",  "f6",
                                                    "f7", "f8", "f9", "f10", "f11", "f12" };
    int code = 0;
    for (int n = 1; n <= 12; ++n)
        if (text.containsWordIgnoreCase(functionKeyNames[n - 1]))
            code = F1Key + n - 1;

    if (code == 0 && text.length() > 0)
    {
        // a letter beyond ASCII is stored as its UTF-8 bytes
        const char* bytes = text.toCString();
        const int last = utf8::characterStart(bytes, text.length(), text.length() - 1);
        uint32 c = 0;
        if (utf8::decode(bytes, text.length(), last, c) > 1)
            code = unicodeCharacterBase + static_cast<int>(c);
        else
            code = static_cast<unsigned char>(toUpperChar(bytes[text.length() - 1]));
    }

    return KeyPress(code, m);
}

namespace
{
struct ModifierNames
{
    const char* ctrl;
    const char* command;
    bool forDisplay;
};

// The stored form keeps the names the key mapping files have always held.
const ModifierNames storedNames { "ctrl + ", "command + ", false };

// On this desktop the command modifier is the Control key and the library's
// ctrl is the Super key, so a user reads the keys they actually press.
const ModifierNames displayNames { "super + ", "ctrl + ", true };

// A code past one byte that is no function key has no name, and neither has
// a control character for a person to read: such a key is left out rather
// than shown as a box. The stored form keeps control characters, which read
// back as the same key.
bool hasName(int keyCode, bool forDisplay)
{
    if (keyCode < 1)
        return false;
    for (const auto& k : keyNames)
        if (k.code == keyCode)
            return true;
    if (keyCode >= KeyPress::F1Key && keyCode <= KeyPress::F12Key)
        return true;
    if (keyCode > KeyPress::unicodeCharacterBase)
        return KeyPress(keyCode, ModifierKeys()).getTextCharacter() != 0;
    if (keyCode > 255)
        return false;
    return !forDisplay || (keyCode > ' ' && (keyCode < 0x7f || keyCode > 0x9f));
}

String describe(int keyCode, const ModifierKeys& mods, const ModifierNames& names)
{
    String desc;
    if (!hasName(keyCode, names.forDisplay))
        return desc;

    if (mods.isShiftDown())
        desc += "shift + ";
    if (mods.isCtrlDown())
        desc += names.ctrl;
    if (mods.isAltDown())
        desc += "alt + ";
    if (mods.isCommandDown())
        desc += names.command;

    for (const auto& k : keyNames)
        if (k.code == keyCode)
            return desc + k.name;

    if (keyCode >= KeyPress::F1Key && keyCode <= KeyPress::F12Key)
        return desc + "F" + String(keyCode - KeyPress::F1Key + 1);

    if (keyCode > KeyPress::unicodeCharacterBase)
    {
        char bytes[4];
        const int n = utf8::encode(KeyPress(keyCode, ModifierKeys()).getTextCharacter(), bytes);
        return desc + String(bytes, n);
    }

    desc += toUpperChar(static_cast<char>(keyCode & 0xff));
    return desc;
}
} // namespace

String KeyPress::getTextDescription() const { return describe(keyCode, mods, storedNames); }

String KeyPress::getDisplayText() const { return describe(keyCode, mods, displayNames); }

bool KeyPress::isCurrentlyDown() const
{
    const int mask = ModifierKeys::commandModifier | ModifierKeys::ctrlModifier | ModifierKeys::altModifier;
    return NativeDesktopWindow::isKeyCurrentlyDown(keyCode)
           && (ModifierKeys::getCurrentModifiers().getRawFlags() & mask) == mods.getRawFlags();
}

} // namespace VOKA
