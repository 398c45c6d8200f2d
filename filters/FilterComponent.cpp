#include "filters/FilterComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"

using namespace VOKA;

FilterComponent::FilterComponent(AudioFilter& f, bool repaintOnChange) : filter(&f), repaintOnAnyChange(repaintOnChange)
{
    filter->addListener(this);
}

FilterComponent::~FilterComponent() { filter->removeListener(this); }

String FilterComponent::getTipText() { return filter->getName() + "$genericfilter"; }

void FilterComponent::selectableObjectChanged(Selectable*)
{
    ++numChangesSeen;
    if (repaintOnAnyChange)
        repaint();
}

void FilterComponent::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::propertyPanelBackground);
    g.fillRect(0, 0, getWidth(), getHeight());

    if (!filter->isEnabled())
    {
        g.setColour(Colour(0x99ff0000));
        g.drawLine(0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 3.0f);
        g.drawLine(0.0f, (float) getHeight(), (float) getWidth(), 0.0f, 3.0f);
    }
}

//==============================================================================
TextOnlyFilterComponent::TextOnlyFilterComponent(AudioFilter* f, bool repaintOnChange)
    : FilterComponent(*f, repaintOnChange)
{
    setName(f->getName());
}

TextOnlyFilterComponent::~TextOnlyFilterComponent() = default;

void TextOnlyFilterComponent::paint(GraphicsContext& g)
{
    FilterComponent::paint(g);
    g.setColour(Colour(0xff000000));
    g.setFont(12.0f, Font::plain);
    g.drawTextFitted(filter->getName(), 0, 0, getWidth(), (int) (getHeight() * 0.7f + 0.5f),
                     Justification(Justification::centred), 256, 0.7f);
}

VolumeComponent::~VolumeComponent() = default;
LevelMeterFilterComp::~LevelMeterFilterComp() = default;
