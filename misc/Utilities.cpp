/*
 * Gathers small services the rest of the program shares: unique ids, decibel and fader arithmetic,
 * text for times and levels, cached settings, pacing of threads, folders, file-type tests and
 * error messages. Several settings sit in atomics with a "not yet read" state; the first query
 * fills them from the stored settings. Ids come from one atomic counter, started from a saved
 * value under a lock. yieldForAudioThread() acts on flags set by setRealtime(),
 * loadRealtimeSetting() and setCpuLoadHigh(). Error messages go to a handler registered at run
 * time.
 */
#include "misc/Utilities.h"

#include "library/audio/AiffAudioFileFormat.h"
#include "library/audio/WavAudioFileFormat.h"
#include "library/core/Logger.h"
#include "library/core/RandomGenerator.h"
#include "library/core/StringArray.h"
#include "library/core/Thread.h"
#include "library/core/URL.h"
#include "library/core/Utf8.h"
#include "library/graphics/AffineTransform.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "playback/DeviceManager.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

using namespace VOKA;

namespace
{
constexpr float minusInfinityDb = -100.0f;

// Ids may be asked for from task threads as well as the message thread, and a
// duplicate id would confuse two items: the counter is atomic.
std::atomic<uint32> uidCounter { 0 };
std::atomic<bool> uidLoaded { false };
std::mutex uidLoadLock;

std::atomic<bool> realtimeOn { false };
std::atomic<bool> cpuLoadHigh { false };
std::atomic<int> yieldCountdown { 128 };

std::atomic<int> waveformsVisibleCache { -1 }; // -1 not yet read, 0 off, 1 on
std::atomic<int> middleCOctaveCache { 999 };   // 999: not yet read
std::atomic<bool> antiDenormalNoise { false };
std::atomic<bool> antiDenormalNoiseLoaded { false };

void loadUIDCounterIfNeeded()
{
    if (uidLoaded.load())
        return;

    const std::lock_guard<std::mutex> guard(uidLoadLock);
    if (uidLoaded.load())
        return;

    const int randomStart = RandomGenerator::getSystemRandom().nextInt() & 0x3fffffff;
    // With 5000 saved, the counter becomes 6000 | 1 = 6001 and the first id given out is 6002. The
    // random start counts only when no nextUID has been saved.
    const uint32 saved = (uint32) getAppSettingInt("nextUID", randomStart);

    // More than 1000 above the last saved value, so ids handed out after that
    // save by a run that then crashed are not handed out again.
    uidCounter.store((saved + 1000u) | 1u);
    // Set after the counter, since the test at the top skips the lock and would otherwise let ids
    // start from 0.
    uidLoaded.store(true);
}

String userSettingValue(const char* name, const String& defaultValue)
{
    if (auto* settings = UserSettings::getInstance())
        return settings->getValue(name, defaultValue);
    return defaultValue;
}

void setUserSettingValue(const char* name, const String& value)
{
    if (auto* settings = UserSettings::getInstance())
        settings->setValue(name, value);
}
} // namespace

//==============================================================================
Time getBuildDate()
{
    StringArray parts;
    parts.tokenise(__DATE__, false); // "Mar 26 2004" (the day may be blank-padded)

    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (parts[0].equalsIgnoreCase(Time::getMonthName(m, true)))
            month = m;

    return Time(parts[2].toInt(), month, parts[1].toInt(), 12, 0, 0);
}

Array<int> getVersionNumbers(const String& version)
{
    StringArray parts;
    parts.tokenise(version, ".", "");

    Array<int> numbers;
    for (int i = 0; i < parts.size(); ++i)
        numbers.add(parts[i].toInt());
    return numbers;
}

//==============================================================================
float dbToGain(float db) noexcept { return std::pow(10.0f, db * 0.05f); }

