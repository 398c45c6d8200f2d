/*
 * Shows a help bubble beside a component once a delay has passed. showHelpFor looks the text up by
 * its id and starts the timer; timerTick then resolves the platform sections, turns the markup
 * into a TextLayout and creates a PopupHelpComponent, which places itself in the window and draws
 * its arrow towards the target. currentText links these steps: it holds the text pending or on
 * show, and hideBubble clears it together with the timer and the bubble. A mouse press reported by
 * the listened window hides the help.
 */
#include "ui/PopupHelp.h"

#include "library/core/File.h"
#include "library/core/Logger.h"
#include "library/core/MemoryBlock.h"
#include "library/core/Mutex.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/gui/Component.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "playback/TransportControl.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"

#include <algorithm>

using namespace VOKA;

namespace
{
// Guards helpInstance and helpMade, so two threads asking at once cannot each create an instance.
Mutex creationLock;
PopupHelp* helpInstance = nullptr;
// Stays true after the instance is destroyed, so a late getInstance returns null instead of
// creating a second one.
bool helpMade = false;
Component* windowForTesting = nullptr;

constexpr int shortDelayMs = 100;
constexpr int longDelayMs = 1500;
constexpr int longestDelayMs = 2000;
constexpr float smallestTagHeight = 6.0f;
constexpr float largestTagHeight = 72.0f;

String replaceKeys(const String& text)
{
    auto* table = AcceleratorTable::getInstance();
    if (table == nullptr)
        return text;

    // each call replaces the first placeholder; a placeholder the table
    // cannot replace would otherwise keep us here for ever
    String result(text);
    // The limit of 64 also ends the loop when replacements keep bringing in new placeholders;
    // whatever is left then stays in the text.
    for (int i = 0; i < 64 && result.indexOf("%%") >= 0; ++i)
    {
        const String replaced(table->replaceShortcutPlaceholder(result));
        if (replaced == result)
            break;
        result = replaced;
    }
    return result;
}

// Where c lies in window's co-ordinates (c must be window or inside it).
void positionWithin(const Component& c, const Component& window, int& x, int& y)
{
    x = 0;
    y = 0;
    // Adds up parent-relative offsets and stops before the window's own position. A button at 10,
    // 5 in a panel at 100, 40 gives 110, 45.
    for (const Component* p = &c; p != nullptr && p != &window; p = p->getParentComponent())
    {
        x += p->getX();
        y += p->getY();
    }
}

// The digits after "size" in a size tag, or -1 when there are none.
int readTagHeight(const String& tag)
{
    // Skips "size" and the one character after it, so "size 18" and "size=18" both give 18.
    const String rest(tag.substring(5).trimStart());
    int value = 0, digits = 0;
    // Reading stops at the first character that is not a digit. Capping at 100000 on each step
    // keeps a long run of digits from overflowing: the largest product is 1000009.
    for (int i = 0; i < rest.length() && rest[i] >= '0' && rest[i] <= '9'; ++i, ++digits)
        value = std::min(value * 10 + (rest[i] - '0'), 100000);
    return digits > 0 ? value : -1;
}
} // namespace

//==============================================================================
String applyPlatformSections(const String& text)
{
    const String withKeys(replaceKeys(text));

    // The texts were written for two desktops: "<pc>" holds the words of one
    // where Control is the command key and the right button opens menus, as
    // here, and "<mac>" those of one where command is a key of its own and
    // ctrl-click opens menus. Telling a user here to press "command" or to
    // ctrl-click would name keys that do something else.
    String result;
    // pos is the first character not yet dealt with. "Press <pc>ctrl</pc><mac>command</mac> now"
    // becomes "Press ctrl now": the first pass keeps "ctrl", the second drops "command", and the
    // third finds no section and copies the rest.
    int pos = 0;
    for (;;)
    {
        const int pc = withKeys.indexOf(pos, "<pc>");
        const int mac = withKeys.indexOf(pos, "<mac>");
        if (pc < 0 && mac < 0)
        {
            result += withKeys.substring(pos);
            break;
        }

        if (pc >= 0 && (mac < 0 || pc < mac))
        {
            result += withKeys.substring(pos, pc);
            // The section ends at the first "</" of any tag, so its words must not contain closing
            // tags of their own.
            const int close = withKeys.indexOf(pc + 4, "</");
            if (close < 0)
            {
                result += withKeys.substring(pc + 4);
                break;
            }
            result += withKeys.substring(pc + 4, close);
            // Steps over the five characters of "</pc>"; the limit keeps pos inside a text that
            // breaks off within the tag.
            pos = std::min(withKeys.length(), close + 5);
        }
        else
        {
            // the other desktop's words go, tags and all; with no closing
            // tag the section runs to the end of the text
            result += withKeys.substring(pos, mac);
            const int close = withKeys.indexOf(mac + 5, "</");
            if (close < 0)
                break;
            pos = std::min(withKeys.length(), close + 6);
        }
    }
    return result;
}

