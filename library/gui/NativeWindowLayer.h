#pragma once

#include "library/graphics/Rectangle.h"
#include "platform/window/WindowSystem.h"

namespace VOKA
{

/** The native services of the component layer that are not about one
    window's events: painting windows, screens, the mouse pointer and beeps. */
class NativeWindowLayer
{
public:
    /** Adds an area of a window to the repaint combiner. */
    static void repaintNativeArea(platform::window::WindowId window, int x, int y, int w, int h);

    /** Paints that area of the window (content co-ordinates, clipped to the
        content) into the shared off-screen image and copies it to the window. */
    static void blitToWindow(platform::window::WindowId window, int x, int y, int w, int h);

    /** Reads the monitors; at most three are kept, the main one first. */
    static void scanScreens();
    static int getNumScreens();
    static Rectangle getScreenBounds(int index);

    static void getMousePosition(int& x, int& y);
    static void moveMousePointer(int x, int y);
    static bool isForegroundProcess();
    static void playBeep();

    /** The shared off-screen image's size, 0 x 0 when there is none (tests). */
    static Rectangle getBlitBufferSize();
    /** Frees the shared off-screen image (the buffer releaser's tick). */
    static void releaseBlitBuffer();
};

} // namespace VOKA