// The test keeps log10 away from 0 and negative gains. A gain of 0.5 gives about -6.02 dB. Silence
// doesn't survive the round trip: 0 becomes -100 dB, and dbToGain() makes that 0.00001.
float gainToDb(float gain) noexcept { return gain > 0.0f ? 20.0f * std::log10(gain) : minusInfinityDb; }

// Natural exponent, not base 10: position 1 is +6 dB and 0 dB sits at exp(-0.3), about 0.741.
float dbToVolumeFaderPosition(float db) noexcept { return db > minusInfinityDb ? std::exp((db - 6.0f) * 0.05f) : 0.0f; }

float volumeFaderPositionToDb(float position) noexcept
{
    // Undoes dbToVolumeFaderPosition(): 0.5 gives 20 * -0.693 + 6, about -7.86 dB. Tiny positions
    // aren't held at the floor; 0.001 gives about -132 dB.
    return position > 0.0f ? 20.0f * std::log(position) + 6.0f : minusInfinityDb;
}

float volumeFaderPositionToGain(float position) noexcept
{
    return position > 0.0f ? std::pow(10.0f, (20.0f * std::log(position) + 6.0f) * 0.05f) : 0.0f;
}

float gainToVolumeFaderPosition(float gain) noexcept
{
    return gain > 0.0f ? std::exp((20.0f * std::log10(gain) - 6.0f) * 0.05f) : 0.0f;
}

float volumeFaderPositionToHalfGain(float position) noexcept { return 0.5f * volumeFaderPositionToGain(position); }

void panVolumeToGains(float position, float& leftGain, float& rightGain, float pan) noexcept
{
    const float g = volumeFaderPositionToGain(position);
    // pan moves level from one side to the other while the sum stays 2g. With g = 1 and pan = 0.5
    // the gains are 0.5 and 1.5; beyond -1 or 1 one side would turn negative.
    leftGain = g - g * pan;
    rightGain = g + g * pan;
}

void gainsToPanVolume(float& position, float& pan, float leftGain, float rightGain) noexcept
{
    // The mean restores g, because the pan terms cancel: gains 0.5 and 1.5 give mean 1 and pan
    // (1.5 - 1) / 1 = 0.5. A mean of 0 gives pan 0, which avoids dividing by zero.
    const float mean = (leftGain + rightGain) * 0.5f;
    position = gainToVolumeFaderPosition(mean);
    pan = mean != 0.0f ? (rightGain - mean) / mean : 0.0f;
}

float getFadeCurveGain(float proportion, int fadeType) noexcept
{
    const float x = proportion * 1.5707964f;

    switch (fadeType)
    {
        case 2: return std::sin(x);
        case 3: return 1.0f - std::cos(x);
        case 4: return proportion * std::sin(x) + (1.0f - proportion) * (1.0f - std::cos(x));
        default: return proportion;
    }
}

//==============================================================================
String dbToString(float db, float minusInfinity, int numDecimalPlaces)
{
    if (db >= 0.0f)
        return "+" + String(db, numDecimalPlaces) + " dB";

    if (db <= minusInfinity)
        return "-INF dB";

    return String(db, numDecimalPlaces) + " dB";
}

String gainToDbString(float gain, float minusInfinity, int numDecimalPlaces)
{
    return dbToString(gainToDb(gain), minusInfinity, numDecimalPlaces);
}

String secondsToTimeString(double seconds, int subdivisionsPerSecond, bool alwaysShowHours)
{
    const char* sign = seconds < 0.0 ? "-" : "";
    double s = std::fabs(seconds);
    if (!std::isfinite(s) || s > 2.0e9)
        s = 0.0; // nothing sensible to show; never overflow the fields below

    const auto whole = (int64) std::floor(s);
    String text;

    if (alwaysShowHours || s >= 3600.0)
        text =
            String::format("%s%d:%02d:%02d", sign, (int) (whole / 3600), (int) ((whole / 60) % 60), (int) (whole % 60));
    else
        text = String::format("%s%d:%02d", sign, (int) (whole / 60), (int) (whole % 60));

    if (subdivisionsPerSecond > 0)
    {
        const auto fraction = (int64) std::llround(s * subdivisionsPerSecond) % subdivisionsPerSecond;
        // Width of the largest fraction: 1000 subdivisions give "999" and so 3 digits, 25 give
        // "24" and 2, so that 4 is printed as ".04".
        const int digits = String(subdivisionsPerSecond - 1).length();
        text << String::format(".%0*d", digits, (int) fraction);
    }

    return text;
}

