/*
 * Declares a text label that owns its temporary editor and hears the editor's callbacks by being a
 * TextEditorListener itself. Two kinds of listener are kept apart: those of ChangeBroadcaster are
 * told of changed text, and TextEditorListeners are told when a key or lost focus ends an edit.
 * With VOKA_LABEL_HAS_EDITOR at 0 the label loses that base class and its callbacks.
 */
#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Font.h"
#include "library/graphics/Justification.h"
#include "library/gui/Component.h"
#include "library/gui/DropShadowEffect.h"

#include <vector>

#include "library/gui/TextEditor.h"

#ifndef VOKA_LABEL_HAS_EDITOR
// Must have the same value in all sources that include this header: it changes the base classes
// and virtual methods, and with them the object layout.
#define VOKA_LABEL_HAS_EDITOR 1
#endif

namespace VOKA
{

class TextEditor;
class TextEditorListener;

/** One line of text in a font, colour and justification, optionally shadowed,
    which can turn into a text editor on a click or a double click. */
class Label : public Component,
              public ChangeBroadcaster
#if VOKA_LABEL_HAS_EDITOR
    ,
              public TextEditorListener
#endif
{
public:
    Label(const String& text, const Colour& textColour, bool withShadow);
    ~Label() override;

    /** Broadcasts a change only when the text differs. */
    void setText(const String& newText);
    String getText() const { return text; }

    void setFont(const Font& newFont);
    const Font& getFont() const noexcept { return font; }

    void setColours(const Colour& textColour, const Colour& backgroundColour, const Colour& highlightColour);
    void setEditorColours(const Colour& text, const Colour& background, const Colour& highlight);
    void setEditable(bool editOnSingleClick, bool editOnDoubleClick, bool lossOfFocusDiscardsChanges);
    void setJustificationType(const Justification& justification);

    void showEditor();
    void hideEditor(bool applyEditedText);
    bool isBeingEdited() const noexcept { return editor != nullptr; }

    /** Sizes the label to its text and centres it there. */
    void centreAt(int centreX, int centreY);

    using ChangeBroadcaster::addListener;
    using ChangeBroadcaster::removeListener;
    /** Told when an edit ends; no duplicates, not owned. */
    void addListener(TextEditorListener* listener);
    // May be called from a listener's own callback, since endEdit looks in the live list before
    // telling the next one.
    void removeListener(TextEditorListener* listener);

#if VOKA_LABEL_HAS_EDITOR
    void textEditorTextChanged(TextEditor& editor) override;
    void textEditorReturnKeyPressed(TextEditor& editor) override;
    void textEditorEscapeKeyPressed(TextEditor& editor) override;
    // An override must return an editor made with new: the label adds it as a child and later
    // deletes it.
    virtual TextEditor* createEditorComponent();
#endif

    const DropShadowEffect& getShadow() const noexcept { return shadow; }

    void mouseUp(const MouseEvent& e) override;
    void mouseDoubleClick(const MouseEvent& e) override;
    void paint(GraphicsContext& g) override;
    void resized() override;

private:
    String text;
    Font font { 12.0f, Font::plain };
    Colour textColour;
    Colour backgroundColour { 0x00000000u };
    Colour editorTextColour, editorBackgroundColour, editorHighlightColour;
    Justification justification { Justification::centredLeft };
    bool editOnSingleClick = false, editOnDoubleClick = false, lossOfFocusDiscardsChanges = false;
    // Owned by the label while set, and null when no edit is in progress.
    TextEditor* editor = nullptr;
    std::vector<TextEditorListener*> listeners;
    DropShadowEffect shadow;
    float shadowFactor = 1.0f;
    bool hasShadow = false;

    // Returns the editor, now the caller's to delete, or null when none is open.
    TextEditor* detachEditor(bool applyEditedText);
    // returnKey picks which callback the listeners get: return if true, escape if false.
    void endEdit(bool applyEditedText, bool returnKey);
};

} // namespace VOKA
