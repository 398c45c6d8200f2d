#pragma once

#include "library/core/Array.h"
#include "library/core/DeletedAtShutdown.h"

class StripComponent;

/** Knows every clip strip that exists, so that news about a clip's source
    file (rewritten, released) reaches every strip that draws it. Strips add
    and remove themselves. Message thread only. */
class StripManager : public VOKA::DeletedAtShutdown
{
public:
    static StripManager* getInstance();
    /** Null when it was never made or has been deleted. */
    static StripManager* getInstanceWithoutCreating();
    ~StripManager() override;

    /** The strips that exist, oldest first. */
    const VOKA::Array<StripComponent*>& getStrips() const noexcept { return strips; }

    void addStrip(StripComponent* strip);
    void removeStrip(StripComponent* strip);

private:
    StripManager() = default;
    VOKA::Array<StripComponent*> strips;
};
