/*
 * Keeps settings in two parallel arrays, where values[i] belongs to keys[i], and stores them in a
 * tagged binary file. The constructor loads the file; after that, getters and setters look keys up
 * under the lock. A change goes through changed, which marks the set as unsaved and, depending on
 * the delay, starts the timer, saves at once or leaves the saving to a later saveIfNeeded. The
 * setters broadcast after leaving their locked block.
 */
#include "library/core/PropertiesFile.h"

#include "library/core/BufferedInputStream.h"
#include "library/core/FileInputStream.h"
#include "library/core/MemoryOutputStream.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace VOKA
{

PropertiesFile::PropertiesFile(const File& f, int msBeforeSaving, bool ignoreCase)
    : file(f), millisecondsBeforeSaving(msBeforeSaving), ignoreCaseOfKeyNames(ignoreCase)
{
    load();
}

PropertiesFile::~PropertiesFile()
{
    saveIfNeeded();
    // saveIfNeeded returns before its own stopTimer when nothing is pending, so the timer is
    // stopped here in either case.
    stopTimer();
}

namespace
{
/** Reads as atoi does, but a number past the range of an int saturates
    instead of being undefined. */
int toIntSaturating(const String& text)
{
    // Text that does not start with a number gives 0, and "3000000000" is clamped to 2147483647.
    const long long v = std::strtoll(text.toCString(), nullptr, 10);
    return static_cast<int>(std::min<long long>(std::max<long long>(v, INT_MIN), INT_MAX));
}

} // namespace

void PropertiesFile::load()
{
    if (!file.existsAsFile())
        return;

    auto* fileStream = new FileInputStream(file);
    BufferedInputStream in(fileStream, 512, true);

    if (in.readInt() != fileTag)
        return; // not ours (or empty): nothing to read

    // A file cut short keeps every pair that could be read: the settings it
    // still holds are worth more than an empty set saved over it later.
    const int count = in.readInt();
    // A negative count reads no pairs.
    for (int i = 0; i < count; ++i)
    {
        if (in.isExhausted())
            break;

        const String key = in.readString();
        const String value = in.readString();
        // Key and value have both been read by now, so skipping an empty key keeps the reader in
        // step with the pairs that follow. setValue refuses empty keys too.
        if (key.isNotEmpty())
        {
            keys.add(key);
            values.add(value);
        }
    }
}

int PropertiesFile::indexOfKey(const String& key) const { return keys.indexOf(key, ignoreCaseOfKeyNames, 0); }

String PropertiesFile::getValue(const String& key, const String& defaultValue) const
{
    const ScopedLock sl(lock);
    const int index = indexOfKey(key);
    return index >= 0 ? values[index] : defaultValue;
}

int PropertiesFile::getIntValue(const String& key, int defaultValue) const
{
    const ScopedLock sl(lock);
    const int index = indexOfKey(key);
    return index >= 0 ? toIntSaturating(values[index]) : defaultValue;
}

double PropertiesFile::getDoubleValue(const String& key, double defaultValue) const
{
    const ScopedLock sl(lock);
    const int index = indexOfKey(key);
    return index >= 0 ? std::atof(values[index].toCString()) : defaultValue;
}

bool PropertiesFile::getBoolValue(const String& key, bool defaultValue) const
{
    const ScopedLock sl(lock);
    const int index = indexOfKey(key);
    // The stored text is read as a number: "1" and "25" are true, but "true" has no digits and
    // reads as false.
    return index >= 0 ? toIntSaturating(values[index]) != 0 : defaultValue;
}

bool PropertiesFile::containsKey(const String& key) const
{
    const ScopedLock sl(lock);
    return indexOfKey(key) >= 0;
}

bool PropertiesFile::needsToBeSaved() const
{
    const ScopedLock sl(lock);
    return needsWriting;
}

void PropertiesFile::setValue(const String& key, const String& value)
{
    if (key.isEmpty())
        return;

    {
        const ScopedLock sl(lock);
        const int index = indexOfKey(key);

        if (index >= 0)
        {
            // Storing an equal value returns before changed, so it causes neither a save nor a
            // broadcast.
            if (values[index] == value)
                return;
            values.set(index, value);
        }
        else
        {
            keys.add(key);
            values.add(value);
        }

        // Runs with the lock held. With a delay of 0 it goes on into saveIfNeeded, which takes the
        // same lock again, so this relies on Mutex being re-entrant.
        changed();
    }

    broadcastChange(this);
}

void PropertiesFile::setValue(const String& key, const char* value) { setValue(key, String(value)); }

void PropertiesFile::setValue(const String& key, int value) { setValue(key, String(value)); }

void PropertiesFile::setValue(const String& key, double value) { setValue(key, String(value, 0)); }

void PropertiesFile::setValue(const String& key, bool value) { setValue(key, String(value ? "1" : "0")); }

void PropertiesFile::removeValue(const String& key)
{
    if (key.isEmpty())
        return;

    {
        const ScopedLock sl(lock);
        const int index = indexOfKey(key);
        if (index < 0)
            return;

        // Both arrays must lose the same index under one lock, or later keys would be paired with
        // the wrong values.
        keys.remove(index);
        values.remove(index);
        changed();
    }

    broadcastChange(this);
}

// Called under the lock after a change.
void PropertiesFile::changed()
{
    needsWriting = true;

    if (millisecondsBeforeSaving > 0)
        startTimer(millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void PropertiesFile::timerTick() { saveIfNeeded(); }

bool PropertiesFile::saveIfNeeded()
{
    const ScopedLock sl(lock);

    if (!needsWriting)
        return true;

    stopTimer();

    MemoryOutputStream out(4096, 4096);
    // The order has to match load: tag, count, then each key followed by its value. The set is
    // built in memory first, so the file is not touched if a write here fails.
    bool ok = out.writeInt(fileTag) && out.writeInt(keys.size());
    for (int i = 0; i < keys.size() && ok; ++i)
        ok = out.writeString(keys[i]) && out.writeString(values[i]);

    // The new contents go to a new file that replaces the old one by a
    // rename; only a complete write counts as saved.
    if (ok && file.replaceWithData(out.getData(), out.getDataSize()))
    {
        needsWriting = false;
        return true;
    }

    // needsWriting is still true, so the next saveIfNeeded tries again with the whole set.
    return false;
}

} // namespace VOKA
