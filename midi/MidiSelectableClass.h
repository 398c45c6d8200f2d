#pragma once

#include "model/Clip.h"

/** The class of MIDI clips in a selection: the clip rows and operations,
    for now with nothing of its own. */
class MidiSelectableClass : public ClipSelectableClass
{
public:
    static MidiSelectableClass* getInstance();
    ~MidiSelectableClass() override;

    /** Clips of any kind may be selected together. */
    bool canShareSelectionWith(SelectableClass* other) override;

private:
    MidiSelectableClass() = default;
};
