/*
 * Declares a text component that keeps its characters and their layout in a TextEditorContent and
 * adds caret, selection, scrolling and input around it. Text positions are byte indexes, while
 * caretX and caretY are in text coordinates, which xOffset and yOffset shift into the component.
 * The nested timer and scroll listener refer back to the editor and change its state directly.
 * Listeners are told through the three command numbers, which handleCommand() receives after they
 * have been posted.
 */
#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "library/gui/TextEditorContent.h"

#include <memory>
#include <vector>

namespace VOKA
{

class ScrollBar;
class TextEditor;

// Called from TextEditor::handleCommand(). The editor stores plain pointers, so a listener has to
// remove itself before it is destroyed.
class TextEditorListener
{
public:
    virtual ~TextEditorListener() = default;
    virtual void textEditorTextChanged(TextEditor&) = 0;
    virtual void textEditorReturnKeyPressed(TextEditor&) = 0;
    virtual void textEditorEscapeKeyPressed(TextEditor&) = 0;
};

/** Single- or multi-line editable text with caret, selection and clipboard.
    Text changes and the return and escape keys reach listeners as posted
    messages, after the call that caused them. */
class TextEditor : public Component
{
public:
    explicit TextEditor(const String& name = String());
    ~TextEditor() override;

    enum
    {
        textChangedCommand = 0x10003001,
        returnKeyCommand = 0x10003002,
        escapeKeyCommand = 0x10003003
    };

    void setMultiLine(bool shouldBeMultiLine);
    bool isMultiLine() const noexcept { return (flags & multiLineFlag) != 0; }
    void setReadOnly(bool shouldBeReadOnly);
    bool isReadOnly() const noexcept { return (flags & readOnlyFlag) != 0; }
    void setReturnKeyStartsNewLine(bool b) { setFlag(returnStartsLineFlag, b); }
    void setPopupMenuEnabled(bool b) { setFlag(popupMenuFlag, b); }
    void setSelectAllWhenFocused(bool b) { setFlag(selectAllOnFocusFlag, b); }
    void setCaretVisible(bool shouldBeVisible);

    // Affects text inserted later; setFont() also changes the text already there.
    void setInputFont(const Font& font);
    void setFont(const Font& font);
    Font getFont() const { return content.getCurrentFont(); }
    // The text colour applies to text inserted later, whereas background and highlight take effect
    // at the next paint.
    void setColours(const Colour& textColour, const Colour& background, const Colour& highlight);
    void setCaretColour(const Colour& c) { caretColour = c; }

    void setInputRestrictions(int maxTextLength, const String& allowedCharacters);
    void restrictToNumbers();

    String getText() const { return content.getAllText(); }
    void setText(const String& text, bool sendTextChangeMessage);
    void clear();

    int getCaretPosition() const noexcept { return caretPosition; }
    void setCaretPosition(int index);
    void setHighlightedRegion(int start, int numChars);
    int getHighlightedRegionStart() const noexcept { return selectionStart; }
    // Not negative, because moveCaretTo() swaps the two ends when they cross.
    int getHighlightedRegionLength() const noexcept { return selectionEnd - selectionStart; }
    int getTextIndexAt(int x, int y);

    void insertTextAtCaret(const String& text);
    void copy();
    void paste();
    void deleteSelection();

    void addListener(TextEditorListener* l);
    void removeListener(TextEditorListener* l);

    // An override replaces the posted command, so listeners hear of the key only if it calls this
    // version or posts the command itself.
    virtual void returnPressed() { postCommand(returnKeyCommand); }
    virtual void escapePressed() { postCommand(escapeKeyCommand); }

    void paint(GraphicsContext& g) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    void mouseDoubleClick(const MouseEvent& e) override;
    void keyPressed(const KeyPress& key) override;
    // Left empty so that the Component version does not run.
    void keyStateChanged() override {}
    void focusGained() override;
    void focusLost() override;
    void resized() override;
    void handleCommand(int commandId) override;

