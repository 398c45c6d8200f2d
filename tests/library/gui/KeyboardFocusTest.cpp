/*
 * Checks key presses as plain values (read from text, written to text, compared) and then how
 * focus and keys move through live component trees. The KeyPress cases need no window. The GuiTest
 * cases that move the focus build a small tree, put it on the desktop through the fixture and
 * drive it with direct focus calls or the fixture's simulated input. FocusLogger and KeyLog write
 * into one vector of strings owned by the test, so a single comparison checks which callbacks ran
 * and in what order.
 */
#include "tests/library/gui/GuiTestFixture.h"

#include "library/gui/KeyListener.h"

using namespace VOKA;
using guitest::GuiTest;

namespace
{

constexpr int shift = ModifierKeys::shiftModifier;
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int alt = ModifierKeys::altModifier;
constexpr int command = ModifierKeys::commandModifier;

// A component that logs its focus and key callbacks under its own name. Give each one a different
// name, or the entries can't be told apart.
class FocusLogger : public Component
{
public:
    // Not owned. The inherited constructors can't take it, so a test sets it before any focus or
    // key event can arrive; the callbacks use it without a null check.
    std::vector<std::string>* log = nullptr;
    using Component::Component;
    void focusGained() override { log->push_back(std::string(getName().toCString()) + " gained"); }
    void focusLost() override { log->push_back(std::string(getName().toCString()) + " lost"); }
    void keyPressed(const KeyPress& key) override
    {
        log->push_back(std::string(getName().toCString()) + " key " + key.getTextDescription().toCString());
        // Keeps the base class's own key handling running, so logging a key does not swallow it.
        Component::keyPressed(key);
    }
};

// A key listener that logs its tag, the key and the component it was called for. It can also
// delete a component in the middle of a key's delivery, to test what the dispatch does afterwards.
class KeyLog : public KeyListener
{
public:
    std::vector<std::string>& log;
    std::string tag;
    // Null means the listener just logs. Otherwise the next key deletes this component, which
    // therefore has to be on the heap and must not be deleted by the test as well.
    Component* toDelete = nullptr;
    KeyLog(std::vector<std::string>& l, std::string t) : log(l), tag(std::move(t)) {}
    void keyPressed(const KeyPress& key, Component* origin) override
    {
        // Has to come before the delete below: origin may be the very component that is deleted,
        // and its name is read here.
        log.push_back(tag + " " + key.getTextDescription().toCString() + " from " + origin->getName().toCString());
        if (toDelete != nullptr)
        {
            Component* c = toDelete;
            // Cleared before the delete, so that a further key, even one that arrives during the
            // destructor, can't delete the same pointer twice.
            toDelete = nullptr;
            delete c;
        }
    }
};

} // namespace

// Reading is lenient about spaces round the plus and about spelling: ctrl, control and ctl give
// the same flag. A modifier run together with the key is not one, so "ctrlq" gives plain Q with
// flags 0. F10 stands beside F1 because a match on the first two characters would take one for the
// other.
TEST(KeyPress, DescriptionsReadAsTheKeyMappingsWriteThem)
{
    struct Case
    {
        const char* text;
        int code;
        int mods;
    };
    const Case cases[] = {
        { "ctrl + shift + page up", KeyPress::pageUpKey, ctrl | shift },
        { "cmd+f12", KeyPress::F12Key, command },
        { "ctrlq", 'Q', 0 },
        { "F10", KeyPress::F1Key + 9, 0 },
        { "F1", KeyPress::F1Key, 0 },
        { "control + alt + spacebar", KeyPress::spaceKey, ctrl | alt },
        { "shft + cursor left", KeyPress::leftKey, shift },
        { "command + return", KeyPress::returnKey, command },
        { "ctl + escape", KeyPress::escapeKey, ctrl },
        { "delete", KeyPress::deleteKey, 0 },
        { "insert", KeyPress::insertKey, 0 },
        { "shift + z", 'Z', shift },
        { "7", '7', 0 },
    };
    for (const auto& k : cases)
    {
        const KeyPress key = KeyPress::fromDescription(k.text);
        EXPECT_EQ(key.getKeyCode(), k.code) << k.text;
        EXPECT_EQ(key.getModifiers().getRawFlags(), k.mods) << k.text;
    }
}

