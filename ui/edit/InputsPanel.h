#pragma once

#include "library/graphics/Path.h"
#include "library/gui/Component.h"
#include "model/Edit.h"
#include "playback/DeviceManager.h"
#include "ui/TopicalTipComponent.h"

#include <memory>
#include <vector>

class InputDevice;
class InputDeviceComponent;
class ListViewTrackComponent;

/** The column of input devices at the left of the edit window's track area.
    Either every enabled input is a box dragged up and down onto a track and
    right to connect it, or (the machine-wide setting
    "showInputDeviceListView") each track has a row naming its input.

    Whoever owns it places it with setBounds so that its y = 0 is the track
    area's y = 0 (track tops come from Edit::trackPositionToY), makes it as
    wide as the inputs column plus the track area that connection arms may
    point into, and gives the column's own width with setColumnWidth. Right
    of the column only the boxes take clicks; the rest reaches the tracks
    behind. The panel follows the edit's track layout by itself. */
class InputsPanel : public VOKA::Component,
                    public EditListener,
                    public TopicalTipComponent,
                    public DeviceManagerListener
{
public:
    explicit InputsPanel(Edit* edit);
    ~InputsPanel() override;

    Edit* getEdit() const noexcept { return edit; }

    /** Switches views and stores the choice as "showInputDeviceListView". */
    void setListView(bool showList);
    bool isShowingListView() const noexcept { return showListView; }

    void setColumnWidth(int width);
    int getColumnWidth() const noexcept { return columnWidth; }

    /** Makes the children again for the current view, then lays them out. */
    void rebuild();
    /** Boxes follow their devices; rows are placed beside their tracks. */
    void refreshLayout();
    /** Every box placed again from its device's stored position. */
    void refreshAll();

    double yToTrackPosition(int y) const;
    int getNumTracks() const;

    InputDeviceComponent* findComponentFor(InputDevice* device) const;
    int getNumDeviceComponents() const noexcept { return (int) deviceComponents.size(); }
    InputDeviceComponent* getDeviceComponent(int index) const;
    int getNumRows() const noexcept { return (int) rows.size(); }
    ListViewTrackComponent* getRow(int index) const;

    const VOKA::Path& getLogo() const noexcept { return logoShape; }

    // EditListener
    void viewRangeChanged() override {}
    void cursorPositionChanged(double) override {}
    void editChanged() override { rebuild(); }
    void trackLayoutChanged() override { refreshLayout(); }

    // DeviceManagerListener
    void devicesAboutToChange() override;
    void devicesChanged() override;

    VOKA::String getTipText() override;

    bool hitTest(int x, int y) override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

    static constexpr const char* listViewSetting = "showInputDeviceListView";

private:
    Edit* edit;
    int columnWidth = 0;
    int mouseDownY = 0;
    // The grabbed track itself, or the space below the last one: a key
    // pressed mid-drag may insert or remove tracks above it.
    enum class Grabbed
    {
        nothing,
        track,
        belowLastTrack
    };
    Grabbed grabbed = Grabbed::nothing;
    SelectableHandle dragTrack;
    double dragTrackTop = 0.0, dragTrackHeight = 0.0;

    /** The grabbed track's index now, the number of tracks below the last
        one; -1, and the drag dropped, when a key took the track away. */
    int findDragTrack();
    VOKA::Path logoShape;
    bool showListView = false;
    std::vector<std::unique_ptr<InputDeviceComponent>> deviceComponents;
    std::vector<std::unique_ptr<ListViewTrackComponent>> rows;

    void deleteChildren();
};
