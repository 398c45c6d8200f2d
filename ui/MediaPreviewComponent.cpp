#include "ui/MediaPreviewComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"

using namespace VOKA;

MediaPreviewComponent::MediaPreviewComponent(const Array<Selectable*>& items)
    : PropertyComponent("preview", String(), items)
{}

MediaPreviewComponent::~MediaPreviewComponent() = default;

void MediaPreviewComponent::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::valueEntryBoxBackground);
    g.fillRect(0, 0, getWidth(), getHeight());
}

bool MediaPreviewComponent::getPreviewSelection(const MediaObject*, double& start, double& end)
{
    start = end = 0.0;
    return false;
}
