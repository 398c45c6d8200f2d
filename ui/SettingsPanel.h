#pragma once

#include "library/gui/Component.h"

/** The settings screen. Its pages (devices, keys, plug-ins, miscellaneous)
    come later; so far it is a plain page whose current page can be asked to
    refresh (command 1). */
class SettingsPanel : public VOKA::Component
{
public:
    SettingsPanel();
    ~SettingsPanel() override;

    static constexpr int refreshCommand = 1;

    void handleCommand(int commandId) override;
    int getNumRefreshes() const noexcept { return numRefreshes; }

    void paint(VOKA::GraphicsContext& g) override;

private:
    int numRefreshes = 0;
};
