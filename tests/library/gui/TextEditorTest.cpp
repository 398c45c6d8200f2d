#include "library/gui/TextEditor.h"
#include "library/gui/KeyPress.h"
#include "library/core/MessageListener.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/PopupMenuWindow.h"
#include "library/gui/ScrollBar.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"

#include <cmath>
#include <cstring>
#include <functional>

using namespace VOKA;

namespace
{
struct EditorLog : public TextEditorListener
{
    std::vector<std::string> log;
    TextEditor* toDelete = nullptr;

    void textEditorTextChanged(TextEditor&) override { log.push_back("changed"); }
    void textEditorReturnKeyPressed(TextEditor&) override
    {
        log.push_back("return");
        if (toDelete)
        {
            auto* d = toDelete;
            toDelete = nullptr;
            delete d;
        }
    }
    void textEditorEscapeKeyPressed(TextEditor&) override { log.push_back("escape"); }
};

std::string textOf(const TextEditor& e) { return e.getText().toCString(); }

class TextEditorTest : public guitest::GuiTest
{
protected:
    Component window { "window" };
    TextEditor editor { "editor" };

    void SetUp() override
    {
        editor.setBounds(10, 10, 200, 24);
        window.addVisibleChild(&editor);
        putOnDesktop(window, 0, 0, 300, 200);
        editor.takeKeyboardFocus();
        pump.dispatchPending();
    }

    void type(const char* text)
    {
        for (; *text != 0; ++text)
            input.keyPress((unsigned char) *text);
    }

    void key(int code, int mods = 0) { input.keyPress(code, mods); }
};

const int shift = ModifierKeys::shiftModifier;
const int ctrl = ModifierKeys::ctrlModifier;
const int command = ModifierKeys::commandModifier;
} // namespace

TEST_F(TextEditorTest, TypingAndCaretMovesTable)
{
    ASSERT_TRUE(editor.hasKeyboardFocus());
    type("one two  ");
    EXPECT_EQ(textOf(editor), "one two  ");

    struct Case
    {
        int startCaret;
        int code;
        int mods;
        int caret;
        int selStart;
        int selLength;
    };
    const Case cases[] = {
        { 9, KeyPress::leftKey, ctrl, 4, 4, 0 }, // over the blanks to the second word's start
        { 0, KeyPress::rightKey, ctrl, 3, 3, 0 }, { 9, KeyPress::homeKey, 0, 0, 0, 0 },
        { 0, KeyPress::endKey, 0, 9, 9, 0 },      { 0, KeyPress::endKey, shift, 9, 0, 9 },
        { 5, KeyPress::upKey, 0, 4, 4, 0 },                                             // single-line: up is left
        { 5, KeyPress::downKey, shift, 6, 5, 1 }, { 0, KeyPress::leftKey, 0, 0, 0, 0 }, // clamped
    };

    for (auto& c : cases)
    {
        editor.setCaretPosition(c.startCaret);
        key(c.code, c.mods);
        EXPECT_EQ(editor.getCaretPosition(), c.caret) << c.code;
        EXPECT_EQ(editor.getHighlightedRegionStart(), c.selStart) << c.code;
        EXPECT_EQ(editor.getHighlightedRegionLength(), c.selLength) << c.code;
    }

    editor.setText("word, x", false);
    editor.setCaretPosition(0);
    key(KeyPress::rightKey, ctrl);
    EXPECT_EQ(editor.getCaretPosition(), 4);

    // shift-left twice, shift-right once: one character stays selected
    editor.setCaretPosition(5);
    key(KeyPress::leftKey, shift);
    key(KeyPress::leftKey, shift);
    key(KeyPress::rightKey, shift);
    EXPECT_EQ(editor.getHighlightedRegionStart(), 4);
    EXPECT_EQ(editor.getHighlightedRegionLength(), 1);
}

TEST_F(TextEditorTest, OnlyPrintableCodesAreTyped)
{
    // insert, page keys in a single-line editor, function keys and control codes
    // reach the default handling instead of becoming characters
    const int codes[] = {
        KeyPress::insertKey, KeyPress::pageUpKey, KeyPress::pageDownKey, KeyPress::F1Key, 3, 31, 255, 300,
        KeyPress::tabKey
    };

    for (int code : codes)
        editor.keyPressed(KeyPress(code, ModifierKeys()));

    EXPECT_EQ(textOf(editor), "");

    // 254 is the Latin-1 letter thorn, stored as UTF-8
    editor.keyPressed(KeyPress(' ', ModifierKeys()));
    editor.keyPressed(KeyPress(254, ModifierKeys()));
    EXPECT_EQ(textOf(editor), " \xc3\xbe");
}

