#pragma once

#include "filters/AudioFilter.h"
#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

class Edit;

/** The "new filter.." box: dragged onto a chain or an audio clip, it makes a
    filter there of the type the user picks. So far it is only the drag
    source; its box and its drag start come with the edit window. */
class NewFilterGenerator : public VOKA::Component, public TopicalTipComponent
{
public:
    explicit NewFilterGenerator(const VOKA::String& tipText);
    ~NewFilterGenerator() override;

    /** The filter the user picks in the filter chooser for the edit, or
        null when the user cancels. */
    AudioFilterPtr createNewFilter(Edit* edit);

    VOKA::String getTipText() override { return tipText; }

private:
    VOKA::String tipText;
};
