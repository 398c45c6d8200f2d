// Frames per second of repainting a whole 1280 x 800 window: our blit through
// a shared-memory image (XShm) against plain XPutImage, which sends every
// pixel through the connection. Each frame is waited for (XSync), so the
// figures include the server's work. Uses DISPLAY when set, else starts a
// private Xvfb.
#include "platform/window/X11WindowSystem.h"
#include "tests/support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace platform::window;

// The window, the frame buffer and the rate printed by main all take their size from these two, so
// they must change together here. One frame is 1280 * 800 = 1,024,000 pixels of 4 bytes, or
// 4,096,000 bytes.
constexpr int width = 1280;
constexpr int height = 800;

// Ignores every event, so dispatching in the timed loop adds no painting of its own and each
// iteration stays at one blit.
struct QuietListener : WindowListener
{
    void windowMouseEvent(const MouseEvent&) override {}
    void windowKeyEvent(const KeyEvent&) override {}
    void windowBoundsChanged() override {}
    void windowFocusChanged(bool) override {}
    void windowNeedsDrawing(const Bounds&) override {}
    void windowFilesDropped(int, int, const std::vector<std::string>&) override {}
    void windowCloseRequested() override {}
};

// Built once and used by both benchmarks, so they paint the same window from the same buffer. When
// no display can be reached, system stays null and failure holds the reason; test system before
// touching the rest.
struct Screen
{
    std::unique_ptr<X11WindowSystem> system;
    QuietListener listener;
    WindowId window = 0;
    std::vector<uint32_t> frame;
    std::string failure;

    static Screen& get()
    {
        static Screen screen;
        return screen;
    }

private:
    Screen()
    {
        const char* name = std::getenv("DISPLAY");
        // An unset and an empty DISPLAY are treated alike. The null test has to come first, since
        // a std::string must not be built from a null pointer.
        std::string displayName = name != nullptr ? name : "";
        if (displayName.empty())
        {
            auto& server = testsupport::XvfbServer::shared();
            if (!server.isRunning())
            {
                failure = "no display: " + server.getFailure();
                return;
            }
            displayName = server.getDisplayName();
        }
        system = X11WindowSystem::open(displayName.c_str());
        if (system == nullptr)
        {
            failure = "cannot open display " + displayName;
            return;
        }
        window = system->createWindow("blit", 0, &listener);
        system->setBounds(window, { 0, 0, width, height });
        system->setVisible(window, true);
        Display* dpy = reinterpret_cast<Display*>(system->getDisplay());
        // Mapping is asynchronous, and drawing to a window that is not yet viewable would be lost.
        // Each attribute query is a round trip to the server, so the loop paces itself. After 1000
        // tries the setup goes on anyway, so a window that never appears cannot hang the program.
        for (int i = 0; i < 1000; ++i)
        {
            XWindowAttributes a {};
            if (XGetWindowAttributes(dpy, system->getNativeWindow(window), &a) && a.map_state == IsViewable)
                break;
            system->dispatchPending();
        }

        // Opaque pixels in rows without padding, row y starting at y * width. For x = 300, y = 5
        // the red byte is 300 & 0xff = 0x2c, green 0x05 and blue (300 ^ 5) & 0xff = 0x29, giving
        // 0xff2c0529.
        frame.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame[static_cast<size_t>(y) * width + x] =
                    0xff000000u | uint32_t(x & 0xff) << 16 | uint32_t(y & 0xff) << 8 | uint32_t((x ^ y) & 0xff);
    }
};

// Zero means not measured: a benchmark that was skipped or filtered out leaves it so, and main
// then prints no ratio. A later run of the same benchmark overwrites the earlier figure.
double framesPerSecond[2] = { 0, 0 }; // plain, shared

void repaint(benchmark::State& state, bool shared)
{
    Screen& screen = Screen::get();
    if (screen.system == nullptr)
    {
        state.SkipWithError(screen.failure.c_str());
        return;
    }
    // The window system is shared, so the mode left by the other benchmark has to be set anew on
    // each call.
    screen.system->setUseSharedMemory(shared);
    if (shared && !screen.system->canUseSharedMemory())
    {
        state.SkipWithError("the server offers no shared memory");
        return;
    }
    Display* dpy = reinterpret_cast<Display*>(screen.system->getDisplay());

    size_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    // The step of 4099 has no common factor with the 1,024,000 pixels, so every pixel is changed
    // once before one comes round again. The XOR flips the colour bits and leaves the top byte at
    // 0xff.
    for (auto _ : state)
    {
        // A different frame each time, as an application would paint.
        screen.frame[(n++ * 4099) % screen.frame.size()] ^= 0x00ffffffu;
        // The last argument is the row length in bytes: 1280 * 4 = 5120.
        screen.system->blit(screen.window, 0, 0, screen.frame.data(), width, height, width * 4);
        XSync(dpy, False);
        screen.system->dispatchPending();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double fps = static_cast<double>(state.iterations()) / took.count();
    // Asked again because the answer can change once a blit has tried to attach. The frames would
    // then not have gone through shared memory, so leave before the rate is stored.
    if (shared && !screen.system->canUseSharedMemory())
    {
        state.SkipWithError("the server refused to attach the shared memory");
        return;
    }
    framesPerSecond[shared ? 1 : 0] = fps;
    state.counters["fps"] = fps;
    // The cast makes the product 64 bits wide; in 32 bits it would overflow after 524 frames.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
}

void BM_RepaintWindowXShm(benchmark::State& state) { repaint(state, true); }
void BM_RepaintWindowXPutImage(benchmark::State& state) { repaint(state, false); }

// Real time: most of the work is the server's, not this process's.
BENCHMARK(BM_RepaintWindowXShm)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RepaintWindowXPutImage)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("same work: n/a: both paths send the same whole-window image each frame and wait for the server; "
                "the pixels are not read back\n");
    if (framesPerSecond[0] > 0 && framesPerSecond[1] > 0)
        std::printf("repaint %dx%d, frames per second: XShm %.1f, XPutImage %.1f, ratio (XShm/XPutImage) %.2f\n", width,
                    height, framesPerSecond[1], framesPerSecond[0], framesPerSecond[1] / framesPerSecond[0]);
    return 0;
}
