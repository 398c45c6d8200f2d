#include "library/gui/MouseCursor.h"

#include "library/core/Mutex.h"
#include "library/graphics/Image.h"
#include "library/gui/Component.h"
#include "library/gui/NativeDesktopWindow.h"
#include "platform/window/WindowSystem.h"

#include <vector>

namespace VOKA
{

struct MouseCursor::SharedCursor
{
    unsigned int nativeHandle = 0;
    int refCount = 1;
    int standardType = normalCursor;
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
        default: break; // the shaped cursors are drawn by the native layer's own images
    }
    return platform::window::getWindowSystem().createStandardCursor(shape);
}
} // namespace

MouseCursor::MouseCursor() : MouseCursor(normalCursor)
{
}

MouseCursor::MouseCursor(int standardType)
{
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
    std::vector<uint32_t> pixels(static_cast<size_t>(image.getWidth()) * static_cast<size_t>(image.getHeight()));
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            pixels[static_cast<size_t>(y) * image.getWidth() + x] = image.getPixelAt(x, y).getARGB();

    cursorLock().enter();
    record = new SharedCursor();
    record->standardType = normalCursor;
    record->isStandard = false;
    record->nativeHandle = platform::window::getWindowSystem().createImageCursor(pixels.data(), image.getWidth(),
                                                                                image.getHeight(), hotSpotX, hotSpotY);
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

unsigned int MouseCursor::getNativeHandle() const noexcept
{
    return record->nativeHandle;
}

int MouseCursor::getStandardType() const noexcept
{
    return record->standardType;
}

void MouseCursor::showWaitCursor()
{
    NativeDesktopWindow::showCursorInAllWindows(MouseCursor(waitCursor));
}

void MouseCursor::hideWaitCursor()
{
    Component* c = Component::getComponentUnderMouse();
    NativeDesktopWindow::showCursorInAllWindows(Component::isValidComponent(c) ? c->getMouseCursor()
                                                                               : MouseCursor(normalCursor));
}

} // namespace VOKA