// Modifiers are written in the fixed order shift, ctrl, alt, command, whatever the order of the
// flags, and a letter is written in upper case. 'a' therefore becomes "A" and still equals the
// original when read back, since letters compare without case.
TEST(KeyPress, DescriptionsWriteAndReadBack)
{
    struct Case
    {
        int code;
        int mods;
        const char* text;
    };
    const Case cases[] = {
        { 'S', ctrl | shift, "shift + ctrl + S" },
        { KeyPress::F1Key + 4, alt, "alt + F5" },
        { 'a', 0, "A" },
        { KeyPress::pageDownKey, command, "command + page down" },
        { KeyPress::spaceKey, 0, "spacebar" },
        { KeyPress::tabKey, shift | alt | command, "shift + alt + command + tab" },
        { KeyPress::homeKey, 0, "home" },
        { KeyPress::insertKey, ctrl, "" },
    };
    for (const auto& k : cases)
    {
        const KeyPress key(k.code, k.mods);
        EXPECT_STREQ(key.getTextDescription().toCString(), k.text) << k.code;
        // Codes of zero or less are checked for their text alone; the text is not asked to lead
        // back to them.
        if (k.code > 0)
        {
            EXPECT_TRUE(KeyPress::fromDescription(key.getTextDescription()) == key) << k.text;
        }
    }
}

// Compares the text shown to a person with the text that is stored. A key without a name shows as
// nothing at all, even with a modifier held: shift with 0x30001 must not leave a lone "shift + ".
// The two texts may also differ for a key with a name, as command + Z is shown as "ctrl + Z" but
// stored under its own modifier name.
TEST(KeyPress, AKeyWithoutANameIsShownAsNothing)
{
    struct Case
    {
        int code;
        int mods;
        const char* shown;
        const char* stored;
    };
    const Case cases[] = {
        { 0x30000, 0, "", "" },
        { 0x30001, shift, "", "" },
        { 0x30003, command, "", "" },
        { KeyPress::F12Key + 1, 0, "", "" },
        { 5, command, "", "command + \x05" }, // a control character reads back, but is no name for a person
        { 0x85, 0, "", "\x85" },
        { 'z', command, "ctrl + Z", "command + Z" },
        { KeyPress::F12Key, 0, "F12", "F12" },
        { KeyPress::spaceKey, 0, "spacebar", "spacebar" },
        { '~', 0, "~", "~" },
    };
    for (const auto& k : cases)
    {
        const KeyPress key(k.code, k.mods);
        EXPECT_STREQ(key.getDisplayText().toCString(), k.shown) << k.code;
        EXPECT_STREQ(key.getTextDescription().toCString(), k.stored) << k.code;
    }
}

// Such a key has its code point added to unicodeCharacterBase as its code, and its text holds the
// character in UTF-8. 0x20ac, for example, is written as the three bytes e2 82 ac. Reading has to
// decode the whole sequence, since taking just its last byte would give a different key.
TEST(KeyPress, AKeyThatTypesALetterBeyondAsciiIsNamedByItAndReadsBack)
{
    struct Case
    {
        uint32 character;
        int mods;
        const char* text;
    };
    const Case cases[] = {
        { 0xfc, 0, "\xc3\xbc" },                   // ü
        { 0xdf, command, "command + \xc3\x9f" },   // ß
        { 0x20ac, shift, "shift + \xe2\x82\xac" }, // €
    };
    for (const auto& k : cases)
    {
        const KeyPress key(KeyPress::unicodeCharacterBase + static_cast<int>(k.character), k.mods);
        EXPECT_STREQ(key.getTextDescription().toCString(), k.text) << k.character;
        const KeyPress readBack = KeyPress::fromDescription(key.getTextDescription());
        EXPECT_TRUE(readBack == key) << k.character << " read back as " << readBack.getKeyCode();
    }
}

TEST(KeyPress, LettersCompareWithoutCaseButModifiersMustMatch)
{
    EXPECT_TRUE(KeyPress('a', 0) == KeyPress('A', 0));
    EXPECT_FALSE(KeyPress('a', shift) == KeyPress('A', 0));
    // The two codes have the same low byte, so this fails if the comparison, or the case folding
    // in it, cuts the code down to eight bits.
    EXPECT_FALSE(KeyPress(KeyPress::F1Key, 0) == KeyPress(KeyPress::F1Key + 256, 0));
    EXPECT_TRUE(KeyPress('1', ctrl) != KeyPress('2', ctrl));
}

