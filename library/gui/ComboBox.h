#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/Array.h"
#include "library/core/StringArray.h"
#include "library/core/Timer.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Font.h"
#include "library/gui/Component.h"
#include "library/gui/SimpleListBoxModel.h"

namespace VOKA
{

class TextEditor;
class DDPopupComponent;

/** One line of text with a button that drops down a list of items, each with an id.
    Listeners get the box's name as an action message when the text changes. */
class ComboBox : public Component, public ActionBroadcaster
{
public:
    explicit ComboBox(const String& name);
    ~ComboBox() override;

    void addItem(const String& text, int itemId, int insertIndex = -1);
    void removeItem(int index);
    void clear();
    int getNumItems() const noexcept { return items.size(); }
    String getItemText(int index) const;

    int getSelectedItemIndex() const;
    void setSelectedItemIndex(int index);
    int getSelectedId() const;
    void setSelectedId(int id);

    String getText() const;
    void setText(const String& text);
    void setEditableText(bool isEditable);

    TextEditor* getTextEditor() const noexcept { return textEditor; }
    DDPopupComponent* getPopup() const noexcept { return popup; }

    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    void ancestorsChanged() override;
    void lookChanged() override;
    void paint(GraphicsContext& g) override;
    void keyPressed(const KeyPress& key) override;
    void keyStateChanged() override;
    void resized() override;

private:
    friend class DDPopupComponent;

    void deletePopup();

    StringArray items;
    Array<int> itemIds;
    int selectedIndex = -1;
    bool isButtonDown = false;
    bool editable = false;
    TextEditor* textEditor = nullptr;
    // The popup deletes itself on its own timer, and focus moves while it is
    // open: both are held by handles.
    ComponentHandle<DDPopupComponent> popup;
    ComponentHandle<> focusBeforePopup;
};

/** The drop-down list of a ComboBox, in a desktop window of its own. It deletes
    itself on its timer, so a choice made from inside the list's own handlers
    never deletes the list under them. */
class DDPopupComponent : public Component, public SimpleListBoxModel, public Timer
{
public:
    static constexpr int scrollToSelectionCommand = 0x123fbfb;

    explicit DDPopupComponent(ComboBox* owner);
    ~DDPopupComponent() override;

    SimpleListBox* getList() const noexcept { return list; }
    bool isDismissRequested() const noexcept { return dismissRequested; }
    void requestDismiss();

    void mouseExit(const MouseEvent& e) override;
    void mouseWheelMove(const MouseEvent& e, float increment) override;
    void paint(GraphicsContext& g) override;
    void paintAfterChildren(GraphicsContext& g) override;
    void keyPressed(const KeyPress& key) override;
    void resized() override;
    void movedToFront() override {}
    void handleCommand(int commandId) override;
    void modalInputBlocked() override;
    /** Goes as after a click outside it: later, from its own timer. */
    void closeRequested() override;

    void paintListBoxItem(int row, GraphicsContext& g, int width, int height, bool isRowSelected) override;
    void listBoxItemClicked(int row, const MouseEvent& e) override;
    void returnKeyPressed(int row) override;
    int getNumRows() override;

    void timerTick() override;

private:
    ComponentHandle<ComboBox> owner;
    SimpleListBox* list = nullptr;
    Colour backgroundColour, textColour, outlineColour, buttonDownColour, listBackgroundColour, listTextColour,
        listHighlightColour;
    Font listFont { 12.0f, Font::plain };
    bool dismissRequested = false;
    bool hasHeldFocus = false;
    uint32 openedAt = 0; // millisecond counter
};

} // namespace VOKA
