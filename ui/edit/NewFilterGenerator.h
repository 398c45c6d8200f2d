#pragma once

#include "filters/AudioFilter.h"
#include "ui/TopicalTipComponent.h"
#include "ui/edit/StandardFilterDrawComponent.h"

class Edit;

/** The "new filter.." box: dragged onto a chain, an audio clip or a rack,
    it makes a filter there of the type the user picks. A click, or a drag
    of less than 3 pixels, explains that in a bubble. */
class NewFilterGenerator : public StandardFilterDrawComponent, public TopicalTipComponent
{
public:
    explicit NewFilterGenerator(const VOKA::String& tipText);
    ~NewFilterGenerator() override;

    /** The filter the user picks in the filter chooser for the edit, or
        null when the user cancels. */
    AudioFilterPtr createNewFilter(Edit* edit);

    VOKA::String getTipText() override { return tipText; }

    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    VOKA::String tipText;
    int dragStarted = 0;
};
