#pragma once

#include "library/core/Timer.h"
#include "library/gui/Component.h"

class Edit;

/** The callout under the time bar naming the current snap resolution,
    shown for a moment after a zoom. */
class CurrentQuantiseLevelComp : public VOKA::Component, public VOKA::Timer
{
public:
    explicit CurrentQuantiseLevelComp(Edit& edit);
    ~CurrentQuantiseLevelComp() override;
    void paint(VOKA::GraphicsContext& g) override;
    void timerTick() override;

private:
    Edit& edit;
};
