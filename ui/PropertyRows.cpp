/*
 * Implements the editors of a property panel and the rows that hold them: text, file, search path,
 * plain text, choice, button and duration. An editor finds its row as its parent, reads the value
 * through it as text in refresh() and writes back through the row's setValue. With no row it reads
 * empty text and writes nothing. The text, path, choice and duration editors first compare with
 * the row's current value, so a write happens only on a difference. Undo steps are formed by
 * starting a transaction on either side of a write or of a drag.
 */
#include "ui/PropertyRows.h"

#include "library/core/DeletedAtShutdown.h"
#include "library/core/CharacterFunctions.h"
#include "library/core/Utf8.h"
#include "library/graphics/Colours.h"
#include "library/graphics/FloatToInt.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace VOKA;

// Looks at the direct parent only. An editor has no row until it has been added to one, so a
// lookup from its constructor gives null, and an editor wrapped in another component would not
// find its row either.
PropertyComponent* findOwnerRow(const Component* editor)
{
    return editor != nullptr ? dynamic_cast<PropertyComponent*>(editor->getParentComponent()) : nullptr;
}

void setValueAsOneUndoStep(Component* editor, const String& value)
{
    if (auto* row = findOwnerRow(editor))
    {
        // The first call cuts the write off from earlier changes, the second keeps later ones out
        // of its undo step. The write may delete the row and the editor with it, so after setValue
        // only the main window is used.
        if (mainWindow != nullptr)
            mainWindow->startUndoTransaction();
        row->setValue(value);
        if (mainWindow != nullptr)
            mainWindow->startUndoTransaction();
    }
}

float rowFontHeight(const Component* editor, int height)
{
    const auto* row = findOwnerRow(editor);
    // Dividing by the grid height gives a tall row the letter size of a single cell: 60 pixels
    // over 3 cells give 0.6 * 60 / 3 = 12, while 60 pixels in one cell give 36, held to 15. The
    // lower bound of 1 prevents a division by zero.
    const int cells = row != nullptr ? std::max(1, row->getGridHeight()) : 1;
    return std::clamp(0.6f * (float) height / (float) cells, 6.0f, 15.0f);
}

namespace
{
String rowValue(const Component* editor)
{
    auto* row = findOwnerRow(editor);
    return row != nullptr ? row->getValue() : String();
}

void drawFocusFrame(GraphicsContext& g, const Component& c, bool focused)
{
    g.setColour(focused ? Colours::black : Colour::greyLevel(0.5f));
    g.drawRect(0, 0, c.getWidth(), c.getHeight(), 1);
}
} // namespace

//==============================================================================
StringPropComp::StringPropComp(int multiLine_, int readOnly, int maxLength)
    : TextEditor(String()), multiLine(multiLine_)
{
    applyColours();
    // Return starts a new line in a multi-line box, so its text is written when the box loses the
    // focus.
    if (multiLine != 0)
    {
        setMultiLine(true);
        setReturnKeyStartsNewLine(true);
    }
    else
    {
        setSelectAllWhenFocused(true);
    }

    if (maxLength > 0)
        setInputRestrictions(maxLength, String());

    if (readOnly != 0)
    {
        setReadOnly(true);
        setCaretVisible(false);
    }

    setVisible(true);
    // The box listens to itself, since Return and Escape arrive as listener callbacks.
    addListener(this);
}

StringPropComp::~StringPropComp() { removeListener(this); }

void StringPropComp::applyColours()
{
    setColours(SchemeColours::valueEntryBoxText, SchemeColours::valueEntryBoxBackground, SchemeColours::textHighlight);
    setCaretColour(SchemeColours::valueEntryBoxBackground.blackOrWhiteContrast());
}

void StringPropComp::lookChanged()
{
    // The base goes first so that the scheme's colours are applied last and stay in force.
    TextEditor::lookChanged();
    applyColours();
}

// Replaces typed text that has not been committed. Escape relies on this, but a change in one of
// the row's objects has the same effect while the user is typing.
void StringPropComp::refresh() { setText(rowValue(this), false); }

void StringPropComp::commit()
{
    auto* row = findOwnerRow(this);
    if (row == nullptr || isReadOnly())
        return;

    const String text = getText();
    // Passing through a box without changing it must not leave an undo step.
    if (text != row->getValue())
        setValueAsOneUndoStep(this, text);
}

void StringPropComp::textEditorReturnKeyPressed(TextEditor&)
{
    // Committed before the focus moves. The move brings commit() round again through focusLost,
    // and when the value was taken as typed that second call finds no difference and writes
    // nothing.
    commit();
    if (auto* row = findOwnerRow(this))
        if (auto* panel = row->getParentComponent())
            panel->takeKeyboardFocus();
}

