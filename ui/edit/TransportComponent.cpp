#include "ui/edit/TransportComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "model/Edit.h"

using namespace VOKA;

TransportComponent::TransportComponent(Edit& e) : Component("transport"), edit(e) {}

TransportComponent::~TransportComponent() = default;

void TransportComponent::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::propertyPanelBackground);
    g.fillRoundedRectangle(0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 6.0f);
    g.setColour(SchemeColours::propertyPanelText);
    g.setFont(13.0f, Font::bold);
    g.drawText("transport", 6, 0, getWidth() - 12, 20, Justification::centredLeft, true);
}

VolumeAndPanFilter* TransportComponent::getMasterVolumeFilter() const noexcept { return edit.getMasterVolume(); }

void TransportComponent::masterLevelChanged()
{
    ++numMasterLevelChanges;
    postUpdate();
}
