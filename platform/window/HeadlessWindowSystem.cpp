/*
 * Keeps each window as a record in a map keyed by id, with a separate vector holding the same ids
 * from back to front. Creating and destroying windows changes both containers together, while
 * raising and lowering only reorder the vector. The program's calls change this state silently;
 * the inject functions change it and then call the affected window's listener. Mouse events find
 * their target through the grab or a hit test over the stacking order, and key events go to the
 * focus window. Listeners may call back in and close windows, so code that runs after a callback
 * looks ids up again instead of keeping a record pointer.
 */
#include "platform/window/HeadlessWindowSystem.h"

#include <algorithm>
#include <cstring>

namespace platform::window
{

// Starts with one 1280 x 800 monitor, so the monitor list is never empty, which getMonitorAreas()
// promises its callers.
HeadlessWindowSystem::HeadlessWindowSystem() { monitors.push_back({ 0, 0, 1280, 800 }); }

HeadlessWindowSystem::~HeadlessWindowSystem() = default;

// Returns null for an unknown id, including 0, which is how the other methods ignore calls for
// destroyed windows. The pointer refers to a map element: adding other windows leaves it valid,
// erasing this one does not.
HeadlessWindowSystem::Window* HeadlessWindowSystem::find(WindowId window)
{
    auto i = windows.find(window);
    return i != windows.end() ? &i->second : nullptr;
}

const HeadlessWindowSystem::Window* HeadlessWindowSystem::find(WindowId window) const
{
    auto i = windows.find(window);
    return i != windows.end() ? &i->second : nullptr;
}

WindowId HeadlessWindowSystem::createWindow(const std::string& title, int styleFlags, WindowListener* listener)
{
    // Ids count up from 1 and are not handed out again after a window is destroyed, so an old id
    // held by a caller does not quietly name a newer window.
    WindowId id = nextWindowId++;
    Window& w = windows[id];
    w.title = title;
    w.styleFlags = styleFlags;
    // Only the pointer is kept. Events are sent through it until destroyWindow(), so the listener
    // has to live at least that long, unless it is null, which means no events.
    w.listener = listener;
    // A new window goes in front of the others even though it is still hidden; the hit tests skip
    // it until it is shown.
    stacking.push_back(id);
    return id;
}

void HeadlessWindowSystem::destroyWindow(WindowId window)
{
    if (windows.erase(window) == 0)
        return;
    // Every other place that stores the id has to forget it as well: the stacking order, the
    // focus, the grab and the pointer's window. The listener is not told.
    stacking.erase(std::remove(stacking.begin(), stacking.end(), window), stacking.end());
    if (focusWindow == window)
        focusWindow = 0;
    if (grabWindow == window)
        grabWindow = 0;
    if (pointerWindow == window)
        pointerWindow = 0;
    // Owned windows outlive their owner and become unowned, so getOwner() does not report a window
    // that is gone.
    for (auto& [id, w] : windows)
        if (w.owner == window)
            w.owner = 0;
}

void HeadlessWindowSystem::setOwner(WindowId window, WindowId owner)
{
    auto* w = find(window);
    if (w == nullptr || (owner != 0 && find(owner) == nullptr))
        return;
    // Walks up from the proposed owner and refuses if the window itself turns up. With B owned by
    // A, setOwner(A, B) visits B, then A, and stops. This keeps the ownership chains free of
    // loops, which isOwnedBy() and this walk need in order to end.
    for (WindowId o = owner; o != 0; o = getOwner(o))
        if (o == window)
            return;
    w->owner = owner;
}

// True for indirect ownership too: if C belongs to B and B to A, C is owned by A. A window does
// not count as owned by itself.
bool HeadlessWindowSystem::isOwnedBy(WindowId window, WindowId owner) const
{
    for (WindowId o = getOwner(window); o != 0; o = getOwner(o))
        if (o == owner)
            return true;
    return false;
}

WindowId HeadlessWindowSystem::getOwner(WindowId window) const
{
    const auto* w = find(window);
    return w == nullptr ? 0 : w->owner;
}

bool HeadlessWindowSystem::isValidWindow(WindowId window) const { return find(window) != nullptr; }

void HeadlessWindowSystem::setTitle(WindowId window, const std::string& title)
{
    if (auto* w = find(window))
        w->title = title;
}

// Fits the buffer to the bounds, keeping the top left part that both sizes share and filling new
// pixels with 0. Going from 4 x 3 to 6 x 2 keeps 4 pixels in each of 2 rows. Rows are copied one
// at a time because the row length changes.
void HeadlessWindowSystem::resizeFrameBuffer(Window& w)
{
    const int newW = w.bounds.width, newH = w.bounds.height;
    if (newW == w.pixelsWidth && newH == w.pixelsHeight)
        return;
    std::vector<uint32_t> resized(static_cast<size_t>(newW) * static_cast<size_t>(newH), 0u);
    const int keepW = std::min(newW, w.pixelsWidth);
    // The keepW test also avoids copying from or to an empty vector, whose data pointer may be
    // null.
    for (int y = 0; keepW > 0 && y < std::min(newH, w.pixelsHeight); ++y)
        std::memcpy(resized.data() + static_cast<size_t>(y) * newW,
                    w.pixels.data() + static_cast<size_t>(y) * w.pixelsWidth,
                    sizeof(uint32_t) * static_cast<size_t>(keepW));
    w.pixels.swap(resized);
    w.pixelsWidth = newW;
    w.pixelsHeight = newH;
}

void HeadlessWindowSystem::setBounds(WindowId window, const Bounds& bounds)
{
    if (auto* w = find(window))
    {
        // Keep the frame buffer sensible whatever a caller asks for.
        constexpr int maxSide = 16384;
        // The clamp runs before the buffer is resized, so the size calculation there gets no
        // negative side and at most 16384 x 16384 pixels. The position is taken as it is, so
        // windows may lie outside the monitors.
        w->bounds = { bounds.x, bounds.y, std::clamp(bounds.width, 0, maxSide), std::clamp(bounds.height, 0, maxSide) };
        resizeFrameBuffer(*w);
    }
}

Bounds HeadlessWindowSystem::getBounds(WindowId window) const
{
    if (auto* w = find(window))
        return w->bounds;
    return {};
}

void HeadlessWindowSystem::setVisible(WindowId window, bool visible)
{
    if (auto* w = find(window))
        w->visible = visible;
}

// A minimised window counts as not visible, but its visible flag is kept, so restoring it shows it
// again without another setVisible().
bool HeadlessWindowSystem::isVisible(WindowId window) const
{
    auto* w = find(window);
    return w != nullptr && w->visible && !w->minimised;
}

void HeadlessWindowSystem::setMinimised(WindowId window, bool minimised)
{
    if (auto* w = find(window))
        w->minimised = minimised;
}

bool HeadlessWindowSystem::isMinimised(WindowId window) const
{
    auto* w = find(window);
    return w != nullptr && w->minimised;
}

bool HeadlessWindowSystem::toFront(WindowId window, bool makeActive)
{
    if (find(window) == nullptr)
        return false;
    bool changed = false;
    if (stacking.empty() || stacking.back() != window)
    {
        // Taking the id out before adding it at the end keeps it in the list exactly once.
        stacking.erase(std::remove(stacking.begin(), stacking.end(), window), stacking.end());
        stacking.push_back(window);
        changed = true;
    }
    // What it owns stays above it, in the order it had, as on a desktop.
    std::vector<WindowId> owned;
    // Collected in stacking order, so the owned windows keep their order among themselves. With A,
    // B, C from back to front and B owned by A, raising A first gives B, C, A, and moving B then
    // gives C, A, B.
    for (WindowId id : stacking)
        if (id != window && isOwnedBy(id, window))
            owned.push_back(id);
    if (!owned.empty())
    {
        stacking.erase(
            std::remove_if(stacking.begin(), stacking.end(),
                           [&](WindowId id) { return std::find(owned.begin(), owned.end(), id) != owned.end(); }),
            stacking.end());
        stacking.insert(stacking.end(), owned.begin(), owned.end());
    }
    // Sets the focus directly, without windowFocusChanged(); only injectFocusChange() calls that.
    if (makeActive && focusWindow != window)
    {
        focusWindow = window;
        changed = true;
    }
    return changed;
}

void HeadlessWindowSystem::toBehind(WindowId window, WindowId other)
{
    if (window == other || find(window) == nullptr || find(other) == nullptr)
        return;
    // The window is removed before the other one is looked up, since erasing shifts positions and
    // would make an earlier iterator invalid.
    stacking.erase(std::remove(stacking.begin(), stacking.end(), window), stacking.end());
    auto at = std::find(stacking.begin(), stacking.end(), other);
    // Inserting at the other window's position puts this one just behind it. If the other one owns
    // it, one step further puts it just above: with A, C and B owned by A, toBehind(B, A) gives A,
    // B, C.
    if (isOwnedBy(window, other))
        ++at;
    stacking.insert(at, window);
}

WindowId HeadlessWindowSystem::windowAt(int screenX, int screenY) const
{
    // Searches from front to back, so the first hit is the topmost window. Bounds exclude their
    // right and bottom edges: a window at x 10 with width 5 covers 10 to 14.
    for (auto i = stacking.rbegin(); i != stacking.rend(); ++i)
    {
        const Window* w = find(*i);
        if (w != nullptr && w->visible && !w->minimised && w->bounds.contains(screenX, screenY))
            return *i;
    }
    return 0;
}

WindowId HeadlessWindowSystem::getFrontWindow() const
{
    for (auto i = stacking.rbegin(); i != stacking.rend(); ++i)
        if (isVisible(*i))
            return *i;
    return 0;
}

void HeadlessWindowSystem::grabFocus(WindowId window)
{
    if (find(window) != nullptr)
        focusWindow = window;
}

WindowId HeadlessWindowSystem::getFocusWindow() const { return focusWindow; }

void HeadlessWindowSystem::blit(WindowId window, int x, int y, const uint32_t* pixels, int w, int h, int lineStride)
{
    Window* win = find(window);
    if (win == nullptr || pixels == nullptr)
        return;
    // Clip here too: a wrong caller must not write outside the buffer.
    int srcX = 0, srcY = 0;
    // Cutting off the left or top must also skip the same amount of source. For x = -3 and w = 10,
    // the width becomes 7, the source starts at pixel 3 and x becomes 0.
    if (x < 0)
    {
        w += x;
        srcX = -x;
        x = 0;
    }
    if (y < 0)
    {
        h += y;
        srcY = -y;
        y = 0;
    }
    // The right and bottom cuts come after x and y have been raised to 0. An area wholly outside
    // ends up with a width or height below 1 and is dropped without being recorded.
    w = std::min(w, win->pixelsWidth - x);
    h = std::min(h, win->pixelsHeight - y);
    if (w < 1 || h < 1)
        return;
    for (int row = 0; row < h; ++row)
    {
        // lineStride counts bytes, so rows are stepped through a byte pointer; srcX counts pixels
        // and is added after the cast back.
        auto* src =
            reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels)
                                              + static_cast<size_t>(srcY + row) * static_cast<size_t>(lineStride))
            + srcX;
        std::memcpy(win->pixels.data() + static_cast<size_t>(y + row) * win->pixelsWidth + x, src,
                    sizeof(uint32_t) * static_cast<size_t>(w));
    }
    // Records the clipped area, not the one asked for, and drops the oldest entry once there are
    // more than maxRecordedBlits.
    win->blitted.push_back({ x, y, w, h });
    if (win->blitted.size() > maxRecordedBlits)
        win->blitted.pop_front();
}

