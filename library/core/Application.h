#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/String.h"
#include "library/core/StringArray.h"

namespace VOKA
{

/** Base of the application object. The program's entry makes one and hands
    it to main(), which brings the library up, calls initialise(), runs the
    message loop until quit() and then shuts everything down in order. */
class VOKAApplication
{
public:
    VOKAApplication() = default;
    virtual ~VOKAApplication() = default;

    VOKAApplication(const VOKAApplication&) = delete;
    VOKAApplication& operator=(const VOKAApplication&) = delete;

    /** Start-up, with the arguments joined by single blanks (an argument
        holding a blank, a quote or a backslash quoted, see quoteArgument()). */
    virtual void initialise(const String& commandLine) = 0;
    /** Called once after the loop has ended. */
    virtual void shutdown() = 0;
    virtual String getApplicationName() = 0;
    virtual String getApplicationVersion() { return String(); }
    virtual bool allowsMultipleInstances() { return true; }
    /** Another start's command line, or the quoted paths of documents the
        desktop asks to open (see quoteArgument()). */
    virtual void secondInstanceStarted(const String& commandLine) { (void) commandLine; }
    /** The desktop or a quit signal asks the application to quit. */
    virtual void quitRequested() { quit(false); }

    /** The running application; null before main() and after shut-down. */
    static VOKAApplication* getInstance() noexcept;

    /** Ends the message loop (or, when the stop cannot be posted, shuts down
        at once). A second call after the stop was posted does nothing. */
    static void quit(bool terminateProcessAfterwards);

    /** The entry: joins argv[1..] with blanks (quoting those that need it)
        and runs the application; a second start of an application that
        allows one instance hands its command line to the first and ends. The
        application is main()'s to delete. Returns 0 unless the process ended. */
    static int main(int argc, char* argv[], VOKAApplication* app);
    static int main(const char* commandLine, VOKAApplication* app);
    static int main(const String& commandLine, VOKAApplication* app);

    /** The shut-down sequence; does nothing while one runs or without an application. */
    static void shutdownApp(bool terminateProcess);

    /** Puts text in double quotes, escaping quotes and backslashes inside it,
        so that a file name can never add or split arguments. */
    static String quoteArgument(const String& text);

    /** Splits a command line into arguments: blanks separate them; a double-
        quoted part may hold blanks, and a backslash inside quotes takes the
        next character as it is. The reverse of joining quoteArgument()s. */
    static StringArray splitQuotedArguments(const String& commandLine);
};

/** A lock shared by every process that uses the same name. On this platform
    it is an flock on a file in the user's runtime folder, so it keeps
    out every other process of the same user that asks under that name. */
class SystemWideLock
{
public:
    explicit SystemWideLock(const String& name) : name(name) {}
    ~SystemWideLock();

    SystemWideLock(const SystemWideLock&) = delete;
    SystemWideLock& operator=(const SystemWideLock&) = delete;

    bool enter(int timeOutMs);
    void exit();

private:
    int handle = -1;
    String name;
    int count = 0;
};

/** Passes the text another start of the application sends on to
    secondInstanceStarted(). */
class NewAppListener final : public ActionListener
{
public:
    void actionCallback(const String& message) override;
};

} // namespace VOKA