TEST_F(TextEditorTest, DeletingKeys)
{
    type("abc");
    editor.setCaretPosition(0);
    key(KeyPress::backspaceKey);
    EXPECT_EQ(textOf(editor), "abc");
    editor.setCaretPosition(3);
    key(KeyPress::deleteKey);
    EXPECT_EQ(textOf(editor), "abc");
    key(KeyPress::backspaceKey);
    EXPECT_EQ(textOf(editor), "ab");
    editor.setCaretPosition(0);
    key(KeyPress::deleteKey);
    EXPECT_EQ(textOf(editor), "b");

    editor.setText("alpha beta", false);
    editor.setCaretPosition(10);
    key(KeyPress::backspaceKey, ctrl);
    EXPECT_EQ(textOf(editor), "alpha ");

    editor.setReadOnly(true);
    key(KeyPress::backspaceKey);
    type("zz");
    EXPECT_EQ(textOf(editor), "alpha ");
}

TEST_F(TextEditorTest, ClipboardThroughTheWindowLayer)
{
    auto& ws = platform::window::getWindowSystem();
    type("hello world");
    key('a', command);
    EXPECT_EQ(editor.getCaretPosition(), 0);
    EXPECT_EQ(editor.getHighlightedRegionLength(), 11);

    editor.setHighlightedRegion(6, 5);
    key('c', command);
    EXPECT_EQ(ws.getClipboardText(), "world");

    key('x', command);
    EXPECT_EQ(textOf(editor), "hello ");
    editor.setCaretPosition(0);
    key('v', command);
    EXPECT_EQ(textOf(editor), "worldhello ");

    // pasting two lines into a single-line editor gives blanks
    ws.setClipboardText("a\nb\r\nc");
    editor.setText("", false);
    key('v', command);
    EXPECT_EQ(textOf(editor), "a b  c"); // every CR and LF becomes a blank

    key('z', command); // swallowed
    EXPECT_EQ(textOf(editor), "a b  c");
}

// On Linux the X Control key is the library's command modifier; the ctrl bit
// is the Super key. X delivers Control+A as the upper-case code with command
// held, with or without shift.
TEST_F(TextEditorTest, CommandASelectsAllAndNeverTypes)
{
    struct Case
    {
        int code, mods;
    };
    const Case cases[] = { { 'a', command }, { 'A', command }, { 'A', command | shift }, { 'a', command | shift } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.code) + " mods " + std::to_string(c.mods));
        editor.setText("two words", false);
        editor.setCaretPosition(4);
        key(c.code, c.mods);
        EXPECT_EQ(textOf(editor), "two words");
        EXPECT_EQ(editor.getHighlightedRegionStart(), 0);
        EXPECT_EQ(editor.getHighlightedRegionLength(), 9);
        EXPECT_EQ(editor.getCaretPosition(), 0);

        type("x"); // typing replaces the whole selection
        EXPECT_EQ(textOf(editor), "x");
    }

    // the Super key (ctrl) is not a command: the letter is typed
    editor.setText("", false);
    key('a', ctrl);
    EXPECT_EQ(textOf(editor), "a");
}

TEST_F(TextEditorTest, Restrictions)
{
    editor.restrictToNumbers();
    type("12x.5");
    EXPECT_EQ(textOf(editor), "12.5");

    editor.setText("1234567890123456789", false);
    editor.setCaretPosition(19);
    type("01");
    EXPECT_EQ(textOf(editor), "12345678901234567890");
}

TEST_F(TextEditorTest, NotificationsArePosted)
{
    EditorLog listener;
    editor.addListener(&listener);

    type("a");
    key(KeyPress::returnKey);
    key(KeyPress::escapeKey);
    pump.dispatchPending();
    EXPECT_EQ(listener.log, (std::vector<std::string> { "changed", "return", "escape" }));

    listener.log.clear();
    editor.keyPressed(KeyPress(KeyPress::returnKey, ModifierKeys()));
    EXPECT_TRUE(listener.log.empty()) << "return is announced later, not during keyPressed";
    pump.dispatchPending();
    EXPECT_EQ(listener.log, (std::vector<std::string> { "return" }));

    listener.log.clear();
    editor.setText("new", true);
    editor.setText("new", true); // unchanged: no message
    pump.dispatchPending();
    EXPECT_EQ(listener.log, (std::vector<std::string> { "changed" }));
}