String abbreviatePathToFit(const String& path, const Font& font, int maxWidth)
{
    String text(path);

    // Each pass drops the leading folder: "/Users/jo/a.wav" becomes ".../jo/a.wav", then
    // ".../a.wav", then "a.wav". A bare file name is returned even if it is too wide, so the loop
    // ends.
    while (font.getStringWidth(text) >= maxWidth)
    {
        // Steps over the "..." put there by the pass before; without this the same slash would be
        // found again and the text would never shrink.
        int start = 0;
        while (start < text.length() && (text[start] == '.' || text[start] == '/'))
            ++start;
        text = text.substring(start);

        const int slash = text.indexOfChar('/');
        if (slash < 0)
            return text;

        text = "..." + text.substring(slash);
    }

    return text;
}

String makeTimestampedName(const String& prefix)
{
    const Time now(Time::getCurrentTime());
    // The month counts from 0, hence + 1. The hour isn't padded: 9:05:07 ends the name with
    // "_90507". Two calls within one second with the same prefix give the same name.
    return String::format("%s_%02d%02d%02d_%d%02d%02d", prefix.toCString(), now.getYear() % 100, now.getMonth() + 1,
                          now.getDayOfMonth(), now.getHours(), now.getMinutes(), now.getSeconds());
}

//==============================================================================
int getNextUID()
{
    loadUIDCounterIfNeeded();
    return (int) (uidCounter.fetch_add(1u) + 1u);
}

int getNextUIDBelow(int limit)
{
    // With a limit of 1 each remainder is 0 and the loop below would never end; at 2 the one
    // possible answer is 1.
    if (limit < 2)
        limit = 2;

    // 0 means "none" to the callers (a project with id 0 can never be saved):
    // draw again until the answer is not 0.
    for (;;)
    {
        // The mask drops the sign bit, as ids past 0x7fffffff turn negative. Remainders repeat, so
        // unlike getNextUID() the result isn't unique: with limit 10, ids 6002 and 6012 both give
        // 2.
        const int value = (getNextUID() & 0x7fffffff) % limit;
        if (value != 0)
            return value;
    }
}

void saveNextUID()
{
    loadUIDCounterIfNeeded();
    setAppSettingInt("nextUID", (int) (uidCounter.fetch_add(1u) + 1u), false);
}

//==============================================================================
bool areWaveformsVisible()
{
    if (waveformsVisibleCache.load() < 0)
        waveformsVisibleCache.store(userSettingValue("waveformsVisible", "1").toInt() > 0 ? 1 : 0);
    return waveformsVisibleCache.load() != 0;
}

void setWaveformsVisible(bool visible)
{
    waveformsVisibleCache.store(visible ? 1 : 0);
    setUserSettingValue("waveformsVisible", visible ? "1" : "0");
}

String getUserName() { return userSettingValue("userName", "unnamed"); }

void setUserName(const String& name)
{
    // Keeps ASCII only, so a character is one byte and the cut at 32 can't split one. "DJ #7!" is
    // stored as "DJ 7".
    const String kept(name.keepChars("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_ ").trim());
    setUserSettingValue("userName", utf8::cutToBytes(kept, 32));
}

int getMiddleCOctave()
{
    if (middleCOctaveCache.load() == 999)
        middleCOctaveCache.store(userSettingValue("middleC_Octave", "4").toInt());
    return middleCOctaveCache.load();
}

void setMiddleCOctave(int octave)
{
    middleCOctaveCache.store(octave);
    setUserSettingValue("middleC_Octave", String(octave));
}

