/*
 * Takes the application from launch to exit. initialise() keeps the command line, makes the checks
 * in runPreparation() and, if they pass, goes through the numbered steps of runSteps(), which open
 * the main window, load projects, devices and plug-ins behind a splash, and then act on the
 * command line. shutdown() takes things down again, window first. Sleeping, quitting and the
 * questions about path, memory and processor go through the Environment hooks, so a test can
 * replace them.
 */
#include "misc/Setup.h"
#include "misc/BrevaluneApp.h"

#include "external/ExternalControllerManager.h"
#include "filters/FilterManager.h"
#include "filters/vst/VSTPluginManager.h"
#include "library/core/File.h"
#include "library/core/Logger.h"
#include "library/core/MessageManager.h"
#include "library/core/SystemInfo.h"
#include "library/core/Thread.h"
#include "library/core/Time.h"
#include "library/graphics/Font.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/Component.h"
#include "library/gui/Desktop.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "misc/Log.h"
#include "misc/PluginHooks.h"
#include "misc/TempDirectory.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/ProjectManager.h"
#include "model/SelectableUpdateTimer.h"
#include "playback/DeviceManager.h"
#include "playback/SampleBuffer.h"
#include "ui/MainWindow.h"
#include "wave/AudioFormatManager.h"

using namespace VOKA;

namespace
{

// One set of hooks serves the whole process. An empty hook means the real system is asked, so a
// test fills in only those it wants to replace.
BrevaluneApp::Environment& environment()
{
    static BrevaluneApp::Environment env;
    return env;
}

String executablePath()
{
    if (environment().executablePath)
        return environment().executablePath();
    return File::getExecutableFile().fullPath;
}

int physicalMemoryMegabytes()
{
    if (environment().physicalMemoryMegabytes)
        return environment().physicalMemoryMegabytes();
    return SystemInfo::physicalMemoryMegabytes();
}

int processorSpeedMHz()
{
    if (environment().processorSpeedMHz)
        return environment().processorSpeedMHz();
    return SystemInfo::processorSpeedMHz();
}

void pause(int milliseconds)
{
    if (environment().sleep)
        environment().sleep(milliseconds);
    else
        Thread::sleep(milliseconds);
}

void quitAndTerminate()
{
    if (environment().quitAndTerminate)
        environment().quitAndTerminate();
    else
        VOKAApplication::quit(true);
}

void stepStarting(int step)
{
    // Logged before the step's work begins, so after a failed start the last "step" line in the
    // log names the step that was running.
    Logger::writeToLog("step " + String(step) + "..");
    if (environment().stepStarting)
        environment().stepStarting(step);
}

void alert(const String& title, const String& message) { AlertWindow::showMessageBox(1, title, message, "ok"); }

/** Removable disks and disk images are mounted under these on Linux. */
bool isOnRemovableMedia(const String& path)
{
    // The closing slashes keep a folder such as "/mediafiles/" from matching.
    return path.startsWithIgnoreCase("/media/") || path.startsWithIgnoreCase("/run/media/");
}

} // namespace

//==============================================================================
BrevaluneApp::BrevaluneApp() = default;

BrevaluneApp::~BrevaluneApp() { commandLine = String(); }

void BrevaluneApp::setEnvironmentForTesting(const Environment& replacement) { environment() = replacement; }

void BrevaluneApp::resetEnvironmentForTesting() { environment() = Environment(); }

String BrevaluneApp::getVersionText()
{
    // The edition text stands between the number and the build date.
    static const char* const editionText = "";

    const Time built = getBuildDate();
    return String("1.5.1.4") + editionText + " (built: " + String(built.getDayOfMonth()) + " "
           + Time::getMonthName(built.getMonth(), false) + " " + String(built.getYear()) + ")";
}

//==============================================================================
void BrevaluneApp::initialise(const String& commandLineToUse)
{
    try
    {
        // Kept until step 9, when the window is ready to act on it; secondInstanceStarted() may
        // replace it before then.
        commandLine = commandLineToUse;
        if (runPreparation())
            runSteps();
    }
    catch (...)
    {
        // Anything thrown by the preparation or a step ends start-up at that point. What was
        // already built is not taken down here.
        Logger::writeToLog("!emergency exit");
        quitAndTerminate();
    }
}

// Returns false only when the screen is too small. Removable media and low memory bring up a
// warning, and start-up goes on.
bool BrevaluneApp::runPreparation()
{
    // Held for other copies to see; start-up never enters it.
    appLock = std::make_unique<SystemWideLock>("brevalune_lock");
    // The alerts below can appear before any window exists; a null pointer is how quitRequested()
    // and secondInstanceStarted() can tell.
    mainWindow = nullptr;

    // Every Linux this builds on is new enough: the system version check passes.

    startLogging();

    const String exePath = executablePath();
    if (isOnRemovableMedia(exePath))
        alert("Brevalune",
              "Although it's possible to run Brevalune from a disk image or removable drive, we recommend that you "
              "copy the Brevalune application into your 'Applications' directory before running it...");

    performFirstRunSetup();

    const Rectangle screen = Desktop::getInstance().getMainMonitorArea();
    // One short side is enough to refuse. The return is needed because a replaced quit hook may
    // come back, and the steps must not run after it.
    if (screen.getWidth() < minimumScreenWidth || screen.getHeight() < minimumScreenHeight)
    {
        alert(getApplicationName(), "Sorry - to run properly, you need a screen area of at least 800x600");
        quitAndTerminate();
        return false;
    }

    if (physicalMemoryMegabytes() < minimumMemoryMegabytes)
        alert("Memory Warning",
              "This machine has less memory than the minimum recommended amount for running Brevalune (128Mb).\n\n"
              "You can continue running, but this is likely to cause very poor performance and your machine may "
              "become unresponsive.");

    setAppSetting("applicationFile", exePath);
    setAppSetting("applicationVersion", getApplicationVersion());

    const int cpuSpeed = processorSpeedMHz();

    Logger::writeToLog(getApplicationVersion());
    Logger::writeToLog(exePath);
    Logger::writeToLog("OS: " + SystemInfo::operatingSystemName());

    // DejaVu stands in for Verdana wherever the typeface is looked up.
    Font::setDefaultSansSerifFontName("Verdana");

    stepStarting(1);
    Logger::writeToLog("cpu speed = " + String(cpuSpeed));
    return true;
}