TEST_F(TextEditorTest, AListenerMayDeleteTheEditor)
{
    auto* e = new TextEditor("temp");
    EditorLog first, second;
    e->addListener(&second);
    e->addListener(&first); // called first
    first.toDelete = e;
    e->keyPressed(KeyPress(KeyPress::returnKey, ModifierKeys()));
    pump.dispatchPending();
    EXPECT_EQ(first.log, (std::vector<std::string> { "return" }));
    EXPECT_TRUE(second.log.empty());
}

TEST_F(TextEditorTest, MouseSelectionAndDoubleClick)
{
    editor.setText("abc-def ghi", false);
    const int x = editor.getFont().getStringWidth("abc-de") + 4;
    input.click(editor, x, 12);
    EXPECT_EQ(editor.getCaretPosition(), 6);

    input.wait(1000); // no double click
    input.drag(editor, 4, 12, x, 12);
    EXPECT_EQ(editor.getHighlightedRegionStart(), 0);
    EXPECT_EQ(editor.getHighlightedRegionLength(), 6);

    MouseEvent e(x, 12, ModifierKeys(), &editor);
    editor.mouseDoubleClick(e); // inside "def"
    EXPECT_EQ(editor.getHighlightedRegionStart(), 4);
    EXPECT_EQ(editor.getHighlightedRegionLength(), 3);
    EXPECT_EQ(editor.getCaretPosition(), 4);

    const int onHyphen = editor.getFont().getStringWidth("abc") + 4 + 1;
    MouseEvent h(onHyphen, 12, ModifierKeys(), &editor);
    editor.mouseDoubleClick(h);
    EXPECT_EQ(editor.getHighlightedRegionStart(), 0);
    EXPECT_EQ(editor.getHighlightedRegionLength(), 3);
}

TEST_F(TextEditorTest, SelectAllOnFocusSurvivesTheFirstClick)
{
    TextEditor other("other");
    other.setBounds(10, 50, 200, 24);
    window.addVisibleChild(&other);
    other.setText("some text", false);
    other.setSelectAllWhenFocused(true);

    input.click(other, 30, 12);
    ASSERT_TRUE(other.hasKeyboardFocus());
    EXPECT_EQ(other.getHighlightedRegionStart(), 0);
    EXPECT_EQ(other.getHighlightedRegionLength(), 9);

    input.click(other, 4, 12); // the second click moves the caret
    EXPECT_EQ(other.getHighlightedRegionLength(), 0);
    window.removeChildComponent(&other);
}

TEST_F(TextEditorTest, MultiLineKeysAndReturn)
{
    editor.setBounds(10, 10, 200, 100);
    editor.setMultiLine(true);
    editor.setReturnKeyStartsNewLine(true);
    type("ab");
    key(KeyPress::returnKey);
    type("cd");
    EXPECT_EQ(textOf(editor), "ab\ncd");
    key(KeyPress::upKey);
    EXPECT_LE(editor.getCaretPosition(), 2);
    key(KeyPress::homeKey, ctrl);
    EXPECT_EQ(editor.getCaretPosition(), 0);
    key(KeyPress::endKey, ctrl);
    EXPECT_EQ(editor.getCaretPosition(), 5);
    key(KeyPress::pageUpKey); // same x on the first line
    EXPECT_EQ(editor.getCaretPosition(), 2);
    EXPECT_EQ(textOf(editor), "ab\ncd");
}

TEST_F(TextEditorTest, MultiLineScrollBarFollowsTheCaret)
{
    auto* bar = editor.getVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible()) << "single-line editors show no bar";

    editor.setBounds(10, 10, 200, 60);
    editor.setMultiLine(true);
    editor.setReturnKeyStartsNewLine(true);

    for (int i = 0; i < 10; ++i)
    {
        type("line");
        key(KeyPress::returnKey);
    }

    pump.dispatchPending();
    EXPECT_TRUE(bar->isVisible()) << "the text no longer fits";
    const int textHeight = (int) std::lround(11 * editor.getFont().getHeight());
    EXPECT_EQ(bar->getMaximumRangeLimit(), textHeight + 4);
    EXPECT_LT(editor.getTextOffsetY(), 0) << "scrolled down to the caret";
    EXPECT_EQ(bar->getCurrentRangeStart(), 4 - editor.getTextOffsetY());
    EXPECT_EQ(bar->getCurrentRangeSize(), 60);

    bar->setCurrentRangeStart(0);
    pump.dispatchPending();
    EXPECT_EQ(editor.getTextOffsetY(), 4);
}

