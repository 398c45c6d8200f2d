/*
 * Keeps a list of counted images behind one lazily made instance. A lookup that hits adds a use, a
 * miss loads and enters the image with one use, and release takes a use away. An image with no
 * users stays in the list, where a new lookup can revive it, until timerTick finds it has waited
 * too long and deletes it. The timer is started by release and stops itself when nothing is
 * waiting.
 */
#include "library/graphics/ImageCache.h"

#include "library/core/File.h"
#include "library/core/Time.h"
#include "library/graphics/Image.h"
#include "library/graphics/ImageFileFormat.h"

namespace VOKA
{

namespace
{
ImageCache* instance = nullptr;

constexpr uint32 expiryMs = 5000;
constexpr int tickIntervalMs = 999;
} // namespace

ImageCache::ImageCache() : items(8) {}

ImageCache::~ImageCache()
{
    // Stopped first so that no tick can walk items that are being deleted. The images go whatever
    // their use count.
    stopTimer();

    for (int i = items.size(); --i >= 0;)
    {
        Item* item = items.getUnchecked(i);
        delete item->image;
        delete item;
    }

    items.clear();

    if (instance == this)
        instance = nullptr;
}

ImageCache* ImageCache::getInstanceWithoutCreating() noexcept { return instance; }

//==============================================================================
Image* ImageCache::getFromKey(int hashCode, const String& key)
{
    if (instance == nullptr)
        return nullptr;

    for (int i = instance->items.size(); --i >= 0;)
    {
        Item* item = instance->items.getUnchecked(i);

        // The integer comparison rejects most items cheaply; the key decides.
        if (item->hashCode == hashCode && item->key == key)
        {
            item->useCount.fetch_add(1);
            return item->image;
        }
    }

    return nullptr;
}

void ImageCache::addWithKey(Image* image, int hashCode, const String& key)
{
    // A failed load is not remembered, so the next request tries again.
    if (image == nullptr)
        return;

    if (instance == nullptr)
        instance = new ImageCache();

    auto* item = new Item();
    item->image = image;
    item->useCount.store(1);
    item->hashCode = hashCode;
    // Not read while the count is at least 1; release stamps the real time when the last user
    // leaves.
    item->lastUseTime = 0;
    item->key = key;
    instance->items.add(item);
}

Image* ImageCache::getFromHashCode(int hashCode) { return getFromKey(hashCode, String()); }

void ImageCache::addImageToCache(Image* image, int hashCode) { addWithKey(image, hashCode, String()); }

void ImageCache::release(Image* image)
{
    if (image == nullptr || instance == nullptr)
        return;

    for (int i = instance->items.size(); --i >= 0;)
    {
        Item* item = instance->items.getUnchecked(i);

        if (item->image == image)
        {
            // fetch_sub returns the old count, so the last user sees 1 - 1 = 0 and stamps the
            // time.
            if (item->useCount.fetch_sub(1) - 1 <= 0)
                item->lastUseTime = Time::getMillisecondCounter();

            if (!instance->isTimerRunning())
                instance->startTimer(tickIntervalMs);

            return;
        }
    }
}

Image* ImageCache::getFromFile(const File& file)
{
    const String& key = file.fullPath;
    const int hashCode = key.hashCode();

    if (Image* image = getFromKey(hashCode, key))
        return image;

    Image* image = ImageFileFormat::loadFrom(file).release();
    addWithKey(image, hashCode, key);
    return image;
}

Image* ImageCache::getFromMemory(const void* data, int size)
{
    // the whole address and the size: the low 32 bits alone are only a hash
    const String key = "memory:" + String::toHex((int64) reinterpret_cast<uintptr_t>(data)) + ":" + String(size);
    const int hashCode = (int) (uint32) reinterpret_cast<uintptr_t>(data);

    if (Image* image = getFromKey(hashCode, key))
        return image;

    Image* image = ImageFileFormat::loadFrom(data, size).release();
    addWithKey(image, hashCode, key);
    return image;
}

//==============================================================================
void ImageCache::timerTick()
{
    const uint32 now = Time::getMillisecondCounter();
    bool anyWaiting = false;

    for (int i = 0; i < items.size();)
    {
        Item* item = items.getUnchecked(i);

        if (item->useCount.load() >= 1)
        {
            ++i;
            continue;
        }

        // Unsigned subtraction survives the counter wrapping: now = 1000 with a stamp of
        // 4294966296 gives 2000 ms, so the item stays.
        if (now - item->lastUseTime > expiryMs)
        {
            items.remove(i);
            delete item->image;
            delete item;
            continue; // the next item now has this index
        }

        anyWaiting = true;
        ++i;
    }

    // Images still in use need no ticks, as the next release starts the timer again.
    if (!anyWaiting)
        stopTimer();
}

} // namespace VOKA