//==============================================================================
TEST_F(GuiTest, FocusGoesToTheLowestExplicitOrder)
{
    std::vector<std::string> log;
    Component window("window");
    Component panel("panel");
    FocusLogger five("five"), two("two"), plain("plain");
    five.log = two.log = plain.log = &log;
    panel.setBounds(0, 0, 100, 100);
    window.addVisibleChild(&panel);
    for (auto* c : { &five, &two })
    {
        c->setBounds(0, 0, 10, 10);
        c->setAcceptsKeyboardFocus(true);
        panel.addVisibleChild(c);
    }
    // The child added first gets the higher number, so going by the order of adding would pick
    // "five" and fail the check below.
    five.setExplicitFocusOrder(5);
    two.setExplicitFocusOrder(2);
    plain.setBounds(0, 0, 10, 10);
    window.addVisibleChild(&plain); // wants no focus
    putOnDesktop(window, 0, 0, 200, 200);

    // Neither the window nor the panel is marked as accepting focus, so the request has to go down
    // two levels to find a taker.
    window.takeKeyboardFocus();
    EXPECT_EQ(Component::getFocusedComponent(), &two);
    EXPECT_EQ(log, (std::vector<std::string> { "two gained" }));

    // Hiding the focused one moves the focus within the same window.
    two.setVisible(false);
    EXPECT_EQ(Component::getFocusedComponent(), &five);
    // The old component hears of its loss before the new one hears of its gain.
    EXPECT_EQ(log, (std::vector<std::string> { "two gained", "two lost", "five gained" }));
}

// The component asked neither accepts focus nor has children, so the search goes on from its
// parent and finds the sibling. Once the sibling is hidden there is no candidate left, and the
// window keeps the focus although it was never marked as accepting it.
TEST_F(GuiTest, FocusSearchClimbsWhenNothingBelowWantsIt)
{
    Component window("window");
    Component empty("empty");
    Component sibling("sibling");
    empty.setBounds(0, 0, 10, 10);
    sibling.setBounds(20, 0, 10, 10);
    sibling.setAcceptsKeyboardFocus(true);
    window.addVisibleChild(&sibling);
    window.addVisibleChild(&empty);
    putOnDesktop(window, 0, 0, 100, 100);

    empty.takeKeyboardFocus();
    EXPECT_EQ(Component::getFocusedComponent(), &sibling);

    sibling.setVisible(false);
    EXPECT_EQ(Component::getFocusedComponent(), &window) << "the root takes it when nothing below wants it";

    Component::clearKeyboardFocus();
    // A second clear, with nothing focused, has to be harmless and leave the pointer null.
    Component::clearKeyboardFocus();
    EXPECT_EQ(Component::getFocusedComponent(), nullptr);
}

// A smaller key comes first. A component that takes focus itself has 65535 here; one that merely
// holds such a child adds 0x10000 for the level, giving 131071. With no visible taker inside, the
// key is 0x7FFFFFFF, which sorts behind both.
TEST_F(GuiTest, FocusOrderKeysPutDirectlyFocusableChildrenFirst)
{
    Component container;
    Component inner;
    inner.setAcceptsKeyboardFocus(true);
    // Needed because a hidden child doesn't count as a candidate, as the last check shows.
    inner.setVisible(true);
    container.addChildComponent(&inner);
    Component direct;
    direct.setAcceptsKeyboardFocus(true);

    EXPECT_EQ(direct.getFocusOrderKey(), 65535u);
    EXPECT_EQ(container.getFocusOrderKey(), 65535u + 0x10000u);
    inner.setVisible(false);
    EXPECT_EQ(container.getFocusOrderKey(), 0x7FFFFFFFu);
}

// A key first reaches the focused component, then its parent, then the parent's listeners, and the
// focused component's listeners come last.
TEST_F(GuiTest, KeysTravelToParentsAndKeyListeners)
{
    std::vector<std::string> log;
    FocusLogger window("window"), child("child");
    window.log = child.log = &log;
    child.setBounds(10, 10, 20, 20);
    child.setAcceptsKeyboardFocus(true);
    window.addVisibleChild(&child);
    KeyLog windowListener(log, "wl"), childListener(log, "cl");
    window.addKeyListener(&windowListener);
    child.addKeyListener(&childListener);
    putOnDesktop(window, 0, 0, 100, 100);

    input.click(child, 5, 5);
    ASSERT_TRUE(child.hasKeyboardFocus());
    // The click gave the child the focus and so left a "gained" entry, which would spoil the
    // comparison below.
    log.clear();

    input.keyPress('s', ModifierKeys::commandModifier | ModifierKeys::shiftModifier);
    // The origin passed to a listener is the component it was added to, not the one with the
    // focus: "wl" reports the window although the child received the key.
    EXPECT_EQ(log,
              (std::vector<std::string> { "child key shift + command + S", "window key shift + command + S",
                                          "wl shift + command + S from window", "cl shift + command + S from child" }));
}

