/*
 * Turns standard types and images into native cursors and shares them through reference-counted
 * records. A standard type first looks for a live record in cursorList and creates one only when
 * none matches; an image gets a record of its own. Resize, move and grabbing-hand cursors are
 * drawn here as small bitmaps and go through the same conversion as a caller's image. The list,
 * the counts and the wait cursor kept on show change only under cursorLock, and the last release
 * deletes the native cursor.
 */
#include "library/gui/MouseCursor.h"

#include "library/core/MessageManager.h"
#include "library/core/Mutex.h"
#include "library/graphics/Colours.h"
#include "library/graphics/Image.h"
#include "library/gui/Component.h"
#include "library/gui/NativeDesktopWindow.h"
#include "library/gui/NativeWindowLayer.h"
#include "platform/window/WindowSystem.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace VOKA
{

struct MouseCursor::SharedCursor
{
    unsigned int nativeHandle = 0;
    int refCount = 1;
    int standardType = normalCursor;
    // False for image cursors, which keeps the search by type from handing one out as the normal
    // cursor whose type they carry.
    bool isStandard = true;
};

namespace
{
Mutex& cursorLock()
{
    static Mutex lock;
    return lock;
}

std::vector<MouseCursor::SharedCursor*>& cursorList()
{
    static std::vector<MouseCursor::SharedCursor*> list;
    return list;
}

// Black pixels only; the white outline is added around them.
struct CursorShape
{
    int size;
    std::vector<bool> black;

    explicit CursorShape(int s) : size(s), black(static_cast<size_t>(s * s), false) {}
    void set(int x, int y)
    {
        if (x >= 0 && y >= 0 && x < size && y < size)
            black[static_cast<size_t>(y * size + x)] = true;
    }
    // Outside the grid counts as not black, so imageFromShape can probe neighbours past the edge
    // without a check of its own.
    bool at(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < size && y < size && black[static_cast<size_t>(y * size + x)];
    }
};

CursorShape leftRightArrow()
{
    CursorShape s(16);
    for (int x = 2; x <= 13; ++x)
        s.set(x, 8);
    // Each step back from a tip widens the head by one pixel on both sides: at d = 1 column 3
    // covers rows 7 to 9, at d = 3 column 5 covers rows 5 to 11.
    for (int d = 1; d <= 3; ++d)
        for (int y = 8 - d; y <= 8 + d; ++y)
        {
            s.set(2 + d, y);
            s.set(13 - d, y);
        }
    return s;
}

// Swapping x and y turns the shaft in row 8 into one in column 8, so the horizontal arrow becomes
// the vertical one.
CursorShape transposed(const CursorShape& in)
{
    CursorShape s(in.size);
    for (int y = 0; y < in.size; ++y)
        for (int x = 0; x < in.size; ++x)
            if (in.at(x, y))
                s.set(y, x);
    return s;
}

CursorShape mirrored(const CursorShape& in)
{
    CursorShape s(in.size);
    for (int y = 0; y < in.size; ++y)
        for (int x = 0; x < in.size; ++x)
            if (in.at(x, y))
                s.set(in.size - 1 - x, y);
    return s;
}

CursorShape diagonalArrow() // top-left to bottom-right
{
    CursorShape s(16);
    for (int i = 2; i <= 13; ++i)
        s.set(i, i);
    // The two sums cut off opposite corners as arrow heads: x + y <= 9 fills the triangle (2, 2),
    // (7, 2), (2, 7), and x + y >= 22 the one at (13, 13).
    for (int y = 2; y <= 13; ++y)
        for (int x = 2; x <= 13; ++x)
            if (x + y <= 9 || x + y >= 22)
                s.set(x, y);
    return s;
}

CursorShape moveArrows()
{
    // An odd size gives a true middle pixel, 7, where both shafts cross and the hot spot goes.
    CursorShape s(15);
    for (int i = 1; i <= 13; ++i)
    {
        s.set(i, 7);
        s.set(7, i);
    }
    for (int d = 1; d <= 2; ++d)
        for (int o = -d; o <= d; ++o)
        {
            s.set(1 + d, 7 + o);
            s.set(13 - d, 7 + o);
            s.set(7 + o, 1 + d);
            s.set(7 + o, 13 - d);
        }
    return s;
}

CursorShape grabbingHand()
{
    CursorShape s(16);
    for (int y = 6; y <= 13; ++y)
        for (int x = 3; x <= 12; ++x)
            if (!((y == 13) && (x == 3 || x == 12)))
                s.set(x, y);
    // Knuckles start at x = 4, 6, 8 and 10: row 5 fills up from 4 to 11 while row 4 keeps gaps
    // between the fingers.
    for (int finger = 0; finger < 4; ++finger)
    {
        const int x = 4 + finger * 2;
        s.set(x, 4);
        s.set(x, 5);
        s.set(x + 1, 5);
    }
    return s;
}

// The caller owns the image. A pixel outside the shape turns white when any of its eight
// neighbours is black, which keeps the cursor visible on dark backgrounds.
Image* imageFromShape(const CursorShape& shape)
{
    auto* image = new Image(shape.size, shape.size, true);
    image->clear(Colours::transparentBlack);
    for (int y = 0; y < shape.size; ++y)
        for (int x = 0; x < shape.size; ++x)
        {
            if (shape.at(x, y))
            {
                image->setPixelAt(x, y, Colours::black);
                continue;
            }
            bool nextToBlack = false;
            for (int dy = -1; dy <= 1 && !nextToBlack; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (shape.at(x + dx, y + dy))
                    {
                        nextToBlack = true;
                        break;
                    }
            if (nextToBlack)
                image->setPixelAt(x, y, Colours::white);
        }
    return image;
}

// Null means that the type has no drawing here. The hot spot is preset to 8 for the 16-pixel
// shapes, and the caller owns the image.
Image* createBuiltInImage(int type, int& hotSpotX, int& hotSpotY)
{
    hotSpotX = hotSpotY = 8;
    switch (type)
    {
        case MouseCursor::grabbingHandCursor: return imageFromShape(grabbingHand());
        case MouseCursor::horizontalResizeCursor:
        case MouseCursor::leftEdgeCursor:
        case MouseCursor::rightEdgeCursor: return imageFromShape(leftRightArrow());
        case MouseCursor::verticalResizeCursor:
        case MouseCursor::topEdgeCursor:
        case MouseCursor::bottomEdgeCursor: return imageFromShape(transposed(leftRightArrow()));
        case MouseCursor::moveCursor: hotSpotX = hotSpotY = 7; return imageFromShape(moveArrows());
        case MouseCursor::topLeftCornerCursor:
        case MouseCursor::bottomRightCornerCursor: return imageFromShape(diagonalArrow());
        case MouseCursor::topRightCornerCursor:
        case MouseCursor::bottomLeftCornerCursor: return imageFromShape(mirrored(diagonalArrow()));
        default: return nullptr;
    }
}

// Cursors are two-tone and at most 16 x 16: any alpha is part of the shape,
// dark pixels are black, the rest white.
unsigned int createNativeCursorFromImage(const Image& source, int hotSpotX, int hotSpotY)
{
    std::unique_ptr<Image> scaled;
    const Image* image = &source;
    if (source.getWidth() > 16 || source.getHeight() > 16)
    {
        // Both sides go to 16 even if only one is too large. A hot spot at 20 in a 32-pixel width
        // lands at 20 * 16 / 32 = 10.
        scaled.reset(source.createCopyResized(16, 16));
        // keep the hot spot on the same part of the picture
        hotSpotX = static_cast<int>(static_cast<int64>(hotSpotX) * 16 / std::max(1, source.getWidth()));
        hotSpotY = static_cast<int>(static_cast<int64>(hotSpotY) * 16 / std::max(1, source.getHeight()));
        image = scaled.get();
    }

    const int w = image->getWidth(), h = image->getHeight();
    // An empty image falls back to the arrow; it would also leave the hot spot limits below with
    // an upper bound of -1.
    if (w < 1 || h < 1 || !image->isValid())
        return platform::window::getWindowSystem().createStandardCursor(platform::window::StandardCursor::arrow);

    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const Colour c = image->getPixelAt(x, y);
            if (c.getAlpha() != 0)
                pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                    c.getBrightness() < 0.5f ? 0xff000000u : 0xffffffffu;
        }

    return platform::window::getWindowSystem().createImageCursor(pixels.data(), w, h, jlimit(0, w - 1, hotSpotX),
                                                                 jlimit(0, h - 1, hotSpotY));
}

unsigned int createStandardNativeCursor(int type)
{
    using platform::window::StandardCursor;
    StandardCursor shape = StandardCursor::arrow;
    switch (type)
    {
        case MouseCursor::hiddenCursor: shape = StandardCursor::hidden; break;
        case MouseCursor::waitCursor: shape = StandardCursor::wait; break;
        case MouseCursor::textCursor: shape = StandardCursor::text; break;
        case MouseCursor::crossCursor: shape = StandardCursor::cross; break;
        case MouseCursor::copyCursor: shape = StandardCursor::copy; break;
        case MouseCursor::pointingHandCursor: shape = StandardCursor::pointingHand; break;
        // Tries the drawn shapes; normalCursor and unknown types get null from createBuiltInImage
        // and keep the arrow.
        default:
        {
            int hx = 0, hy = 0;
            if (std::unique_ptr<Image> image { createBuiltInImage(type, hx, hy) })
                return createNativeCursorFromImage(*image, hx, hy);
            break;
        }
    }
    return platform::window::getWindowSystem().createStandardCursor(shape);
}

bool mouseButtonHeld() { return Component::isMouseButtonDownAnywhere(); }

// The message manager shows the wait cursor while the message thread is stuck.
const bool busyHooksInstalled = [] {
    // Runs during static initialisation and leaves hooks that are already set alone; the returned
    // value only gives the constant something to hold.
    if (MessageManager::getBusyCursorHooks().showWaitCursor == nullptr)
    {
        MessageManager::BusyCursorHooks hooks;
        hooks.showWaitCursor = &MouseCursor::showWaitCursor;
        hooks.hideWaitCursor = &MouseCursor::hideWaitCursor;
        hooks.isMouseButtonDown = &mouseButtonHeld;
        MessageManager::setBusyCursorHooks(hooks);
    }
    return true;
}();
} // namespace

MouseCursor::MouseCursor() : MouseCursor(normalCursor) {}

MouseCursor::MouseCursor(int standardType)
{
    // Held across both search and creation, so two threads asking for the same type cannot each
    // add a record.
    cursorLock().enter();
    for (auto* r : cursorList())
    {
        if (r->isStandard && r->standardType == standardType)
        {
            ++r->refCount;
            record = r;
            cursorLock().exit();
            return;
        }
    }
    record = new SharedCursor();
    record->standardType = standardType;
    record->nativeHandle = createStandardNativeCursor(standardType);
    cursorList().push_back(record);
    cursorLock().exit();
}

MouseCursor::MouseCursor(const Image& image, int hotSpotX, int hotSpotY)
{
    const unsigned int handle = createNativeCursorFromImage(image, hotSpotX, hotSpotY);

    cursorLock().enter();
    record = new SharedCursor();
    record->standardType = normalCursor;
    record->isStandard = false;
    record->nativeHandle = handle;
    cursorList().push_back(record);
    cursorLock().exit();
}

MouseCursor::MouseCursor(const MouseCursor& other)
{
    cursorLock().enter();
    record = other.record;
    ++record->refCount;
    cursorLock().exit();
}

// Call with cursorLock held. The last reference frees the native cursor and takes the record off
// the list before deleting it, so a later search cannot meet a dead entry.
static void release(MouseCursor::SharedCursor* r)
{
    if (--r->refCount == 0)
    {
        platform::window::getWindowSystem().deleteCursor(r->nativeHandle);
        auto& list = cursorList();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == r)
            {
                list.erase(list.begin() + static_cast<long>(i));
                break;
            }
        delete r;
    }
}

