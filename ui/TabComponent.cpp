/*
 * Runs the main window's bar: its tabs, a line of help text and three window buttons. The tabs
 * live in two parallel arrays, where the position is the front-to-back order and the value in
 * slots is the left-to-right place, so bringing a tab forward never moves it sideways. Mouse
 * handlers turn a point into a front index, and a press and release on the same tab hands its name
 * to the main window, while a longer drag moves the window instead. The tips panel works by
 * polling: on a timer it looks up the component under the mouse, climbs to the nearest one that
 * supplies a tip, and shows that text unless a background task claims the line.
 */
#include "ui/TabComponent.h"

#include "library/core/Time.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/graphics/RectangleList.h"
#include "library/gui/Desktop.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"
#include "ui/PopupHelp.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
// resized() starts the tips panel after this many tab widths. addTab() does not check the number,
// so a further tab would run into the panel's area.
constexpr int numSlots = 3;
constexpr int maxTipAncestors = 4;
constexpr int clockTicks = 100;

// The three channels add up to at most 765, and 383 is about half of that. A grey of 128 sums to
// 384 and gets black, while a grey of 127 sums to 381 and gets white.
Colour contrastOf(const Colour& c)
{
    return (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue() > 383 ? Colour(0xFF000000) : Colour(0xFFFFFFFF);
}

Path* minimiseShape()
{
    auto* p = new Path();
    p->addTriangle(0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.6f);
    return p;
}

// A bar from (x1, y1) to (x2, y2), thick across its length.
void addBar(Path& p, float x1, float y1, float x2, float y2, float thickness)
{
    const float dx = x2 - x1, dy = y2 - y1;
    // The offset is a unit normal scaled to half the thickness, so the length divides and the two
    // end points must differ. For the bar from (0, 0) to (1, 1) with thickness 0.24 the length is
    // 1.414 and the offset about (-0.085, 0.085).
    const float len = std::sqrt(dx * dx + dy * dy);
    const float nx = -dy / len * thickness * 0.5f, ny = dx / len * thickness * 0.5f;
    p.startNewSubPath(x1 + nx, y1 + ny);
    p.lineTo(x2 + nx, y2 + ny);
    p.lineTo(x2 - nx, y2 - ny);
    p.lineTo(x1 - nx, y1 - ny);
    p.closeSubPath();
}

Path* exitShape()
{
    auto* p = new Path();
    addBar(*p, 0.0f, 0.0f, 1.0f, 1.0f, 0.24f);
    addBar(*p, 1.0f, 0.0f, 0.0f, 1.0f, 0.24f);
    // The bars cross in the middle. addBar traces each in the same sense, so their windings add up
    // and the crossing stays filled; an even-odd fill would leave a hole there.
    p->setNonZeroWinding(true);
    return p;
}

// Two overlapping frames: the window as it would float on the desktop.
Path* windowModeShape()
{
    auto* p = new Path();
    p->addRectangle(0.0f, 0.0f, 1.0f, 0.15f);
    p->addRectangle(0.0f, 0.15f, 0.12f, 0.85f);
    p->addRectangle(0.88f, 0.15f, 0.12f, 0.85f);
    p->addRectangle(0.0f, 0.88f, 1.0f, 0.12f);
    // The four bars make one frame with a thicker top edge. The sides run down to 1.0 and so
    // overlap the bottom bar, which starts at 0.88; non-zero winding keeps those corners solid.
    p->setNonZeroWinding(true);
    return p;
}

// The caret is part of the stored name and is removed for drawing only. Comparisons use the full
// "settings^" and "projects^", so an edit called "settings" is not mistaken for the settings
// screen.
String withoutCarets(const String& name) { return name.replaceAll("^", "", false); }
} // namespace

//==============================================================================
TipsPanel::TipsPanel() : Component("tips") { startTimer(tickMs); }

// No tick may arrive once the members start to go.
TipsPanel::~TipsPanel() { stopTimer(); }

// The mouse falls through to the bar behind, so the window can also be dragged by the tips line.
bool TipsPanel::hitTest(int, int) { return false; }

// "quits the application$windowbuttons" gives "windowbuttons"; a tip without "$" gives an empty
// id.
String TipsPanel::helpIdOf(const String& tip)
{
    const int first = tip.indexOfChar('$');
    if (first < 0)
        return String();
    const int second = tip.indexOfChar(first + 1, '$');
    return (second < 0 ? tip.substring(first + 1) : tip.substring(first + 1, second)).trim();
}

