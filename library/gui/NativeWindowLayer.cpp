/*
 * Paints windows through one shared off-screen image and passes screen, pointer and beep requests
 * to the platform's window system. A blit looks up the component window for the native handle,
 * clips the area, lets that window paint into the image and copies the result across. The image
 * outlives the paint, until the releaser's timer frees it or a larger area needs a new one. The
 * monitor list is read at the first screen query and reused until scanScreens runs again.
 */
#include "library/gui/NativeWindowLayer.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/NativeDesktopWindow.h"
#include "library/gui/RepaintCombiner.h"
#include "library/gui/TempBufferReleaser.h"

#include <cstdlib>
#include <vector>

namespace VOKA
{

namespace
{
std::vector<Rectangle> screens; // message thread only; entry 0 is the main screen
bool screensScanned = false;
Image* blitBuffer = nullptr;

platform::window::WindowSystem& windowSystem() { return platform::window::getWindowSystem(); }
} // namespace

void NativeWindowLayer::repaintNativeArea(platform::window::WindowId window, int x, int y, int w, int h)
{
    RepaintCombiner::getInstance()->addArea(window, x, y, w, h);
}

void NativeWindowLayer::blitToWindow(platform::window::WindowId window, int x, int y, int w, int h)
{
    NativeDesktopWindow* peer = nullptr;
    for (int i = NativeDesktopWindow::getNumWindows(); --i >= 0;)
        if (auto* p = NativeDesktopWindow::getWindow(i); p != nullptr && p->getNativeWindow() == window)
            peer = p;
    if (peer == nullptr)
        return;

    // The right and bottom edges are cut while x and y may still be negative; the left and top
    // cuts then move the origin. With x = -10, w = 200 and a content width of 100, w becomes 110,
    // then 100 with x = 0.
    const auto content = windowSystem().getBounds(window);
    if (x + w > content.width)
        w = content.width - x;
    if (y + h > content.height)
        h = content.height - y;
    if (x < 0)
    {
        w += x;
        x = 0;
    }
    if (y < 0)
    {
        h += y;
        y = 0;
    }
    if (w < 1 || h < 1)
        return;

    if (blitBuffer != nullptr && (blitBuffer->getWidth() < w || blitBuffer->getHeight() < h))
        releaseBlitBuffer();
    // The spare 61 to 64 pixels each way let slightly larger areas reuse the image: w = 101 gives
    // a width of 164.
    if (blitBuffer == nullptr)
        blitBuffer = new Image(((w + 64) / 4) * 4, ((h + 64) / 4) * 4, true);
    if (!blitBuffer->isValid())
    {
        releaseBlitBuffer();
        return;
    }

    TempBufferReleaser::getInstance()->startTimer(500);

    // Each pass starts from transparent black so nothing of an earlier
    // window shows through a component that does not paint every pixel.
    for (int row = 0; row < h; ++row)
    {
        auto* line = reinterpret_cast<uint32*>(blitBuffer->getPixelPointer(0, row));
        for (int col = 0; col < w; ++col)
            line[col] = 0;
    }

    {
        // The shift by -x, -y puts content point (x, y) at image pixel (0, 0), where the blit
        // below starts reading.
        GraphicsContext g(*blitBuffer, -x, -y, 0, 0, w, h);
        peer->handlePaint(g);
    }

    // The stride must go along because the image is usually wider than w.
    windowSystem().blit(window, x, y, reinterpret_cast<const uint32_t*>(blitBuffer->getPixelPointer(0, 0)), w, h,
                        blitBuffer->getLineStride());
}

Rectangle NativeWindowLayer::getBlitBufferSize()
{
    return blitBuffer != nullptr ? Rectangle(0, 0, blitBuffer->getWidth(), blitBuffer->getHeight()) : Rectangle();
}

void NativeWindowLayer::releaseBlitBuffer()
{
    delete blitBuffer;
    blitBuffer = nullptr;
}

void NativeWindowLayer::scanScreens()
{
    screens.clear();
    for (const auto& b : windowSystem().getMonitorAreas())
        screens.push_back(Rectangle(b.x, b.y, b.width, b.height));

    // The main screen is the one whose corner lies nearest the origin.
    size_t best = 0;
    int bestDistance = 0x7FFFFF;
    for (size_t i = 0; i < screens.size(); ++i)
    {
        // Monitors at (-1920, 0) and (0, 0) score 1920 and 0, so the second moves to the front. On
        // a tie the earlier one wins.
        const int d = std::abs(screens[i].x) + std::abs(screens[i].y);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    if (best != 0)
        std::swap(screens[0], screens[best]);
    // Set even when no monitor was found; the getters then report one screen of 1024 x 768.
    screensScanned = true;
}

int NativeWindowLayer::getNumScreens()
{
    if (!screensScanned)
        scanScreens();
    return screens.size() < 2 ? 1 : static_cast<int>(screens.size());
}

Rectangle NativeWindowLayer::getScreenBounds(int index)
{
    if (!screensScanned)
        scanScreens();
    if (screens.empty())
        return Rectangle(0, 0, 1024, 768);
    if (index < 0 || index >= static_cast<int>(screens.size()))
        index = 0;
    return screens[static_cast<size_t>(index)];
}

void NativeWindowLayer::getMousePosition(int& x, int& y) { windowSystem().getMousePosition(x, y); }

void NativeWindowLayer::moveMousePointer(int x, int y) { windowSystem().moveMousePointer(x, y); }

bool NativeWindowLayer::isForegroundProcess() { return windowSystem().isForegroundProcess(); }

void NativeWindowLayer::playBeep() { windowSystem().beep(); }

} // namespace VOKA
