#pragma once

#include "library/core/Array.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/String.h"
#include "library/core/Timer.h"
#include "library/core/Types.h"

#include <atomic>

namespace VOKA
{

class File;
class Image;

//==============================================================================
/** Shares decoded images between their users and keeps each one a little
    while (more than 5000 ms) after its last user let go.

    Images from getFromFile, getFromMemory or getFromHashCode are given back
    with release() and never deleted by the user. Files and memory blocks are
    matched by their whole key (path, or address and size), not only by hash,
    so two keys that hash alike never share an image. Message thread only.
*/
class ImageCache : public DeletedAtShutdown, private Timer
{
public:
    /** An image entered with addImageToCache under this hash code, or null. */
    static Image* getFromHashCode(int hashCode);

    /** Enters an image (the cache takes it over) with one user. */
    static void addImageToCache(Image* image, int hashCode);

    static void release(Image* image);

    static Image* getFromFile(const File& file);
    static Image* getFromMemory(const void* data, int size);

    /** The cache, or null before the first image is entered. */
    static ImageCache* getInstanceWithoutCreating() noexcept;

    ~ImageCache() override;

private:
    struct Item
    {
        Image* image;
        std::atomic<int32> useCount;
        int32 hashCode;
        uint32 lastUseTime;
        String key; // empty for images entered by hash code alone
    };

    Array<Item*> items;

    ImageCache();
    void timerTick() override;

    static Image* getFromKey(int hashCode, const String& key);
    static void addWithKey(Image* image, int hashCode, const String& key);
};

} // namespace VOKA