CursorId HeadlessWindowSystem::createStandardCursor(StandardCursor type)
{
    CursorId id = nextCursorId++;
    cursors[id] = static_cast<int>(type);
    return id;
}

// Only the fact that it is an image is kept, as type -1; pixels and hot spot are not stored.
// Missing pixels or an empty size give 0, which is the default arrow.
CursorId HeadlessWindowSystem::createImageCursor(const uint32_t* pixels, int w, int h, int, int)
{
    if (pixels == nullptr || w < 1 || h < 1)
        return 0;
    CursorId id = nextCursorId++;
    cursors[id] = -1;
    return id;
}

void HeadlessWindowSystem::deleteCursor(CursorId cursor)
{
    cursors.erase(cursor);
    // Deleting the cursor on show falls back to id 0, which getShownCursorType() reports as the
    // arrow.
    if (shownCursor == cursor)
        shownCursor = 0;
}

void HeadlessWindowSystem::showCursor(CursorId cursor) { shownCursor = cursor; }

int HeadlessWindowSystem::getShownCursorType() const
{
    // Id 0 and ids that were never made or are already deleted are not in the map and count as the
    // arrow, so showCursor() can store its argument unchecked.
    auto i = cursors.find(shownCursor);
    return i != cursors.end() ? i->second : static_cast<int>(StandardCursor::arrow);
}

