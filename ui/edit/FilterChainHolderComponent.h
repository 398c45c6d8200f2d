#pragma once

#include "filters/AudioFilter.h"
#include "library/core/RefCountedArray.h"
#include "library/gui/Component.h"
#include "library/gui/DragAndDropContainer.h"
#include "ui/TopicalTipComponent.h"
#include "ui/edit/FilterConnectorComponent.h"

class FilterChainHolderComponent;

/** A slot of a chain holder: a filter dropped here goes to `index`. */
class ConnectorComp : public FilterConnectorComponent
{
public:
    ConnectorComp(FilterChainHolderComponent& holder, int index);
    ~ConnectorComp() override;

    void moveFilterHere(FilterDragSource* source) override;
    void insertFilterHere(AudioFilter& filter) override;

    int getIndex() const noexcept { return index; }

private:
    FilterChainHolderComponent& holder;
    int index;
};

/** One chain of filters shown as a row of boxes with a drop slot before,
    between and after them; while the chain is empty the holder itself takes
    the drops. The subclass says which chain it shows and how a filter goes
    into it. */
class FilterChainHolderComponent : public VOKA::Component, public VOKA::DragAndDropTarget, public TopicalTipComponent
{
public:
    FilterChainHolderComponent(const VOKA::String& emptyText, const VOKA::String& tipText);
    ~FilterChainHolderComponent() override;

    virtual void getFilters(VOKA::RefCountedArray<AudioFilter>& result) = 0;
    virtual void insertFilter(AudioFilter& filter, int index) = 0;
    virtual int getMaximumNumFilters() const = 0;

    /** Brings the boxes and slots in line with the chain; keeps them when nothing changed. */
    void refreshFilters();
    /** Moves a filter from anywhere in the edit to the index in this chain. */
    void moveFilter(AudioFilter& filter, int index);
    void insertFilterAndRefresh(AudioFilter& filter, int index);

    void itemDragEnter(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragExit(const VOKA::String& description, VOKA::Component* source) override;
    void itemDropped(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    VOKA::String getTipText() override { return tipText; }

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

    bool isShowingDragOver() const noexcept { return isDragOver != 0; }

private:
    int isDragOver = 0;
    VOKA::String emptyText, tipText;
};