// Splits the text into runs, each appended in the font that the tags before it have built up. "a
// <b>big</b> dog" gives "a ", a bold "big" and " dog". Tags set a state and do not nest, so one
// "</b>" ends bold however many "<b>" came before. Unknown tags such as "<p>" are dropped, and a
// size lasts until the next size tag.
void appendMarkedUpText(TextLayout& layout, const String& text, const Font& font)
{
    Font current(font);
    int pos = 0;
    while (pos < text.length())
    {
        const int open = text.indexOfChar(pos, '<');
        const int close = open >= 0 ? text.indexOfChar(open + 1, '>') : -1;
        if (open < 0 || close < 0)
        {
            // a "<" that never closes is just a character of the text
            layout.appendText(text.substring(pos), current);
            return;
        }

        if (open > pos)
            layout.appendText(text.substring(pos, open), current);

        const String tag(text.substring(open + 1, close).trim());
        if (tag.equalsIgnoreCase("b"))
            current.setBold(true);
        else if (tag.equalsIgnoreCase("/b"))
            current.setBold(false);
        else if (tag.equalsIgnoreCase("i"))
            current.setItalic(true);
        else if (tag.equalsIgnoreCase("/i"))
            current.setItalic(false);
        else if (tag.startsWithIgnoreCase("size"))
        {
            // A size without a number leaves the height alone; others are limited, so 200 becomes
            // 72 and 2 becomes 6.
            const int height = readTagHeight(tag);
            if (height >= 0)
                current.setHeight(std::clamp((float) height, smallestTagHeight, largestTagHeight));
        }

        pos = close + 1;
    }
}

//==============================================================================
PopupHelpComponent::PopupHelpComponent(const TextLayout& l, Component& target, Component& window)
    : BubbleComponent(0), layout(l)
{
    setName("popup help");
    layout.layout(512, Justification::centredLeft);
    // The extra 50 covers the 20-pixel margin on both sides, where the arrow lives, and 10 to
    // spare. A layout of 300 by 60 makes a bubble of 350 by 110 with 310 by 70 for the text.
    const int w = layout.getWidth() + 50;
    const int h = layout.getHeight() + 50;

    int dx = 0, dy = 0;
    positionWithin(target, window, dx, dy);
    const int tw = target.getWidth(), th = target.getHeight();
    const double W = std::max(1, window.getWidth()), H = std::max(1, window.getHeight());

    // Free space left, right, above and below, as shares of the window; the order must match the
    // switch. In a 1000 by 600 window, a 100 by 20 target at 700, 50 has 0.7, 0.2, 0.08 and 0.88,
    // so the bubble goes below. A tie goes to the earlier side.
    const double room[4] = { dx / W, (W - dx - tw) / W, dy / H, (H - dy - th) / H };
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (room[i] > room[best])
            best = i;

    int x = 0, y = 0;
    switch (best)
    {
        case 0:
            x = dx - w;
            y = dy + th / 2 - h / 2;
            arrowSide = arrowLeftOfTarget;
            break;
        case 1:
            x = dx + tw;
            y = dy + th / 2 - h / 2;
            arrowSide = arrowRightOfTarget;
            break;
        case 2:
            y = dy - h;
            x = dx + tw / 2 - w / 2;
            arrowSide = arrowAboveTarget;
            break;
        default:
            y = dy + th;
            x = dx + tw / 2 - w / 2;
            arrowSide = arrowBelowTarget;
            break;
    }

    // The lower limit is applied last, so a bubble larger than the window starts at 0 instead of a
    // negative position.
    x = std::max(0, std::min(x, window.getWidth() - w));
    y = std::max(0, std::min(y, window.getHeight() - h));

    // The target's centre in the bubble's own co-ordinates, taken after the limiting so that the
    // arrow still points at the target when the bubble was pushed sideways. It may lie outside the
    // bubble; paint deals with that.
    arrowTipX = dx + tw / 2 - x;
    arrowTipY = dy + th / 2 - y;

    window.addVisibleChild(this);
    setBounds(x, y, w, h);
    toFront(false);
}

PopupHelpComponent::~PopupHelpComponent() = default;

// No point counts as a hit, so the bubble does not take mouse events from the components beneath
// it.
bool PopupHelpComponent::hitTest(int, int) { return false; }

