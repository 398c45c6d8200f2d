#include "misc/Log.h"

#include "library/core/DebugOutput.h"
#include "library/core/File.h"
#include "library/core/FileOutputStream.h"
#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "library/core/Time.h"
#include "platform/window/WindowSystem.h"

using namespace VOKA;

namespace
{
// Installed and removed on the message thread at start-up and shut-down only.
BrevaluneLogger* installedLogger = nullptr;

void trimLogFile(const File& logFile)
{
    if (logFile.getSize() <= BrevaluneLogger::maxSizeBeforeTrimming)
        return;

    // A log that cannot be read is left whole rather than cut to what was read.
    const String text(logFile.readAsString());
    if (text.isEmpty())
        return;

    StringArray lines;
    lines.addLinesOf(text);

    const int excess = lines.size() - BrevaluneLogger::linesKeptByTrimming;

    // Replaced through a new file and a rename: a failure keeps the old log.
    (void) logFile.replaceWithText(lines.join("\r\n", excess > 0 ? excess : 0));
}
} // namespace

File BrevaluneLogger::getLogFile() { return File(File::getUserHomeDirectoryPath() + "/Library/Logs/BrevaluneLog.txt"); }

BrevaluneLogger::BrevaluneLogger()
{
    const File logFile(getLogFile());

    if (logFile.existsAsFile())
        trimLogFile(logFile);
    else
        (void) logFile.create(); // makes "~/Library/Logs" too

    logStream = logFile.createOutputStream(256).release();
}

BrevaluneLogger::~BrevaluneLogger() { delete logStream; }

void BrevaluneLogger::logMessage(const String& message)
{
    if (logStream == nullptr)
        return;

    String line(message);
    line += "\r\n";

    DebugOutput::writeLine(message);

    const ScopedLock sl(lock);
    // A line the log file refuses is lost: there is nowhere left to report it.
    (void) logStream->write(line.toCString(), line.length());
    (void) logStream->flush();
}

void startLogging()
{
    stopLogging();

    installedLogger = new BrevaluneLogger();
    Logger::setCurrentLogger(installedLogger);
    // the display gone, the process ends at once: the log says why
    platform::window::setLostDisplayAction([] { Logger::writeToLog("X connection lost"); });

    Logger::writeToLog(String());
    Logger::writeToLog(String::repeat("*", 58));
    Logger::writeToLog("Brevalune log started: " + Time::getCurrentTime().toString(true, true, true, false));
    Logger::writeToLog(String());
}

void stopLogging()
{
    platform::window::setLostDisplayAction(nullptr);
    Logger::setCurrentLogger(nullptr);
    delete installedLogger;
    installedLogger = nullptr;
}

void logException(const char* sourceFile, int line)
{
    Logger::writeToLog(String("! exception: ") + String(sourceFile != nullptr ? sourceFile : "") + ", " + String(line));
}
