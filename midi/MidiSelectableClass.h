#pragma once

#include "model/Clip.h"

/** The class of MIDI clips in a selection: the clip rows, then the MIDI rows
    of one clip or the merge button of several. */
class MidiSelectableClass : public ClipSelectableClass
{
public:
    static MidiSelectableClass* getInstance();
    ~MidiSelectableClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    /** "merge midi clips" merges; everything else is the clip class's. */
    void setPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name,
                          const VOKA::String& value) override;
    /** Copied notes go into the one selected item's strip when it is a MIDI
        clip, else into the MIDI strip pressed last. */
    bool pasteInto(const VOKA::Array<Selectable*>& items) override;
    /** Clips of any kind may be selected together. */
    bool canShareSelectionWith(SelectableClass* other) override;

private:
    MidiSelectableClass() = default;
};