namespace
{
/** Waits, one message at a time, until the menu's modal loop runs, then ends it. */
struct MenuChoice : public MessageListener
{
    std::function<bool()> step; // true once done
    int triesLeft = 200;
    void handleMessage(const Message&) override
    {
        if (!step() && --triesLeft > 0)
            postMessage(new Message());
    }
};
} // namespace

TEST_F(TextEditorTest, ContextMenuActsOnTheKeptSelection)
{
    editor.setPopupMenuEnabled(true);
    editor.setText("copy me", false);
    editor.setHighlightedRegion(5, 2);

    struct Case
    {
        int choice;
        const char* text;
        const char* clipboard;
        int selLength;
    };
    const Case cases[] = {
        { 2, "copy me", "me", 2 }, { 0, "copy me", "me", 2 }, // dismissed: nothing happens
        { 1, "copy ", "me", 0 },   { 3, "copy me", "me", 0 }, { 5, "copy me", "me", 7 },
    };

    for (auto& c : cases)
    {
        MenuChoice choose;
        const int id = c.choice;
        bool menuWasOpen = false;
        choose.step = [&] {
            if (auto* w = dynamic_cast<PopupWindow*>(Component::getModalComponent()))
            {
                menuWasOpen = true;
                w->dismissAllMenus(id);
                return true;
            }
            return false;
        };
        input.wait(1000); // no double click
        input.press(editor, 30, 12, testsupport::EventSynthesiser::right);
        // The menu opens on the release and runs its own modal loop there:
        // the choice must already be waiting in the queue.
        choose.postMessage(new Message());
        input.release(editor, 30, 12, testsupport::EventSynthesiser::right);
        pump.dispatchPending();

        EXPECT_TRUE(menuWasOpen) << c.choice;
        EXPECT_EQ(textOf(editor), c.text) << c.choice;
        EXPECT_EQ(platform::window::getWindowSystem().getClipboardText(), c.clipboard) << c.choice;
        EXPECT_EQ(editor.getHighlightedRegionLength(), c.selLength) << c.choice;
    }
}

//==============================================================================
// Letters beyond ASCII: typed as UTF-8, and the caret never stands inside one.
namespace
{
int typedCode(uint32 character) { return KeyPress::unicodeCharacterBase + (int) character; }

// "Zoë Grüße": Z o ë(2..3) space G r ü(7..8) ß(9..10) e
const char* const zoe = "Zo\xc3\xab Gr\xc3\xbc\xc3\x9f"
                        "e";
} // namespace

TEST_F(TextEditorTest, LettersBeyondAsciiAreTypedAsUtf8)
{
    type("Gr");
    for (uint32 c : { 0xfcu, 0xdfu, 0xe9u, 0x20acu, 0x119u, 0x1f3b5u })
        key(typedCode(c));
    // e-ogonek (U+0119) shares no code with F10: it is typed, not a shortcut
    EXPECT_EQ(textOf(editor), "Gr\xc3\xbc\xc3\x9f\xc3\xa9\xe2\x82\xac\xc4\x99\xf0\x9f\x8e\xb5");
    EXPECT_EQ(editor.getCaretPosition(), editor.getText().length());

    // shortcuts keep their codes: command + a still selects all
    key('a', ModifierKeys::commandModifier);
    EXPECT_EQ(editor.getHighlightedRegionLength(), editor.getText().length());
    // and command with a letter beyond ASCII types nothing
    key(typedCode(0xfc), ModifierKeys::commandModifier);
    EXPECT_EQ(editor.getHighlightedRegionLength(), editor.getText().length());

    // no room for a whole character: none of it goes in
    editor.setText("", false);
    editor.setInputRestrictions(3, String());
    type("a");
    key(typedCode(0xfc));
    key(typedCode(0xdf));
    EXPECT_EQ(textOf(editor), "a\xc3\xbc");
    editor.setInputRestrictions(0, "a\xc3\xbc");
    key(typedCode(0xfc));
    key(typedCode(0xe9)); // shares its first byte with the allowed letter
    EXPECT_EQ(textOf(editor), "a\xc3\xbc\xc3\xbc");
}