void StringPropComp::textEditorEscapeKeyPressed(TextEditor&)
{
    // The old value has to be back before the focus moves: focusLost commits whatever the box
    // holds and would otherwise write the abandoned text.
    refresh();
    if (auto* row = findOwnerRow(this))
        if (auto* panel = row->getParentComponent())
            panel->takeKeyboardFocus();
}

void StringPropComp::focusLost()
{
    TextEditor::focusLost();
    commit();
}

void StringPropComp::resized()
{
    TextEditor::resized();
    setFont(Font(rowFontHeight(this, getHeight()), Font::plain));
    // The same text is put in again after the font is set, so that it is laid out at the new size.
    setText(getText(), false);
}

void StringPropComp::paintAfterChildren(GraphicsContext& g) { drawFocusFrame(g, *this, hasKeyboardFocus()); }

//==============================================================================
StringPropertyComponent::StringPropertyComponent(const String& name, const String& helpText,
                                                 const Array<Selectable*>& items, int multiLine_, int readOnly_,
                                                 double labelProportion)
    : LabeledPropertyComponent(name, helpText, items), multiLine(multiLine_), readOnly(readOnly_)
{
    setLabelProportion((float) labelProportion);
    setEditor(new StringPropComp(multiLine, readOnly, 2048));
}

//==============================================================================
FilePropertyComponent::FilePropertyComponent(const String& name, const String& helpText,
                                             const Array<Selectable*>& items, int editable_, double labelProportion)
    : LabeledPropertyComponent(name, helpText, items), editable(editable_)
{
    setLabelProportion((float) labelProportion);
    // The button is made before the editor because setEditor ends in resized(), which inside this
    // constructor is already this class's version. That first layout then covers the button as
    // well.
    browseButton = new StandardButton("...", SchemeColours::blueButton, "click to change this file");
    addVisibleChild(browseButton);
    browseButton->addActionListener(this);
    setEditor(new FilePropComp(editable));
}

FilePropertyComponent::~FilePropertyComponent()
{
    // Only the listener is removed here. The button is a child and is deleted later by the base
    // destructor, when this part of the row no longer exists.
    if (browseButton != nullptr)
        browseButton->removeActionListener(this);
}

// The text is a request and not a path. It takes the usual way to the objects' class, which has to
// recognise it.
void FilePropertyComponent::actionCallback(const String&) { setValue("$browse"); }

void FilePropertyComponent::resized()
{
    // With a label of 54, a width of 300 and a height of 20, the box is 300 - 54 - 20 - 1 = 225
    // wide and ends at 279. The square button starts at 280, and the inset of 21 ends the label's
    // background at 279 too.
    const int l = getLabelWidth(), w = getWidth(), h = getHeight();
    if (auto* box = getEditor())
        box->setBounds(l, 0, std::max(0, w - l - h - 1), h);
    if (browseButton != nullptr)
    {
        browseButton->setBounds(w - h, 0, h, h);
        setLabelRightInset(h + 1);
    }
}

//==============================================================================
FilePathPropComp::FilePathPropComp()
{
    setVisible(true);
    addListener(this);
}

FilePathPropComp::~FilePathPropComp() { removeListener(this); }

void FilePathPropComp::refresh()
{
    // both separators are accepted in stored lists
    setPaths(FileSearchPath(rowValue(this).replaceChar(',', ';')));
}

void FilePathPropComp::changeCallback(void*)
{
    auto* row = findOwnerRow(this);
    if (row == nullptr)
        return;

    // A list that joins to exactly the stored text is not written back, so showing a value does
    // not count as an edit.
    const String joined = getPaths().toString();
    if (joined != row->getValue())
        setValueAsOneUndoStep(this, joined);
}

void FilePathPropComp::paintAfterChildren(GraphicsContext& g) { drawFocusFrame(g, *this, hasKeyboardFocus()); }

FilePathPropertyComponent::FilePathPropertyComponent(const String& name, const String& helpText,
                                                     const Array<Selectable*>& items)
    : LabeledPropertyComponent(name, helpText, items)
{
    setEditor(new FilePathPropComp());
}

//==============================================================================
TextComp::TextComp(const Colour& background, const Colour& text_)
    : Component(String()), backgroundColour(background), textColour(text_)
{
    setVisible(true);
}

void TextComp::refresh()
{
    const String v = rowValue(this);
    if (v != text)
    {
        text = v;
        repaint();
    }
}