String TipsPanel::getShownTip() const
{
    // tipText keeps the help id, because timerTick() compares whole tips to find a change. The id
    // is cut off here, before the platform sections are resolved.
    const int dollar = tipText.indexOfChar('$');
    return applyPlatformSections(dollar < 0 ? tipText : tipText.substring(0, dollar));
}

void TipsPanel::timerTick()
{
    if (!isShowing())
        return;

    // The countdown starts at 0, so the first tick while showing sets the clock at once. After
    // that it is looked at every 100 ticks of 233 ms, about every 23 seconds, so the shown minute
    // can lag by that much.
    if (--clockCountdown < 1)
    {
        clockCountdown = clockTicks;
        const Time now(Time::getCurrentTime());
        // Counted from the epoch without a time zone, which is enough because the number only
        // serves to notice that the minute has changed.
        const int minute = (int) ((now.toMilliseconds() / 60000) % 60);
        // lastClockMinute starts at 0, so without clockSet a first look during minute 0 would
        // leave the clock blank.
        if (!clockSet || minute != lastClockMinute)
        {
            clockSet = true;
            clockText = now.toString(false, true, false, false);
            lastClockMinute = minute;
            repaint();
        }
    }

    if (mainWindow != nullptr)
    {
        const String taskName(mainWindow->getCurrentTaskName());
        if (taskName.isNotEmpty() && mainWindow->isLastTaskInBackground())
        {
            const float progress = mainWindow->getCurrentTaskProgress();
            if (taskName != tipText || progress != taskProgress)
            {
                // The task name takes over the tip's own field. When the task is gone, the next
                // tick finds that the hovered tip differs from it and puts the tip back.
                tipText = taskName;
                taskProgress = progress;
                repaint();
            }
            // Hover tracking is skipped while the task has the line, so neither the tip nor the
            // pop-up help follows the mouse until it ends.
            return;
        }
    }

    Component* under = Component::getComponentUnderMouse();
    // The climb tests the component itself and up to four ancestors. It can end on null or on an
    // ancestor without a tip; the cast below then fails and the tip stays empty. An open modal
    // component empties it too.
    Component* found = under;
    for (int i = 0; found != nullptr && i < maxTipAncestors && dynamic_cast<TopicalTipComponent*>(found) == nullptr;
         ++i)
        found = found->getParentComponent();

    String tip;
    if (auto* tipSource = dynamic_cast<TopicalTipComponent*>(found))
        if (Component::getModalComponent() == nullptr)
            tip = tipSource->getTipText();

    // The component is compared as well as the text, so moving between two components with equal
    // tips still updates the help, and moving between tabs of one bar is noticed by the text.
    if (found != tipComponent || tip != tipText)
    {
        tipComponent = found;
        if (auto* help = PopupHelp::getInstance())
            help->showHelpFor(help->isEnabled() ? helpIdOf(tip) : String(), found);

        if (tip != tipText)
        {
            tipText = tip;
            taskProgress = 0.0f;
            repaint();
        }
        // Progress is still set here only if the new component's tip equals the name of the
        // finished task. Emptying the text makes the next tick see a difference and show it as a
        // normal tip.
        if (taskProgress > 0.0f)
        {
            taskProgress = 0.0f;
            tipText = String();
            repaint();
        }
    }
}

void TipsPanel::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    Font font(0.65f * (float) h, Font::bold);
    g.setFont(font);
    g.setColour(SchemeColours::rolloverHelpText);

    // The progress value also picks the layout: a task at exactly 0 is drawn like a tip, with the
    // clock, and the bar appears once it is above 0.
    if (taskProgress <= 0.0f)
    {
        g.drawTextFitted(getShownTip(), 0, 0, (int) (0.85f * (float) w), h, Justification::centredLeft, 1, 0.7f);
        g.setColour(Colour(0xFFD3D3D3));
        g.drawText(clockText, 0, 0, w - 8, h, Justification::centredRight, false);
        return;
    }

    // The name gets its own width plus 32 pixels, but at most 70% of the line, so that the bar
    // keeps some room.
    const int textW = std::min((int) (0.7f * (float) w), font.getStringWidth(tipText) + 32);
    g.drawText(tipText, 0, 0, textW, h, Justification::centredLeft, true);
    const int barH = (int) std::lround(0.4 * h);
    const int y = (h - barH) / 2;
    g.setColour(Colour(0xFF555555));
    g.fillRect(textW, y, w - textW - 10, barH);
    g.setColour(Colour(0xFF008000));
    // The fill is inset by one pixel on each side. The trough is w - textW - 10 wide, so a
    // progress of 1.0 fills w - textW - 12 and leaves the border visible; values are expected
    // within 0 to 1.
    g.fillRect(textW + 1, y + 1, (int) (taskProgress * (float) (w - textW - 12)), barH - 2);
}

