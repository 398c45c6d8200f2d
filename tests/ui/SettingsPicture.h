// Pictures of a settings category as the settings screen shows it: over the
// selected category's colour rather than on nothing.
#pragma once

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/Component.h"
#include "misc/ColourScheme.h"
#include "tests/support/ImageWriter.h"

#include <string>

namespace settingstest
{

// The panel is borrowed: it moves into a backdrop of its own size, is painted there, then goes
// back to its parent at its old bounds. A panel without a parent ends with none. The result is
// whatever writeComponentToPng gives.
inline std::string writeSettingsCategoryToPng(VOKA::Component& panel, const std::string& name)
{
    struct Backdrop : public VOKA::Component
    {
        void paint(VOKA::GraphicsContext& g) override
        {
            g.fillAll(SchemeColours::mainBackground.blendedOver(VOKA::Colours::white.withAlpha(0.09f))
                          .blendedOver(VOKA::Colours::blue.withAlpha(0.01f)));
        }
    } backdrop;

    // Both are read before the backdrop takes the panel, which changes its parent and position.
    auto* parent = panel.getParentComponent();
    const auto bounds = panel.getBounds();
    backdrop.setBounds(0, 0, bounds.getWidth(), bounds.getHeight());
    backdrop.addVisibleChild(&panel);
    panel.setBounds(0, 0, bounds.getWidth(), bounds.getHeight());
    const std::string written = testsupport::writeComponentToPng(backdrop, name);
    // The backdrop is a local, so it lets go of the panel before it is destroyed.
    backdrop.detachAllChildren();
    if (parent != nullptr)
        parent->addVisibleChild(&panel);
    panel.setBounds(bounds);
    return written;
}

} // namespace settingstest
