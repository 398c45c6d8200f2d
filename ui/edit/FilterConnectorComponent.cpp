/*
 * Turns a filter drop into a move or an insertion, which the subclass carries out through
 * moveFilterHere and insertFilterHere. The slot is invisible to the mouse until a filter drag is
 * under way, then lights up while the drag is over it. A copied or newly made filter goes in by
 * the same insertion call, while a move hands over the drag source itself.
 */
#include "ui/edit/FilterConnectorComponent.h"

#include "library/graphics/Brush.h"
#include "library/graphics/GraphicsContext.h"
#include "ui/MainWindow.h"
#include "ui/edit/FilterDragSource.h"
#include "ui/edit/NewFilterGenerator.h"

#include <cmath>

using namespace VOKA;

FilterConnectorComponent::FilterConnectorComponent() { setVisible(true); }

FilterConnectorComponent::~FilterConnectorComponent() = default;

bool FilterConnectorComponent::isFilterDragDescription(const String& d)
{
    return d == "move filter" || d == "copy filter" || d == "new filter";
}

bool FilterConnectorComponent::hitTest(int, int)
{
    // The nearest parent that is a drag container is looked up once and kept; without one the main
    // window serves. While neither exists, the search is repeated on the next call and the slot
    // stays unhittable.
    if (dragContainer == nullptr)
        for (auto* p = getParentComponent(); p != nullptr && dragContainer == nullptr; p = p->getParentComponent())
            dragContainer = dynamic_cast<DragAndDropContainer*>(p);
    if (dragContainer == nullptr)
        dragContainer = mainWindow;
    return dragContainer != nullptr && dragContainer->isDragAndDropActive()
           && isFilterDragDescription(dragContainer->getCurrentDragDescription());
}

void FilterConnectorComponent::itemDragEnter(const String& description, Component*, int, int)
{
    isDragOver = isFilterDragDescription(description) ? 1 : 0;
    repaint();
}

void FilterConnectorComponent::itemDragExit(const String&, Component*)
{
    isDragOver = 0;
    repaint();
}

void FilterConnectorComponent::itemDropped(const String& description, Component* source, int, int)
{
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
    // Has to come before the drop is carried out: a chain holder rebuilds its children after a
    // change and so may delete this slot. For the same reason nothing after the insertion or move
    // may use a member.
    isDragOver = 0;
    repaint();

    if (description == "move filter")
    {
        if (auto* s = dynamic_cast<FilterDragSource*>(source))
            moveFilterHere(s);
    }
    else if (description == "copy filter")
    {
        if (auto* s = dynamic_cast<FilterDragSource*>(source))
            if (auto* f = s->getDraggedFilter())
                if (auto copy = AudioFilter::createCopy(*f))
                    insertFilterHere(*copy);
    }
    else if (description == "new filter")
    {
        if (auto* generator = dynamic_cast<NewFilterGenerator*>(source))
        {
            // The chooser's loop runs timers and messages, which may rebuild
            // the chain this slot belongs to: then the drop has no place left.
            const ComponentHandle<> self(this);
            auto f = generator->createNewFilter(mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr);
            if (!self)
                return;
            // No filter came back, so the chain stays as it is.
            if (f != nullptr)
                insertFilterHere(*f);
        }
    }

    // A second transaction keeps later edits from joining the drop's undo step.
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

void FilterConnectorComponent::paint(GraphicsContext& g)
{
    if (!isDragOver)
        return;
    const int w = getWidth(), h = getHeight();
    const Colour c = Colour(0xffff0000).withAlpha(0.7f);
    // The context owns the brush it is given.
    g.setBrush(new GradientBrush((int) std::lround(0.1 * w), 0, c.withAlpha(0.0f), w / 2, 0, c, false));
    // The glow rises from clear at a tenth of the width to its strongest in the middle, and the
    // second half mirrors it. Giving that half w - w / 2 covers odd widths: 15 splits into 7 and
    // 8.
    g.fillRect(0, 0, w / 2, h);
    g.setBrush(new GradientBrush((int) std::lround(0.9 * w), 0, c.withAlpha(0.0f), w / 2, 0, c, false));
    g.fillRect(w / 2, 0, w - w / 2, h);
    g.setBrush(nullptr);
}
