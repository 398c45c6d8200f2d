/*
 * Shows a time as a row of fields and lets each be dragged or typed over. TimeCodeComponent holds
 * the time, and one SubPartComponent edits each field, with index 0 the lowest and furthest right.
 * A part never changes its own text by editing: it asks the owner to work out a new time through
 * the edit's time code format and passes that to setTime(), which stores it, notifies and then
 * refreshes the texts of all parts. The parts are thrown away and rebuilt when the size, the font
 * weight or the format changes.
 */
#include "ui/TimeCodeComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "model/Edit.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace VOKA;

namespace
{
// Drops the sign and reads up to the first character that isn't a digit: "-05" gives 5, and an
// empty text gives 0.
int numberIn(const String& text) { return std::abs(std::atoi(static_cast<const char*>(text))); }
} // namespace

//==============================================================================
SubPartComponent::SubPartComponent(TimeCodeComponent& o, int i) : Component("time code part"), owner(o), index(i)
{
    setAcceptsKeyboardFocus(true);
    displayedText = owner.getSubPartText(index);
}

SubPartComponent::~SubPartComponent() = default;

void SubPartComponent::setDisplayedText(const String& text)
{
    if (text != displayedText)
    {
        displayedText = text;
        repaint();
    }
}

void SubPartComponent::refreshFromTime()
{
    displayedText = owner.getSubPartText(index);
    // Drags and typed values are both worked out from this snapshot, so it must be taken again
    // whenever a new edit begins.
    dragStartTime = owner.getTime();
    dragStartValue = numberIn(displayedText);
}

void SubPartComponent::stopTyping()
{
    isTyping = false;
    typedText = String();
}

// Null beyond either end of the row.
SubPartComponent* SubPartComponent::findSibling(int siblingIndex) const { return owner.getSubPart(siblingIndex); }

//==============================================================================
void SubPartComponent::mouseDown(const MouseEvent&)
{
    refreshFromTime();
    owner.dragStarted();
    // A press on a part that is being typed into drops the pending digits.
    stopTyping();
    repaint();
}

void SubPartComponent::mouseDrag(const MouseEvent& e)
{
    // Right or up by 8 pixels adds one.
    const int steps = (e.getDistanceFromDragStartX() - e.getDistanceFromDragStartY()) / 8;
    // Counted from the start of the drag, not from the last event, so steps don't add up twice.
    // From 10, a move of 40 right and 16 up gives (40 + 16) / 8 = 7 and so 17.
    int value = dragStartValue + steps;

    // The two lowest parts carry into the higher ones; the others stop at their range.
    if (index >= 2)
        value = std::clamp(value, owner.getSubPartMinimum(index), owner.getSubPartMaximum(index));

    owner.setTime(owner.withSubPartValue(dragStartTime, index, value), true);
}

void SubPartComponent::mouseUp(const MouseEvent&)
{
    owner.dragEnded();
    repaint();
}

void SubPartComponent::applyTypedValue()
{
    // Return, the arrows and losing the focus all end up here. stopTyping() below clears the flag,
    // so a loss of focus right after an arrow key does nothing more.
    if (!isTyping)
        return;

    // The typed digits replace the rightmost digits of the shown text.
    const int keep = std::max(0, displayedText.length() - typedText.length());
    // With "045" shown and "7" typed, two characters are kept and the result is "047". If all
    // typed digits were deleted again, the shown text is used whole.
    const String text = displayedText.substring(0, keep) + typedText;
    const int value = std::clamp(numberIn(text), owner.getSubPartMinimum(index), owner.getSubPartMaximum(index));

    owner.dragStarted();
    owner.setTime(owner.withSubPartValue(dragStartTime, index, value), true);
    owner.dragEnded();

    stopTyping();
    // Typing may go on in the same part, so the next value has to start from the time just set.
    refreshFromTime();
    repaint();
}

