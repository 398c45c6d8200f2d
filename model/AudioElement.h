#pragma once

#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "model/MediaId.h"
#include "model/MediaObject.h"
#include "model/Selectable.h"

/** The common base of edits, tracks and clips: selectable, counted, and found
    again by id. Undo commands, clipboard items and saved references store the
    id and look the element up each time they need it.

    Elements may be made and destroyed on any thread; the look-up by id is a
    hash table under its own lock.
*/
class AudioElement : public Selectable, public VOKA::ReferenceCountedObject
{
public:
    explicit AudioElement(const MediaId& id);
    ~AudioElement() override;

    /** The clip's or track's name, or the name of the edit's project item. */
    virtual VOKA::String getName() = 0;

    const MediaId& getMediaId() const noexcept { return id; }

    /** The live element with that id (both halves equal), the newest one when
        several share it; null when none does. */
    static AudioElement* findWithId(const MediaId& id);
    /** Every live element, in no particular order. */
    static VOKA::Array<AudioElement*> getAllLiveElements();

    /** The project item with this element's id, or null. */
    MediaObjectPtr getMediaObject() const;

    const MediaId id;

private:
    // The element built before this one with the same id, still alive; the
    // registry maps each id to the newest, which heads this chain.
    AudioElement* olderWithSameId = nullptr;
    friend struct AudioElementRegistry;
};
