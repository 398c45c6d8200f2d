#include "ui/edit/StripComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "ui/MainWindow.h"
#include "ui/edit/StripManager.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

StripComponent::StripComponent(Clip& c) : clip(&c), trackIndex(c.getTrackIndex())
{
    clipStartTime = c.getStart();
    visibleStart = c.getStart();
    visibleEnd = c.getEnd() > c.getStart() ? c.getEnd() : c.getStart() + 1.0;
    setVisible(true);
    clip->addListener(this);

    if (mainWindow != nullptr)
    {
        mainWindow->ChangeBroadcaster::addListener(this);
        listeningToSelection = true;
        wasSelected = isSelected();
    }

    StripManager::getInstance()->addStrip(this);
}

StripComponent::~StripComponent()
{
    if (auto* manager = StripManager::getInstanceWithoutCreating())
        manager->removeStrip(this);

    if (listeningToSelection && mainWindow != nullptr)
        mainWindow->ChangeBroadcaster::removeListener(this);

    clip->removeListener(this);
    deleteAllChildren();
}

//==============================================================================
namespace
{
/** A strip that has not been laid out yet has no width: one pixel stands in,
    so the mappings stay finite. */
double widthOf(const Component& c) { return c.getWidth() > 0 ? (double) c.getWidth() : 1.0; }
} // namespace

void StripComponent::setVisibleRange(double startTime, double endTime)
{
    visibleStart = startTime;
    visibleEnd = endTime > startTime ? endTime : startTime + 1.0e-6;
    repaint();
}

int StripComponent::timeToX(double clipTime) const
{
    const double x = (clipStartTime + clipTime - visibleStart) * widthOf(*this) / (visibleEnd - visibleStart);
    // far-off times stay far off without overflowing an int
    return (int) std::floor(std::clamp(x, -1.0e8, 1.0e8));
}

double StripComponent::xToClipTime(int x) const { return xToEditTime(x) - clipStartTime; }

double StripComponent::xToEditTime(int x) const { return visibleStart + xDistanceToTime(x); }

double StripComponent::xDistanceToTime(double dx) const { return dx * (visibleEnd - visibleStart) / widthOf(*this); }

void StripComponent::shadeOutsideContent(GraphicsContext& g, double contentStart, double contentEnd)
{
    g.setColour(Colour(0x40000000u));
    const int top = getTitleHeight();
    const int x1 = std::clamp(timeToX(contentStart), 0, getWidth());
    const int x2 = std::clamp(timeToX(contentEnd), 0, getWidth());

    if (x1 > 0)
        g.fillRect(0, top, x1, getHeight() - top);
    if (x2 < getWidth())
        g.fillRect(x2, top, getWidth() - x2, getHeight() - top);
}

//==============================================================================
void StripComponent::setTitleComponent(Component* newTitle)
{
    if (newTitle == titleComponent)
        return;
    delete titleComponent;
    titleComponent = newTitle;
    if (titleComponent != nullptr)
        addChildComponent(titleComponent);
    resized();
}

int StripComponent::getTitleHeight() const
{
    return titleComponent != nullptr && titleComponent->isVisible() ? titleComponent->getHeight() : 0;
}

void StripComponent::resized()
{
    if (titleComponent != nullptr)
        titleComponent->setBounds(0, 0, getWidth(), std::min(14, getHeight() / 3));
}

//==============================================================================
bool StripComponent::isSelected() const { return mainWindow != nullptr && mainWindow->isSelected(clip.get()); }

void StripComponent::selectionStateChanged() { repaint(); }

void StripComponent::selectedObjectChanged()
{
    clipStartTime = clip->getStart();
    trackIndex = clip->getTrackIndex();
    repaint();
}

String StripComponent::getTipText() { return clip->getSelectableDescription() + "$clipstrip"; }

void StripComponent::selectableObjectChanged(Selectable*) { selectedObjectChanged(); }

void StripComponent::changeCallback(void*)
{
    const bool nowSelected = isSelected();
    if (nowSelected != wasSelected)
    {
        wasSelected = nowSelected;
        selectionStateChanged();
    }
}

void StripComponent::mouseDown(const MouseEvent& e)
{
    if (mainWindow == nullptr)
        return;

    mainWindow->selectWithModifiers(clip.get(), e.mods.getRawFlags());
    // the strip answers at once, not when the broadcast arrives
    changeCallback(nullptr);
}

void StripComponent::mouseDrag(const MouseEvent&) {}

void StripComponent::mouseUp(const MouseEvent&) {}
