// Fuzzes what a second start of the program sends to the running one over
// its socket: any bytes, from any program of the same user. They go the way
// a real message goes, through the application object to the main window,
// which splits them into file names and takes them as dropped files.
#include "fuzz/FuzzHome.h"
#include "library/core/Application.h"
#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "misc/BrevaluneApp.h"
#include "library/core/MessageManager.h"
#include "ui/MainWindow.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VOKA;

namespace
{
struct Running
{
    Running()
    {
        const std::string folder = fuzzsupport::makeScratchFolder("/tmp/fuzz-instance-message-XXXXXX");
        setenv("HOME", folder.c_str(), 1);
        setenv("BREVALUNE_PLATFORM", "headless", 1);
        MessageManager::getInstance();
        window = new MainWindow();
        window->showProjectsScreen(); // started: messages are acted on at once
    }

    MainWindow* window = nullptr;
    BrevaluneApp app;
};

Running& running()
{
    static Running r;
    return r;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& r = running();
    const String message(reinterpret_cast<const char*>(data), static_cast<int>(size));

    // The application object takes what follows its name and a slash.
    const String prefix = r.app.getApplicationName() + "/";
    if (message.startsWith(prefix.toCString()))
        r.app.secondInstanceStarted(message.substring(prefix.length()));
    else
        r.app.secondInstanceStarted(message);
    MessageManager::getInstance()->dispatchPendingMessages(1000);

    // The split must agree with the quoting that builds a command line.
    const StringArray parts = VOKAApplication::splitQuotedArguments(message);
    String joined;
    for (int i = 0; i < parts.size(); ++i)
        joined += VOKAApplication::quoteArgument(parts[i]) + " ";
    if (!(VOKAApplication::splitQuotedArguments(joined) == parts))
        std::abort();

    if (mainWindow != r.window || r.window->isInitialising())
        std::abort();
    return 0;
}
