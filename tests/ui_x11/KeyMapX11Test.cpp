// The default key map pressed as real keys on a private Xvfb (US layout):
// each binding's keys, through the X server, the X11 window system and the
// library's key dispatch, must find that binding's own command. Commands are
// only looked up, never run (F12 would open a browser).

#include "library/gui/Component.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempHome.h"
#include "ui/AcceleratorTable.h"

// last: Xlib's macros would clash with the application's names
#include "tests/support/X11TestSupport.h"

#include <X11/XKBlib.h>
// Xlib's event type, not the library's class
#undef KeyPress

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

/** Keeps the last key that reached it. */
class KeyCatcher : public Component
{
public:
    KeyCatcher() : Component("key catcher") { setAcceptsKeyboardFocus(true); }

    void keyPressed(const KeyPress& key) override
    {
        last = key;
        ++count;
    }

    KeyPress last;
    int count = 0;
};

/** The key a user presses for a library key code; NoSymbol when none. */
KeySym keySymFor(int code)
{
    if (code >= 'a' && code <= 'z')
        return XK_a + static_cast<KeySym>(code - 'a');
    if (code >= '0' && code <= '9')
        return XK_0 + static_cast<KeySym>(code - '0');
    if (code >= KeyPress::F1Key && code <= KeyPress::F12Key)
        return XK_F1 + static_cast<KeySym>(code - KeyPress::F1Key);
    switch (code)
    {
        case '/': return XK_slash;
        case '[': return XK_bracketleft;
        case ']': return XK_bracketright;
        case KeyPress::spaceKey: return XK_space;
        case KeyPress::deleteKey: return XK_Delete;
        case KeyPress::backspaceKey: return XK_BackSpace;
        case KeyPress::escapeKey: return XK_Escape;
        case KeyPress::tabKey: return XK_Tab;
        case KeyPress::returnKey: return XK_Return;
        case KeyPress::homeKey: return XK_Home;
        case KeyPress::endKey: return XK_End;
        case KeyPress::pageUpKey: return XK_Prior;
        case KeyPress::pageDownKey: return XK_Next;
        case KeyPress::leftKey: return XK_Left;
        case KeyPress::rightKey: return XK_Right;
        case KeyPress::upKey: return XK_Up;
        case KeyPress::downKey: return XK_Down;
        default: return NoSymbol;
    }
}

class KeyMapX11Test : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    std::unique_ptr<x11test::Connection> x;
    std::unique_ptr<KeyCatcher> catcher;
    AcceleratorTable* table = nullptr;
    unsigned int numLockMask = 0;

    void SetUp() override
    {
        const std::string why = x11test::whyX11IsUnavailable();
        SKIP_UNLESS_PEER_TOOL(why.empty(), why);
        x = std::make_unique<x11test::Connection>();
        ASSERT_TRUE(x->isOpen());
        // held keys must not repeat while a slow (sanitised) test looks at them
        XAutoRepeatOff(x->display());
        numLockMask = XkbKeysymToModifiers(x->display(), XK_Num_Lock);

        table = AcceleratorTable::getInstance();
        ASSERT_NE(table, nullptr);
        table->resetToDefaultKeyMappings();

        catcher = std::make_unique<KeyCatcher>();
        catcher->setBounds(100, 100, 300, 200);
        catcher->setVisible(true);
        catcher->addToDesktop(0);
        const ::Window w = x11test::Connection::windowOf(*catcher);
        ASSERT_TRUE(x11test::pumpUntilSynced(pump, x->display(), [&] { return x->isViewable(w); }));
        catcher->toFront(true);
        catcher->takeKeyboardFocus();
        ASSERT_TRUE(x11test::pumpUntilSynced(pump, x->display(), [&] { return catcher->hasKeyboardFocus(); }))
            << "the window never got the keyboard";
    }

    void TearDown() override
    {
        if (x == nullptr)
            return;
        setNumLock(false);
        XAutoRepeatOn(x->display());
        XSync(x->display(), False);
        if (catcher != nullptr)
            catcher->removeFromDesktop();
        catcher.reset();
    }

    void setNumLock(bool on)
    {
        if (numLockMask == 0)
            return;
        XkbLockModifiers(x->display(), XkbUseCoreKbd, numLockMask, on ? numLockMask : 0);
        XSync(x->display(), False);
    }

    /** Presses the key with those modifiers held, as a user does, and answers
        what reached the window; a key code of 0 when nothing did. */
    KeyPress pressAsUser(KeySym sym, int modifiers)
    {
        const std::pair<int, KeySym> modifierKeys[] = { { ModifierKeys::commandModifier, XK_Control_L },
                                                        { ModifierKeys::shiftModifier, XK_Shift_L },
                                                        { ModifierKeys::altModifier, XK_Alt_L },
                                                        { ModifierKeys::ctrlModifier, XK_Super_L } };
        const int before = catcher->count;
        for (const auto& [bit, modifier] : modifierKeys)
            if ((modifiers & bit) != 0)
            {
                EXPECT_TRUE(x->key(modifier, true));
            }
        EXPECT_TRUE(x->key(sym, true)) << "no key for key sym " << sym;
        EXPECT_TRUE(x->key(sym, false));
        for (const auto& [bit, modifier] : modifierKeys)
            if ((modifiers & bit) != 0)
            {
                EXPECT_TRUE(x->key(modifier, false));
            }
        // every event the server has sent, the releases included, is handled
        if (!x11test::pumpUntilSynced(pump, x->display(), [&] { return catcher->count > before; }))
            return KeyPress();
        EXPECT_TRUE(x11test::drainLibraryEvents(pump));
        return catcher->last;
    }

    /** Whether Shift with this digit's key types the digit on the server's layout. */
    bool shiftedDigitTypesItself(int digit)
    {
        const KeyCode code = XKeysymToKeycode(x->display(), XK_0 + static_cast<KeySym>(digit));
        return code != 0 && XkbKeycodeToKeysym(x->display(), code, 0, 1) == XK_0 + static_cast<KeySym>(digit);
    }
};

} // namespace