// Listeners are called from the last added to the first, so "killer" runs before "last". Once the
// child is gone its remaining listeners must not be called, since the list they are kept in
// belongs to the deleted component.
TEST_F(GuiTest, AKeyListenerThatDeletesTheComponentStopsTheOthers)
{
    std::vector<std::string> log;
    Component window("window");
    auto* child = new Component("child");
    child->setBounds(10, 10, 20, 20);
    child->setAcceptsKeyboardFocus(true);
    window.addVisibleChild(child);
    KeyLog last(log, "last"), killer(log, "killer");
    child->addKeyListener(&last);
    child->addKeyListener(&killer); // called first
    killer.toDelete = child;
    putOnDesktop(window, 0, 0, 100, 100);
    child->takeKeyboardFocus();

    input.keyPress('x');
    EXPECT_EQ(log, (std::vector<std::string> { "killer X from child" }));
    EXPECT_EQ(window.getNumChildComponents(), 0);
    EXPECT_TRUE(window.hasKeyboardFocus()) << "the parent took the focus back";
}

TEST_F(GuiTest, HeldKeysAndModifiers)
{
    Component window("window");
    window.setAcceptsKeyboardFocus(true);
    putOnDesktop(window, 0, 0, 100, 100);
    window.takeKeyboardFocus();

    input.setModifiers(ModifierKeys::commandModifier);
    input.keyDown('Q');
    EXPECT_TRUE(KeyPress('Q', ModifierKeys::commandModifier).isCurrentlyDown());
    EXPECT_FALSE(KeyPress('Q', 0).isCurrentlyDown());
    EXPECT_FALSE(KeyPress('Q', ModifierKeys::commandModifier | ModifierKeys::shiftModifier).isCurrentlyDown())
        << "shift is never part of the comparison, so such a key is never down";
    input.keyUp('Q');
    EXPECT_FALSE(KeyPress('Q', ModifierKeys::commandModifier).isCurrentlyDown());

    input.keyDown('W');
    // W is still held here, so the loss of focus is the one thing that can take it off the list of
    // held keys. Without that, a key released while another window has the focus would seem to
    // stay down.
    windows().injectFocusChange(window.getNativeWindowHandle(), false);
    // Command is still set, so the false answer comes from the emptied key list and not from a
    // modifier mismatch.
    EXPECT_FALSE(KeyPress('W', ModifierKeys::commandModifier).isCurrentlyDown()) << "focus changes empty the list";
    input.setModifiers(0);
}

TEST_F(GuiTest, ModifierChangesReachTheFocusedComponentsParents)
{
    class ModWatcher : public Component
    {
    public:
        // No set of flags used here is -1, so a callback that never came can't be mistaken for one
        // that reported no modifiers.
        int lastMods = -1;
        void modifierKeysChanged(const ModifierKeys& m) override { lastMods = m.getRawFlags(); }
    } window;
    Component child;
    child.setAcceptsKeyboardFocus(true);
    child.setBounds(0, 0, 10, 10);
    window.addVisibleChild(&child);
    putOnDesktop(window, 0, 0, 50, 50);
    child.takeKeyboardFocus();

    input.setModifiers(ModifierKeys::altModifier);
    EXPECT_EQ(window.lastMods, ModifierKeys::altModifier);
    input.setModifiers(0);
    EXPECT_EQ(window.lastMods, 0);
}

// Here the child goes while its own key is still being delivered, before its listeners have had
// their turn. The delivery has to notice this when it comes back from the parent; going on would
// touch a deleted component.
TEST_F(GuiTest, AParentThatDeletesTheChildOnAKeyStopsTheChildsListeners)
{
    class ChildKiller : public Component
    {
    public:
        Component* child = nullptr;
        void keyPressed(const KeyPress&) override
        {
            delete child;
            // A second key would then delete a null pointer, which does nothing.
            child = nullptr;
        }
    } window;
    std::vector<std::string> log;
    KeyLog childListener(log, "cl");
    auto* child = new Component("child");
    child->setAcceptsKeyboardFocus(true);
    child->setBounds(0, 0, 10, 10);
    child->addKeyListener(&childListener);
    window.child = child;
    window.addVisibleChild(child);
    putOnDesktop(window, 0, 0, 50, 50);
    child->takeKeyboardFocus();

    input.keyPress('z');
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(window.getNumChildComponents(), 0);
}