void PopupHelpComponent::paint(GraphicsContext& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float left = 20.0f, top = 20.0f, right = w - 20.0f, bottom = h - 20.0f;
    // The arrow spans the 20-pixel margin on its side; across that side its
    // tip follows the target but keeps clear of the corners. Limiting the tip
    // along the arrow too would fold it back into the body.
    float tipX = (float) std::clamp(arrowTipX, 40, std::max(40, getWidth() - 40));
    // The inner max keeps the upper limit from dropping below the lower one in a bubble under 80
    // pixels, which std::clamp does not allow. With 40 as the limit, the arrow's 12-pixel half
    // base stays 8 pixels clear of the body's corner.
    float tipY = (float) std::clamp(arrowTipY, 40, std::max(40, getHeight() - 40));
    if (arrowSide == arrowLeftOfTarget)
        tipX = w;
    else if (arrowSide == arrowRightOfTarget)
        tipX = 0.0f;
    else if (arrowSide == arrowAboveTarget)
        tipY = h;
    else
        tipY = 0.0f;
    const float cx = tipX, cy = tipY, half = 12.0f; // the arrow's base sits across from its tip

    // the arrow leaves from the side of the body facing the target
    float ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
    switch (arrowSide)
    {
        case arrowLeftOfTarget:
            ax1 = ax2 = right;
            ay1 = cy - half;
            ay2 = cy + half;
            break;
        case arrowRightOfTarget:
            ax1 = ax2 = left;
            ay1 = cy - half;
            ay2 = cy + half;
            break;
        case arrowAboveTarget:
            ay1 = ay2 = bottom;
            ax1 = cx - half;
            ax2 = cx + half;
            break;
        default:
            ay1 = ay2 = top;
            ax1 = cx - half;
            ax2 = cx + half;
            break;
    }

    const Colour body(Colour(0xFFADD8E6).brighter(0.4f).withAlpha(0.85f));
    g.setColour(body);
    g.fillRect(left, top, right - left, bottom - top);
    Path arrow;
    // The triangle meets the body at its edge without overlapping it, so the translucent colour is
    // not laid on twice.
    arrow.addTriangle(ax1, ay1, ax2, ay2, tipX, tipY);
    g.fillPath(arrow, AffineTransform());

    g.setColour(Colour(0xFF808080));
    // Draws one side of the outline, with a gap between the arrow's base points if the arrow
    // leaves there. A side from 20 to 330 with a base from 163 to 187 is drawn as 20 to 163 and
    // 187 to 330. Callers must pass the smaller co-ordinate first.
    const auto edge = [&](float x1, float y1, float x2, float y2, bool arrowHere) {
        if (!arrowHere)
        {
            g.drawLine(x1, y1, x2, y2);
            return;
        }
        // open where the arrow leaves
        if (x1 == x2)
        {
            g.drawLine(x1, y1, x1, std::min(ay1, ay2));
            g.drawLine(x1, std::max(ay1, ay2), x2, y2);
        }
        else
        {
            g.drawLine(x1, y1, std::min(ax1, ax2), y1);
            g.drawLine(std::max(ax1, ax2), y1, x2, y2);
        }
    };
    edge(left, top, right, top, arrowSide == arrowBelowTarget);
    edge(left, bottom, right, bottom, arrowSide == arrowAboveTarget);
    edge(left, top, left, bottom, arrowSide == arrowRightOfTarget);
    edge(right, top, right, bottom, arrowSide == arrowLeftOfTarget);
    g.drawLine(ax1, ay1, tipX, tipY);
    g.drawLine(ax2, ay2, tipX, tipY);

    g.setColour(Colour(0xFF000000));
    layout.drawWithin(g, 20, 20, getWidth() - 40, getHeight() - 40, Justification::centred);
}

//==============================================================================
PopupHelp* PopupHelp::getInstance()
{
    const ScopedLock sl(creationLock);
    if (helpInstance == nullptr && !helpMade)
    {
        helpMade = true;
        helpInstance = new PopupHelp();
    }
    return helpInstance;
}

PopupHelp::PopupHelp()
{
    enabled = UserSettings::getInstance()->getBool("popupHelpEnabled", true);
    resetDelay();
    listenToWindow();
}

PopupHelp::~PopupHelp()
{
    // The timer stops first so that no tick can build another bubble during destruction. The
    // listened window is asked for through its handle, as it may have gone already.
    stopTimer();
    bubble.reset();
    if (auto* listened = listenedWindow.get())
        listened->removeMouseListener(this);

    const ScopedLock sl(creationLock);
    if (helpInstance == this)
        helpInstance = nullptr;
}

void PopupHelp::setWindowForTesting(Component* window) { windowForTesting = window; }

