#pragma once

#include "filters/AudioFilter.h"
#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"
#include "ui/edit/FilterDragSource.h"

class Track;

/** A filter's box in the chain that shows it. It holds its filter, so the
    filter lives at least as long as its box, and follows its changes. */
class FilterComponent : public VOKA::Component,
                        public TopicalTipComponent,
                        public SelectableListener,
                        public FilterDragSource
{
public:
    FilterComponent(AudioFilter& filter, bool repaintOnAnyChange);
    ~FilterComponent() override;

    /** The track whose chain shows the box; null for master and rack filters. */
    void setTrack(Track* newTrack) noexcept { track = newTrack; }
    Track* getSourceTrack() const override { return track; }
    AudioFilter* getDraggedFilter() const override { return filter.get(); }
    AudioFilter& getFilter() const noexcept { return *filter; }

    VOKA::String getTipText() override;
    void selectableObjectChanged(Selectable*) override;
    void selectableObjectAboutToBeDeleted(Selectable*) override {}

    void paint(VOKA::GraphicsContext& g) override;

    int getNumChangesSeen() const noexcept { return numChangesSeen; }

protected:
    AudioFilterPtr filter;
    Track* track = nullptr;
    bool repaintOnAnyChange = false;
    int numChangesSeen = 0;

private:
    FilterComponent(const FilterComponent&) = delete;
    FilterComponent& operator=(const FilterComponent&) = delete;
};

/** The box most filters show: the filter's name. */
class TextOnlyFilterComponent : public FilterComponent
{
public:
    TextOnlyFilterComponent(AudioFilter* filter, bool repaintOnAnyChange);
    ~TextOnlyFilterComponent() override;

    void paint(VOKA::GraphicsContext& g) override;
};

/** The box of a volume and pan filter. */
class VolumeComponent : public FilterComponent
{
public:
    explicit VolumeComponent(AudioFilter& filter) : FilterComponent(filter, true) {}
    ~VolumeComponent() override;
};

/** The box of a level meter filter. */
class LevelMeterFilterComp : public FilterComponent
{
public:
    explicit LevelMeterFilterComp(AudioFilter& filter) : FilterComponent(filter, false) {}
    ~LevelMeterFilterComp() override;
};
