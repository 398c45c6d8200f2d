#pragma once

#include "library/gui/Component.h"

class Edit;

/** The transport controls at the bottom right of the edit screen. So far an
    empty panel; its buttons run the command table's transport commands once
    the edit window is built. */
class TransportComponent : public VOKA::Component
{
public:
    explicit TransportComponent(Edit& edit);
    ~TransportComponent() override;

    Edit& getEdit() const noexcept { return edit; }

    void paint(VOKA::GraphicsContext& g) override;

private:
    Edit& edit;
};
