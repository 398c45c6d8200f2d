#pragma once

#include "model/Clip.h"

/** The class of audio clips in a selection: the clip rows and operations,
    for now with nothing of its own. */
class WaveSelectableClass : public ClipSelectableClass
{
public:
    static WaveSelectableClass* getInstance();
    ~WaveSelectableClass() override;

    /** Clips of any kind may be selected together. */
    bool canShareSelectionWith(SelectableClass* other) override;

private:
    WaveSelectableClass() = default;
};