std::vector<Bounds> HeadlessWindowSystem::getMonitorAreas() const { return monitors; }

void HeadlessWindowSystem::setMonitorAreas(const std::vector<Bounds>& areas)
{
    if (!areas.empty())
        monitors = areas;
}

void HeadlessWindowSystem::getMousePosition(int& x, int& y) const
{
    x = mouseX;
    y = mouseY;
}

// Moves the stored position and counts the warp but sends no event. The windows hear of the new
// position at the next injectMouseMove().
void HeadlessWindowSystem::moveMousePointer(int x, int y)
{
    mouseX = x;
    mouseY = y;
    ++pointerWarps;
}

// Modifier keys use bits 1 to 8 and buttons 16 to 64, so the two sets combine without overlap:
// shift with the left button gives 17.
int HeadlessWindowSystem::getModifierState() const { return keyModifiers | buttons; }

bool HeadlessWindowSystem::isForegroundProcess() const { return foreground; }

void HeadlessWindowSystem::setForegroundProcess(bool isForeground) { foreground = isForeground; }

void HeadlessWindowSystem::beep() { ++beeps; }

std::string HeadlessWindowSystem::getTitle(WindowId window) const
{
    auto* w = find(window);
    return w != nullptr ? w->title : std::string();
}

int HeadlessWindowSystem::getStyleFlags(WindowId window) const
{
    auto* w = find(window);
    return w != nullptr ? w->styleFlags : 0;
}

