#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/File.h"
#include "library/core/Mutex.h"
#include "library/core/StringArray.h"
#include "library/core/Timer.h"

namespace VOKA
{

/**
    A persistent set of key/value texts kept in memory and stored in a small
    binary file: the tag "PROP", a little-endian int32 count, then count pairs
    of 0-terminated key and value texts.

    Changes are broadcast to listeners and written after a delay, so that a
    burst of changes costs one write. Loading never writes: a damaged or
    foreign file stays untouched until something is changed. Saving replaces
    the file by a rename, so a failed save leaves the old file whole; the
    changes then stay pending for the next save.

    Every operation takes the lock, so one properties file may be used from
    any thread; the delayed save runs on the message thread.
*/
class PropertiesFile : public ChangeBroadcaster, private Timer
{
public:
    /** millisecondsBeforeSaving > 0 saves that long after the last change,
        0 saves at once on each change, < 0 only when asked or at destruction. */
    PropertiesFile(const File& file, int millisecondsBeforeSaving, bool ignoreCaseOfKeyNames);
    /** Saves pending changes. Delete it on the message thread. */
    ~PropertiesFile() override;

    String getValue(const String& key, const String& defaultValue = String()) const;
    int getIntValue(const String& key, int defaultValue = 0) const;
    double getDoubleValue(const String& key, double defaultValue = 0.0) const;
    bool getBoolValue(const String& key, bool defaultValue = false) const;
    bool containsKey(const String& key) const;

    void setValue(const String& key, const String& value);
    void setValue(const String& key, const char* value);
    void setValue(const String& key, int value);
    void setValue(const String& key, double value);
    void setValue(const String& key, bool value);
    void removeValue(const String& key);

    /** Writes the set when it has changes not yet written. True when nothing
        was pending or the file was written completely. */
    bool saveIfNeeded();

    /** True while there are changes not yet written. */
    bool needsToBeSaved() const;

    const File& getFile() const noexcept { return file; }

    /** The 4-byte tag, "PROP" in the file. */
    static constexpr int fileTag = 0x504F5250;

private:
    StringArray keys;
    StringArray values;
    File file;
    int millisecondsBeforeSaving;
    bool needsWriting = false;
    bool ignoreCaseOfKeyNames;
    Mutex lock;

    void timerTick() override;
    int indexOfKey(const String& key) const;
    void changed();
    void load();
};

} // namespace VOKA