void SubPartComponent::keyPressed(const KeyPress& key)
{
    const int code = key.getKeyCode();

    if (code >= '0' && code <= '9')
    {
        if (!isTyping)
        {
            isTyping = true;
            typedText = String();
        }

        typedText << String::charToString(static_cast<char>(code));
        const int digits =
            std::max(1, owner.getEdit() != nullptr ? owner.getEdit()->getTimecodeFormat().getFieldDigits(index) : 2);
        // The oldest digit falls out: in a field two digits wide, typing 1, 2, 3 leaves "23".
        while (typedText.length() > digits)
            typedText = typedText.substring(1);
        repaint();
    }
    else if (code == KeyPress::backspaceKey)
    {
        if (typedText.isNotEmpty())
            typedText = typedText.substring(0, typedText.length() - 1);
        repaint();
    }
    else if (code == KeyPress::escapeKey)
    {
        // The first Escape drops the typed digits, a second one gives the keyboard back to the
        // main window.
        if (isTyping)
        {
            stopTyping();
            repaint();
        }
        else if (mainWindow != nullptr)
        {
            mainWindow->takeKeyboardFocus();
        }
    }
    else if ((code == KeyPress::returnKey || code == KeyPress::leftKey || code == KeyPress::rightKey)
             && Component::isMouseButtonDownAnywhere())
    {
        // a key never sets the time under a held mouse button: the typing waits
    }
    else if (code == KeyPress::returnKey)
    {
        applyTypedValue();
    }
    else if (code == KeyPress::leftKey || code == KeyPress::rightKey)
    {
        // Higher indexes lie further left, so the left key adds one. At the end of the row there
        // is no sibling, and the typed digits stay pending.
        if (auto* sibling = findSibling(code == KeyPress::leftKey ? index + 1 : index - 1))
        {
            // Applied before the focus moves, so that the sibling's focusGained() takes its
            // snapshot from the new time.
            applyTypedValue();
            sibling->takeKeyboardFocus();
        }
    }
    else
    {
        Component::keyPressed(key);
    }
}

void SubPartComponent::keyStateChanged()
{
    // Plain keys are meant for typing here, so their state changes go no further; only those with
    // the command key held do.
    if (ModifierKeys::getCurrentModifiers().isCommandDown())
        Component::keyStateChanged();
}

void SubPartComponent::focusGained()
{
    // Typing can begin without a mouse press, so the snapshot is taken here as well.
    refreshFromTime();
    stopTyping();
    repaint();
}

void SubPartComponent::focusLost()
{
    // Leaving the part accepts what was typed; Escape is the way to drop it first.
    applyTypedValue();
    repaint();
}

void SubPartComponent::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();

    if (hasKeyboardFocus())
    {
        g.setColour(Colour(0xFFFF0000u).withAlpha(0.4f * (isMouseButtonDown() ? 0.8f : 1.0f)));
        g.fillAll();
    }

    g.setFont(owner.getFont());

    if (isTyping)
    {
        // The typed digits sit at the right, and the digits they leave in place end where they
        // begin. This uses the same split as applyTypedValue(), so the preview shows the value
        // before it is limited to the range.
        const int typedWidth = owner.getFont().getStringWidth(typedText);
        g.setColour(Colour(0xFF8B0000u));
        g.drawText(typedText, 0, 0, w - 2, h, Justification(Justification::centredRight), false);

        const int keep = std::max(0, displayedText.length() - typedText.length());
        g.setColour(Colour(0xFF000000u));
        g.drawText(displayedText.substring(0, keep), 0, 0, w - 2 - typedWidth, h,
                   Justification(Justification::centredRight), false);
    }
    else
    {
        g.setColour(Colour(0xFF000000u));
        if (index >= 2)
            g.drawText(displayedText, 0, 0, w - 2, h, Justification(Justification::centredRight), false);
        else
            g.drawText(displayedText, 0, 0, w, h, Justification(Justification::centred), false);
    }
}

//==============================================================================
TimeCodeComponent::TimeCodeComponent(const char* name, Edit* e, bool duration, bool negativesAllowed,
                                     const Colour& background)
    : Component(name), font(15.0f, Font::plain), edit(e), backgroundColour(background), isDuration(duration),
      allowNegative(negativesAllowed)
{
    font.setHorizontalScale(0.96f);
    setSize(130, 26);
    setVisible(true);
    setAcceptsKeyboardFocus(true);
    // paint() fills everything with the background, so only a solid colour can promise full cover.
    setOpaque(background.isOpaque());
}

// The parts are made with plain new, and this component owns them.
TimeCodeComponent::~TimeCodeComponent() { deleteAllChildren(); }

void TimeCodeComponent::setTime(double newTime, bool notify)
{
    // Limited before the comparison, so setting -3 on a time already at 0 counts as no change and
    // notifies nobody.
    if (!allowNegative && newTime < 0.0)
        newTime = 0.0;

    if (newTime == time || !std::isfinite(newTime))
        return;

    // Stored before the notification so that listeners read the new time.
    time = newTime;

    if (notify)
        valueChanged();

    // Runs with or without notification. It reads the current time, so a listener that sets yet
    // another one is shown correctly.
    refreshSubPartTexts();
}

void TimeCodeComponent::refreshSubPartTexts()
{
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* part = dynamic_cast<SubPartComponent*>(getChildComponent(i)))
            part->setDisplayedText(getSubPartText(part->getIndex()));
}

// Does nothing here. The parts call it before they change the time and call dragEnded()
// afterwards, for a drag as well as for a typed value.
void TimeCodeComponent::dragStarted() {}

void TimeCodeComponent::valueChanged()
{
    broadcastChange(this);
    repaint();
}

void TimeCodeComponent::dragEnded() {}