bool TextComp::isMultiLineAtCurrentSize() const
{
    // One cell 40 high has a font of 15, and 40 > 30 makes it multi-line. One cell 20 high has a
    // font of 12, and 20 is not above 24. Three cells 60 high also have 12 and do wrap.
    return (float) getHeight() > 2.0f * rowFontHeight(this, getHeight());
}

StringArray TextComp::getLines() const
{
    // Whole words to a line, each line no wider than the box as it is drawn:
    // the plain line breaker lets the last letter of a line run past it. A
    // word wider than the box is cut where it stops fitting and goes on below.
    const float maxWidth = (float) (getWidth() - 6);
    const Font font(rowFontHeight(this, getHeight()), Font::plain);
    const int len = text.length();
    const char* chars = text.toCString();
    const auto isLineBreak = [](char c) { return c == '\n' || c == '\r'; };
    // Entry i is the x where byte i begins, so the difference of two entries is the width of the
    // text between them; the entry at len is needed for the last word. The array belongs to this
    // method and is freed after the loop.
    float* positions = font.getGlyphPositions(text, 0.0f);
    StringArray lines;

    for (int start = 0; start < len;)
    {
        // The text from start to end is what the line has accepted so far, and next is where the
        // scan goes on. As long as end equals start, no word has been accepted.
        int end = start, next = start;
        for (;;)
        {
            int wordStart = next;
            while (wordStart < len && isWhitespaceChar(chars[wordStart]) && !isLineBreak(chars[wordStart]))
                ++wordStart;
            int wordEnd = wordStart;
            while (wordEnd < len && !isWhitespaceChar(chars[wordEnd]))
                ++wordEnd;
            // No word follows before a line break or the end of the text. End stays behind the
            // last word, so trailing blanks are dropped from the line.
            if (wordEnd == wordStart)
            {
                next = wordStart;
                break;
            }
            // With glyphs 10 wide and a limit of 60, "one three" accepts "one" at 30. "three"
            // would end at 90, so the line closes after "one" and the next one starts at the "t".
            if (positions[wordEnd] - positions[start] > maxWidth)
            {
                if (end == start)
                {
                    // The first character is taken even if it does not fit; otherwise start would
                    // not move in a very narrow box and the outer loop would not end. Steps go by
                    // whole UTF-8 characters so that none is split. At a limit of 60 and glyphs of
                    // 10, "abcdefgh" becomes "abcdef" and "gh".
                    end = utf8::nextCharacter(chars, len, start);
                    for (int after;
                         end < wordEnd
                         && positions[after = utf8::nextCharacter(chars, len, end)] - positions[start] <= maxWidth;)
                        end = after;
                }
                next = end;
                break;
            }
            end = next = wordEnd;
        }
        lines.add(text.substring(start, end));

        start = next;
        while (start < len && isWhitespaceChar(chars[start]) && !isLineBreak(chars[start]))
            ++start;
        // At most one break is used up per line, with "\r\n" counting as one. "a\n\nb" therefore
        // gives "a", an empty line and "b", while a single break at the very end adds no line.
        if (start < len && chars[start] == '\r')
            ++start;
        if (start < len && chars[start] == '\n')
            ++start;
    }

    std::free(positions);
    return lines;
}

void TextComp::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(backgroundColour);

    g.setFont(rowFontHeight(this, h), Font::plain);
    g.setColour(textColour);

    if (isMultiLineAtCurrentSize())
    {
        // clipped to the box: a long text must not run over the next row
        GraphicsContext inner(g);
        if (g.intersectClip(inner, 4, 2, w - 6, h - 2))
        {
            const Font font(rowFontHeight(this, h), Font::plain);
            inner.setFont(font);
            inner.setColour(textColour);
            // The lines are broken at the width minus 6, the same width as the clip above; the two
            // must be changed together.
            const StringArray lines = getLines();
            const int lineHeight = roundFloatToInt(font.getHeight()), ascent = roundFloatToInt(font.getAscent());
            for (int i = 0; i < lines.size(); ++i)
                inner.drawSingleLineText(lines[i], 4, 2 + i * lineHeight + ascent);
        }
    }
    else
        g.drawText(text, 4, 0, w, h, Justification::centredLeft, true);

    if (backgroundColour.getAlpha() != 0 && w > 32)
    {
        g.setColour(Colour::greyLevel(0.5f));
        g.drawRect(0, 0, w, h, 1);
    }
}

