/*
 * Drives widgets with real X input and checks what they do with it. The driver turns moves,
 * buttons, wheel notches and keys into XTEST events on its own connection; the shared interaction
 * cases and the text editor tests run on top of it. Input calls end in an XSync, so the server has
 * the event before settle() pumps the library until a condition holds. Masks of held buttons and
 * modifiers let the destructor release what a test left down. A test checks unavailableReason()
 * first, and shows and focuses a window before typing into it.
 */
#include "tests/library/gui_x11/InteractionCases.h"

#include "library/gui/TextEditor.h"
#include "tests/support/X11TestSupport.h"
#include "tests/support/PeerTools.h"
#include "tests/support/SpareKeys.h"

namespace
{

/** Real input on the Xvfb, made through XTEST on the test's own connection:
    the library's connection hears of it as it would of a user's hands. */
class XTestDriver : public interaction::Driver
{
public:
    // Keeps a reference to the pump, so the pump must outlive the driver. Without X11 the driver
    // is still built, and the test skips on unavailableReason().
    explicit XTestDriver(testsupport::MessagePump& p) : pump(p)
    {
        if (!whyNot().empty())
            return;
        // Held keys must not repeat while a slow (sanitised) test looks at them.
        XAutoRepeatOff(x.display());

        // Somewhere else for the keyboard focus to go, as another program's window.
        Display* dpy = x.display();
        elsewhere = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
        // XSetInputFocus gives a BadMatch error for a window that is not viewable, so this one is
        // mapped well before takeFocusAway() needs it.
        XMapWindow(dpy, elsewhere);
        XSync(dpy, False);
    }

    // Auto-repeat and pressed keys or buttons are state of the server, not of this connection.
    // Left as they are, they would carry over into the next test on the same display.
    ~XTestDriver() override
    {
        if (!x.isOpen())
            return;
        for (int b : { interaction::modifier::leftButton, interaction::modifier::rightButton,
                       interaction::modifier::middleButton })
            if ((buttonsHeld & b) != 0)
                release(b);
        holdModifiers(0);
        if (elsewhere != 0)
            XDestroyWindow(x.display(), elsewhere);
        XAutoRepeatOn(x.display());
        XSync(x.display(), False);
    }

    std::string unavailableReason() override { return whyNot(); }

    bool waitUntilShown(VOKA::Component& window) override
    {
        // The id is read once, before the wait, so a window the component gets later would not be
        // noticed.
        const ::Window w = x11test::Connection::windowOf(window);
        return settle([&] { return x.isViewable(w); });
    }

    void moveTo(int screenX, int screenY) override
    {
        x.motion(screenX, screenY);
        sync();
    }

    void press(int button) override
    {
        // button must be a single flag: xButton() compares for equality, so left and right
        // together would press Button1 yet mark both as held.
        buttonsHeld |= button;
        x.button(xButton(button), true);
        sync();
    }

    void release(int button) override
    {
        buttonsHeld &= ~button;
        x.button(xButton(button), false);
        sync();
    }

    void wheel(int notches) override
    {
        // Core X has no wheel event: a notch is a press and release of button 4 or 5. wheel(-2)
        // clicks Button5 twice, and wheel(0) sends no click.
        for (int i = 0; i < (notches < 0 ? -notches : notches); ++i)
        {
            x.button(notches > 0 ? Button4 : Button5, true);
            x.button(notches > 0 ? Button4 : Button5, false);
        }
        sync();
    }

    // Makes the held set equal to keyModifiers rather than adding to it, so 0 lets go of
    // everything.
    void holdModifiers(int keyModifiers) override
    {
        if (!x.isOpen())
            return;
        // The design's mapping: Control is command, Super is ctrl, Alt is alt.
        const std::pair<int, KeySym> keys[] = { { interaction::modifier::command, XK_Control_L },
                                                { interaction::modifier::ctrl, XK_Super_L },
                                                { interaction::modifier::alt, XK_Alt_L },
                                                { interaction::modifier::shift, XK_Shift_L } };
        for (const auto& [bit, sym] : keys)
        {
            // The XOR picks the modifiers whose state must change. With shift held and command
            // asked for, both bits differ: Control goes down, then Shift comes up, in table order.
            if (((modifiersHeld ^ keyModifiers) & bit) != 0)
            {
                EXPECT_TRUE(x.key(sym, (keyModifiers & bit) != 0)) << "no key for modifier " << bit;
            }
        }
        modifiersHeld = keyModifiers;
        sync();
    }

    // Shift is not added for capitals, as 'A' and 'a' press the same key. The caller holds it
    // through holdModifiers() first.
    void keyDown(int keyCode) override
    {
        EXPECT_TRUE(x.key(keySymFor(keyCode), true)) << "no key for code " << keyCode;
        sync();
    }

