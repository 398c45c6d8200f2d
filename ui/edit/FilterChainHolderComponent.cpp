/*
 * Keeps a row of filter boxes and drop slots in step with a chain that the subclass reads and
 * changes. Drops on a slot come in through ConnectorComp, drops on an empty chain through the
 * holder's own itemDropped; both end in moveFilter or insertFilterAndRefresh, which change the
 * chain and then rebuild the children. The child order, boxes first and slots after, is shared by
 * refreshFilters and resized.
 */
#include "ui/edit/FilterChainHolderComponent.h"

#include "filters/FilterComponent.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"
#include "ui/edit/FilterDragSource.h"
#include "ui/edit/NewFilterGenerator.h"

#include <algorithm>

using namespace VOKA;

ConnectorComp::ConnectorComp(FilterChainHolderComponent& h, int i) : holder(h), index(i) {}

ConnectorComp::~ConnectorComp() = default;

void ConnectorComp::moveFilterHere(FilterDragSource* source)
{
    if (auto* f = source->getDraggedFilter())
        holder.moveFilter(*f, index);
}

void ConnectorComp::insertFilterHere(AudioFilter& filter) { holder.insertFilterAndRefresh(filter, index); }

//==============================================================================
FilterChainHolderComponent::FilterChainHolderComponent(const String& empty, const String& tip)
    : emptyText(empty), tipText(tip)
{}

// The boxes and slots are made with new and belong to the holder.
FilterChainHolderComponent::~FilterChainHolderComponent() { deleteAllChildren(); }

void FilterChainHolderComponent::refreshFilters()
{
    RefCountedArray<AudioFilter> chain;
    getFilters(chain);
    const int n = chain.size();

    // A chain of n filters has n boxes and n + 1 slots, so half of the 2n + 1 children, rounded
    // down, is n. An empty chain without children matches as well and returns early.
    if (n == getNumChildComponents() / 2)
    {
        bool same = true;
        for (int i = 0; i < n && same; ++i)
        {
            auto* box = dynamic_cast<FilterComponent*>(getChildComponent(i));
            same = box != nullptr && &box->getFilter() == chain[i];
        }
        if (same)
            return;
    }

    deleteAllChildren();
    if (n > 0)
    {
        for (auto* f : chain)
            if (auto* box = f->createFilterComponent())
                addVisibleChild(box);
        // Taken before any slot is added, as the child count grows in the loop. Slot j stands
        // before box j, and the last slot after the last box.
        const int numBoxes = getNumChildComponents();
        for (int j = 0; j <= numBoxes; ++j)
            addVisibleChild(new ConnectorComp(*this, j));
        resized();
    }
    repaint();
}

void FilterChainHolderComponent::moveFilter(AudioFilter& filter, int index)
{
    // Holds a reference across the removal, which could otherwise drop the last one before the
    // filter is inserted again.
    AudioFilterPtr keep(&filter);
    RefCountedArray<AudioFilter> chain;
    getFilters(chain);
    for (int p = chain.size(); --p >= 0;)
    {
        if (chain[p] != &filter)
            continue;
        if (p == index || p == index - 1)
            return; // the slots either side of its own box
        // Removing the filter shifts the later ones down by one. In A B C, moving A to slot 2
        // becomes index 1 and gives B A C.
        if (p < index)
            --index;
        break;
    }
    // taken out first, a filter that then finds no room would be lost
    if (!chain.contains(&filter) && chain.size() >= getMaximumNumFilters())
        return;
    filter.removeFromEdit();
    insertFilter(filter, index);
    refreshFilters();
}

void FilterChainHolderComponent::insertFilterAndRefresh(AudioFilter& filter, int index)
{
    insertFilter(filter, index);
    refreshFilters();
}

void FilterChainHolderComponent::itemDragEnter(const String& description, Component*, int, int)
{
    isDragOver = FilterConnectorComponent::isFilterDragDescription(description) ? 1 : 0;
    repaint();
}

void FilterChainHolderComponent::itemDragExit(const String&, Component*)
{
    isDragOver = 0;
    repaint();
}

void FilterChainHolderComponent::itemDropped(const String& description, Component* source, int, int)
{
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
    // With children present the slots handle the drop, and the holder changes nothing in the
    // chain.
    if (getNumChildComponents() == 0)
    {
        if (description == "move filter" || description == "copy filter")
        {
            if (auto* s = dynamic_cast<FilterDragSource*>(source))
            {
                if (auto* f = s->getDraggedFilter())
                {
                    if (description == "move filter")
                        moveFilter(*f, 0);
                    else if (auto copy = AudioFilter::createCopy(*f))
                        insertFilterAndRefresh(*copy, 0);
                }
            }
        }
        else if (description == "new filter")
        {
            if (auto* generator = dynamic_cast<NewFilterGenerator*>(source))
            {
                // the chooser's loop may delete this holder along with its screen or panel
                const ComponentHandle<> self(this);
                auto f = generator->createNewFilter(mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr);
                // Once the holder is gone no member may be touched, so this leaves at once.
                if (!self)
                    return;
                if (f != nullptr)
                    insertFilterAndRefresh(*f, 0);
            }
        }
    }
    isDragOver = 0;
    repaint();
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

void FilterChainHolderComponent::paint(GraphicsContext& g)
{
    if (isDragOver)
        g.setColour(Colour(0xffff0000).withAlpha(0.4f));
    else
        g.setColour(SchemeColours::mainBackground.blendedOver(Colour(0xffffffff).withAlpha(0.15f)));
    g.fillRect(0, 0, getWidth(), getHeight());

    if (getNumChildComponents() == 0)
    {
        g.setColour(Colour(0xff000000));
        g.setFont(std::min(0.5f * getHeight(), 11.0f), Font::plain);
        g.drawTextFitted(emptyText, 4, 0, getWidth() - 8, getHeight(), Justification(Justification::centred), 1, 0.7f);
    }
}

void FilterChainHolderComponent::resized()
{
    // Two filters give a part of 1/3: boxes start at 1/6 and 1/2, slots at 0, 1/3 and 2/3. Each
    // slot thus covers the neighbouring halves of the boxes beside it; added later, it lies on
    // top, but its hitTest takes the mouse only during a filter drag.
    const int n = getNumChildComponents() / 2;
    const float part = 1.0f / (float) (n + 1);
    for (int i = 0; i < getNumChildComponents(); ++i)
    {
        auto* c = getChildComponent(i);
        const float x = i < n ? (i + 0.5f) * part : (float) (i - n) * part;
        c->setBoundsRelative(x, 0.1f, part, 0.8f);
    }
}