TextPropertyComponent::TextPropertyComponent(const String& name, const String& helpText,
                                             const Array<Selectable*>& items, int showLabel, const Colour& background,
                                             const Colour& text)
    : LabeledPropertyComponent(name, helpText, items), backgroundColour(background), textColour(text)
{
    setEditor(new TextComp(background, text));
    // A proportion of 0 gives a label width of 0, so the text covers the whole row. Setting it
    // does not lay the row out; it takes effect at the next resized().
    if (showLabel == 0)
        setLabelProportion(0.0f);
}

//==============================================================================
namespace
{
// Owns the one look that the choice boxes share, made on first use and deleted at shutdown. Its
// destructor clears the pointer, so a later getInstance() makes a new holder and does not return a
// deleted one.
struct OptionLookHolder : public DeletedAtShutdown
{
    OptionCompLookAndFeel look;
    static OptionLookHolder*& instance()
    {
        static OptionLookHolder* h = nullptr;
        return h;
    }
    ~OptionLookHolder() override { instance() = nullptr; }
};
} // namespace

OptionCompLookAndFeel* OptionCompLookAndFeel::getInstance()
{
    auto*& h = OptionLookHolder::instance();
    if (h == nullptr)
        h = new OptionLookHolder();
    return &h->look;
}

void OptionCompLookAndFeel::getComboBoxColours(Colour& background, Colour& text, Colour& outline, Colour& buttonDown,
                                               Colour& listBackground, Colour& listText, Colour& listHighlight)
{
    background = SchemeColours::valueEntryBoxBackground;
    text = SchemeColours::valueEntryBoxText;
    // Derived from the background's contrast colour, as is the highlight below, so both stay
    // visible on light and dark schemes.
    outline = SchemeColours::valueEntryBoxBackground.blackOrWhiteContrast().withAlpha(0.4f);
    buttonDown = Colours::white;
    listBackground = SchemeColours::valueEntryBoxBackground;
    listText = SchemeColours::valueEntryBoxText;
    listHighlight = SchemeColours::valueEntryBoxBackground.blackOrWhiteContrast().withAlpha(0.25f);
}

OptionComp::OptionComp(const StringArray& choices) : ComboBox("list")
{
    setLookAndFeel(OptionCompLookAndFeel::getInstance());
    setVisible(true);
    for (int i = 0; i < choices.size(); ++i)
        addItem(choices[i], i);
    addActionListener(this);
    setAcceptsKeyboardFocus(false);
}

OptionComp::~OptionComp()
{
    removeActionListener(this);
    setLookAndFeel(nullptr);
}

void OptionComp::refresh()
{
    const String v = rowValue(this);
    // The second test catches a box whose text already matches although no item is selected, such
    // as a new box with an empty value.
    if (v != getText() || (getSelectedItemIndex() < 0 && getNumItems() > 0))
        setText(v);
}

void OptionComp::actionCallback(const String&)
{
    auto* row = findOwnerRow(this);
    // Unlike the text box, this writes without starting an undo transaction. Text equal to the
    // row's value is dropped, so a callback set off by refresh() ends here.
    if (row != nullptr && getText() != row->getValue())
        row->setValue(getText());
}

ChoicePropertyComponent::ChoicePropertyComponent(const String& name, const String& helpText,
                                                 const Array<Selectable*>& items, const StringArray& choices_,
                                                 double labelProportion)
    : LabeledPropertyComponent(name, helpText, items), choices(choices_)
{
    setLabelProportion((float) labelProportion);
    setEditor(new OptionComp(choices));
    setAcceptsKeyboardFocus(true);
}

//==============================================================================
ButtonComp::ButtonComp(const Array<Selectable*>& objects, const String& property, const String& help,
                       const Colour& buttonColour, const Colour& foregroundColour, Path* shape, int isToggle_,
                       int litStyle_, double sizeFactor)
    : StandardButton(String(), shape, nullptr, buttonColour, foregroundColour, help.toCString(), (float) sizeFactor,
                     litStyle_ != 0),
      items(objects), propertyName(property), helpTextCopy(help), isToggle(isToggle_), litStyle(litStyle_)
{
    // Toggle and lit buttons are captioned with the property name, since their value is only on or
    // off, and they listen to the objects themselves. A plain button gets its caption from the
    // value in refresh().
    if (isToggle != 0 || litStyle != 0)
    {
        setName(propertyName);
        for (int i = items.size(); --i >= 0;)
            if (items[i] != nullptr)
                items[i]->addListener(this);
    }
}

ButtonComp::~ButtonComp()
{
    if (isToggle != 0 || litStyle != 0)
        for (int i = items.size(); --i >= 0;)
            if (items[i] != nullptr)
                items[i]->removeListener(this);
}