TEST_F(KeyMapX11Test, EveryDefaultBindingPressedAsItsKeysFindsItsOwnCommand)
{
    std::vector<std::string> leftOut;
    int pressed = 0;

    for (int i = 0; i < table->getNumKeyMappings(); ++i)
    {
        const AcceleratorTable::KeyMapping& mapping = *table->getKeyMapping(i);
        const int code = mapping.keyPress.getKeyCode();
        const int modifiers = mapping.keyPress.getModifiers().getRawFlags();
        char hex[16];
        std::snprintf(hex, sizeof(hex), "code 0x%x", code);
        const String keys = mapping.keyPress.getDisplayText();
        const std::string name = std::string(keys.isNotEmpty() ? keys.toCString() : hex) + " ("
                                 + mapping.commandDescription.toCString() + ")";

        // the codes a jog wheel or a control surface sends; no keyboard has them
        if (code >= 0x30000 && code <= 0x30003)
        {
            leftOut.push_back(name + ": no keyboard sends it");
            continue;
        }
        // On a US layout Shift with a digit types its symbol ("@" for 2), so
        // these rows serve layouts whose digits need Shift; the plain digits
        // do the same here.
        if ((modifiers & ModifierKeys::shiftModifier) != 0 && code >= '0' && code <= '9'
            && !shiftedDigitTypesItself(code - '0'))
        {
            leftOut.push_back(name + ": Shift with this digit types a symbol on this layout");
            continue;
        }

        SCOPED_TRACE(name);
        const KeySym sym = keySymFor(code);
        ASSERT_NE(sym, static_cast<KeySym>(NoSymbol)) << "no key for code " << code;

        const KeyPress received = pressAsUser(sym, modifiers);
        ++pressed;
        // each binding on its own, so that one run lists every wrong key
        if (received.getKeyCode() == 0)
        {
            ADD_FAILURE() << "nothing reached the window";
            continue;
        }
        const AcceleratorTable::KeyMapping* found = table->findKeyMapping(received, true);
        if (found == nullptr)
            ADD_FAILURE() << "arrived as " << received.getTextDescription().toCString() << ", which finds no command";
        else
            EXPECT_EQ(found, &mapping) << "arrived as " << received.getTextDescription().toCString()
                                       << ", which runs \"" << found->commandDescription.toCString() << "\"";
    }

    EXPECT_GT(pressed, 100);
    std::cout << pressed << " bindings pressed\n";
    for (const auto& l : leftOut)
        std::cout << "left out: " << l << "\n";
}

// With NumLock on, Control with a keypad digit sets that marker, as the digit
// row does; without Control the keypad digit jumps to it.
TEST_F(KeyMapX11Test, TheKeypadsDigitsWithNumLockFindTheMarkerCommands)
{
    ASSERT_NE(numLockMask, 0u) << "the server's keyboard has no NumLock";
    setNumLock(true);

    for (int digit = 0; digit <= 9; ++digit)
    {
        SCOPED_TRACE(digit);
        const KeySym sym = XK_KP_0 + static_cast<KeySym>(digit);
        for (const int modifiers : { static_cast<int>(ModifierKeys::commandModifier), 0 })
        {
            const KeyPress received = pressAsUser(sym, modifiers);
            if (received.getKeyCode() == 0)
            {
                ADD_FAILURE() << "nothing reached the window";
                continue;
            }
            const String expected = String(modifiers != 0 ? "set marker (" : "jump to marker (") + String(digit) + ")";
            EXPECT_EQ(table->getCommandForKeyPress(received, true), expected)
                << "arrived as " << received.getTextDescription().toCString();
        }
    }
}
