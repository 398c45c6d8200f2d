#pragma once

#include "library/core/Application.h"

#include <functional>
#include <memory>

/** The application object: brings every subsystem up in a fixed, logged
    order before the message loop starts and takes them down again after it
    has ended. Everything here runs on the message thread. */
class BrevaluneApp : public VOKA::VOKAApplication
{
public:
    BrevaluneApp();
    ~BrevaluneApp() override;

    void initialise(const VOKA::String& commandLine) override;
    void shutdown() override;

    VOKA::String getApplicationName() override { return "Brevalune"; }
    VOKA::String getApplicationVersion() override { return getVersionText(); }
    /** One copy per user: a second start hands its command line over and ends,
        so two copies never share settings, projects and the id counter. */
    bool allowsMultipleInstances() override { return false; }
    /** Acted on at once after start-up; while initialising the last one is
        kept for step 9. */
    void secondInstanceStarted(const VOKA::String& commandLine) override;
    /** Asks the main window to quit; nothing without one. */
    void quitRequested() override;

    /** "1.5.1.4", the edition text, then " (built: 26 March 2004)". */
    static VOKA::String getVersionText();

    /** The command line still to be handed to the main window. */
    VOKA::String getPendingCommandLine() const { return commandLine; }

    static constexpr int minimumScreenWidth = 750, minimumScreenHeight = 550;
    static constexpr int minimumMemoryMegabytes = 128;
    static constexpr double splashSeconds = 4.0;

    /** What start-up asks of the machine, and how it waits and quits;
        tests replace the parts they need to control. */
    struct Environment
    {
        std::function<VOKA::String()> executablePath;
        std::function<int()> physicalMemoryMegabytes;
        std::function<int()> processorSpeedMHz;
        /** One pause of the splash wait (100 ms). */
        std::function<void(int milliseconds)> sleep;
        /** Quit, ending the process after shut-down. */
        std::function<void()> quitAndTerminate;
        /** Called as each numbered step begins. */
        std::function<void(int step)> stepStarting;
    };
    static void setEnvironmentForTesting(const Environment& replacement);
    static void resetEnvironmentForTesting();

private:
    std::unique_ptr<VOKA::SystemWideLock> appLock;
    VOKA::String commandLine;

    bool runPreparation();
    void runSteps();
};
