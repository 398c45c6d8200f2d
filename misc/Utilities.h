#pragma once

#include "library/core/Array.h"
#include "library/core/File.h"
#include "library/core/String.h"
#include "library/core/Time.h"

#include <functional>

namespace VOKA
{
class Font;
class GraphicsContext;
} // namespace VOKA

//==============================================================================
// Build and version

/** The day this file was compiled, at 12:00 local time. */
VOKA::Time getBuildDate();

/** "1.5.1.4" gives 1, 5, 1, 4. */
VOKA::Array<int> getVersionNumbers(const VOKA::String& version);

//==============================================================================
// Decibels, the volume fader (position 1.0 is +6 dB) and pan (-1 left .. +1 right).
// The lowest level is -100 dB.

/** Decibels to a linear gain: 10^(dB / 20). */
float dbToGain(float db) noexcept;

/** A linear gain to decibels; silence (gain 0 or less) is -100 dB. */
float gainToDb(float gain) noexcept;

float dbToVolumeFaderPosition(float db) noexcept;
float volumeFaderPositionToDb(float position) noexcept;
float volumeFaderPositionToGain(float position) noexcept;
float gainToVolumeFaderPosition(float gain) noexcept;
float volumeFaderPositionToHalfGain(float position) noexcept;

void panVolumeToGains(float position, float& leftGain, float& rightGain, float pan) noexcept;
/** Two silent sides give position 0 and a centred pan. */
void gainsToPanVolume(float& position, float& pan, float leftGain, float rightGain) noexcept;

/** The gain at a proportion 0..1 of a fade: type 2 convex, 3 concave,
    4 S-curve, anything else linear. */
float getFadeCurveGain(float proportion, int fadeType) noexcept;

//==============================================================================
// Texts

/** "+0.0 dB", "-3.25 dB", or "-INF dB" at or below minusInfinityDb. */
VOKA::String dbToString(float db, float minusInfinityDb, int numDecimalPlaces);
VOKA::String gainToDbString(float gain, float minusInfinityDb, int numDecimalPlaces);

/** "m:ss" or "h:mm:ss" (always with hours when asked), with a sign for
    negative times, and ".f" with the given subdivisions of a second. */
VOKA::String secondsToTimeString(double seconds, int subdivisionsPerSecond, bool alwaysShowHours = false);

/** Drops folders from the front (".../b/c.wav") until the text is narrower
    than maxWidth in the font; at last only the file name. */
VOKA::String abbreviatePathToFit(const VOKA::String& path, const VOKA::Font& font, int maxWidth);

/** prefix + "_yymmdd_hmmss" in local time, e.g. rec_040326_90507. */
VOKA::String makeTimestampedName(const VOKA::String& prefix);

//==============================================================================
// Unique ids, from one counter for the whole installation: each run starts
// more than 1000 above the value its predecessor saved at shut-down.

int getNextUID();

/** A new id in 1 .. limit - 1 (never 0, which means "none" to callers such as
    project ids). Limits below 2 are taken as 2. */
int getNextUIDBelow(int limit);

/** Stores the counter (without saving at once); called by shut-down. */
void saveNextUID();

//==============================================================================
// Values kept in the settings (cached where noted)

bool areWaveformsVisible(); // cached
void setWaveformsVisible(bool visible);
VOKA::String getUserName();
/** Keeps a-z, A-Z, 0-9, '-', '_' and blanks, trims, at most 32 characters. */
void setUserName(const VOKA::String& name);
int getMiddleCOctave(); // cached
void setMiddleCOctave(int octave);
/** Drops the cached per-user values, so they are read again from settings
    that were replaced as a whole (an import). */
void forgetCachedUserSettings();
float getPreviewVolumeDb();
/** Clamped to -50 .. +3 dB. */
void setPreviewVolumeDb(float db, bool applyNow);
bool isAntiDenormalNoiseEnabled(); // cached
void setAntiDenormalNoiseEnabled(bool enabled);
bool loadRealtimeSetting();
void setRealtime(bool useRealtime);

//==============================================================================
// Yielding to the audio thread from long drawing and dragging loops

/** The CPU meter reports whether the load is above 0.66. */
void setCpuLoadHigh(bool loadIsHigh);
/** Sleeps 1 ms while the load is high, and every 128th call in realtime mode. */
void yieldForAudioThread();

//==============================================================================
// Folders, help and drawing

/** "~/Library/Caches/Brevalune"; with createIfMissing it is made (a failure is logged). */
VOKA::File getCacheDirectory(bool createIfMissing);
/** The folder that holds the executable. */
VOKA::File getApplicationFolder();
/** Test hook: the folder getApplicationFolder answers; null goes back to
    the executable's own. */
void setApplicationFolderForTesting(const VOKA::File* folder);
/** "docs/index.html" beside the executable. */
VOKA::File getHelpIndexFile();
/** Opens the help index in the browser, or says that there is none. */
void showHelpPages();
/** Tests only: the help pages are looked for in this folder instead (an
    empty file goes back to the one beside the executable). */
void setHelpFolderForTesting(const VOKA::File& folder);
/** A round warning sign with a "!", for components that need attention. */
void drawWarningMark(VOKA::GraphicsContext& g, int x, int y, int width, int height);

//==============================================================================
// File types (by extension, ignoring case)

bool isMidiFile(const VOKA::File& file);
bool isWavOrAiffFile(const VOKA::File& file);
bool isOggFile(const VOKA::File& file);
bool isEditFile(const VOKA::File& file);
bool isArchiveFile(const VOKA::File& file);
bool isProjectFile(const VOKA::File& file);

//==============================================================================
// Call points that do nothing in this system

bool isSampleCheckingEnabled() noexcept;
void checkSamples(const float* samples, int numSamples) noexcept;
void prepareProcessingThread() noexcept;
void playbackStateHook(bool isPlaying) noexcept;

//==============================================================================
// The main window's error bubble, for code that runs before and without a main
// window: the main window installs its handler when it appears and removes it
// when it goes; without one nothing is shown.

void setErrorBubbleHandler(std::function<void(const VOKA::String&)> handler);
/** True when a main window took the message. */
bool showErrorBubbleInMainWindow(const VOKA::String& message);

//==============================================================================
/** Tests only: forgets the cached settings and the loaded id counter. */
void resetUtilitiesForTesting();
