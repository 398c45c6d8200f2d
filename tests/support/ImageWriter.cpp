/*
 * Turns pixels from a raw buffer, a library image, a headless window or a component into PNG
 * files. A component is first painted into an image, and images and window frames are both handed
 * on as packed ARGB words to writeArgbToPng, which does the libpng and file work. Failures come
 * back as an empty string rather than an exception. Nothing is kept between calls, and a second
 * picture with the same name replaces the first.
 */
#include "tests/support/ImageWriter.h"

#include "library/graphics/Image.h"
#include "library/gui/Component.h"
#include "platform/window/HeadlessWindowSystem.h"

#include <png.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace testsupport
{

std::string imageOutputFolder()
{
    // Test programs live in <build>/tests/: the pictures go to <build>/test-images.
    std::string folder = "test-images";
    char exe[4096];
    // readlink adds no terminating zero, so the string is built from the returned length; on
    // failure the relative folder name stays.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0)
    {
        std::string path(exe, static_cast<size_t>(n));
        // Two cuts drop the program name and its folder: /b/tests/prog becomes /b/tests, then /b.
        for (int up = 0; up < 2; ++up)
        {
            const auto slash = path.find_last_of('/');
            path = slash == std::string::npos ? std::string() : path.substr(0, slash);
        }
        if (!path.empty())
            folder = path + "/test-images";
    }
    ::mkdir(folder.c_str(), 0755);
    return folder;
}

std::string writeArgbToPng(const uint32_t* pixels, int w, int h, int lineStride, const std::string& name)
{
    if (pixels == nullptr || w < 1 || h < 1)
        return {};

    // Names come from tests; keep them to one plain file name.
    std::string safe;
    // "a/b c" becomes "a_b_c", so names that differ only in replaced characters share one file.
    for (char c : name)
        safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    const std::string path = imageOutputFolder() + "/" + safe + ".png";

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return {};

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports a later error by jumping back to this setjmp, which then answers non-zero and
    // runs the cleanup. The null test comes first because png_jmpbuf needs a valid png.
    if (info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(path.c_str());
        return {};
    }

    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);

    std::vector<png_byte> row(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y)
    {
        // lineStride counts bytes, so the row offset is added to a byte pointer; rows may have
        // padding after their w pixels.
        auto* line = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels)
                                                       + static_cast<size_t>(y) * lineStride);
        for (int x = 0; x < w; ++x)
        {
            const uint32_t p = line[x];
            // PNG wants the bytes in the order R, G, B, A: 0x80FF4020 is stored as FF, 40, 20, 80.
            row[static_cast<size_t>(x) * 4 + 0] = static_cast<png_byte>(p >> 16);
            row[static_cast<size_t>(x) * 4 + 1] = static_cast<png_byte>(p >> 8);
            row[static_cast<size_t>(x) * 4 + 2] = static_cast<png_byte>(p);
            row[static_cast<size_t>(x) * 4 + 3] = static_cast<png_byte>(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a write error may show only here.
    const bool ok = std::fclose(file) == 0;
    return ok ? path : std::string();
}

std::string writeImageToPng(const VOKA::Image& image, const std::string& name)
{
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y) * w + x] = image.getPixelAt(x, y).getARGB();
    return writeArgbToPng(pixels.data(), w, h, w * 4, name);
}

std::string writeWindowToPng(platform::window::WindowId window, const std::string& name)
{
    auto* headless = dynamic_cast<platform::window::HeadlessWindowSystem*>(&platform::window::getWindowSystem());
    if (headless == nullptr)
        return {};
    const auto bounds = headless->getBounds(window);
    const auto& pixels = headless->getFrameBuffer(window);
    // The buffer must hold exactly width times height pixels, or the writer would read past its
    // end.
    if (pixels.size() != static_cast<size_t>(bounds.width) * static_cast<size_t>(bounds.height))
        return {};
    return writeArgbToPng(pixels.data(), bounds.width, bounds.height, bounds.width * 4, name);
}

std::string writeComponentToPng(VOKA::Component& component, const std::string& name)
{
    std::unique_ptr<VOKA::Image> image(component.createImageOfComponent());
    return image != nullptr ? writeImageToPng(*image, name) : std::string();
}

} // namespace testsupport
