/*
 * Shows a line of text with a button that drops a list in a window of its own. Pressing the box
 * opens the popup; letting go on the box runs it modally, letting go elsewhere closes it and takes
 * the row under the mouse, if there is one. Choices from the list, the arrow keys and the ids meet
 * in setSelectedItemIndex(), which changes the editor's text and tells the listeners. The popup
 * reads its items from the box and deletes itself on its own timer, so its handlers call
 * requestDismiss() rather than deleting it.
 */
#include "library/gui/ComboBox.h"

#include "library/core/Time.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/Desktop.h"
#include "library/gui/KeyPress.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/NativeDesktopWindow.h"
#include "library/gui/NativeWindowLayer.h"
#include "library/gui/TextEditor.h"

#include <algorithm>
#include <cmath>

namespace VOKA
{

namespace
{
constexpr int keyLeft = 0x1C, keyRight = 0x1D, keyUp = 0x1E, keyDown = 0x1F, keyEscape = 0x1B;

// How long a list waits for the keyboard before it takes it that the window
// manager will never hand it over. Far beyond what a busy desktop takes.
constexpr uint32 focusWaitLimitMs = 5000;
} // namespace

//==============================================================================
ComboBox::ComboBox(const String& name) : Component(name)
{
    textEditor = new TextEditor(String());
    textEditor->setMultiLine(false);
    textEditor->setVisible(true);
    addChildComponent(textEditor);

    // setEditableText() and lookChanged() both use the editor, so it has to exist by now;
    // lookChanged() also reads the editable flag set here.
    setEditableText(false);
    setRepaintOnMouseMoves(true);
    lookChanged();
}

ComboBox::~ComboBox()
{
    deletePopup();
    delete textEditor;
}

void ComboBox::deletePopup()
{
    if (auto* open = popup.get())
        delete open;
    popup.reset();
}

void ComboBox::addItem(const String& text, int itemId, int insertIndex)
{
    // A position outside the list means the end: with three items, both -1 and 7 become 3. Texts
    // and ids are parallel arrays and must be changed at the same index.
    if (insertIndex < 0 || insertIndex > items.size())
        insertIndex = items.size();

    items.insert(insertIndex, text);
    itemIds.insert(insertIndex, itemId);
    repaint();
}

void ComboBox::removeItem(int index)
{
    if (index < 0 || index >= items.size())
        return;

    items.remove(index);
    itemIds.remove(index);
    repaint();
}

void ComboBox::clear()
{
    items.clear();
    itemIds.clear();
}

String ComboBox::getItemText(int index) const { return (index >= 0 && index < items.size()) ? items[index] : String(); }

int ComboBox::getSelectedItemIndex() const
{
    // The index counts as long as the editor still shows that item's text. Once the two differ,
    // through typing or because items have shifted under the index, the result is -1.
    if (selectedIndex >= 0 && selectedIndex < items.size() && textEditor->getText() == items[selectedIndex])
        return selectedIndex;
    return -1;
}

void ComboBox::setSelectedItemIndex(int index)
{
    // A choice made from the list itself arrives from inside the list's own
    // handlers: the popup has already asked to go and deletes itself on its
    // timer, so it must not be deleted here.
    if (popup.isAlive() && !popup->isDismissRequested())
        deletePopup();

    // An index out of range becomes -1, for which getItemText() gives an empty string, so the box
    // is cleared.
    selectedIndex = (index >= 0 && index < items.size()) ? index : -1;
    const String text = getItemText(selectedIndex);

    // Listeners hear of a changed text, not of a changed index: moving between two items with the
    // same text sends nothing.
    if (textEditor->getText() != text)
    {
        textEditor->setText(text, true);
        repaint();
        broadcastAction(getName());
    }
}

int ComboBox::getSelectedId() const
{
    const int index = getSelectedItemIndex();
    return index >= 0 ? itemIds[index] : -1;
}

void ComboBox::setSelectedId(int id)
{
    // Searched from the end, so of several items with the same id the last is taken. An unknown id
    // leaves the selection as it was.
    for (int i = itemIds.size(); --i >= 0;)
    {
        if (itemIds[i] == id)
        {
            setSelectedItemIndex(i);
            return;
        }
    }
}

String ComboBox::getText() const { return textEditor->getText(); }

void ComboBox::setText(const String& text)
{
    for (int i = items.size(); --i >= 0;)
    {
        if (items[i] == text)
        {
            setSelectedItemIndex(i);
            return;
        }
    }

    // No item has this text, so it stands as free text without an index. The message goes out here
    // even if the text is the same as before.
    selectedIndex = -1;
    textEditor->setText(text, true);
    broadcastAction(getName());
    repaint();
}

void ComboBox::setEditableText(bool isEditable)
{
    editable = isEditable;
    textEditor->setReadOnly(!isEditable);
    textEditor->setCaretVisible(isEditable);
    // A click on a read-only box must focus the box, whose arrow keys choose
    // items, not the editor, which would only move an invisible caret.
    textEditor->setAcceptsKeyboardFocus(isEditable);

    // With the editor read-only, the box listens in on its children's mouse events, so a press on
    // the text opens the list just as the button does.
    if (isEditable)
        removeMouseListener(this);
    else
        addMouseListener(this, true);

    setAcceptsKeyboardFocus(!isEditable);
    resized();
}

//==============================================================================
void ComboBox::resized()
{
    Font textFont(12.0f, Font::plain), listFont(12.0f, Font::plain);
    getLookAndFeel().getComboBoxFonts(textFont, listFont, *this);

    // A box of 200 by 24 gives the editor a width of 179 and a right edge of 180. paint() starts
    // the button there, which leaves it 19 by 22.
    textEditor->setBounds(1, 1, getWidth() - getHeight() + 3, getHeight() - 2);
    textEditor->setFont(textFont);
}

void ComboBox::paint(GraphicsContext& g)
{
    const int buttonX = textEditor->getRight();
    getLookAndFeel().drawComboBox(g, getWidth(), getHeight(), isButtonDown, buttonX, 1, getWidth() - buttonX - 1,
                                  getHeight() - 2, *this);
}

void ComboBox::lookChanged()
{
    Colour background, text, outline, buttonDown, listBackground, listText, listHighlight;
    getLookAndFeel().getComboBoxColours(background, text, outline, buttonDown, listBackground, listText, listHighlight);

    textEditor->setColours(text, background,
                           editable ? Colour::contrastingWithBoth(background, text) : Colour(0x00000000u));
}

// The popup is a desktop window placed once from the box's screen position and does not follow the
// box, so it is deleted.
void ComboBox::ancestorsChanged() { deletePopup(); }

void ComboBox::keyPressed(const KeyPress& key)
{
    const int code = key.getKeyCode();

    // The index stops at both ends without wrapping. From -1 either direction picks item 0, and in
    // an empty list both lead to -1.
    if (code == keyUp || code == keyLeft)
        setSelectedItemIndex(std::max(0, selectedIndex - 1));
    else if (code == keyDown || code == keyRight)
        setSelectedItemIndex(std::min(selectedIndex + 1, items.size() - 1));
    else
        Component::keyPressed(key);
}

void ComboBox::keyStateChanged()
{
    for (int code : { keyUp, keyLeft, keyDown, keyRight })
        if (NativeDesktopWindow::isKeyCurrentlyDown(code))
            return;

    Component::keyStateChanged();
}

//==============================================================================
void ComboBox::mouseDown(const MouseEvent&)
{
    isButtonDown = true;

    if (!popup.isAlive())
    {
        // The popup takes the focus as it opens; it goes back here when the
        // popup closes, or the user is left with no focused component.
        focusBeforePopup = getFocusedComponent();
        popup = new DDPopupComponent(this);
    }
}

void ComboBox::mouseDrag(const MouseEvent& e)
{
    if (!popup.isAlive())
        return;

    // A drag that began on the box is reported here even over the popup, so the position is
    // converted to the list's coordinates.
    SimpleListBox* list = popup->getList();
    const MouseEvent le = e.getEventRelativeTo(list);
    const int row = list->getRowContainingPosition(le.x, le.y);

    if (row >= 0 && list->contains(le.x, le.y))
        list->selectRow(row, false, true);
    else
        list->deselectAllRows();
}

void ComboBox::mouseUp(const MouseEvent& ev)
{
    repaint();

    const MouseEvent e = ev.getEventRelativeTo(this);
    const bool onPopup =
        popup.isAlive()
        && popup->contains(e.getEventScreenX() - popup->getScreenX(), e.getEventScreenY() - popup->getScreenY());

    if (isButtonDown && e.x >= 0 && e.x < getWidth() && e.y >= 0 && e.y < getHeight() && !onPopup)
    {
        // Cleared before the modal loop, which handles painting and input until the popup closes.
        // Afterwards this box may be gone, so nothing below the loop touches a member.
        isButtonDown = false;
        const ComponentHandle<> focused(getFocusedComponent());

        if (!popup.isAlive())
        {
            focusBeforePopup = focused;
            popup = new DDPopupComponent(this);
        }

        popup->runModalLoop();

        // The loop runs the whole user interface: the focus owner may have
        // been rebuilt (and this box with it) before it returns.
        if (focused.isAlive())
            focused->takeKeyboardFocus();
    }
    else
    {
        isButtonDown = false;

        if (popup.isAlive())
        {
            // Must come before setSelectedItemIndex(), which deletes an open popup unless it has
            // asked to go.
            popup->requestDismiss();

            SimpleListBox* list = popup->getList();
            const MouseEvent le = e.getEventRelativeTo(list);
            const MouseEvent pe = e.getEventRelativeTo(popup);
            const int row = list->getRowContainingPosition(le.x, le.y);

            if (popup->contains(pe.x, pe.y) && row >= 0)
                setSelectedItemIndex(row);
        }
    }
}

//==============================================================================
DDPopupComponent::DDPopupComponent(ComboBox* ownerBox) : Component("combo box popup"), owner(ownerBox)
{
    LookAndFeel& lf = owner->getLookAndFeel();
    lf.getComboBoxColours(backgroundColour, textColour, outlineColour, buttonDownColour, listBackgroundColour,
                          listTextColour, listHighlightColour);
    Font textFont(12.0f, Font::plain);
    lf.getComboBoxFonts(textFont, listFont, *owner);

    list = new SimpleListBox(String(), this);
    list->setVisible(true);
    addChildComponent(list);

    list->setBackgroundColour(listBackgroundColour);
    const int rowHeight = static_cast<int>(std::nearbyint(listFont.getHeight() * 1.1f));
    list->setRowHeight(rowHeight);

    const Rectangle monitor = Desktop::getInstance().getMonitorAreaContaining(
        owner->getScreenX() + owner->getWidth() / 2, owner->getScreenY() + owner->getHeight() / 2);

    // Long lists stop at a third of the monitor: on one 1080 high, 40 rows of 13 would need 520
    // and get 360.
    list->setSize(owner->getWidth(), std::min(getNumRows() * rowHeight, monitor.getHeight() / 3));
    list->setMouseMoveSelectsRows(true);

    int widest = list->getWidth();
    for (int i = 0; i < owner->getNumItems(); ++i)
        widest = std::max(widest, listFont.getStringWidth(owner->getItemText(i)) + 12);

    // The 4 added to both sizes is the border of 2 that resized() leaves around the list. With no
    // items the list height is 0 and the font height sets the size, which leaves room for the text
    // drawn by paintAfterChildren().
    const int w = std::min(widest + 4, monitor.getWidth() - 50);
    const int h = std::max(list->getHeight(), static_cast<int>(listFont.getHeight()) + 4) + 4;

    int x = owner->getScreenX() - 2;
    if (x < monitor.getX())
        x = monitor.getX();
    else
        x = std::min(x, monitor.getRight() - w);

    const int y = owner->getScreenY() > monitor.getHeight() / 2 ? owner->getScreenY() - h
                                                                : owner->getScreenY() + owner->getHeight();
    setBounds(x, y, w, h);

    setVisible(true);
    setAlwaysOnTop(true);
    setAcceptsKeyboardFocus(true);
    setOpaque(true);
    addToDesktop(8);
    toFront(true);
    postCommand(scrollToSelectionCommand);
    openedAt = Time::getMillisecondCounter();
    startTimer(50);
}

DDPopupComponent::~DDPopupComponent()
{
    stopTimer();
    // Ends the runModalLoop() that mouseUp() may be waiting in.
    exitModalState(0);
    setVisible(false);

    if (owner.isAlive() && owner->popup.get() == this)
        owner->popup.reset();

    delete list;
}

void DDPopupComponent::requestDismiss()
{
    // Deleting is left to timerTick(), now a millisecond away rather than up to 50, so the list
    // handler that called this can finish first.
    dismissRequested = true;
    startTimer(1);
}

int DDPopupComponent::getNumRows() { return owner->getNumItems(); }

void DDPopupComponent::paintListBoxItem(int row, GraphicsContext& g, int width, int height, bool isRowSelected)
{
    g.fillAll(isRowSelected ? listHighlightColour : listBackgroundColour);
    g.setColour(listTextColour);
    g.setFont(listFont);
    g.drawText(owner->getItemText(row), 4, 0, width - 4, height, Justification(Justification::centredLeft), true);

    if (row == owner->getSelectedItemIndex())
        g.drawRect(1, 0, width - 3, height, 1);
}

void DDPopupComponent::listBoxItemClicked(int row, const MouseEvent&) { returnKeyPressed(row); }

void DDPopupComponent::returnKeyPressed(int row)
{
    requestDismiss();
    owner->setSelectedItemIndex(row);
}

void DDPopupComponent::handleCommand(int commandId)
{
    if (commandId != scrollToSelectionCommand)
    {
        Component::handleCommand(commandId);
        return;
    }

    const int n = owner->getNumItems();
    const int index = owner->getSelectedItemIndex();
    // The position is a fraction of the list: index 5 among 11 items scrolls to 5 / 10 = 0.5. An
    // index of 2 or more means at least three items, so the divisor is not 0.
    if (n > 0 && index >= 2)
        list->setVerticalPosition(static_cast<double>(index) / (n - 1));
}

void DDPopupComponent::paint(GraphicsContext& g)
{
    owner->getLookAndFeel().drawComboBoxPopupBackground(g, getWidth(), getHeight());
}

void DDPopupComponent::paintAfterChildren(GraphicsContext& g)
{
    // Drawn after the children because the list fills the window up to its border and would cover
    // the text.
    if (getNumRows() == 0)
    {
        g.setColour(listTextColour.withAlpha(0.4f));
        g.setFont(listFont);
        g.drawText("(no choices)", 0, 0, getWidth(), getHeight(), Justification(Justification::centred), true);
    }
}

void DDPopupComponent::keyPressed(const KeyPress& key)
{
    if (key.getKeyCode() == keyEscape)
        requestDismiss();
}

void DDPopupComponent::modalInputBlocked() { requestDismiss(); }

void DDPopupComponent::closeRequested() { requestDismiss(); }

void DDPopupComponent::mouseExit(const MouseEvent&) { list->deselectAllRows(); }

void DDPopupComponent::mouseWheelMove(const MouseEvent& e, float increment) { list->mouseWheelMove(e, increment); }

void DDPopupComponent::resized()
{
    if (list != nullptr)
    {
        list->setBounds(2, 2, getWidth() - 4, getHeight() - 4);
    }
}

void DDPopupComponent::timerTick()
{
    Component* focused = getFocusedComponent();

    const bool hasFocus = focused != nullptr && (focused == this || isParentOf(focused));
    // Once true this stays true, so from then on losing the focus closes the popup at the next
    // tick.
    hasHeldFocus = hasHeldFocus || hasFocus;

    // Under a window manager the list gets the keyboard only once the manager
    // has framed it, which a busy one does long after the list opened: until
    // then not having the focus means waiting for it, not having lost it.
    const bool waitingForFocus = !hasHeldFocus && Time::getMillisecondCounter() - openedAt < focusWaitLimitMs;

    if (!dismissRequested && NativeWindowLayer::isForegroundProcess() && (hasFocus || waitingForFocus))
        return;

    // Copied before the delete, since the popup's members and possibly the box are gone after it.
    // If the focus has already moved elsewhere, the handle stays empty and the focus is not pulled
    // back.
    ComponentHandle<> giveFocusTo = hasFocus && owner.isAlive() ? owner->focusBeforePopup : ComponentHandle<>();
    delete this;

    if (giveFocusTo.isAlive())
        giveFocusTo->takeKeyboardFocus();
}

} // namespace VOKA
