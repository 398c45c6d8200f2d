#pragma once

#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"

#include <memory>

class Edit;

/** A filter graph the user wires by hand and uses as one filter; each edit
    keeps a list of them, saved as RACKFILTER elements.

    So far it keeps its RACKFILTER element as read (filters, positions,
    connections and channels) and writes it back unchanged, so that no edit
    loses its racks before the rack editor and its rendering exist. */
class RackFilterType : public VOKA::ReferenceCountedObject
{
public:
    /** From a RACKFILTER element, or an empty rack with the default channels
        when the element is null or not a RACKFILTER. */
    RackFilterType(const VOKA::XmlElement* rackXml, Edit* edit);
    ~RackFilterType() override;

    Edit* getEdit() const noexcept { return edit; }
    /** The id a rack filter refers to its rack by. */
    int getId() const noexcept { return id; }
    VOKA::String getName() const { return name; }

    /** The RACKFILTER element; the caller owns it. */
    VOKA::XmlElement* createXml() const;

    /** The "id" text as the file holds it: hexadecimal, 4 bits a character,
        only the low 32 bits kept. */
    static int parseId(const VOKA::String& text) noexcept;

    /** Advances the global render block counter by one, once per rendered
        block: a rack renders once per counter value and later users in the
        same block reuse that result. */
    static void nextRenderBlock() noexcept;
    static VOKA::int64 getRenderBlockNumber() noexcept;

private:
    Edit* const edit;
    VOKA::String name;
    int id = 0;
    std::unique_ptr<VOKA::XmlElement> state;

    RackFilterType(const RackFilterType&) = delete;
    RackFilterType& operator=(const RackFilterType&) = delete;
};

using RackFilterTypePtr = VOKA::ReferencePtr<RackFilterType>;
