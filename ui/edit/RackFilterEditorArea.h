#pragma once

#include "library/gui/Component.h"

class Edit;

/** The area under the tracks where the edit's rack filters are edited.
    So far it is the empty area that the strip window shows, hides, lays
    out and brings to the front; the rack editors come with the rack
    interface. */
class RackFilterEditorArea : public VOKA::Component
{
public:
    explicit RackFilterEditorArea(Edit& edit);
    ~RackFilterEditorArea() override;

    Edit& getEdit() const noexcept { return edit; }
    void paint(VOKA::GraphicsContext& g) override;

private:
    Edit& edit;
};
