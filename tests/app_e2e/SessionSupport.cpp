/*
 * Helpers the end-to-end sessions share: building failure messages, waiting for a drawn screen,
 * reading an attribute out of XML text, and making and finding files. They keep no state between
 * calls, so a session may use them in whatever order it likes. A sound file takes two of them:
 * makeToneWav builds the bytes in memory and writeFile puts them on disk.
 */
#include "tests/app_e2e/SessionSupport.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace e2e
{

std::string describeFailure(const std::string& why, const std::string& trace, const ProgramUnderTest* program)
{
    std::string text = why;
    if (!trace.empty())
        text += "\n--- what the test saw:" + trace;
    if (program != nullptr)
        text += program->describeLastWords();
    return text;
}

bool waitForEditScreen(DesktopUnderTest& desktop, int limitMs)
{
    const bool shown = desktop.waitUntil(
        [&] {
            // One pixel decides: green must beat both red and blue by more than 8, so a grey of
            // 200, 200, 200 fails and 90, 120, 90 passes.
            const uint32_t p = desktop.capture({ newFilterButton.x, newFilterButton.y, 1, 1 }).front();
            const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            return g > r + 8 && g > b + 8;
        },
        limitMs);
    // This wait has its own limit on top of limitMs, and its outcome does not alter the result,
    // which tells only whether the green appeared.
    desktop.waitForStillness(steadyPart, windowLimitMs);
    return shown;
}

std::string describe(const Area& a)
{
    return std::to_string(a.w) + "x" + std::to_string(a.h) + "+" + std::to_string(a.x) + "+" + std::to_string(a.y);
}

std::string attributeOfElementWith(const std::string& xml, const std::string& marker, const std::string& attribute)
{
    const size_t at = xml.find(marker);
    if (at == std::string::npos)
        return {};
    const size_t start = xml.rfind('<', at);
    const size_t end = xml.find('>', at);
    const std::string element = xml.substr(start, end - start);
    // The leading space keeps a search for "name" from matching inside "filename=".
    const std::string key = " " + attribute + "=\"";
    const size_t a = element.find(key);
    if (a == std::string::npos)
        return {};
    const size_t v = a + key.size();
    return element.substr(v, element.find('"', v) - v);
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<std::string> filesEndingWith(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(d))
        {
            const std::string name = e->d_name;
            // The strict size test keeps the subtraction from wrapping below zero, and leaves out
            // a file named exactly like the suffix.
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(name);
        }
        closedir(d);
    }
    // readdir promises no order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    for (auto& n : names)
        n = folder + "/" + n;
    return names;
}

std::string makeToneWav(int channels, int seconds, double peak)
{
    constexpr int rate = 44100;
    const int frames = seconds * rate;
    std::string data;
    for (int i = 0; i < frames; ++i)
    {
        const auto s = static_cast<int16_t>(peak * std::sin(2.0 * M_PI * 440.0 * i / rate));
        for (int c = 0; c < channels; ++c)
        {
            data.push_back(static_cast<char>(s & 0xff));
            data.push_back(static_cast<char>((s >> 8) & 0xff));
        }
    }
    auto le32 = [](uint32_t v) {
        return std::string { char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24) };
    };
    auto le16 = [](uint16_t v) { return std::string { char(v & 0xff), char(v >> 8) }; };
    const auto blockAlign = static_cast<uint16_t>(2 * channels);
    // The 36 counts the header bytes after the RIFF size field: 4 for "WAVE", 24 for the format
    // chunk, 8 for the data chunk's head. One mono second has 88200 data bytes, giving 88236.
    return "RIFF" + le32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + le32(16) + le16(1)
           + le16(static_cast<uint16_t>(channels)) + le32(rate) + le32(static_cast<uint32_t>(rate * blockAlign))
           + le16(blockAlign) + le16(16) + "data" + le32(static_cast<uint32_t>(data.size())) + data;
}

} // namespace e2e