float getPreviewVolumeDb() { return getAppSetting("previewDb", "-3").toFloat(); }

void setPreviewVolumeDb(float db, bool applyNow)
{
    db = db < -50.0f ? -50.0f : (db > 3.0f ? 3.0f : db);
    // Nine significant digits are enough to bring a float back unchanged from its text.
    setAppSetting("previewDb", String::format("%.9g", (double) db), false);

    if (applyNow)
        if (auto* dm = DeviceManager::getInstanceIfExists())
            dm->setOutputVolumeDb(db);
}

bool isAntiDenormalNoiseEnabled()
{
    if (!antiDenormalNoiseLoaded.load())
    {
        antiDenormalNoise.store(getAppSettingBool("addAntiDenormalNoise", false));
        antiDenormalNoiseLoaded.store(true);
    }
    return antiDenormalNoise.load();
}

void setAntiDenormalNoiseEnabled(bool enabled)
{
    setAppSettingBool("addAntiDenormalNoise", enabled, false);
    antiDenormalNoiseLoaded.store(false);
}

bool loadRealtimeSetting()
{
    realtimeOn.store(getAppSettingBool("useRealtime", false));
    return realtimeOn.load();
}

void setRealtime(bool useRealtime)
{
    realtimeOn.store(useRealtime);
    setAppSettingBool("useRealtime", useRealtime, false);
    Logger::writeToLog(useRealtime ? "realtime on" : "realtime off");
}

//==============================================================================
void setCpuLoadHigh(bool loadIsHigh) { cpuLoadHigh.store(realtimeOn.load() && loadIsHigh); }

void yieldForAudioThread()
{
    if (cpuLoadHigh.load())
    {
        Thread::sleep(1);
        yieldCountdown.store(128);
    }
    else if (realtimeOn.load())
    {
        // fetch_sub() returns the count before the subtraction, so starting at 128 the 128th call
        // sleeps. Threads share the counter; <= also catches calls that take it below 1 before it
        // is reset.
        if (yieldCountdown.fetch_sub(1) <= 1)
        {
            Thread::sleep(1);
            yieldCountdown.store(128);
        }
    }
}

//==============================================================================
File getCacheDirectory(bool createIfMissing)
{
    const File folder(File(File::getUserHomeDirectoryPath() + "/Library").getChildFile("Caches/Brevalune"));

    // A failure is only logged and the path is returned all the same, so a caller can't take the
    // folder to exist.
    if (createIfMissing && !folder.createDirectory())
        Logger::writeToLog("can't create cache directory: " + folder.fullPath);

    return folder;
}

namespace
{
std::unique_ptr<File> applicationFolderForTesting;
}

File getApplicationFolder()
{
    if (applicationFolderForTesting != nullptr)
        return *applicationFolderForTesting;
    // There is no bundle on this system: the executable's own folder.
    return File::getExecutableFile().getParentDirectory();
}

namespace
{
std::mutex helpFolderLock;
File helpFolderForTesting;
bool helpFolderReplaced = false;
} // namespace

void setApplicationFolderForTesting(const File* folder)
{
    applicationFolderForTesting = folder != nullptr ? std::make_unique<File>(*folder) : nullptr;
}

File getHelpIndexFile()
{
    {
        const std::lock_guard<std::mutex> guard(helpFolderLock);
        if (helpFolderReplaced)
            return helpFolderForTesting.getChildFile("index.html");
    }
    return getApplicationFolder().getChildFile("docs").getChildFile("index.html");
}

void setHelpFolderForTesting(const File& folder)
{
    const std::lock_guard<std::mutex> guard(helpFolderLock);
    helpFolderForTesting = folder;
    helpFolderReplaced = folder.fullPath.isNotEmpty() && folder != File();
}

void showHelpPages()
{
    const File index(getHelpIndexFile());

    if (index.existsAsFile())
        URL(index.fullPath).launchInDefaultBrowser();
    else
        AlertWindow::showMessageBox(2, "Brevalune", "Can't find any help documentation!", "ok");
}

