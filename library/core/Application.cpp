/*
 * Runs an application from command line to exit. The main overloads funnel into one that takes
 * ownership of the app, lets a single instance through if the app wants that, initialises it and
 * runs the dispatch loop. A second copy sends its command line to the first, where NewAppListener
 * passes it to the app. Calling quit normally just stops the loop, after which main calls
 * shutdownApp to tear everything down in a fixed order.
 */
#include "library/core/Application.h"

#include "library/core/DeletedAtShutdown.h"
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "library/core/RandomGenerator.h"
#include "library/core/SystemInfo.h"
#include "library/core/Thread.h"
#include "library/core/Time.h"
#include "library/native/MessageQueueGlue.h"
#include "library/native/NativeInstanceChannel.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace VOKA
{
namespace
{

std::atomic<VOKAApplication*> runningApp { nullptr };
bool insideQuit = false;     // message thread only
bool insideShutdown = false; // message thread only

void endProcessNow()
{
    // _Exit need not write out buffered output, so all open output streams are flushed first.
    std::fflush(nullptr);
    std::_Exit(0); // other threads may still run: no static destructors
}

} // namespace

VOKAApplication* VOKAApplication::getInstance() noexcept { return runningApp.load(); }

void VOKAApplication::quit(bool terminateProcessAfterwards)
{
    if (insideQuit)
        return;
    insideQuit = true;

    auto* manager = MessageManager::getInstance();
    if (manager != nullptr && !manager->isQuitPosted())
    {
        // When the loop accepts the stop, main does the shutdown after the loop returns; only when
        // it does not is the shutdown done from here.
        if (!manager->stopDispatchLoop(terminateProcessAfterwards))
            shutdownApp(terminateProcessAfterwards);
    }

    insideQuit = false;
}

int VOKAApplication::main(int argc, char* argv[], VOKAApplication* app)
{
    if (argc > 0 && argv[0] != nullptr)
        File::setExecutablePath(argv[0]);

    // An argument holding a blank, a quote or a backslash is quoted, so that
    // "My Song.bvxedit" arrives as one; plain command lines stay as they were.
    String commandLine;
    for (int i = 1; i < argc; ++i)
    {
        const String argument(argv[i] != nullptr ? argv[i] : "");
        // An empty argument becomes a pair of quotes, as it would otherwise vanish between the
        // blanks when the line is split again.
        const bool needsQuotes = argument.isEmpty() || argument.containsAnyOf(" \t\r\n\"\\");
        commandLine += needsQuotes ? quoteArgument(argument) : argument;
        commandLine += " ";
    }
    return main(commandLine, app);
}

int VOKAApplication::main(const char* commandLine, VOKAApplication* app)
{
    return main(String(commandLine != nullptr ? commandLine : ""), app);
}

// A non-null app belongs to this method from here on: the early exits delete it themselves, and
// the normal path leaves that to shutdownApp.
int VOKAApplication::main(const String& commandLine, VOKAApplication* app)
{
    if (app == nullptr)
        return 0;

    runningApp.store(app);
    SystemInfo::initialisePlatform();

    auto* manager = MessageManager::getInstance();
    if (manager == nullptr)
    {
        // The library was shut down once in this process already.
        runningApp.store(nullptr);
        delete app;
        return 0;
    }

    RandomGenerator::getSystemRandom().setSeed(Time::currentTimeMillis());

    SystemWideLock* appLock = nullptr;
    std::unique_ptr<native::InstanceServer> instanceServer;
    if (!app->allowsMultipleInstances())
    {
        const String lockName = String("vokaAppLock_") + app->getApplicationName();
        appLock = new SystemWideLock(lockName);
        if (!appLock->enter(0))
        {
            // Another copy runs for this user: it gets our command line and
            // this one ends.
            const String message = app->getApplicationName() + "/" + commandLine.trim();
            (void) native::sendToRunningInstance(std::string(lockName.toCString()), std::string(message.toCString()));
            delete appLock;
            runningApp.store(nullptr);
            delete app;
            return 0;
        }

        instanceServer =
            native::InstanceServer::start(std::string(lockName.toCString()), [](const std::string& message) {
                if (auto* mm = MessageManager::getInstance())
                    mm->deliverBroadcastMessage(String(message.c_str(), static_cast<int>(message.size())));
            });
    }

    // SIGINT and SIGTERM ask the application to quit, through the loop.
    platform::events::routeQuitSignals(native::messageQueue());

    app->initialise(commandLine.trim());

    // Registered only after initialise has returned, so this listener does not call
    // secondInstanceStarted on an app that is still starting.
    auto* newAppListener = new NewAppListener();
    manager->registerBroadcastListener(newAppListener);

    manager->runDispatchLoop();

    instanceServer.reset();
    manager->deregisterBroadcastListener(newAppListener);
    delete newAppListener;

    const bool terminate = manager->shouldTerminateAfterLoop();

    // Released before the shutdown, so a new copy can take the lock while this one is still
    // closing down.
    if (appLock != nullptr)
    {
        appLock->exit();
        delete appLock;
    }

    shutdownApp(terminate);
    return 0;
}

void VOKAApplication::shutdownApp(bool terminateProcess)
{
    if (insideShutdown)
        return;

    // Null when quit has already done the shutdown directly; the later call from main then ends
    // here instead of deleting the app twice.
    auto* app = runningApp.load();
    if (app == nullptr)
        return;

    insideShutdown = true;

    platform::events::stopRoutingQuitSignals();

    // The app is still reachable through getInstance during its own shutdown and deleteAll. The
    // pointer is cleared before the delete, so that nobody is handed an object under destruction.
    app->shutdown();
    DeletedAtShutdown::deleteAll();

    runningApp.store(nullptr);
    delete app;

    Thread::stopAllThreads(3000);

    if (terminateProcess)
        endProcessNow();

    insideShutdown = false;
}

// Wraps the text in quotes and puts a backslash before each inner quote or backslash, which
// splitQuotedArguments undoes: say "hi" becomes "say \"hi\"".
String VOKAApplication::quoteArgument(const String& text)
{
    String quoted("\"");
    for (const char* c = text.toCString(); *c != 0; ++c)
    {
        if (*c == '"' || *c == '\\')
            quoted += '\\';
        quoted += *c;
    }
    quoted += '"';
    return quoted;
}

// Splits at blanks outside quotes and drops the quotes, so a "My Song" "" gives three arguments,
// the last one empty. Quotes may open in mid-word: x"1 2"y gives x1 2y. An unclosed quote runs to
// the end of the line.
StringArray VOKAApplication::splitQuotedArguments(const String& commandLine)
{
    StringArray arguments;
    const char* c = commandLine.toCString();

    for (;;)
    {
        while (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n')
            ++c;
        if (*c == 0)
            break;

        String argument;
        bool inQuotes = false;
        for (; *c != 0; ++c)
        {
            if (inQuotes)
            {
                // A backslash escapes only inside quotes; elsewhere, or as the very last
                // character, it is kept as it is.
                if (*c == '\\' && c[1] != 0)
                    argument += *++c;
                else if (*c == '"')
                    inQuotes = false;
                else
                    argument += *c;
            }
            else if (*c == '"')
                inQuotes = true;
            else if (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n')
                break;
            else
                argument += *c;
        }
        arguments.add(argument);
    }
    return arguments;
}

//==============================================================================
SystemWideLock::~SystemWideLock() { exit(); }

// Nested calls only raise the count; the file is locked by the first. A failed attempt leaves the
// count at 0, so it needs no matching exit.
bool SystemWideLock::enter(int timeOutMs)
{
    if (count == 0)
    {
        handle = native::lockInstanceFile(std::string(name.toCString()), timeOutMs);
        if (handle < 0)
            return false;
    }
    ++count;
    return true;
}

void SystemWideLock::exit()
{
    // With a count of 0 this does nothing, which lets the destructor call it again after an
    // explicit exit.
    if (count > 0 && --count == 0)
    {
        native::unlockInstanceFile(handle);
        handle = -1;
    }
}

//==============================================================================
void NewAppListener::actionCallback(const String& message)
{
    auto* app = VOKAApplication::getInstance();
    if (app == nullptr)
        return;

    // The slash ends the name, so an app called Edit ignores "Editor/a.wav", while Editor receives
    // "a.wav".
    const String prefix = app->getApplicationName() + "/";
    if (message.startsWith(prefix))
        app->secondInstanceStarted(message.substring(prefix.length()));
}

} // namespace VOKA
