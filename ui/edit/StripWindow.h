#pragma once

#include "library/gui/Component.h"

#include <memory>

class Edit;
class TrackComponentHolder;

/** The edit window: time bars over the track area, the inputs panel beside
    it. So far it is the empty frame of the edit screen with its track area;
    what it shows of the edit comes with the edit window. */
class StripWindow : public VOKA::Component
{
public:
    explicit StripWindow(Edit& edit);
    ~StripWindow() override;

    Edit& getEdit() const noexcept { return edit; }
    TrackComponentHolder* getTrackComponentHolder() const noexcept { return trackArea.get(); }

    /** The track area's size in pixels. */
    int getTrackAreaWidth() const;
    int getTrackAreaHeight() const;
    /** The edit time at x of the track area. */
    double getTimeAtX(int x) const;
    /** The track area's zoom; 0 while it has no width. */
    double getSecondsPerPixel() const;

    void refreshTrackComponents();
    void relayoutInputsPanel() {}

    bool areRackFiltersShowing() const noexcept { return rackFiltersShowing; }
    void setRackFiltersShowing(bool show) { rackFiltersShowing = show; }

    /** The overall-position display is drawn by the edit window proper. */
    void showOverallPosition(bool show, int milliseconds)
    {
        (void) show;
        (void) milliseconds;
    }

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

    static constexpr int timeBarHeight = 40;

private:
    Edit& edit;
    std::unique_ptr<TrackComponentHolder> trackArea;
    bool rackFiltersShowing = false;
};