Component* PopupHelp::getWindow() const
{
    if (windowForTesting != nullptr)
        return windowForTesting;
    return mainWindow;
}

void PopupHelp::listenToWindow()
{
    auto* window = getWindow();
    if (auto* listened = listenedWindow.get(); listened != nullptr && listened != window)
        listened->removeMouseListener(this);
    listenedWindow = window;
    // a new window may have taken the old one's place: listening again is cheap
    if (window != nullptr && Component::isValidComponent(window))
    {
        // Removing before adding keeps the listener registered once, although showHelpFor comes
        // through here on each request.
        window->removeMouseListener(this);
        window->addMouseListener(this, true);
    }
}

void PopupHelp::resetDelay() { delayMs = isLongDelay() ? longDelayMs : shortDelayMs; }

void PopupHelp::setEnabled(bool shouldBeEnabled)
{
    if (shouldBeEnabled == enabled)
        return;
    enabled = shouldBeEnabled;
    UserSettings::getInstance()->setBool("popupHelpEnabled", shouldBeEnabled);
    resetDelay();
    // Hiding also cancels a bubble still waiting for its timer.
    if (!shouldBeEnabled)
        hideBubble();
}

bool PopupHelp::isLongDelay() const { return getAppSettingBool("longPopupDelay", false); }

void PopupHelp::setLongDelay(bool useLongDelay)
{
    setAppSettingBool("longPopupDelay", useLongDelay);
    delayMs = useLongDelay ? longDelayMs : shortDelayMs;
}

File PopupHelp::getHelpFile() { return getHelpIndexFile().getSiblingFile("popuphelp.dat"); }

// Finds the words between "$id$" and "$end$", ignoring case: "$addnoise$Adds noise.$end$" gives
// "Adds noise." for the id addnoise. A missing file, marker or end mark gives an empty string,
// which showHelpFor takes as nothing to show.
String PopupHelp::getHelpText(const String& helpId) const
{
    if (helpId.trim().isEmpty())
        return String();

    // the file is read for every lookup: one that has grown absurdly large is
    // refused rather than read into memory each time the mouse moves
    const File file(getHelpFile());
    if (file.getSize() > maxHelpFileBytes)
    {
        Logger::writeToLog("pop-up help file too large: " + file.fullPath);
        return String();
    }
    MemoryBlock data;
    if (!file.readAsData(data))
        return String();
    const String text(String::fromRawBytes(data.getData(), data.getSize()));

    const String marker("$" + helpId + "$");
    const int start = text.indexOfIgnoreCase(marker);
    if (start < 0)
        return String();
    const int textStart = start + marker.length();
    const int end = text.indexOfIgnoreCase(textStart, "$end$");
    if (end < 0)
        return String();

    return replaceKeys(text.substring(textStart, end).trim());
}

void PopupHelp::showHelpFor(const String& helpId, Component* newTarget)
{
    if (!enabled)
        return;

    listenToWindow();
    const String text(getHelpText(helpId));
    // Asking again for the same text leaves the bubble up and starts the timer again. For another
    // text the old help goes first; this must precede the assignment below, because hideBubble
    // clears currentText.
    if (text != currentText)
        hideBubble();

    if (text.isNotEmpty())
    {
        target = newTarget;
        currentText = text;
        startTimer(delayMs);
    }
}

void PopupHelp::hideBubble()
{
    stopTimer();
    currentText = String();
    bubble.reset();
}

void PopupHelp::mouseDown(const MouseEvent&) { hideBubble(); }

void PopupHelp::timerTick()
{
    // Makes the timer fire once per request.
    stopTimer();
    // Each tick lengthens later waits by 3 ms, even when nothing is shown: 100, 103, 106 and so on
    // up to 2000. resetDelay and setLongDelay start it over.
    delayMs = std::min(delayMs + 3, longestDelayMs);
    // Done before the checks below, so an old bubble goes even when recording or a held mouse
    // button prevents a new one.
    bubble.reset();

    auto* window = getWindow();
    auto* transport = TransportControl::getInstanceIfExists();
    if (window == nullptr || !target || !Component::isValidComponent(window) || Component::isMouseButtonDownAnywhere()
        || currentText.isEmpty() || (transport != nullptr && transport->isRecording()))
        return;

    TextLayout layout;
    // The platform sections must be resolved first: appendMarkedUpText would drop their tags as
    // unknown and keep the words for both desktops.
    appendMarkedUpText(layout, applyPlatformSections(currentText), Font(14.0f, Font::plain));
    layout.appendText("\n\n\n", Font(12.0f, Font::italic));
    layout.appendText(footerText, Font(12.0f, Font::italic));

    bubble = std::make_unique<PopupHelpComponent>(layout, *target, *window);
}
