/*
 * Turns keys, mouse events and clipboard text into caret moves, selections and edits of the text
 * held in content. Typing, pasting and deleting all go through insertTextAtCaret(), which replaces
 * the selection, while caret moves go through moveCaretTo(), which keeps selectionStart at or
 * below selectionEnd. After a change of text, font or wrap width the caret's cached coordinates
 * must be refreshed before scrollToCaret() reads them. Listeners are not called on the spot: a
 * command is posted and handleCommand() calls them later.
 */
#include "library/gui/TextEditor.h"

#include "library/core/Utf8.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/PopupMenu.h"
#include "library/gui/ScrollBar.h"
#include "platform/window/WindowSystem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace VOKA
{

namespace
{
// Each tick turns the caret over once, so a full on-off cycle takes 760 ms.
const int caretFlashMs = 380;

bool isBlankChar(char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }
// Every byte of a letter beyond ASCII counts, so a word never ends inside one.
bool isWordChar(char c) noexcept { return std::isalnum((unsigned char) c) != 0 || (unsigned char) c >= 0x80; }

// Word movement treats a run of one class as one stop: "foo+=1" splits into "foo", "+=" and "1".
int charClass(char c) noexcept
{
    if (isBlankChar(c))
        return 0;

    return isWordChar(c) ? 1 : 2;
}
} // namespace

// Repaints just the caret's rectangle; it has to match the one that paint() fills.
void TextEditor::CaretTimer::timerTick()
{
    owner.caretFlashOn = !owner.caretFlashOn;
    owner.repaintArea((int) owner.caretX + owner.xOffset, (int) owner.caretY + owner.yOffset, 2,
                      (int) std::ceil(owner.caretHeight));
}

// Reverses the 4 - yOffset of updateScrollBar(): a range start of 0 gives offset 4, a start of 100
// gives -96.
void TextEditor::ScrollListener::changeCallback(void*)
{
    owner.yOffset = 4 - owner.verticalScrollBar->getCurrentRangeStart();
    owner.repaint();
}

TextEditor::TextEditor(const String& name) : Component(name)
{
    verticalScrollBar = new ScrollBar(true);
    verticalScrollBar->setRangeLimits(0, 100);
    addChildComponent(verticalScrollBar);
    verticalScrollBar->addListener(&scrollListener);

    content.setCurrentColour(Colour(0xff555555));
    // Agrees with the default background, whose alpha is 0xff; setColours() decides it anew.
    setOpaque(true);
    setMouseCursor(MouseCursor(MouseCursor::textCursor));
    setAcceptsKeyboardFocus(true);
    setExplicitFocusOrder(10);
    updateCaretPosition();
}

// The shared flag is cleared first, because handleCommand() and mouseUp() may still be on the
// stack with a copy of it. The scroll listener is a member of the editor, so it is detached before
// the bar is deleted.
TextEditor::~TextEditor()
{
    *alive = false;
    verticalScrollBar->removeListener(&scrollListener);
    removeChildComponent(verticalScrollBar);
    delete verticalScrollBar;
    caretTimer.stopTimer();
}

void TextEditor::setMultiLine(bool shouldBeMultiLine)
{
    setFlag(multiLineFlag, shouldBeMultiLine);
    verticalScrollBar->setVisible(shouldBeMultiLine && (flags & scrollBarFlag) != 0);

    if (shouldBeMultiLine)
    {
        xOffset = yOffset = 4;
        resized();
    }
    else
    {
        // A width that text does not reach, so lines end at line breaks alone.
        content.setWordWrapWidth(0x7fffffff);
    }
}

void TextEditor::setReadOnly(bool shouldBeReadOnly)
{
    setFlag(readOnlyFlag, shouldBeReadOnly);
    // Shares its flag with setCaretVisible(), so whichever of the two is called last decides
    // whether the caret shows.
    setFlag(caretVisibleFlag, !shouldBeReadOnly);
    setMouseCursor(MouseCursor(shouldBeReadOnly ? MouseCursor::normalCursor : MouseCursor::textCursor));
}

void TextEditor::setCaretVisible(bool shouldBeVisible)
{
    setFlag(caretVisibleFlag, shouldBeVisible);

    if (shouldBeVisible)
        caretTimer.startTimer(caretFlashMs);

    setMouseCursor(MouseCursor(shouldBeVisible ? MouseCursor::textCursor : MouseCursor::normalCursor));
}

// Text already present keeps its font, since each section stores its own; just text inserted from
// now on takes this one.
void TextEditor::setInputFont(const Font& font)
{
    content.setCurrentFont(font);
    scrollToCaret();
}

// Reinserts the whole text so that it becomes a single section in the new font and the current
// text colour. The text is unchanged, so the caret and selection indexes stay valid, but the
// caret's coordinates do not.
void TextEditor::setFont(const Font& font)
{
    content.setCurrentFont(font);
    auto all = content.getAllText();
    content.clear();
    content.insertText(all, 0);
    updateCaretPosition();
    scrollToCaret();
    repaint();
}

void TextEditor::setColours(const Colour& textColour, const Colour& background, const Colour& highlight)
{
    backgroundColour = background;
    highlightColour = highlight;
    // A background that lets anything show through must not be declared opaque, or what lies
    // behind it would not be repainted.
    setOpaque((background.getARGB() >> 24) == 0xff);
    content.setCurrentColour(textColour);
    repaint();
}

// A maxLength of 0 or less means no limit, and an empty allowed string admits every character. The
// limit counts bytes, and both rules are applied in insertTextAtCaret(), so setText() is not bound
// by them.
void TextEditor::setInputRestrictions(int maxLength, const String& allowed)
{
    maxTextLength = std::max(0, maxLength);
    allowedCharacters = allowed;
}

void TextEditor::restrictToNumbers() { setInputRestrictions(20, "0123456789.-"); }

void TextEditor::setText(const String& text, bool sendTextChangeMessage)
{
    const auto old = getText();
    content.clear();
    content.insertText(text, 0);

    // Setting the same text again leaves caret and selection alone and posts no message, though
    // the text is rebuilt in the current font and colour.
    if (!(old == content.getAllText()))
    {
        // moveCaret() ignores a move to the index it already has; -1 makes sure that even a caret
        // at 0 gets fresh coordinates.
        caretPosition = -1; // force the move
        moveCaretTo(0, false);
        repaint();

        if (sendTextChangeMessage)
            postCommand(textChangedCommand);
    }

    updateCaretPosition();
    updateScrollBar();
    scrollToCaret();
}

// Posts no text-changed message, unlike insertTextAtCaret().
void TextEditor::clear()
{
    content.clear();
    // a caret left past the end would make every later insertion a no-op
    selectionStart = selectionEnd = caretPosition = 0;
    updateCaretPosition();
    repaint();
}

void TextEditor::setCaretPosition(int index) { moveCaretTo(index, false); }

// The first call empties the selection at start and the second drags from there. A negative count
// works too: start 5 with -3 selects 2 to 5 and leaves the caret at 2.
void TextEditor::setHighlightedRegion(int start, int numChars)
{
    moveCaretTo(start, false);
    moveCaretTo(start + numChars, true);
}

// Taking off the offsets turns component coordinates into the text coordinates that content works
// in.
int TextEditor::getTextIndexAt(int x, int y)
{
    return content.getIndexAtPosition((float) (x - xOffset), (float) (y - yOffset));
}

void TextEditor::updateCaretPosition() { content.getCharPosition(caretPosition, caretX, caretY, caretHeight); }

// Moves the caret alone and leaves the selection to the caller. An unchanged index does nothing,
// so callers that have replaced the text first set caretPosition to -1.
void TextEditor::moveCaret(int index)
{
    index = characterBoundary(index);

    if (index != caretPosition)
    {
        caretPosition = index;
        // Shows the caret and restarts its period, so it stays visible while it is being moved.
        caretFlashOn = true;
        caretTimer.startTimer(caretFlashMs);
        // scrollToCaret() reads caretX and caretY, so they have to be renewed first.
        updateCaretPosition();
        scrollToCaret();
        repaint();
    }
}

int TextEditor::characterBoundary(int index) const
{
    const auto text = content.getAllText();
    return utf8::characterStart(text.toCString(), text.length(), index);
}

int TextEditor::characterAfter(int index) const
{
    const auto text = content.getAllText();
    return utf8::nextCharacter(text.toCString(), text.length(), index);
}

int TextEditor::characterBefore(int index) const
{
    const auto text = content.getAllText();
    return utf8::previousCharacter(text.toCString(), text.length(), index);
}

// Without isSelecting the selection collapses to the caret. With it, one end of the selection
// follows the caret, and dragType remembers which: 0 is undecided, 1 moves the end, 2 moves the
// start.
void TextEditor::moveCaretTo(int index, bool isSelecting)
{
    if (!isSelecting)
    {
        dragType = 0;

        // moveCaret() does not repaint when the index stays the same, yet the old highlight still
        // has to go.
        if (selectionEnd > selectionStart)
            repaint();

        moveCaret(index);
        // Taken from caretPosition, not from index, because moveCaret() may have shifted it to a
        // character boundary.
        selectionStart = selectionEnd = caretPosition;
        return;
    }

    moveCaret(index);

    // The end nearer to the caret follows it. With 2 to 8 selected and the caret now at 3, the
    // distances are 1 and 5, so the start moves; a tie moves the end.
    if (dragType == 0)
        dragType = std::abs(caretPosition - selectionStart) < std::abs(caretPosition - selectionEnd) ? 2 : 1;

    if (dragType == 1)
    {
        selectionEnd = caretPosition;

        // The caret has crossed the fixed end. With 4 to 6 selected and the end dragged to 1, the
        // swap gives 1 to 4, and from then on the start is the moving end.
        if (selectionEnd < selectionStart)
        {
            std::swap(selectionStart, selectionEnd);
            dragType = 2;
        }
    }
    else
    {
        selectionStart = caretPosition;

        if (selectionEnd < selectionStart)
        {
            std::swap(selectionStart, selectionEnd);
            dragType = 1;
        }
    }

    repaint();
}

void TextEditor::textChanged() { postCommand(textChangedCommand); }

// Filters the text, cuts it to the room left, replaces the selection with it and puts the caret
// behind it. An empty string is valid and just removes the selection, which is how
// deleteSelection() works.
void TextEditor::insertTextAtCaret(const String& text)
{
    if (isReadOnly())
        return;

    std::string t(text.toCString());

    // Whole characters are kept or dropped, never a part of one.
    if (allowedCharacters.isNotEmpty())
    {
        std::string allowed(allowedCharacters.toCString()), kept;

        for (int i = 0; i < (int) t.size();)
        {
            const int next = utf8::nextCharacter(t.data(), (int) t.size(), i);
            const std::string character = t.substr((size_t) i, (size_t) (next - i));
            if (allowed.find(character) != std::string::npos)
                kept += character;
            i = next;
        }

        t = kept;
    }

    if (maxTextLength > 0)
    {
        const int room = std::max(0, maxTextLength - content.getTotalNumChars());
        // Cuts back to a character start: with room for 2 bytes, a three-byte character is dropped
        // whole.
        if ((int) t.size() > room)
            t.resize((size_t) utf8::characterStart(t.data(), (int) t.size(), room));
    }

    // A single line holds no breaks, so each CR or LF becomes a space; a CR LF pair gives two.
    if (!isMultiLine())
        for (auto& c : t)
            if (c == '\r' || c == '\n')
                c = ' ';

    content.removeRange(selectionStart, selectionEnd - selectionStart);
    // Counted after the removal, so that the difference below is the inserted text alone.
    const int before = content.getTotalNumChars();

    if (!t.empty())
        content.insertText(String(t.c_str()), selectionStart);

    // Measured from the content and not from t, as a CR LF pair is stored as one byte: "a\r\nb"
    // has 4 bytes but adds 3.
    const int inserted = content.getTotalNumChars() - before;
    const int start = selectionStart;
    // The old end may now lie past the text, so the selection is emptied before the caret moves.
    selectionEnd = selectionStart;
    caretPosition = -1;
    moveCaretTo(start + inserted, false);
    repaint();
    updateScrollBar();
    textChanged();
}

// With nothing selected the clipboard keeps what it has. This also works in a read-only editor.
void TextEditor::copy()
{
    if (selectionEnd > selectionStart)
    {
        auto all = content.getAllText();
        platform::window::getWindowSystem().setClipboardText(all.substring(selectionStart, selectionEnd).toCString());
    }
}

// Pasted text passes the same filter, length limit and line-break handling as typed text.
void TextEditor::paste()
{
    if (isReadOnly())
        return;

    auto text = platform::window::getWindowSystem().getClipboardText();

    if (!text.empty())
        insertTextAtCaret(String(text.c_str()));
}

void TextEditor::deleteSelection()
{
    if (!isReadOnly())
        insertTextAtCaret(String());
}

// Null and repeated listeners are ignored, so a listener is called once per message. The editor
// does not own them.
void TextEditor::addListener(TextEditorListener* l)
{
    if (l != nullptr && std::find(listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back(l);
}

void TextEditor::removeListener(TextEditorListener* l)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
}

// Selects backwards, which leaves the caret at the start of the text; focusGained() selects
// forwards and leaves it at the end.
void TextEditor::selectAll()
{
    moveCaretTo(content.getTotalNumChars(), false);
    moveCaretTo(0, true);
}

// Skips blanks leftwards, then one run of a single class: in "foo bar " index 8 goes to 7 and then
// to 4, the start of "bar".
int TextEditor::findWordLeft(int index) const
{
    auto text = content.getAllText();
    const char* s = text.toCString();

    while (index > 0 && isBlankChar(s[index - 1]))
        --index;

    // With just blanks before the caret there is no character at index - 1 to classify.
    if (index == 0)
        return 0;

    const int cls = charClass(s[index - 1]);

    while (index > 0 && charClass(s[index - 1]) == cls)
        --index;

    return index;
}

// Stops behind the next run, not at the start of the one after it: in "foo bar" index 3 goes to 7.
int TextEditor::findWordRight(int index) const
{
    auto text = content.getAllText();
    const char* s = text.toCString();
    const int len = text.length();

    while (index < len && isBlankChar(s[index]))
        ++index;

    if (index >= len)
        return len;

    const int cls = charClass(s[index]);

    while (index < len && charClass(s[index]) == cls)
        ++index;

    return index;
}

// Movement and deleting are tried before the command modifier is looked at, so a movement key
// works with that modifier held.
void TextEditor::keyPressed(const KeyPress& key)
{
    if (moveCaretForKey(key) || deleteForKey(key))
        return;

    if (key.getModifiers().isCommandDown())
        clipboardCommandForKey(key);
    else
        typeKey(key);
}

// Vertical moves are hit tests in text coordinates, the same ones caretX and caretY use. Up probes
// one pixel above the caret's line and down one pixel below it. Past the first line the probe
// still finds the first line, and below the last line it gives the end of the text. Home and end
// probe a whole editor width to the left or right of the caret.
bool TextEditor::moveCaretForKey(const KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto& mods = key.getModifiers();
    const bool shift = mods.isShiftDown(), ctrl = mods.isCtrlDown();
    const bool multi = isMultiLine();
    const float w = (float) getWidth(), h = (float) getHeight();

    auto indexAt = [this](float x, float y) { return content.getIndexAtPosition(x, y); };

    // A single line has no line above or below, so up and down act as left and right.
    if (code == KeyPress::leftKey || (!multi && code == KeyPress::upKey))
        moveCaretTo(ctrl ? findWordLeft(caretPosition) : characterBefore(caretPosition), shift);
    else if (code == KeyPress::rightKey || (!multi && code == KeyPress::downKey))
        moveCaretTo(ctrl ? findWordRight(caretPosition) : characterAfter(caretPosition), shift);
    else if (code == KeyPress::upKey)
        moveCaretTo(indexAt(caretX, caretY - 1.0f), shift);
    else if (code == KeyPress::downKey)
        moveCaretTo(indexAt(caretX, caretY + caretHeight + 1.0f), shift);
    else if (multi && code == KeyPress::pageUpKey)
        moveCaretTo(indexAt(caretX, caretY - h), shift);
    else if (multi && code == KeyPress::pageDownKey)
        moveCaretTo(indexAt(caretX, caretY + caretHeight + h), shift);
    else if (code == KeyPress::homeKey)
        moveCaretTo((!multi || ctrl) ? 0 : indexAt(caretX - w, caretY), shift);
    else if (code == KeyPress::endKey)
        moveCaretTo((!multi || ctrl) ? content.getTotalNumChars() : indexAt(caretX + w, caretY), shift);
    else
        return false;

    return true;
}

bool TextEditor::deleteForKey(const KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto& mods = key.getModifiers();

    if (mods.isCommandDown())
        return false;

    // Shift+delete cuts: it copies, then the shared deletion below removes the selection. Plain
    // delete with nothing selected first selects the character after the caret.
    if (code == KeyPress::deleteKey)
    {
        if (mods.isShiftDown())
            copy();
        else if (selectionStart == selectionEnd && selectionEnd < content.getTotalNumChars())
            selectionEnd = characterAfter(selectionEnd);
    }
    else if (code == KeyPress::backspaceKey)
    {
        if (mods.isCtrlDown())
            selectionStart = std::min(selectionStart, findWordLeft(selectionStart));
        else if (selectionStart == selectionEnd && caretPosition > 0)
            selectionStart = characterBefore(selectionEnd);
    }
    else
    {
        return false;
    }

    deleteSelection();
    return true;
}

void TextEditor::clipboardCommandForKey(const KeyPress& key)
{
    const int code = key.getKeyCode();
    // only ASCII codes go through tolower: a typed character beyond it is a large code
    const int c = (code >= 0 && code < 128) ? std::tolower(code) : code;

    if (c == 'x')
    {
        // Copying comes first because deleteSelection() empties the selection. In a read-only
        // editor a cut only copies.
        copy();
        deleteSelection();
    }
    else if (c == 'c')
        copy();
    else if (c == 'v')
        paste();
    else if (c == 'a')
        selectAll();
    // every other command key is swallowed
}

void TextEditor::typeKey(const KeyPress& key)
{
    const int code = key.getKeyCode();

    if (code == KeyPress::returnKey)
    {
        if ((flags & returnStartsLineFlag) != 0)
            insertTextAtCaret("\n");
        else if (!isReadOnly())
            returnPressed();
    }
    else if (code == KeyPress::escapeKey)
    {
        // Escape drops the selection but leaves the caret where it is.
        moveCaretTo(caretPosition, false);
        escapePressed();
    }
    else if (isReadOnly() || key.getTextCharacter() == 0)
    {
        // only printable codes are typed; anything else (insert, page keys,
        // function keys, control codes) goes to the default handling
        if (!(code == KeyPress::tabKey && !isMultiLine() && !isReadOnly()))
            Component::keyPressed(key);
    }
    else
    {
        // Four bytes hold the longest UTF-8 sequence.
        char bytes[4];
        const int n = utf8::encode(key.getTextCharacter(), bytes);
        insertTextAtCaret(String(bytes, n));
    }
}

// Says whether a mouse press or drag must leave caret and selection alone. That holds for the
// first click after gaining focus in select-all mode, which would undo the selection just made,
// and for a popup-menu click, whose menu acts on the current selection.
bool TextEditor::mouseGuardApplies(const MouseEvent& e) const
{
    if ((flags & selectAllOnFocusFlag) != 0 && !clickedSinceFocus)
        return true;

    return (flags & popupMenuFlag) != 0 && e.mods.isPopupMenu();
}

void TextEditor::mouseDown(const MouseEvent& e)
{
    if (!mouseGuardApplies(e))
        moveCaretTo(getTextIndexAt(e.x, e.y), e.mods.isShiftDown());
}

void TextEditor::mouseDrag(const MouseEvent& e)
{
    if (!mouseGuardApplies(e))
        moveCaretTo(getTextIndexAt(e.x, e.y), true);
}

void TextEditor::mouseUp(const MouseEvent& e)
{
    caretTimer.startTimer(caretFlashMs);

    // Read before clickedSinceFocus is set below, so the click that follows the focus change still
    // counts as the first.
    const bool firstClickAfterSelectAll = (flags & selectAllOnFocusFlag) != 0 && !clickedSinceFocus;

    if (!firstClickAfterSelectAll)
    {
        if ((flags & popupMenuFlag) != 0 && e.mods.isPopupMenu())
        {
            const bool writable = !isReadOnly();
            PopupMenu m;
            m.addItem(1, "cut", writable);
            m.addItem(2, "copy");
            m.addItem(3, "paste", writable);
            m.addItem(4, "delete", writable);
            m.addSeparator();
            m.addItem(5, "select all");

            // The menu may take the focus away, and focusLost() would then collapse the selection
            // that the chosen item is to work on.
            keepSelectionOnFocusLoss = true;
            // This copy keeps the flag readable even if the editor is deleted while the menu is
            // open; after that no member may be touched.
            auto stillAlive = alive;
            const int result = m.show();

            if (!*stillAlive)
                return;

            keepSelectionOnFocusLoss = false;
            performPopupMenuAction(result);
        }
        else
        {
            // Uses moveCaret() and not moveCaretTo(), so the selection made by the press and drag
            // survives the release.
            moveCaret(getTextIndexAt(e.x, e.y));
        }
    }

    clickedSinceFocus = true;
}

// The numbers match the items added in mouseUp(); any other result does nothing.
void TextEditor::performPopupMenuAction(int menuItemId)
{
    switch (menuItemId)
    {
        case 1:
            copy();
            deleteSelection();
            break;
        case 2: copy(); break;
        case 3: paste(); break;
        case 4: deleteSelection(); break;
        case 5: selectAll(); break;
        default: break;
    }
}

// Looks right for the word's end, then left from there for its start. In "foo bar" a hit at 5
// gives end 7 and start 4. A hit at 3, just behind "foo", selects "foo".
void TextEditor::mouseDoubleClick(const MouseEvent& e)
{
    auto text = content.getAllText();
    const char* s = text.toCString();
    const int len = text.length();

    int end = getTextIndexAt(e.x, e.y);

    while (end < len && isWordChar(s[end]))
        ++end;

    int start = end;

    while (start > 0 && isWordChar(s[start - 1]))
        --start;

    moveCaretTo(end, false);
    moveCaretTo(start, true);
}

void TextEditor::focusGained()
{
    caretFlashOn = true;

    if ((flags & selectAllOnFocusFlag) != 0)
    {
        moveCaretTo(0, false);
        moveCaretTo(content.getTotalNumChars(), true);
    }

    repaint();

    if ((flags & caretVisibleFlag) != 0)
        caretTimer.startTimer(caretFlashMs);
}

void TextEditor::focusLost()
{
    // Makes the next click count as the first one again for mouseGuardApplies().
    clickedSinceFocus = false;
    caretTimer.stopTimer();
    caretFlashOn = false;

    if (!keepSelectionOnFocusLoss)
        selectionStart = selectionEnd = caretPosition;

    // Posted whether or not the text has changed, so listeners also hear of the editor being left.
    postCommand(textChangedCommand);
    repaint();
}

// A 14-pixel font in an editor 24 pixels high gives an offset of 5.
void TextEditor::centreSingleLine()
{
    if (!isMultiLine())
        yOffset = (getHeight() - (int) std::lround(content.getCurrentFont().getHeight())) / 2;
}

// Changes the offsets just enough to bring the caret into view. It relies on current caret
// coordinates, so call updateCaretPosition() first when text or layout has changed.
void TextEditor::scrollToCaret()
{
    const int w = getWidth(), h = getHeight();

    if (!isMultiLine())
    {
        const int oldX = xOffset;
        const int x = (int) caretX + xOffset;

        // In an editor 200 pixels wide, a caret left of 10 is brought to 40, which shows some text
        // before it, and a caret at 190 or beyond is brought back to 190.
        if (x < (int) std::lround(0.05 * w))
            xOffset += (int) std::lround(0.2 * w) - x;
        else if (x >= w - 10)
            xOffset += (w - 10) - x;

        float endX, endY, endH;
        content.getCharPosition(content.getTotalNumChars(), endX, endY, endH);
        // Keeps the view from scrolling past the text: with the end at 300 and a width of 200 the
        // lowest offset is -104. Text that fits gives 4, which pins the offset to the margin.
        const int lowest = 4 - std::max(0, (int) endX + 8 - w);
        xOffset = jlimit(std::min(lowest, 4), 4, xOffset);

        if (xOffset != oldX)
            repaint();
    }

    // A caret above the view puts its line at the top; one below the view puts its line at the
    // bottom. A caret bottom at 130 in a height of 100 gives offset -30.
    if (caretY + (float) yOffset < 0.0f)
        yOffset = std::min(4, -(int) caretY);
    else if (caretY + caretHeight + (float) yOffset > (float) h)
        yOffset = std::min(4, h - (int) std::ceil(caretY + caretHeight));

    if (isMultiLine())
        updateScrollBar();

    // For a single line this replaces the vertical offset worked out above.
    centreSingleLine();
}

void TextEditor::resized()
{
    if (isMultiLine())
    {
        // Leaves a margin of 4 pixels on either side. New wrapping moves the caret's line, hence
        // the update that follows.
        content.setWordWrapWidth(getWidth() - 8);
        updateCaretPosition();

        // Text shorter than the editor has nothing to scroll, so it returns to the top margin.
        if ((int) std::lround(content.getTotalTextHeight()) < getHeight())
            yOffset = 4;
    }

    scrollToCaret();
    updateScrollBar();
}

void TextEditor::updateScrollBar()
{
    if (!isMultiLine())
        return;

    const int w = getWidth(), h = getHeight();
    verticalScrollBar->setBounds(w - 16, 0, 16, h);
    verticalScrollBar->setRangeLimits(0, (int) std::lround(content.getTotalTextHeight()) + 4);
    verticalScrollBar->setSingleStepSize((int) std::lround(content.getCurrentFont().getHeight()));
    // The range starts at 0 for the top offset of 4 and grows as yOffset falls; ScrollListener
    // turns it back.
    verticalScrollBar->setCurrentRange(4 - yOffset, h);
}

void TextEditor::mouseWheelMove(const MouseEvent& e, float increment)
{
    verticalScrollBar->mouseWheelMove(e.getEventRelativeTo(verticalScrollBar), increment);
}

// The order matters: background, highlight, text, then caret, so that the highlight does not cover
// the text.
void TextEditor::paint(GraphicsContext& g)
{
    centreSingleLine();

    if ((backgroundColour.getARGB() >> 24) != 0)
    {
        g.setColour(backgroundColour);
        g.fillRect(0, 0, getWidth(), getHeight());
    }

    if (selectionEnd > selectionStart)
    {
        g.setColour(highlightColour);
        content.drawSelection(g, selectionStart, selectionEnd, (float) xOffset, (float) yOffset);
    }

    content.drawText(g, (float) xOffset, (float) yOffset);

    if (caretFlashOn && hasKeyboardFocus() && (flags & caretVisibleFlag) != 0)
    {
        g.setColour(caretColour);
        g.fillRect((int) caretX + xOffset, (int) caretY + yOffset, 2, (int) std::ceil(caretHeight));
    }
}

// Calls the listeners for the editor's three posted commands, the last one added first. A listener
// may add or remove listeners, or delete the editor, from inside its callback.
void TextEditor::handleCommand(int commandId)
{
    if (commandId != textChangedCommand && commandId != returnKeyCommand && commandId != escapeKeyCommand)
        return;

    // The loop walks a copy, because a callback that changes listeners would upset the iteration.
    auto watched = listeners;
    auto stillAlive = alive;

    for (auto i = watched.size(); i-- > 0;)
    {
        // Has to come before listeners is read, since that member is gone once a callback has
        // deleted the editor.
        if (!*stillAlive)
            return;

        auto* l = watched[i];

        // A listener removed by an earlier callback may no longer exist, so its pointer must not
        // be used.
        if (std::find(listeners.begin(), listeners.end(), l) == listeners.end())
            continue;

        if (commandId == textChangedCommand)
            l->textEditorTextChanged(*this);
        else if (commandId == returnKeyCommand)
            l->textEditorReturnKeyPressed(*this);
        else
            l->textEditorEscapeKeyPressed(*this);
    }
}

} // namespace VOKA
