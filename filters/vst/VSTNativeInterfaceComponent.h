#pragma once

#include "library/core/ReferencePtr.h"
#include "library/core/Timer.h"
#include "ui/PropertyComponent.h"

class VSTPlugin;

/** "VST interface": the area of the panel the plug-in's own editor window is
    shown over. It does not draw the editor; while the window is hidden with
    "hideVSTUIs" on, it draws a hint in its place. */
class VSTNativeInterfaceComponent : public PropertyComponent, private VOKA::Timer
{
public:
    VSTNativeInterfaceComponent(VSTPlugin* filter, const VOKA::Array<Selectable*>& items);
    ~VSTNativeInterfaceComponent() override;

    void ancestorsChanged() override;
    void paint(VOKA::GraphicsContext& g) override;

    bool isHidingUIs() const noexcept { return hideUIs != 0; }
    void setHidingUIsForTesting(bool hide) noexcept { hideUIs = hide ? 1 : 0; }
    /** The length of each corner line of the hint. */
    int getCornerLength() const;
    static const char* hintText() { return "< move the mouse into this area to see this plugin's interface >"; }

    void tickForTesting() { timerTick(); }

private:
    VOKA::ReferencePtr<VSTPlugin> filterHolder;
    VSTPlugin* filter;
    int firstTick = 1, hideUIs = 0, inCallback = 0;

    void timerTick() override;
    /** The hint shows while the window is hidden with hideUIs on. */
    bool showsHint() const;
};
