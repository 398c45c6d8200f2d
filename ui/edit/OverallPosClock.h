#pragma once

#include "library/gui/Component.h"
#include "model/Edit.h"
#include "ui/TopicalTipComponent.h"

/** The bar in the top-left corner showing which part of the whole edit is
    in view; dragging it scrolls the view (and the cursor, while the edit
    scrolls when playing). An edit shorter than 10 s counts as 10 s. */
class OverallPosClock : public VOKA::Component, public EditListener, public TopicalTipComponent
{
public:
    OverallPosClock();
    ~OverallPosClock() override;

    void setEdit(Edit* newEdit);
    VOKA::String getTipText() override;
    virtual void updateFractions();
    void viewRangeChanged() override { updateFractions(); }

    float getStartFraction() const noexcept { return startFraction; }
    float getEndFraction() const noexcept { return endFraction; }
    bool isPartHidden() const noexcept { return startFraction > 0.0f || endFraction < 1.0f; }

    void resized() override { updateFractions(); }
    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;

private:
    Edit* edit = nullptr;
    float startFraction = 0.0f, endFraction = 1.0f;
    double viewStartAtMouseDown = 0.0, cursorAtMouseDown = 0.0;

    double getLength() const;
};