std::vector<WindowId> HeadlessWindowSystem::getStackingOrder() const { return stacking; }

uint32_t HeadlessWindowSystem::getPixel(WindowId window, int x, int y) const
{
    auto* w = find(window);
    if (w == nullptr || x < 0 || y < 0 || x >= w->pixelsWidth || y >= w->pixelsHeight)
        return 0;
    return w->pixels[static_cast<size_t>(y) * w->pixelsWidth + x];
}

// Returns a reference to the live buffer, so later blits show through it and destroying the window
// ends it. The static empty vector gives unknown windows something to refer to.
const std::vector<uint32_t>& HeadlessWindowSystem::getFrameBuffer(WindowId window) const
{
    static const std::vector<uint32_t> none;
    auto* w = find(window);
    return w != nullptr ? w->pixels : none;
}

// Hands over the record and empties it, so each area is reported once.
std::vector<Bounds> HeadlessWindowSystem::takeBlittedAreas(WindowId window)
{
    std::vector<Bounds> areas;
    if (auto* w = find(window))
    {
        areas.assign(w->blitted.begin(), w->blitted.end());
        w->blitted.clear();
    }
    return areas;
}

//==============================================================================
void HeadlessWindowSystem::deliverMouse(WindowId target, MouseEvent event, int screenX, int screenY)
{
    const Window* w = find(target);
    if (w == nullptr || w->listener == nullptr)
        return;
    // Turns screen co-ordinates into content ones: a pointer at 105 over a window at x 100 gives
    // 5. During a drag the result can be negative or beyond the window's size.
    event.x = screenX - w->bounds.x;
    event.y = screenY - w->bounds.y;
    event.keyModifiers = keyModifiers;
    w->listener->windowMouseEvent(event);
}