    void keyUp(int keyCode) override
    {
        EXPECT_TRUE(x.key(keySymFor(keyCode), false)) << "no key for code " << keyCode;
        sync();
    }

    void takeFocusAway(VOKA::Component&) override
    {
        // RevertToPointerRoot matters when the destructor destroys this window: the focus then
        // falls back to the pointer root instead of to nothing.
        XSetInputFocus(x.display(), elsewhere, RevertToPointerRoot, CurrentTime);
        sync();
    }

    void giveFocusTo(VOKA::Component& window) override
    {
        XSetInputFocus(x.display(), x11test::Connection::windowOf(window), RevertToPointerRoot, CurrentTime);
        sync();
    }

    bool settle(const std::function<bool()>& condition) override { return pump.runUntil(condition); }

private:
    testsupport::MessagePump& pump;
    // Closed after the destructor body has run, so the releases there still have a connection.
    x11test::Connection x;
    ::Window elsewhere = 0;
    int buttonsHeld = 0;
    int modifiersHeld = 0;

    // Empty means that input can be sent. The general reason wins over the failed connection,
    // which may be just its result.
    std::string whyNot() const
    {
        std::string why = x11test::whyX11IsUnavailable();
        if (why.empty() && !x.isOpen())
            why = "the test could not open its own connection to the Xvfb";
        return why;
    }

    // The server has taken the input before the library is asked to look.
    void sync() { XSync(x.display(), False); }

    static unsigned int xButton(int button)
    {
        if (button == interaction::modifier::rightButton)
            return Button3;
        if (button == interaction::modifier::middleButton)
            return Button2;
        return Button1;
    }

    /** The key that gives this code: letters by their key whatever the case. */
    static KeySym keySymFor(int code)
    {
        namespace key = interaction::key;
        // The keysyms for a to z are consecutive, so 'c' gives XK_a + 2, which is XK_c. The digits
        // and function keys below rely on the same kind of run.
        if (code >= 'a' && code <= 'z')
            return XK_a + static_cast<KeySym>(code - 'a');
        if (code >= 'A' && code <= 'Z')
            return XK_a + static_cast<KeySym>(code - 'A');
        if (code >= '0' && code <= '9')
            return XK_0 + static_cast<KeySym>(code - '0');
        // Twelve codes: f1 + 11 gives XK_F12, while f1 + 12 goes on to the switch.
        if (code >= key::f1 && code < key::f1 + 12)
            return XK_F1 + static_cast<KeySym>(code - key::f1);
        switch (code)
        {
            case key::space: return XK_space;
            case key::returnKey: return XK_Return;
            case key::escape: return XK_Escape;
            case key::backspace: return XK_BackSpace;
            case key::tab: return XK_Tab;
            case key::deleteKey: return XK_Delete;
            case key::insert: return XK_Insert;
            case key::cursorLeft: return XK_Left;
            case key::cursorRight: return XK_Right;
            case key::cursorUp: return XK_Up;
            case key::cursorDown: return XK_Down;
            // Prior and Next are X's names for Page Up and Page Down.
            case key::pageUp: return XK_Prior;
            case key::pageDown: return XK_Next;
            case key::home: return XK_Home;
            case key::end: return XK_End;
            default: return NoSymbol;
        }
    }
};

// A text editor on the desktop of its own, with the keyboard focus.
bool showWithFocus(XTestDriver& driver, VOKA::TextEditor& editor)
{
    editor.setBounds(200, 150, 240, 24);
    editor.setVisible(true);
    editor.addToDesktop(0);
    if (!driver.waitUntilShown(editor))
        return false;
    // Focus is asked for after the window is viewable, since the server refuses it before that.
    editor.toFront(true);
    return driver.settle([&] { return editor.hasKeyboardFocus(); });
}

// Sets shift afresh for each character: in "Hi" it goes down for the h key and up again before i.
// The last call frees it when the text ends in a capital.
void typeText(XTestDriver& driver, const std::string& text)
{
    for (char c : text)
    {
        const bool upper = c >= 'A' && c <= 'Z';
        driver.holdModifiers(upper ? interaction::modifier::shift : 0);
        driver.keyDown(c);
        driver.keyUp(c);
    }
    driver.holdModifiers(0);
}

void command(XTestDriver& driver, char letter)
{
    driver.holdModifiers(interaction::modifier::command);
    driver.keyDown(letter);
    driver.keyUp(letter);
    driver.holdModifiers(0);
}

// The whole road: real keys, the Control-as-command mapping, a widget's
// shortcuts and the X clipboard that other programs read.
TEST(X11TextEditor, ControlKeysCopyTypedTextToTheClipboardOfOtherPrograms)
{
    testsupport::MessagePump pump;
    XTestDriver driver(pump);
    const std::string why = driver.unavailableReason();
    SKIP_UNLESS_PEER_TOOL(why.empty(), why);

    VOKA::TextEditor editor("editor");
    ASSERT_TRUE(showWithFocus(driver, editor));

    typeText(driver, "Hi there");
    // XSync shows that the server has the keys, not that the library has read them, hence the
    // wait.
    ASSERT_TRUE(driver.settle([&] { return editor.getText() == "Hi there"; })) << editor.getText().toCString();

    command(driver, 'a');
    command(driver, 'c');
    x11test::Connection other;
    Display* dpy = other.display();
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    // The library takes the selection while handling the copy key, so an owner is the sign that
    // the copy happened.
    ASSERT_TRUE(driver.settle([&] { return XGetSelectionOwner(dpy, clipboard) != None; })) << "nothing was copied";

    const ::Window requestor = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(dpy, "PASTE", False);
    // The selection's owner is the library in this same process. It can answer only while the pump
    // runs, so the reply is polled for below; a blocking XNextEvent would wait for ever.
    XConvertSelection(dpy, clipboard, XInternAtom(dpy, "UTF8_STRING", False), property, requestor, CurrentTime);
    XFlush(dpy);
    XEvent answer {};
    ASSERT_TRUE(driver.settle([&] { return XCheckTypedWindowEvent(dpy, requestor, SelectionNotify, &answer) != 0; }));
    // A refused conversion comes back with the property set to None.
    ASSERT_EQ(answer.xselection.property, property);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so 1024 allows 4096 bytes. True deletes the property once it
    // is read to its end. Xlib allocates the data, which XFree must release.
    XGetWindowProperty(dpy, requestor, property, 0, 1024, True, AnyPropertyType, &type, &format, &items, &after, &data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), items), "Hi there");
    XFree(data);
    XDestroyWindow(dpy, requestor);

    // Cut and paste back.
    command(driver, 'x');
    // The selection made by the earlier select-all survives the copy, so cutting empties the
    // editor.
    ASSERT_TRUE(driver.settle([&] { return editor.getText().isEmpty(); }));
    command(driver, 'v');
    // The second paste lands after the first, as the caret stands at the end of the pasted text.
    command(driver, 'v');
    EXPECT_TRUE(driver.settle([&] { return editor.getText() == "Hi thereHi there"; })) << editor.getText().toCString();
}