//==============================================================================
TabComponent::TabComponent() : Component("tabs")
{
    tipsPanel = std::make_unique<TipsPanel>();
    // The first argument of each button is the same string that actionCallback() tests for, so the
    // two places must change together.
    windowModeButton = std::make_unique<StandardButton>(
        "window mode", windowModeShape(), nullptr, SchemeColours::mainBackground,
        contrastOf(SchemeColours::mainBackground), "switches between a full-screen and a movable window$windowbuttons",
        0.4f, false);
    minimiseButton = std::make_unique<StandardButton>(
        "minimise", minimiseShape(), nullptr, SchemeColours::mainBackground, contrastOf(SchemeColours::mainBackground),
        "minimises this window$windowbuttons", 0.25f, false);
    exitButton = std::make_unique<StandardButton>("exit", exitShape(), nullptr, SchemeColours::mainBackground,
                                                  contrastOf(SchemeColours::mainBackground),
                                                  "quits the application$windowbuttons", 0.4f, false);
    // This counts on consecutive codes for the function keys: three after F1 is F4, which makes
    // the shortcut Alt+F4.
    exitButton->addShortcut(KeyPress::F1Key + 3, ModifierKeys::altModifier);

    for (auto* b : { windowModeButton.get(), minimiseButton.get(), exitButton.get() })
    {
        b->setBevelled(false);
        b->addActionListener(this);
        addVisibleChild(b);
    }
    addVisibleChild(tipsPanel.get());
    // Opaque promises that paint() covers every pixel. It fills exactly barHeight rows, so the bar
    // should not be made taller than that.
    setOpaque(true);
}

TabComponent::~TabComponent() = default;

void TabComponent::setButtonColours()
{
    for (auto* b : { windowModeButton.get(), minimiseButton.get(), exitButton.get() })
        b->setColours(SchemeColours::mainBackground, contrastOf(SchemeColours::mainBackground));
}

void TabComponent::lookChanged()
{
    // The buttons were given their colours when they were made, so a new scheme has to be pushed
    // into them.
    setButtonColours();
    repaint();
}

void TabComponent::clearTabs()
{
    // Hover and press indexes are not reset here, so they can outlive the tabs; getTipText()
    // checks the range again for that reason.
    names.clear();
    slots.clear();
    repaint();
}

void TabComponent::addTab(const String& name)
{
    // Must run before the name is added, as the old count is the new slot. Adding A, B and C gives
    // slots 0, 1 and 2, with A in front.
    slots.add(names.size());
    names.add(name);
    repaint();
}

void TabComponent::setCurrentTab(const String& name)
{
    const int index = names.indexOf(name);
    if (index > 0)
    {
        // Example: names A, B, C with slots 0, 1, 2 become C, A, B with slots 2, 0, 1 when C is
        // chosen, and still read A, B, C on screen. Both arrays must get the same moves. A name
        // that is unknown or already in front changes nothing.
        const int slot = slots[index];
        names.remove(index);
        slots.remove(index);
        names.insert(0, name);
        slots.insert(0, slot);
        repaint();
    }
    // Front indexes may have shifted, so the old one could point at another tab.
    hoverIndex = -1;
}

StringArray TabComponent::getTabNames() const
{
    // The slots hold each number from 0 to count - 1 once, so every pass of the outer loop finds
    // one name.
    StringArray shown;
    for (int slot = 0; slot < names.size(); ++slot)
        for (int i = 0; i < slots.size(); ++i)
            if (slots[i] == slot)
                shown.add(names[i]);
    return shown;
}

int TabComponent::getTabIndexAt(int x, int y) const
{
    // tabWidth is 0 until the first layout and would divide by zero. A negative x needs its own
    // test because -5 / 140 is 0, which would hit the first tab.
    if (y < 0 || y >= getHeight() || tabWidth <= 0 || x < 0)
        return -1;
    // Slanted edges and overlap are ignored: with tabs 140 wide, x = 300 is slot 2 whatever is
    // drawn there.
    const int slot = x / tabWidth;
    if (slot >= names.size())
        return -1;
    for (int i = 0; i < slots.size(); ++i)
        if (slots[i] == slot)
            return i;
    return -1;
}

bool TabComponent::isEditTab(int index) const
{
    return index >= 0 && index < names.size() && names[index] != "settings^" && names[index] != "projects^";
}