void drawWarningMark(GraphicsContext& g, int x, int y, int width, int height)
{
    const float ex = x + 1.5f, ey = y + 1.5f, ew = width - 3.0f, eh = height - 3.0f;

    g.setColour(Colour(0xffe8a317));
    g.fillEllipse(ex, ey, ew, eh);

    Path mark;
    Font(0.8f * height, Font::bold).addTextToPath(mark, "!");

    float px, py, pw, ph;
    mark.getBounds(px, py, pw, ph);

    g.setColour(Colour(0xff000000));
    // The glyph's outline may not begin at 0, so px and py are taken off. With x 0 and width 20,
    // ew is 17; an outline 3 wide from px = 2 moves by 1.5 + 7 - 2 = 6.5 and lies from 8.5 to
    // 11.5, centred on 10.
    g.fillPath(mark, AffineTransform().translated(ex + (ew - pw) * 0.5f - px, ey + (eh - ph) * 0.5f - py));
}

//==============================================================================
bool isMidiFile(const File& file)
{
    return file.hasFileExtension(".mid") || file.hasFileExtension(".rmi") || file.hasFileExtension(".rmid")
           || file.hasFileExtension(".midi");
}

bool isWavOrAiffFile(const File& file)
{
    // Asked of the library's formats until the audio format manager exists.
    WavAudioFileFormat wav;
    AiffAudioFileFormat aiff;
    return wav.canHandleFile(file) || aiff.canHandleFile(file);
}

bool isOggFile(const File& file) { return file.hasFileExtension(".ogg"); }
bool isEditFile(const File& file) { return file.hasFileExtension(".bvxedit") || file.hasFileExtension(".xml"); }
bool isArchiveFile(const File& file) { return file.hasFileExtension(".bvxarch"); }
bool isProjectFile(const File& file) { return file.hasFileExtension(".brevalune"); }

//==============================================================================
bool isSampleCheckingEnabled() noexcept { return false; }
void checkSamples(const float*, int) noexcept {}
void prepareProcessingThread() noexcept {}
void playbackStateHook(bool) noexcept {}

//==============================================================================
namespace
{
std::mutex bubbleLock;
// Callers hold bubbleLock. Being a local static, the handler is built on first use, so setting it
// works even while the program's other static objects are still being made.
std::function<void(const String&)>& bubbleHandler()
{
    static std::function<void(const String&)> handler;
    return handler;
}
} // namespace

void setErrorBubbleHandler(std::function<void(const String&)> handler)
{
    const std::lock_guard<std::mutex> guard(bubbleLock);
    bubbleHandler() = std::move(handler);
}

bool showErrorBubbleInMainWindow(const String& message)
{
    std::function<void(const String&)> handler;
    {
        const std::lock_guard<std::mutex> guard(bubbleLock);
        // Copied under the lock and called outside it, so a handler may itself show a message or
        // replace the handler without a deadlock.
        handler = bubbleHandler();
    }

    if (!handler)
        return false;

    handler(message);
    return true;
}

// Covers just the two values cached from UserSettings, which an import replaces; the other cached
// ones come from the app settings.
void forgetCachedUserSettings()
{
    waveformsVisibleCache.store(-1);
    middleCOctaveCache.store(999);
}

//==============================================================================
void resetUtilitiesForTesting()
{
    // Taken so that no thread is in the middle of loading the counter. The next id request then
    // reads nextUID afresh and starts 1000 or more above it.
    const std::lock_guard<std::mutex> guard(uidLoadLock);
    uidLoaded.store(false);
    uidCounter.store(0);
    waveformsVisibleCache.store(-1);
    middleCOctaveCache.store(999);
    antiDenormalNoiseLoaded.store(false);
    realtimeOn.store(false);
    cpuLoadHigh.store(false);
    yieldCountdown.store(128);
}
