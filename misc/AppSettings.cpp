/*
 * Keeps the settings as strings in one properties store, with the int, bool and path functions
 * converting to and from those strings. The get, set and remove functions reach the store through
 * getAppSettingsFile(), which creates it on first use; saveAppSettings() writes it and can drop
 * it. One lock guards creating and dropping the store but not the use of the returned reference,
 * so that reference must not be kept across saveAppSettings(true).
 */
#include "misc/AppSettings.h"

#include "library/core/DeletedAtShutdown.h"
#include "library/core/Logger.h"
#include "library/core/Mutex.h"
#include "library/core/PropertiesFile.h"
#include "library/core/TemporaryFile.h"
#include "library/gui/AlertWindow.h"

using namespace VOKA;

namespace
{
PropertiesFile* propsFile = nullptr;
bool deleterMade = false;

// Being local to the function, the lock is built on the first call, so it is ready even for a
// setting read while other files' statics are still being constructed.
Mutex& creationLock()
{
    static Mutex m;
    return m;
}

/** Saves and drops the store when the library deletes its shut-down objects. */
class PropsFileDeleter : public DeletedAtShutdown
{
public:
    ~PropsFileDeleter() override
    {
        saveAppSettings(true);
        // A store opened again later in the shut-down then gets a deleter of its own.
        deleterMade = false;
    }
};

File getPropertiesFileLocation()
{
    return File(File::getUserHomeDirectoryPath() + "/Library/Preferences/BrevaluneSettings");
}
} // namespace

PropertiesFile& getAppSettingsFile()
{
    const ScopedLock sl(creationLock());

    if (propsFile == nullptr)
    {
        const File location(getPropertiesFileLocation());

        // The store writes its file by a rename inside this folder, so the
        // folder must exist before the first save ("~/Library/Preferences"
        // is not there on a new account).
        (void) location.getParentDirectory().createDirectory();

        // Saves that died mid-write (a crash, a kill) left their temporary
        // files here; nothing else would ever remove them.
        TemporaryFile::removeStaleTemporaryFilesIn(location.getParentDirectory());
        propsFile = new PropertiesFile(location, 2000, false);

        // A store dropped by saveAppSettings(true) and reopened finds the first deleter still
        // waiting, so no second one is made.
        if (!deleterMade)
        {
            deleterMade = true;
            new PropsFileDeleter();
        }
    }

    return *propsFile;
}

String getAppSetting(const String& key, const String& defaultValue)
{
    return getAppSettingsFile().getValue(key, defaultValue);
}

void setAppSetting(const String& key, const String& value, bool saveNow)
{
    auto& props = getAppSettingsFile();
    props.setValue(key, value);

    if (saveNow)
        props.saveIfNeeded();
}

void removeAppSetting(const String& key, bool saveNow)
{
    auto& props = getAppSettingsFile();
    props.removeValue(key);

    if (saveNow)
        props.saveIfNeeded();
}

void saveAppSettings(bool deleteAfterwards)
{
    PropertiesFile* toDelete = nullptr;
    {
        const ScopedLock sl(creationLock());

        // With no store open there are no pending changes, and the file is not opened just to save
        // it.
        if (propsFile == nullptr)
            return;

        propsFile->saveIfNeeded();

        if (deleteAfterwards)
        {
            toDelete = propsFile;
            propsFile = nullptr;
        }
    }

    // Deleted after the lock is released. The shared pointer is already null by then, so a call
    // arriving meanwhile creates a new store instead of getting this one.
    delete toDelete;
}

int getAppSettingInt(const String& key, int defaultValue) { return getAppSetting(key, String(defaultValue)).toInt(); }

void setAppSettingInt(const String& key, int value, bool saveNow) { setAppSetting(key, String(value), saveNow); }

bool getAppSettingBool(const String& key, bool defaultValue)
{
    // A stored "2" or "-1" is true; a stored "yes" reads as 0 and is false even when the default
    // is true.
    return getAppSetting(key, defaultValue ? "1" : "0").toInt() != 0;
}

void setAppSettingBool(const String& key, bool value, bool saveNow) { setAppSetting(key, value ? "1" : "0", saveNow); }

File getLastPath(const char* name)
{
    return File(getAppSetting(String("lastpath_") + name, File::getUserHomeDirectoryPath() + "/Documents"));
}

void setLastPath(const char* name, const File& file)
{
    setAppSetting(String("lastpath_") + name, file.fullPath, false);
}

void setDeadMansPedalMessage(const String& message) { setAppSetting("deadMansPedal", message, true); }

void showDeadMansPedalMessage()
{
    const String message(getAppSetting("deadMansPedal", String()));

    if (message.isNotEmpty())
    {
        AlertWindow::showMessageBox(2, "Warning", message, "ok");
        Logger::writeToLog(message);
    }
}