String TabComponent::getTipText()
{
    // The tips panel polls this, and an empty string clears its line.
    if (hoverIndex < 0 || hoverIndex >= names.size())
        return String();
    if (names[hoverIndex] == "projects^")
        return "click here to go to the projects screen$projecttab";
    if (names[hoverIndex] == "settings^")
        return "click here to change settings for devices, keyboard, etc.";
    return "click here to return to this edit$edittab";
}

void TabComponent::actionCallback(const String& message)
{
    if (mainWindow == nullptr)
        return;
    if (message == "exit")
        mainWindow->requestQuit(); // the window's own timer closes down, never this bar
    else if (message == "minimise")
        mainWindow->setMinimised(true);
    else if (message == "window mode")
        mainWindow->setResizeable(!mainWindow->isResizeable());
}

//==============================================================================
void TabComponent::resized()
{
    // For a bar 1000 by 26 a tab is 140 wide and s is 21. The buttons then start at 979, 958 and
    // 937, each placed from its right-hand neighbour, so this order matters. The tips panel runs
    // from 436 to 937.
    tabWidth = (int) std::lround(getWidth() * 0.14);
    const int s = getHeight() - bottomBandHeight;
    const int b = std::max(0, s - 2);
    exitButton->setBounds(getWidth() - s, 0, b, b);
    minimiseButton->setBounds(exitButton->getX() - s, 0, b, b);
    windowModeButton->setBounds(minimiseButton->getX() - s, 0, b, b);
    tipsPanel->setBounds(numSlots * tabWidth + 16, 0, windowModeButton->getX() - 16 - numSlots * tabWidth, s);
}

void TabComponent::paint(GraphicsContext& g)
{
    const int bottom = barHeight - bottomBandHeight;
    g.setColour(SchemeColours::tabAreaBackground);
    g.fillRect(0, 0, getWidth(), bottom);
    // Drawn from the back to the front, so the current tab at index 0 overlaps its neighbours.
    for (int z = names.size(); --z >= 0;)
        drawTab(g, z, slots[z], names[z]);
    // Comes last to cover what the tab outlines spill downwards. The front tab has the same colour
    // and so merges with this band.
    g.setColour(SchemeColours::mainBackground);
    g.fillRect(0, bottom, getWidth(), bottomBandHeight);
}

void TabComponent::drawTab(GraphicsContext& g, int z, int slot, const String& name)
{
    // With tabs 140 wide, slot 1 covers 138 to 288 and slot 2 starts at 278, which gives the
    // overlap of 10.
    const float x0 = (float) (slot * tabWidth - 2);
    const float w = (float) (tabWidth + tabOverlap);
    const float bottom = (float) (barHeight - bottomBandHeight);

    Path outline;
    outline.startNewSubPath(x0 + 8, 2);
    outline.lineTo(x0, bottom);
    outline.lineTo(x0 + w, bottom);
    outline.lineTo(x0 + w - 8, 2);
    outline.closeSubPath();

    const Colour base(SchemeColours::mainBackground);
    // Tabs further back get darker: a channel of 180 becomes 150 at z = 1 and 128 at z = 2.
    const float div = 1.0f + 0.2f * (float) z;
    Colour fill(z == 0 ? base
                       : Colour((uint8) (base.getRed() / div), (uint8) (base.getGreen() / div),
                                (uint8) (base.getBlue() / div), base.getAlpha()));
    // Brightening pure red leaves it pure red (its zero channels stay zero),
    // a glare next to the muted tabs; half its saturation gives the light red
    // that marks the tab as a place to drop.
    if (z == dragOverIndex)
        fill = Colour(0xFFFF0000).withMultipliedSaturation(0.5f);
    g.setColour(fill);
    g.fillPath(outline, AffineTransform());

    if (z > 0)
    {
        // A shadow rises from the band, taller for tabs further back. At z = 1 it has 6 rows,
        // going from 1/12 opacity to 1/2 at the bottom.
        const int n = 2 * z + 4;
        for (int i = 0; i < n; ++i)
        {
            g.setColour(Colour(0xFF000000).withAlpha((float) (i + 1) / (float) (2 * n)));
            g.fillRect(x0, bottom - (float) n + (float) i, w, 1.0f);
        }
    }

    g.setColour(SchemeColours::tabAreaBackground.withAlpha(0.4f));
    g.drawLine(x0 + 8, 2, x0, bottom, 2.0f);
    g.drawLine(x0 + w - 8, 2, x0 + w, bottom, 2.0f);

    g.setColour(z == hoverIndex ? Colour(0xFFFFFFFF) : Colour(0xFF000000));
    g.setFont(Font((float) (getHeight() - 2) * 0.6f, Font::plain));
    g.drawText(withoutCarets(name), slot * tabWidth + 6, 2, tabWidth - 6, getHeight() - bottomBandHeight - 4,
               Justification::centred, true);
}

