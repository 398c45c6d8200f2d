#pragma once

#include "library/core/File.h"
#include "library/core/String.h"

namespace VOKA
{
class PropertiesFile;
}

/*  The machine-wide settings: the installation's own values (paths, devices,
    crash warnings, last folders, the unique-id counter), kept in the binary
    properties file "~/Library/Preferences/BrevaluneSettings".

    Changes reach the disk 2000 ms after the last of a burst (the timer runs
    on the message thread), at once when saveNow is set, and at shut-down. The
    store has its own lock, so these may be called from any thread.
*/

VOKA::String getAppSetting(const VOKA::String& key, const VOKA::String& defaultValue = VOKA::String());
void setAppSetting(const VOKA::String& key, const VOKA::String& value, bool saveNow = false);
void removeAppSetting(const VOKA::String& key, bool saveNow = false);

/** Writes pending changes now; with deleteAfterwards also drops the store, so
    the next call reads the file afresh. */
void saveAppSettings(bool deleteAfterwards);

/** Text that is not a number reads as 0; a missing key gives the default. */
int getAppSettingInt(const VOKA::String& key, int defaultValue);
void setAppSettingInt(const VOKA::String& key, int value, bool saveNow = false);

/** True when the value reads as a non-zero integer. */
bool getAppSettingBool(const VOKA::String& key, bool defaultValue);
void setAppSettingBool(const VOKA::String& key, bool value, bool saveNow = false);

/** The folder or file last used for a purpose ("importFile", "userSettings"
    ...); the user's Documents folder when none was stored. */
VOKA::File getLastPath(const char* name);
void setLastPath(const char* name, const VOKA::File& file);

/** Stores the warning shown at the next start if this run dies before the
    warning is cleared with an empty message. On disk when it returns. */
void setDeadMansPedalMessage(const VOKA::String& message);

/** Start-up: shows and logs a stored warning (it stays stored until the thing
    that failed starts properly). */
void showDeadMansPedalMessage();

/** The store itself (created on first use), for code that listens to its
    changes. */
VOKA::PropertiesFile& getAppSettingsFile();