void ButtonComp::refresh()
{
    const String v = rowValue(this);
    // Lit style wins when both flags are set, here and in clicked(). A value that reads as 0 means
    // off, and other numbers mean on.
    if (litStyle != 0)
        setLit(v.toInt() != 0);
    else if (isToggle != 0)
        setToggleState(v.toInt() != 0);
    else if (v != getName())
        setName(v);
    repaint();
}

void ButtonComp::clicked()
{
    auto* row = findOwnerRow(this);
    if (items.size() == 0 || row == nullptr)
        return;

    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();

    // In each branch the write is the last use of the row and of this button, because it may
    // delete both; after it only the main window is used.
    if (litStyle != 0)
    {
        // The new state comes from the row's value and not from the button's light: a stored "0"
        // is written as "1" even if the light was out of date. The toggle below flips its own
        // shown state instead.
        const bool on = row->getValue().toInt() == 0;
        setLit(on);
        row->setValue(on ? "1" : "0");
    }
    else if (isToggle != 0)
    {
        setToggleState(!getToggleState());
        row->setValue(getToggleState() ? "1" : "0");
    }
    else
    {
        // The caption was read from the property, so a plain button sends the property's own text
        // back as the sign that it was pressed.
        row->setValue(getName());
    }

    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

ButtonPropertyComponent::ButtonPropertyComponent(const String& name, const String& helpText,
                                                 const Array<Selectable*>& items, const Colour& buttonColour_,
                                                 const Colour& foregroundColour_, int keyCode, int modifiers,
                                                 int isToggle_, int litStyle_, const Path* shape_, double sizeFactor_)
    : PropertyComponent(name, helpText, items), buttonColour(buttonColour_), foregroundColour(foregroundColour_),
      shortcutKeyCode(keyCode), shortcutModifiers(keyCode != 0 ? modifiers : 0), isToggle(isToggle_),
      litStyle(litStyle_), shape(shape_), sizeFactor(sizeFactor_)
{
    button = new ButtonComp(items, name, helpText, buttonColour, foregroundColour, const_cast<Path*>(shape_), isToggle,
                            litStyle, sizeFactor);
    if (shortcutKeyCode != 0)
        button->addShortcut(shortcutKeyCode, shortcutModifiers);
    addVisibleChild(button);
    // Comes after the button is added, because refresh() finds the value through the parent;
    // earlier, a plain button would get no caption.
    button->refresh();
}

ButtonPropertyComponent::~ButtonPropertyComponent()
{
    button = nullptr;
    deleteAllChildren();
}

void ButtonPropertyComponent::click()
{
    // Takes the same path as a press on the button, with its undo transactions.
    if (button != nullptr)
        button->clicked();
}

void ButtonPropertyComponent::refresh()
{
    if (button != nullptr)
        button->refresh();
}

void ButtonPropertyComponent::resized()
{
    if (button != nullptr)
        button->setBounds(0, 0, getWidth(), getHeight());
}

//==============================================================================
DurationComp::DurationComp(int isLength, int allowNegative)
    : TimeCodeComponent("", mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr, isLength != 0,
                        allowNegative != 0, Colours::white)
{
    setVisible(true);
    setOpaque(true);
}

// Shows 0 when there is no row or the value is empty.
void DurationComp::refresh() { setTime(findOwnerRow(this) != nullptr ? rowValue(this).toDouble() : 0.0, false); }

void DurationComp::valueChanged()
{
    auto* row = findOwnerRow(this);
    // The comparison is between numbers, so "2" and "2.0" count as equal and cause no write.
    if (row != nullptr && getTime() != row->getValue().toDouble())
    {
        char text[40];
        // Nine significant digits without trailing zeros: 90.5 is written as "90.5" and
        // 12.3456789012 as "12.3456789". The longest result fits well within 40 characters.
        std::snprintf(text, sizeof(text), "%.9g", getTime());
        row->setValue(text);
    }
    TimeCodeComponent::valueChanged();
}

void DurationComp::dragStarted()
{
    // valueChanged() starts no transaction of its own, so the writes made during a drag fall into
    // the one opened here, which dragEnded() closes. The whole drag is then undone in one step.
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

void DurationComp::dragEnded()
{
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

void DurationComp::paintAfterChildren(GraphicsContext& g) { drawFocusFrame(g, *this, false); }

DurationPropertyComponent::DurationPropertyComponent(const String& name, const String& helpText,
                                                     const Array<Selectable*>& items, int isLength_, int allowNegative_)
    : LabeledPropertyComponent(name, helpText, items), length(isLength_), allowNegative(allowNegative_)
{
    setEditor(new DurationComp(length, allowNegative));
}