//==============================================================================
void TabComponent::setHover(int index)
{
    if (index != hoverIndex)
    {
        hoverIndex = index;
        repaint();
    }
}

void TabComponent::mouseMove(const MouseEvent& e) { setHover(getTabIndexAt(e.x, e.y)); }

void TabComponent::mouseEnter(const MouseEvent& e)
{
    setHover(getTabIndexAt(e.x, e.y));
    repaint();
}

void TabComponent::mouseExit(const MouseEvent&)
{
    setHover(-1);
    repaint();
}

void TabComponent::mouseDown(const MouseEvent& e)
{
    hoverIndex = getTabIndexAt(e.x, e.y);
    pressIndex = hoverIndex;
    draggingWindow = false;
    if (mainWindow != nullptr)
    {
        // Kept in screen coordinates, because the bar moves along with the window while it is
        // dragged.
        mouseDownOffsetX = e.getEventScreenX() - mainWindow->getScreenX();
        mouseDownOffsetY = e.getEventScreenY() - mainWindow->getScreenY();
    }
    repaint();
}

void TabComponent::mouseDrag(const MouseEvent& e)
{
    // The threshold counts only until the drag has begun; afterwards the window also follows the
    // mouse back to its starting point.
    if (!draggingWindow && e.getDistanceFromDragStart() < dragThreshold)
        return;
    // A window that can't be moved leaves draggingWindow false, so the release can still count as
    // a click on the tab.
    if (mainWindow == nullptr || !mainWindow->isResizeable())
        return;

    draggingWindow = true;
    const Rectangle area(Desktop::getInstance().getAllMonitorDisplayAreas().getBounds());
    const int w = mainWindow->getWidth();
    // With a desktop from 0 to 1920 and a window 800 wide, x stays within -784 and 1904, so 16
    // pixels remain visible. std::max keeps the upper limit from falling below the lower one,
    // which std::clamp does not allow.
    const int x = std::clamp(e.getEventScreenX() - mouseDownOffsetX, area.getX() - w + keptOnDesktop,
                             std::max(area.getX() - w + keptOnDesktop, area.getRight() - keptOnDesktop));
    const int y = std::clamp(e.getEventScreenY() - mouseDownOffsetY, area.getY(),
                             std::max(area.getY(), area.getBottom() - keptOnDesktop));
    mainWindow->setTopLeftPosition(x, y);
}

void TabComponent::mouseUp(const MouseEvent& e)
{
    const int released = getTabIndexAt(e.x, e.y);
    if (hoverIndex >= 0 && released == pressIndex && released == hoverIndex && !draggingWindow && mainWindow != nullptr)
    {
        // copied: the main window rebuilds the tabs while it switches screens
        const String name(names[released]);
        mainWindow->tabSelected(name);
    }
    // Looked up again, since tabSelected() may have reordered or replaced the tabs.
    hoverIndex = getTabIndexAt(e.x, e.y);
    draggingWindow = false;
    repaint();
}

//==============================================================================
void TabComponent::updateDragOver(Component* source, int x, int y)
{
    const int index = getTabIndexAt(x, y);
    // Just the edit's tab lights up, and just for sources that can be dropped on it; anything else
    // clears the mark.
    dragOverIndex = isEditTab(index) && dynamic_cast<EditTabDragSource*>(source) != nullptr ? index : -1;
    repaint();
}

void TabComponent::itemDragEnter(const String&, Component* source, int x, int y) { updateDragOver(source, x, y); }

void TabComponent::itemDragMove(const String&, Component* source, int x, int y) { updateDragOver(source, x, y); }

void TabComponent::itemDragExit(const String&, Component*)
{
    dragOverIndex = -1;
    repaint();
}

void TabComponent::itemDropped(const String&, Component* source, int x, int y)
{
    // Opened before the source acts, so that its changes don't join the transaction of earlier
    // work.
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
    repaint();

    if (isEditTab(getTabIndexAt(x, y)))
    {
        // Cleared before the source is called, because the return below skips the general
        // clearing.
        dragOverIndex = -1;
        if (auto* target = dynamic_cast<EditTabDragSource*>(source))
        {
            target->droppedOnEditTab();
            return;
        }
    }
    dragOverIndex = -1;
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}
