/*
 * Draws the "new filter.." box and turns a press on it into either a drag or a help bubble.
 * mouseDown() clears dragStarted, mouseDrag() sets it once a container takes the drag, and
 * mouseUp() shows the bubble only if it is still clear.
 */
#include "ui/edit/NewFilterGenerator.h"

#include "filters/FilterManager.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/DragAndDropContainer.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"

#include <algorithm>

using namespace VOKA;

NewFilterGenerator::NewFilterGenerator(const String& text)
    : StandardFilterDrawComponent(SchemeColours::filterBackground), tipText(text)
{
    setName("new filter..");
}

NewFilterGenerator::~NewFilterGenerator() = default;

AudioFilterPtr NewFilterGenerator::createNewFilter(Edit* edit)
{
    auto* manager = FilterManager::getInstance();
    return manager != nullptr ? manager->chooseFilterType(edit) : nullptr;
}

void NewFilterGenerator::paint(GraphicsContext& g)
{
    // Set again at each paint, so a changed scheme colour shows at the next repaint.
    colour = SchemeColours::filterBackground;
    StandardFilterDrawComponent::paint(g);
    g.setColour(Colour(0xff000000));
    // The font grows with the box up to 14: a height of 20 gives 12.4.
    g.setFont(std::min(0.62f * getHeight(), 14.0f), Font::plain);
    g.drawTextFitted("new filter..", 8, 0, getWidth() - 12, getHeight() - 2, Justification(Justification::centred), 256,
                     0.7f);
}

void NewFilterGenerator::mouseDown(const MouseEvent&) { dragStarted = 0; }

void NewFilterGenerator::mouseDrag(const MouseEvent& e)
{
    if (dragStarted || e.getDistanceFromDragStart() < 3)
        return;
    auto* container = DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr)
        container = mainWindow;
    // Leaves dragStarted clear, so a later mouse move tries again, and a release without success
    // shows the bubble.
    if (container == nullptr || container->isDragAndDropActive())
        return;
    dragStarted = 1;
    container->startDragging("new filter", this);
}

void NewFilterGenerator::mouseUp(const MouseEvent&)
{
    if (!dragStarted && mainWindow != nullptr)
        mainWindow->showBubbleMessageAtCentre(
            this, "To create a new filter, drag this button onto a track's outputs or an audio clip");
}