TEST_F(TextEditorTest, CaretSelectionAndDeletingStepOverWholeCharacters)
{
    editor.setText(zoe, false);
    const int end = (int) std::strlen(zoe);

    editor.setCaretPosition(3); // inside the e-diaeresis
    EXPECT_EQ(editor.getCaretPosition(), 2);

    struct Step
    {
        int code;
        int mods;
        int caret;
    };
    editor.setCaretPosition(end);
    const Step steps[] = {
        { KeyPress::leftKey, 0, 11 }, { KeyPress::leftKey, 0, 9 },  { KeyPress::leftKey, 0, 7 },
        { KeyPress::leftKey, 0, 6 },  { KeyPress::rightKey, 0, 7 }, { KeyPress::rightKey, 0, 9 },
    };
    for (const auto& step : steps)
    {
        key(step.code, step.mods);
        EXPECT_EQ(editor.getCaretPosition(), step.caret);
    }

    // shift-left twice from the end selects e and the sharp s
    editor.setCaretPosition(end);
    key(KeyPress::leftKey, shift);
    key(KeyPress::leftKey, shift);
    EXPECT_EQ(editor.getHighlightedRegionStart(), 9);
    EXPECT_EQ(editor.getHighlightedRegionLength(), 3);

    // a region that ends inside a character is cut back to its start
    editor.setHighlightedRegion(1, 2);
    EXPECT_EQ(editor.getHighlightedRegionStart(), 1);
    EXPECT_EQ(editor.getHighlightedRegionLength(), 1);

    editor.setCaretPosition(11);
    key(KeyPress::backspaceKey);
    EXPECT_EQ(textOf(editor), "Zo\xc3\xab Gr\xc3\xbc"
                              "e");
    EXPECT_EQ(editor.getCaretPosition(), 9);
    key(KeyPress::backspaceKey);
    EXPECT_EQ(textOf(editor), "Zo\xc3\xab Gr"
                              "e");

    editor.setCaretPosition(2);
    key(KeyPress::deleteKey);
    EXPECT_EQ(textOf(editor), "Zo Gre");

    // a word of letters beyond ASCII goes as one word
    editor.setText(zoe, false);
    editor.setCaretPosition(end);
    key(KeyPress::backspaceKey, ctrl);
    EXPECT_EQ(textOf(editor), "Zo\xc3\xab ");
    key(KeyPress::leftKey, ctrl);
    EXPECT_EQ(editor.getCaretPosition(), 0);
}

TEST_F(TextEditorTest, ClicksLandBetweenWholeCharacters)
{
    editor.setText(zoe, false);
    const Font font = editor.getFont();
    const int before = font.getStringWidth("Zo\xc3\xab Gr") + 4;
    const int width = font.getStringWidth("\xc3\xbc");
    ASSERT_GT(width, 3);

    input.click(editor, before + width / 4, 12);
    EXPECT_EQ(editor.getCaretPosition(), 7);
    input.wait(1000);
    input.click(editor, before + width * 3 / 4 + 1, 12);
    EXPECT_EQ(editor.getCaretPosition(), 9);

    // across the whole field no click puts the caret inside a character
    for (int x = 0; x < editor.getWidth(); ++x)
    {
        const int index = editor.getTextIndexAt(x, 12);
        EXPECT_TRUE(index != 3 && index != 8 && index != 10) << x;
    }
}

TEST_F(TextEditorTest, LettersBeyondAsciiAreDrawn)
{
    // the same letters as UTF-8 and as Latin-1 bytes draw the same picture,
    // and one that differs from the letters left out
    const auto picture = [this](const char* text) {
        editor.setText(text, false);
        editor.setCaretVisible(false);
        return testsupport::paintComponent(editor);
    };
    const auto utf8 = picture(zoe);
    testsupport::writeComponentToPng(editor, "text-editor-zoe-gruesse");
    const auto latin1 = picture("Zo\xeb Gr\xfc\xdf"
                                "e");
    const auto dropped = picture("Zo Gre");
    ASSERT_TRUE(utf8 != nullptr && latin1 != nullptr && dropped != nullptr);
    EXPECT_EQ(testsupport::countDifferingPixels(*utf8, *latin1, testsupport::wholeImage(*utf8), 0), 0);
    EXPECT_GT(testsupport::countDifferingPixels(*utf8, *dropped, testsupport::wholeImage(*utf8)), 20);
}