void HeadlessWindowSystem::injectMouseMove(int screenX, int screenY)
{
    mouseX = screenX;
    mouseY = screenY;
    MouseEvent e;
    // A press on no window leaves the grab at 0, so moves with that button held are sent as plain
    // moves to whatever is under the pointer.
    if (buttons != 0 && grabWindow != 0)
    {
        e.kind = MouseEventKind::drag;
        deliverMouse(grabWindow, e, screenX, screenY);
    }
    else
    {
        // Like a real display, leaving a window tells it before anything else
        // hears of the pointer.
        const WindowId under = windowAt(screenX, screenY);
        if (pointerWindow != 0 && pointerWindow != under)
        {
            MouseEvent left;
            left.kind = MouseEventKind::exit;
            const WindowId was = pointerWindow;
            // Updated before the callback, so a move injected from inside the listener does not
            // send the same exit again.
            pointerWindow = under;
            deliverMouse(was, left, screenX, screenY);
        }
        pointerWindow = under;
        if (under != 0)
        {
            e.kind = MouseEventKind::move;
            deliverMouse(under, e, screenX, screenY);
        }
    }
}

void HeadlessWindowSystem::injectMouseDown(int screenX, int screenY, int button)
{
    mouseX = screenX;
    mouseY = screenY;
    // Only the first button pressed chooses the grabbing window. A second one pressed meanwhile
    // goes to that same window, wherever the pointer is.
    if (buttons == 0)
        grabWindow = pointerWindow = windowAt(screenX, screenY);
    buttons |= button & modifier::buttonMask;
    MouseEvent e;
    e.kind = MouseEventKind::down;
    e.button = button;
    deliverMouse(grabWindow, e, screenX, screenY);
}

void HeadlessWindowSystem::injectMouseUp(int screenX, int screenY, int button)
{
    mouseX = screenX;
    mouseY = screenY;
    buttons &= ~button;
    // The target is read before the grab is cleared, so the last release still reaches the window
    // the press went to. With left and right held (48), releasing left leaves 32 and the grab
    // stays.
    WindowId target = grabWindow != 0 ? grabWindow : windowAt(screenX, screenY);
    if (buttons == 0)
        grabWindow = 0;
    MouseEvent e;
    e.kind = MouseEventKind::up;
    e.button = button;
    deliverMouse(target, e, screenX, screenY);

    // A drag that ended outside the window it started in leaves it now.
    if (buttons == 0 && target != 0 && windowAt(screenX, screenY) != target)
    {
        MouseEvent left;
        left.kind = MouseEventKind::exit;
        deliverMouse(target, left, screenX, screenY);
    }
    // Looked up again after the callbacks, because a listener may have moved, hidden or closed
    // windows during the release.
    if (buttons == 0)
        pointerWindow = windowAt(screenX, screenY);
}

void HeadlessWindowSystem::injectMouseWheel(int notches)
{
    MouseEvent e;
    e.kind = MouseEventKind::wheel;
    e.wheelDelta = notches;
    // The wheel has no position of its own and uses the last pointer position; a grab takes
    // precedence over the window there.
    WindowId target = grabWindow != 0 ? grabWindow : windowAt(mouseX, mouseY);
    deliverMouse(target, e, mouseX, mouseY);
}