    void mouseWheelMove(const MouseEvent& e, float increment) override;

    bool isCaretFlashOn() const noexcept { return caretFlashOn; }
    ScrollBar* getVerticalScrollBar() const noexcept { return verticalScrollBar; }
    int getTextOffsetY() const noexcept { return yOffset; }

private:
    // The parts of keyPressed(): caret movement, deleting, the clipboard
    // commands and typing. The first two answer whether the key was theirs.
    bool moveCaretForKey(const KeyPress& key);
    bool deleteForKey(const KeyPress& key);
    void clipboardCommandForKey(const KeyPress& key);
    void typeKey(const KeyPress& key);

    enum : uint32
    {
        readOnlyFlag = 0x01,
        multiLineFlag = 0x02,
        returnStartsLineFlag = 0x04,
        caretVisibleFlag = 0x08,
        popupMenuFlag = 0x10,
        selectAllOnFocusFlag = 0x20,
        scrollBarFlag = 0x40
    };

    class CaretTimer : public Timer
    {
    public:
        explicit CaretTimer(TextEditor& e) : owner(e) {}
        void timerTick() override;
        TextEditor& owner;
    };

    class ScrollListener : public ChangeListener
    {
    public:
        explicit ScrollListener(TextEditor& e) : owner(e) {}
        void changeCallback(void*) override;
        TextEditor& owner;
    };

    TextEditorContent content;
    // Caret visible (0x08), popup menu (0x10) and scroll bar (0x40): a writable single-line editor
    // by default.
    uint32 flags = 0x58;
    // Cached by updateCaretPosition() and stale after any change of text, font or wrap width until
    // it runs again.
    float caretX = 0.0f, caretY = 0.0f, caretHeight = 0.0f;
    // caretPosition is set to -1 for a moment to force a move. A maxTextLength of 0 means no
    // limit.
    int32 caretPosition = 0, maxTextLength = 0;
    // Start is at or below end, and equal values mean that nothing is selected.
    int32 selectionStart = 0, selectionEnd = 0;
    // Added to text coordinates when drawing and taken off for hit tests. 4 is the margin; lower
    // values mean scrolled text.
    int32 xOffset = 4, yOffset = 4;
    Colour backgroundColour { 0xffd3d3d3 }, highlightColour { 0x401111ee }, caretColour { 0xff000000 };
    // keepSelectionOnFocusLoss is true while the popup menu is open. clickedSinceFocus lets
    // select-all mode spare the first click.
    bool keepSelectionOnFocusLoss = false, clickedSinceFocus = false, caretFlashOn = false;
    // Which end of the selection follows the caret: 0 undecided, 1 the end, 2 the start.
    int32 dragType = 0;
    String allowedCharacters;
    // Not owned, and free of nulls and duplicates.
    std::vector<TextEditorListener*> listeners;
    CaretTimer caretTimer { *this };
    ScrollListener scrollListener { *this };
    // Owned: made in the constructor and deleted in the destructor.
    ScrollBar* verticalScrollBar = nullptr;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true); // lets a listener delete the editor

    void setFlag(uint32 flag, bool on) noexcept { flags = on ? (flags | flag) : (flags & ~flag); }
    // Positions are byte indexes; these keep them on the boundaries of
    // whole (UTF-8) characters.
    int characterBoundary(int index) const;
    int characterAfter(int index) const;
    int characterBefore(int index) const;
    void moveCaret(int index);
    void moveCaretTo(int index, bool isSelecting);
    void updateCaretPosition();
    void scrollToCaret();
    void textChanged();
    void selectAll();
    int findWordLeft(int index) const;
    int findWordRight(int index) const;
    bool mouseGuardApplies(const MouseEvent& e) const;
    void centreSingleLine();
    void updateScrollBar();
    void performPopupMenuAction(int menuItemId);
};

} // namespace VOKA