MouseCursor& MouseCursor::operator=(const MouseCursor& other)
{
    if (this != &other)
    {
        cursorLock().enter();
        // Counted before the release: when two values alone share a record, its count goes 2, 3, 2
        // and stays clear of zero.
        ++other.record->refCount;
        release(record);
        record = other.record;
        cursorLock().exit();
    }
    return *this;
}

MouseCursor::~MouseCursor()
{
    cursorLock().enter();
    release(record);
    cursorLock().exit();
}

// Needs no lock, as the handle is set before the record joins the list and does not change
// afterwards.
unsigned int MouseCursor::getNativeHandle() const noexcept { return record->nativeHandle; }

int MouseCursor::getStandardType() const noexcept { return record->standardType; }

// The shown wait cursor is kept alive until it is hidden again, or its native
// cursor would be freed while on screen.
static MouseCursor::SharedCursor* shownWaitCursor = nullptr;

void MouseCursor::showWaitCursor()
{
    // The pointer belongs to whichever application is in front: a busy
    // background application must not put its watch over someone else's work.
    if (!NativeWindowLayer::isForegroundProcess())
        return;

    MouseCursor wait(waitCursor);
    NativeDesktopWindow::showCursorInAllWindows(wait);

    cursorLock().enter();
    // One extra reference is taken however often this is called, matching the single release in
    // hideWaitCursor. Without it the record could die with the local wait.
    if (shownWaitCursor == nullptr)
    {
        shownWaitCursor = wait.record;
        ++shownWaitCursor->refCount;
    }
    cursorLock().exit();
}

void MouseCursor::hideWaitCursor()
{
    Component* c = Component::getComponentUnderMouse();
    // Goes back to the cursor of the component under the mouse, or the normal one if that
    // component is not valid. This comes before the wait cursor's reference is dropped below.
    NativeDesktopWindow::showCursorInAllWindows(Component::isValidComponent(c) ? c->getMouseCursor()
                                                                               : MouseCursor(normalCursor));
    cursorLock().enter();
    if (shownWaitCursor != nullptr)
        release(shownWaitCursor);
    shownWaitCursor = nullptr;
    cursorLock().exit();
}

} // namespace VOKA
