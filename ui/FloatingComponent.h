#pragma once

#include "library/core/AsyncUpdater.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"

/** A temporary popup placed beside an owner component: it hears the owner's
    mouse drags while the button is held and goes away when the button is
    released over the owner, or within 100 ms of the owner's deletion. It
    owns itself. */
class FloatingComponent : public VOKA::Component, public VOKA::Timer, private VOKA::AsyncUpdater
{
public:
    FloatingComponent();
    ~FloatingComponent() override;

    /** x and y are relative to the owner; the popup becomes a child of parentToAddTo. */
    virtual void showBeside(VOKA::Component* owner, VOKA::Component* parentToAddTo, int x, int y);
    virtual void ownerDragged(const VOKA::MouseEvent& e);
    virtual void ownerReleased(const VOKA::MouseEvent& e);
    void timerTick() override;

    VOKA::Component* getOwner() const noexcept { return owner; }

    /** The owner's events, as its mouse listener. */
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

protected:
    /** Hides at once and deletes later, outside the owner's mouse dispatch. */
    void dismiss();

private:
    VOKA::ComponentHandle<> owner; // rebuilt rows take their predecessors' addresses
    bool dismissed = false;

    VOKA::MouseEvent toPopup(const VOKA::MouseEvent& e) const;
    void asyncUpdateCallback() override;
};