void BrevaluneApp::runSteps()
{
    stepStarting(2);
    AudioFormatManager::getInstance();
    loadColourScheme();
    SampleBuffer::initialiseNoiseTable();
    auto* window = new MainWindow();
    // Set before initialise() runs, so code reached from there already finds the window through
    // the shared pointer.
    mainWindow = window;
    window->initialise();
    // Comes before steps 5 and 6, so a warning left by the last run is seen before the devices are
    // opened and the plug-ins scanned again.
    showDeadMansPedalMessage();

    stepStarting(3);
    if (SelectableUpdateTimer::getInstance() == nullptr)
        new SelectableUpdateTimer();

    stepStarting(4);
    window->showInitialisingState();
    // The splash time counts from here, so loading uses it up: were splashSeconds 3 and steps 5
    // and 6 took 2 seconds, step 7 would wait about 1 more, and after 4 seconds of loading it
    // would not wait at all. The unsigned subtraction stays right if the counter wraps round to 0.
    const uint32 splashStart = Time::getMillisecondCounter();

    stepStarting(5);
    if (auto* projects = ProjectManager::getInstance())
        projects->loadAllProjects();
    Logger::writeToLog("devices..");
    if (auto* devices = DeviceManager::getInstance())
        devices->initialise();
    (void) startReWire();

    stepStarting(6);
    // the plug-in scan reports what it examines on the splash
    VSTPluginManager::setStartupMessageHandler([window = window](const String& text) {
        if (window != nullptr)
            window->setInitialisingMessage(text);
    });
    if (auto* filters = FilterManager::getInstance())
        filters->scanForPlugins();
    // The handler holds a pointer to this window, so it is removed as soon as the scan ends; a
    // later scan must not write to the splash or reach a window that has gone.
    VSTPluginManager::setStartupMessageHandler(nullptr);
    ExternalControllerManager::getInstance();

    stepStarting(7);
    window->setInitialisingMessage("initialising...");
    // A user who asked to quit meanwhile is not kept waiting for the splash.
    while (Time::getMillisecondCounter() - splashStart < static_cast<uint32>(splashSeconds * 1000.0)
           && !(mainWindow != nullptr && mainWindow->isQuitWaitingForStartUp()))
    {
        pause(100);
        // Messages are dispatched between the short sleeps so that the splash can repaint and a
        // request to quit can arrive and end the wait.
        MessageManager::getInstance()->dispatchPendingMessages(2000);
    }

    stepStarting(8);
    // The messages handled during the wait may have closed the window, so from here on the shared
    // pointer is tested each time and the local one is no longer used.
    if (mainWindow != nullptr)
        mainWindow->showProjectsScreen();

    stepStarting(9);
    if (mainWindow != nullptr)
        mainWindow->handleCommandLine(commandLine);
    // Cleared once handed over, so the same command line is not acted on twice.
    commandLine = String();
    Edit::deleteStaleFreezeFiles();

    stepStarting(10);
    Logger::writeToLog("finished init sequence..");
}

//==============================================================================
void BrevaluneApp::shutdown()
{
    // The window goes first, while the device manager and the temporary folder that its contents
    // may use still exist.
    delete mainWindow;
    mainWindow = nullptr;

    if (auto* temp = TempDirectory::getInstance())
        temp->cleanUp();

    delete DeviceManager::getInstanceIfExists();

    saveNextUID();

    TempDirectory::deleteInstance();

    if (appLock != nullptr)
        appLock->exit();
    appLock.reset();

    Logger::writeToLog("finished shutdown");
    stopLogging();
}

void BrevaluneApp::secondInstanceStarted(const String& newCommandLine)
{
    // Before the window is ready the new command line takes the place of the stored one and is
    // acted on at step 9. Only the latest is kept: if two arrive during loading, the first is
    // dropped.
    if (mainWindow != nullptr && !mainWindow->isInitialising())
        mainWindow->handleCommandLine(newCommandLine);
    else
        commandLine = newCommandLine;
}

void BrevaluneApp::quitRequested()
{
    // With no live window, as during the alerts of runPreparation(), only an open modal box can
    // take the request; with neither, nothing happens.
    if (Component::isValidComponent(mainWindow))
        mainWindow->requestQuit();
    else if (auto* modal = Component::getModalComponent())
        modal->exitModalState(0); // a start-up alert, dismissed with nothing chosen: start-up goes on, or ends
}