String TimeCodeComponent::getTipText()
{
    return "click to type in a new time, or drag to change this value$timecodecomponent";
}

void TimeCodeComponent::setFontBold(bool bold)
{
    // The new Font starts with its own horizontal scale, so the old one is carried over. The
    // widths of the parts depend on the font, hence the rebuild.
    const float scale = font.getHorizontalScale();
    font = Font(font.getHeight(), bold ? Font::bold : Font::plain);
    font.setHorizontalScale(scale);
    buildSubParts();
}

// Searched by index, because the children are stored with the highest index first.
SubPartComponent* TimeCodeComponent::getSubPart(int index) const
{
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* part = dynamic_cast<SubPartComponent*>(getChildComponent(i)))
            if (part->getIndex() == index)
                return part;
    return nullptr;
}

//==============================================================================
String TimeCodeComponent::getSubPartText(int index) const
{
    // The format fills four fields at once, so the index must stay within 0 to 3.
    if (edit == nullptr || index < 0 || index > 3)
        return String();

    String fields[4];
    edit->getTimecodeFormat().getFieldTexts(time, edit->getTempoSequence(), fields, isDuration);
    return fields[index];
}

int TimeCodeComponent::getSubPartMinimum(int index) const
{
    return edit != nullptr && edit->getTimecodeFormat().isFieldOneBased(index, isDuration) ? 1 : 0;
}

int TimeCodeComponent::getSubPartMaximum(int index) const
{
    // The minimum is 0 as well without an edit, which keeps the range valid for std::clamp.
    if (edit == nullptr)
        return 0;
    return edit->getTimecodeFormat().getFieldMaximum(edit->getTempoSequence(), time, index, isDuration);
}

// Only computes a time and stores nothing; the caller passes the result to setTime().
double TimeCodeComponent::withSubPartValue(double t, int index, int value) const
{
    if (edit == nullptr)
        return t;
    return edit->getTimecodeFormat().setFieldValue(t, edit->getTempoSequence(), index, value, isDuration);
}

//==============================================================================
bool TimeCodeComponent::formatChanged() const
{
    return edit != nullptr && edit->getTimecodeFormat().getName() != formatName;
}

void TimeCodeComponent::buildSubParts()
{
    // A pointer to a part dangles after this call, so it must not be made from within a part's own
    // method.
    deleteAllChildren();

    if (edit == nullptr)
        return;

    const TimeCodeFormat& format = edit->getTimecodeFormat();
    const int n = format.getNumFields();
    const int digitWidth = font.getStringWidth("0");
    const int partHeight = static_cast<int>(font.getHeight() * 1.5f);

    int total = 0;
    for (int index = n - 1; index >= 0; --index)
    {
        auto* part = new SubPartComponent(*this, index);
        part->setSize(format.getFieldDigits(index) * digitWidth + 4, partHeight);
        addVisibleChild(part);
        // The gap of 6 is left out after index 0, the last one. Three parts 22 wide make 66 + 12 =
        // 78; in a width of 130 they start at 26, 54 and 82.
        total += part->getWidth() + (index > 0 ? 6 : 0);
    }

    int x = (getWidth() - total) / 2;
    for (int i = 0; i < getNumChildComponents(); ++i)
    {
        Component* part = getChildComponent(i);
        part->setTopLeftPosition(x, (getHeight() - part->getHeight()) / 2);
        x += part->getWidth() + 6;
    }

    // Remembered so that formatChanged() can tell when the parts no longer fit the format.
    formatName = format.getName();
}

void TimeCodeComponent::resized()
{
    // At 130 by 26 this picks the smaller of 18.2 and 19.5. The height must be set before the
    // rebuild, which measures digits with this font.
    font.setHeight(std::min(0.14f * getWidth(), 0.75f * getHeight()));
    buildSubParts();
}

void TimeCodeComponent::paint(GraphicsContext& g)
{
    // A change of format is noticed here, at the next repaint, and the parts are rebuilt before
    // anything is drawn.
    if (formatChanged() || (edit != nullptr && getNumChildComponents() == 0))
        buildSubParts();

    g.fillAll(backgroundColour);

    if (edit == nullptr)
        return;

    g.setColour(Colour(0xFF000000u));
    // Each separator is centred in a box 40 wide that starts 23 left of its part. Its middle is
    // thus 3 pixels left of the part, halfway across the gap of 6, and the leftmost part gets
    // none.
    g.setFont(font);

    // The separator before each part sits in the gap to its left.
    for (int i = 1; i < getNumChildComponents(); ++i)
        if (auto* part = dynamic_cast<SubPartComponent*>(getChildComponent(i)))
            g.drawText(edit->getTimecodeFormat().getFieldSeparator(part->getIndex()), part->getX() - 23, 0, 40,
                       getHeight(), Justification(Justification::centred), false);
}
