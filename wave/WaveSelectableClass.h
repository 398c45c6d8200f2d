#pragma once

#include "library/core/Array.h"
#include "model/Clip.h"

namespace VOKA
{
class Path;
}

/** The class of audio clips in a selection: the clip rows, then the wave
    rows (fades, gain, pan, channels, stretching, the source file and the
    loop, pitch, crossfade and marker buttons).

    Gain and pan moved on several clips at once keep the clips' differences,
    measured from their values when the selection was made. */
class WaveSelectableClass : public ClipSelectableClass
{
public:
    static WaveSelectableClass* getInstance();
    ~WaveSelectableClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    void setPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name,
                          const VOKA::String& value) override;

    /** Clips of any kind may be selected together. */
    bool canShareSelectionWith(SelectableClass* other) override;

    /** The selection changed: the next multi-clip gain or pan edit measures
        from the clips' values at that moment. */
    void markSnapshotStale() noexcept { snapshotStale = 1; }

    /** The icon of a fade-shape button ("fil" ... "fos") in a unit square;
        null for any other name. The caller owns it. */
    static VOKA::Path* createFadeShapeIcon(const VOKA::String& propertyName);

    /** The pitch menu's steps in cents, with their texts (10000 resets). */
    static void showPitchMenu(const VOKA::Array<Selectable*>& items);

private:
    WaveSelectableClass() = default;

    VOKA::Array<float> gainSnapshot { 8 }, panSnapshot { 8 };
    int snapshotStale = 1;
};
