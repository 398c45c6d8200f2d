#pragma once

#include "platform/window/WindowSystem.h"

#include <cstdint>
#include <string>

namespace VOKA
{
class Image;
class Component;
} // namespace VOKA

namespace testsupport
{

/** Writes pictures for a person to look at: PNG files in "test-images"
    under the working folder (the build folder when run through CTest).
    Each call answers the file's path, or an empty string on failure. */
std::string imageOutputFolder();

/** w x h pixels of 0xAARRGGBB words, lineStride bytes apart. */
std::string writeArgbToPng(const uint32_t* pixels, int w, int h, int lineStride, const std::string& name);

std::string writeImageToPng(const VOKA::Image& image, const std::string& name);

/** The headless window's frame buffer as last blitted. */
std::string writeWindowToPng(platform::window::WindowId window, const std::string& name);

/** The component painted into a new image of its size. */
std::string writeComponentToPng(VOKA::Component& component, const std::string& name);

} // namespace testsupport
