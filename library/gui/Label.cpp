/*
 * Shows one line of text and swaps a TextEditor in as a child while the text is edited. showEditor
 * creates the editor and resized places it; the editor's callbacks then come back to the label,
 * where return, escape or lost focus leads to endEdit. endEdit takes the editor out through
 * detachEditor, tells the listeners and deletes it. A non-null editor marks an edit in progress,
 * and paint, the mouse handlers and the callbacks all test it.
 */
#include "library/gui/Label.h"

#include "library/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace VOKA
{

Label::Label(const String& initialText, const Colour& colour, bool withShadow)
    : Component("label"), text(initialText), textColour(colour)
{
    editorTextColour = textColour;
    editorBackgroundColour = backgroundColour;
    editorHighlightColour = Colour::contrastingWithBoth(textColour, backgroundColour);

    if (withShadow)
    {
        // These values hold until the first resized, which works the shadow out again from
        // shadowFactor.
        shadow.setShadowProperties(4, 0.5f, 0, 0);
        setComponentEffect(&shadow);
        shadowFactor = 0.9f;
        hasShadow = true;
    }
}

Label::~Label()
{
    // The effect is a member of this label, so the component must let go of it before the members
    // are destroyed.
    setComponentEffect(nullptr);

#if VOKA_LABEL_HAS_EDITOR
    delete editor;
#endif
    editor = nullptr;
}

void Label::setText(const String& newText)
{
    if (newText == text)
        return;

    text = newText;
    broadcastChange(this);
    repaint();
}

void Label::setFont(const Font& newFont)
{
    font = newFont;
    repaint();
}

void Label::setColours(const Colour& newText, const Colour& newBackground, const Colour& highlight)
{
    textColour = newText;
    backgroundColour = newBackground;
    // The editor's colours are reset as well, so a call to setEditorColours has to come after this
    // one.
    editorTextColour = newText;
    editorBackgroundColour = newBackground;
    editorHighlightColour = highlight;
    repaint();
}

void Label::setEditorColours(const Colour& newText, const Colour& background, const Colour& highlight)
{
    // Read by showEditor: an editor already open keeps the colours it has.
    editorTextColour = newText;
    editorBackgroundColour = background;
    editorHighlightColour = highlight;
}

void Label::setEditable(bool singleClick, bool doubleClick, bool focusLossDiscards)
{
    editOnSingleClick = singleClick;
    editOnDoubleClick = doubleClick;
    lossOfFocusDiscardsChanges = focusLossDiscards;
}

void Label::setJustificationType(const Justification& newJustification)
{
    justification = newJustification;
    repaint();
}

void Label::addListener(TextEditorListener* listener)
{
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void Label::removeListener(TextEditorListener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void Label::centreAt(int centreX, int centreY)
{
    const int h = (int) std::nearbyint(font.getHeight() * 1.2f);
    const int parentW = getParentWidth();
    // With a parent 200 wide and text 52 wide, w is 60; a centre of 190 asks for x = 160 and gets
    // 140.
    const int w = std::min(parentW, font.getStringWidth(text) + 8);

    // the left edge wins when the label is wider than its parent
    const int x = std::max(0, std::min(parentW - w, centreX - w / 2));
    setBounds(x, centreY - h / 2, w, h);
}

//==============================================================================
void Label::paint(GraphicsContext& g)
{
    if (editor == nullptr)
    {
        g.fillAll(backgroundColour);
        g.setColour(textColour);
        g.setFont(font);
        g.drawText(text, 3, 2, getWidth() - 4, getHeight() - 4, justification, true);
        g.setColour(Colour(0xff808080u));
    }
    else
    {
        g.setColour(textColour);
    }

    g.drawRect(0, 0, getWidth(), getHeight(), 1);
}

void Label::resized()
{
    // A shadowed label has shadowFactor 0.9 and passes 0.04 to fractionOfWidth; a plain one has
    // 1.0 and passes 0.
    shadow.setShadowProperties(fractionOfWidth((1.0f - shadowFactor) / 2.5f), 0.5f, 0, 0);

#if VOKA_LABEL_HAS_EDITOR
    if (editor != nullptr)
        editor->setBounds(1, 1, getWidth() - 2, getHeight() - 2);
#endif
}

void Label::mouseUp(const MouseEvent& e)
{
    // A press that is dragged off the label and released outside starts no edit.
    if (editOnSingleClick && editor == nullptr && e.x >= 0 && e.y >= 0 && e.x < getWidth() && e.y < getHeight())
        showEditor();
}

void Label::mouseDoubleClick(const MouseEvent&)
{
    if (editOnDoubleClick && editor == nullptr)
        showEditor();
}

//==============================================================================
#if VOKA_LABEL_HAS_EDITOR

TextEditor* Label::createEditorComponent()
{
    auto* e = new TextEditor(getName());
    e->setFont(font);
    e->setColours(editorTextColour, editorBackgroundColour, editorHighlightColour);
    e->setText(text, true);
    e->addListener(this);
    return e;
}

void Label::showEditor()
{
    if (editor != nullptr)
        return;

    editor = createEditorComponent();
    addChildComponent(editor);
    editor->setVisible(true);
    editor->takeKeyboardFocus();
    editor->setHighlightedRegion(0, text.length());
    // Set here as well as in createEditorComponent, so an override that leaves them out still
    // reports to the label and gets its colours.
    editor->addListener(this);
    editor->setColours(editorTextColour, editorBackgroundColour, editorHighlightColour);
    // Gives the new editor its bounds, one pixel inside the label so that the frame stays visible.
    resized();
    repaint();
}

// Ends the edit without telling the TextEditorListeners; an applied change is still broadcast.
void Label::hideEditor(bool applyEditedText) { delete detachEditor(applyEditedText); }

TextEditor* Label::detachEditor(bool applyEditedText)
{
    if (editor == nullptr)
        return nullptr;

    // Taken before centreAt resizes the label to the final text, so a centred label stays where it
    // was during the edit.
    const int oldCentreX = getX() + getWidth() / 2;
    const int oldCentreY = getY() + getHeight() / 2;

    const String edited(editor->getText());
    if (applyEditedText && edited != text)
    {
        text = edited;
        broadcastChange(this);
        repaint();
    }

    TextEditor* old = editor;
    // Cleared before the removal, so a callback the editor makes while it is taken out fails the
    // editor test and cannot end the edit a second time.
    editor = nullptr;
    removeChildComponent(old);
    old->setVisible(false);

    if ((justification.getFlags() & Justification::horizontallyCentred) != 0)
        centreAt(oldCentreX, oldCentreY);

    repaint();
    return old;
}

void Label::endEdit(bool applyEditedText, bool returnKey)
{
    // the editor has left the label, but lives on until the listeners have
    // been told, so the reference they get stays valid
    TextEditor* old = detachEditor(applyEditedText);
    if (old == nullptr)
        return;

    const ComponentHandle<> self(this);
    // A copy, because a listener may add or remove listeners while it is being told. The last one
    // added hears first.
    const std::vector<TextEditorListener*> toTell(listeners);
    for (int i = (int) toTell.size(); --i >= 0;)
    {
        // Skips a listener that an earlier callback has removed and that may no longer exist.
        if (std::find(listeners.begin(), listeners.end(), toTell[(size_t) i]) == listeners.end())
            continue;

        if (returnKey)
            toTell[(size_t) i]->textEditorReturnKeyPressed(*old);
        else
            toTell[(size_t) i]->textEditorEscapeKeyPressed(*old);

        // A callback may delete the label. The loop must then stop before it reads listeners
        // again; old is a local, so it can still be deleted.
        if (!self)
            break;
    }

    delete old;
}

void Label::textEditorTextChanged(TextEditor& e)
{
    if (editor == nullptr || &e != editor)
        return;

    // Still editing: a centred label grows or shrinks around its centre with the text. Text 50
    // wide gives 62, text 10 wide gives the minimum of 32.
    if (editor->hasKeyboardFocus() || isBlockedByModalComponent())
    {
        if ((justification.getFlags() & Justification::horizontallyCentred) != 0)
        {
            const int cx = getX() + getWidth() / 2, cy = getY() + getHeight() / 2;
            const int h = (int) std::nearbyint(font.getHeight() * 1.2f);
            const int w = std::min(getParentWidth(), std::max(32, font.getStringWidth(editor->getText()) + 12));
            setBounds(cx - w / 2, cy - h / 2, w, h);
        }
        return;
    }

    // The editor has lost the focus, and no modal component explains it. The edit ends as if by
    // return, or as if by escape when lossOfFocusDiscardsChanges is set.
    endEdit(!lossOfFocusDiscardsChanges, !lossOfFocusDiscardsChanges);
}

void Label::textEditorReturnKeyPressed(TextEditor& e)
{
    if (editor == nullptr || &e != editor)
        return;

    // Keep this the last statement: a listener told by endEdit may delete the label.
    endEdit(true, true);
}

void Label::textEditorEscapeKeyPressed(TextEditor& e)
{
    if (editor == nullptr || &e != editor)
        return;

    endEdit(false, false);
}

#else

// Without the editor these do nothing, editor stays null and paint draws the text at all times.
void Label::showEditor() {}
void Label::hideEditor(bool) {}
TextEditor* Label::detachEditor(bool) { return nullptr; }
void Label::endEdit(bool, bool) {}

#endif

} // namespace VOKA