// A user's letters beyond ASCII reach the text as UTF-8 whatever the locale
// (the tests run in the C locale), and the caret keys treat each as one.
TEST(X11TextEditor, LettersBeyondAsciiAreTypedAsUtf8AndDeletedWhole)
{
    testsupport::MessagePump pump;
    XTestDriver driver(pump);
    const std::string why = driver.unavailableReason();
    SKIP_UNLESS_PEER_TOOL(why.empty(), why);

    VOKA::TextEditor editor("editor");
    ASSERT_TRUE(showWithFocus(driver, editor));

    x11test::Connection keys;
    // Works through the display of keys, so it is declared after that connection and destroyed
    // before it.
    testsupport::SpareKeys spare(keys.display());

    typeText(driver, "Gr");
    for (KeySym sym : { XK_udiaeresis, XK_ssharp, XK_eacute })
        ASSERT_TRUE(spare.type(sym)) << "the keyboard map has no spare key code";
    const std::string typed = "Gr\xc3\xbc\xc3\x9f\xc3\xa9";
    ASSERT_TRUE(driver.settle([&] { return editor.getText() == typed.c_str(); })) << editor.getText().toCString();
    // The caret counts UTF-8 bytes: two for "Gr" and two for each of the three letters make 8.
    EXPECT_EQ(editor.getCaretPosition(), 8);

    // Drains the library's events before returning, so the checks after each press need no
    // settle().
    const auto press = [&](int code) {
        driver.keyDown(code);
        driver.keyUp(code);
        EXPECT_TRUE(x11test::drainLibraryEvents(pump));
    };
    press(interaction::key::cursorLeft);
    EXPECT_EQ(editor.getCaretPosition(), 6); // before the e-acute
    press(interaction::key::cursorLeft);
    EXPECT_EQ(editor.getCaretPosition(), 4); // before the sharp s
    // From offset 4 this removes the two bytes of the u-umlaut and leaves the caret at 2, right
    // before the sharp s that the delete key takes next.
    press(interaction::key::backspace);
    EXPECT_STREQ(editor.getText().toCString(), "Gr\xc3\x9f\xc3\xa9");
    press(interaction::key::deleteKey);
    EXPECT_STREQ(editor.getText().toCString(), "Gr\xc3\xa9");
    press(interaction::key::end);
    press(interaction::key::backspace);
    EXPECT_STREQ(editor.getText().toCString(), "Gr");
}

} // namespace

namespace interaction
{
// Runs the shared cases with this driver. The unnamed namespace above belongs to the same
// translation unit, so XTestDriver is found here.
INSTANTIATE_TYPED_TEST_SUITE_P(X11, Interaction, ::testing::Types<XTestDriver>);
}