void HeadlessWindowSystem::deliverKey(KeyEventKind kind, int keyCode)
{
    // With no focus window the id is 0, find() returns null and the key is dropped.
    const Window* w = find(focusWindow);
    if (w == nullptr || w->listener == nullptr)
        return;
    KeyEvent e;
    e.kind = kind;
    e.keyCode = keyCode;
    e.keyModifiers = keyModifiers;
    w->listener->windowKeyEvent(e);
}

void HeadlessWindowSystem::injectKeyModifiers(int newModifiers)
{
    newModifiers &= modifier::keyMask;
    if (newModifiers == keyModifiers)
        return;
    // Stored before delivery, so the event carries the modifiers as they are after the change.
    keyModifiers = newModifiers;
    deliverKey(KeyEventKind::modifiersChanged, 0);
}

void HeadlessWindowSystem::injectKeyDown(int keyCode) { deliverKey(KeyEventKind::down, keyCode); }

void HeadlessWindowSystem::injectKeyRepeat(int keyCode) { deliverKey(KeyEventKind::repeat, keyCode); }

void HeadlessWindowSystem::injectKeyUp(int keyCode) { deliverKey(KeyEventKind::up, keyCode); }

void HeadlessWindowSystem::injectFilesDropped(int screenX, int screenY, const std::vector<std::string>& paths)
{
    const Window* w = find(windowAt(screenX, screenY));
    if (w == nullptr || w->listener == nullptr)
        return;
    // If no path passes the check, the window hears nothing rather than getting an empty list.
    auto usable = sanitiseDroppedPaths(paths);
    if (!usable.empty())
        w->listener->windowFilesDropped(screenX - w->bounds.x, screenY - w->bounds.y, usable);
}

void HeadlessWindowSystem::injectUserBounds(WindowId window, const Bounds& bounds)
{
    setBounds(window, bounds);
    // Looked up after setBounds(), so the listener is called with the clamped bounds and resized
    // buffer already in place. The program's own setBounds() sends no such event.
    if (const Window* w = find(window); w != nullptr && w->listener != nullptr)
        w->listener->windowBoundsChanged();
}

void HeadlessWindowSystem::injectUserMinimise(WindowId window, bool minimised)
{
    setMinimised(window, minimised);
    if (const Window* w = find(window); w != nullptr && w->listener != nullptr)
        w->listener->windowBoundsChanged();
}

void HeadlessWindowSystem::injectFullScreenLeft(WindowId window, const Bounds& restored)
{
    injectUserBounds(window, restored);
    // the bounds callback may have closed the window
    if (const Window* w = find(window); w != nullptr && w->listener != nullptr)
        w->listener->windowFullScreenLeft();
}

void HeadlessWindowSystem::injectFocusChange(WindowId window, bool gained)
{
    const Window* w = find(window);
    if (w == nullptr)
        return;
    // A loss clears the focus only if this window still has it, so a gain for one window followed
    // by a loss for the old one leaves the new focus alone. A gain by itself does not tell the
    // previous window.
    if (gained)
        focusWindow = window;
    else if (focusWindow == window)
        focusWindow = 0;
    if (w->listener != nullptr)
        w->listener->windowFocusChanged(gained);
}

void HeadlessWindowSystem::injectExpose(WindowId window, const Bounds& area)
{
    if (const Window* w = find(window); w != nullptr && w->listener != nullptr)
        w->listener->windowNeedsDrawing(area);
}

void HeadlessWindowSystem::injectCloseRequest(WindowId window)
{
    if (const Window* w = find(window); w != nullptr && w->listener != nullptr)
        w->listener->windowCloseRequested();
}

} // namespace platform::window
