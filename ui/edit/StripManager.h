#pragma once

#include "library/core/Array.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/Timer.h"

#include <unordered_map>

class Clip;
class StripComponent;

/** Keeps one strip per clip: hands the same strip out again whenever a
    clip holder rebuilds its children, and deletes the strips that no
    component shows any more (first 1000 ms after a look-up, then every
    3000 ms while any remain). It also knows every strip that exists, so
    that news about a clip's source file reaches every strip that draws it.
    Message thread only. */
class StripManager : public VOKA::Timer, public VOKA::DeletedAtShutdown
{
public:
    static StripManager* getInstance();
    /** Null when it was never made or has been deleted. */
    static StripManager* getInstanceWithoutCreating();
    ~StripManager() override;

    /** The clip's strip, made by the clip when there is none yet; null for no clip. */
    StripComponent* getStripFor(Clip* clip);

    /** The strips that exist, oldest first. */
    const VOKA::Array<StripComponent*>& getStrips() const noexcept { return strips; }

    /** Deletes the strips this manager made that have no parent; while a
        modal loop runs it only looks again shortly after. */
    void timerTick() override;

    // Every strip adds itself when made and removes itself when deleted.
    void addStrip(StripComponent* strip);
    void removeStrip(StripComponent* strip);

private:
    StripManager() = default;
    VOKA::Array<StripComponent*> strips;
    /** The strips made through getStripFor, which this manager deletes. */
    VOKA::Array<StripComponent*> owned;
    /** The same strips by their clip: a look-up per clip in view on every
        update, so it must not walk every strip there is. */
    std::unordered_map<const Clip*, StripComponent*> byClip;

    static constexpr int modalRetryMs = 250;

    void deleteUnshownStrips();
    void forget(StripComponent* strip);
};
