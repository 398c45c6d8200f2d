/*
 * Fills the inputs column with either a draggable box for each enabled device or a list row for
 * each track. rebuild() throws all children away and creates those of the current view, while
 * refreshLayout() and refreshAll() only place the existing ones. Device changes come as a pair of
 * calls: the first drops the children, the second builds them anew. The panel also handles presses
 * that no child takes, using them to scroll or resize the edit's tracks; what was grabbed is kept
 * from mouseDown() to mouseUp().
 */
#include "ui/edit/InputsPanel.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/AppSettings.h"
#include "playback/InputDevice.h"
#include "ui/MainWindow.h"
#include "ui/edit/InputDeviceComponent.h"
#include "ui/edit/ListViewTrackComponent.h"

#include <algorithm>

using namespace VOKA;

InputsPanel::InputsPanel(Edit* e) : Component("inputs panel"), edit(e)
{
    // Kept across sessions: the view the user last chose.
    showListView = getAppSettingBool(listViewSetting, false);
    if (edit != nullptr)
        edit->addEditListener(this, true);
    if (auto* dm = DeviceManager::getInstance())
        dm->addListener(this);
    setMouseCursor(MouseCursor(MouseCursor::verticalResizeCursor));
    rebuild();
}

InputsPanel::~InputsPanel()
{
    // Both listeners are taken off before the children go, so no callback reaches a half-destroyed
    // panel.
    if (auto* dm = DeviceManager::getInstanceIfExists())
        dm->removeListener(this);
    if (edit != nullptr)
        edit->removeEditListener(this);
    deleteChildren();
}

String InputsPanel::getTipText()
{
    return "drag <pc>with the left button</pc> to scroll up/down; <pc>drag with the "
           "right-button</pc><mac>ctrl-drag</mac> "
           "to resize a track$inputdevicepanel";
}

void InputsPanel::setListView(bool showList)
{
    if (showList == showListView)
        return;
    showListView = showList;
    setAppSettingBool(listViewSetting, showList);
    rebuild();
}

void InputsPanel::setColumnWidth(int width)
{
    if (width == columnWidth)
        return;
    columnWidth = std::max(0, width);
    refreshLayout();
}

void InputsPanel::deleteChildren()
{
    // Children are detached while they still exist; clearing the vectors then deletes them.
    for (auto& c : deviceComponents)
        removeChildComponent(c.get());
    for (auto& r : rows)
        removeChildComponent(r.get());
    deviceComponents.clear();
    rows.clear();
}

void InputsPanel::rebuild()
{
    deleteChildren();

    if (showListView)
    {
        if (edit != nullptr)
            for (int i = 0; i < edit->getNumTracks(); ++i)
            {
                rows.push_back(std::make_unique<ListViewTrackComponent>(edit, i));
                addVisibleChild(rows.back().get());
            }
    }
    else if (auto* dm = DeviceManager::getInstanceIfExists())
    {
        for (int i = 0; i < dm->getNumInputDevices(); ++i)
            if (auto* device = dm->getInputDevice(i); device != nullptr && device->isEnabled())
            {
                deviceComponents.push_back(std::make_unique<InputDeviceComponent>(device, edit));
                addVisibleChild(deviceComponents.back().get());
            }
    }

    // New boxes still need placement, so this first pass takes their position from the device and
    // not from the screen.
    refreshLayout();
}

void InputsPanel::refreshLayout()
{
    if (!showListView)
    {
        for (auto& c : deviceComponents)
            c->updateFromDevice(edit);
        return;
    }

    for (auto& row : rows)
    {
        const int index = row->getTrackIndex();
        const int top = edit != nullptr ? (int) edit->trackPositionToY(index) : 0;
        const int bottom = edit != nullptr ? (int) edit->trackPositionToY(index + 1) : 0;
        const int trackHeight = bottom - top;
        // Rows stay between 6 and 30 pixels high and are centred in their track: a track of 50
        // gives a row of 30 starting 10 down, a track of 20 a row of 16 starting 2 down.
        const int rowHeight = std::clamp(trackHeight - 4, 6, 30);
        row->setBounds(0, top + (trackHeight - rowHeight) / 2, getWidth() * 2 / 3, rowHeight);
        row->updateFromTrack();
    }
}

// Unlike refreshLayout(), this places unconnected boxes from the device's stored position too, and
// it leaves the rows' bounds alone.
void InputsPanel::refreshAll()
{
    for (auto& c : deviceComponents)
        c->forceUpdateFromDevice(edit);
    for (auto& row : rows)
        row->updateFromTrack();
}

double InputsPanel::yToTrackPosition(int y) const { return edit != nullptr ? edit->yToTrackPosition(y) : 0.0; }

int InputsPanel::getNumTracks() const { return edit != nullptr ? std::max(1, edit->getNumTracks()) : 1; }

InputDeviceComponent* InputsPanel::findComponentFor(InputDevice* device) const
{
    for (auto& c : deviceComponents)
        if (c->getDevice() == device)
            return c.get();
    return nullptr;
}

InputDeviceComponent* InputsPanel::getDeviceComponent(int index) const
{
    return index >= 0 && index < (int) deviceComponents.size() ? deviceComponents[(size_t) index].get() : nullptr;
}

ListViewTrackComponent* InputsPanel::getRow(int index) const
{
    return index >= 0 && index < (int) rows.size() ? rows[(size_t) index].get() : nullptr;
}

// The boxes hold plain pointers to their devices, so they must be gone before the device list
// changes.
void InputsPanel::devicesAboutToChange() { deleteChildren(); }

void InputsPanel::devicesChanged()
{
    // Runs before the rebuild because the new boxes read their positions from the devices as they
    // are created.
    if (edit != nullptr)
        edit->spreadUnconnectedInputs();
    rebuild();
}

//==============================================================================
bool InputsPanel::hitTest(int x, int y)
{
    if (x < columnWidth)
        return true;
    // Over the track area only what a child takes is ours.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* child = getChildComponent(i);
        // Children are asked in their own coordinates. A box spans the full width but accepts only
        // its outline, so the rest of it lets the mouse through to the tracks.
        if (child->getComponentAt(x - child->getX(), y - child->getY()) != nullptr)
            return true;
    }
    return false;
}

void InputsPanel::resized()
{
    if (showListView)
        refreshLayout();
    else
        refreshAll();

    // Fetched again on each resize, so the original shape is fitted and not one scaled earlier.
    logoShape = MainWindow::getLogoShape();
    const float w = (float) getWidth(), h = (float) getHeight();
    if (!logoShape.isEmpty() && w > 0.0f && h > 0.0f)
        logoShape.scaleToFit(0.05f * w, 0.05f * h, 0.35f * w, 0.9f * h, true);
}

void InputsPanel::paint(GraphicsContext& g)
{
    g.setColour(Colour(0xffffffffu).withAlpha(0.1f));
    g.fillPath(logoShape, AffineTransform::identity);
}

//==============================================================================
void InputsPanel::mouseDown(const MouseEvent& e)
{
    mouseDownY = e.y;
    grabbed = Grabbed::nothing;
    dragTrack = {};
    if (edit != nullptr)
    {
        // The index may be one past the last track; no valid track is found there, and the drag
        // then counts as below the last track.
        const int index = std::clamp((int) edit->yToTrackPosition(e.y - 2), 0, getNumTracks());
        dragTrackTop = edit->trackPositionToY(index);
        dragTrackHeight = edit->getTrackHeight(index);
        dragTrack = edit->getTrack(index);
        grabbed = dragTrack.isValid() ? Grabbed::track : Grabbed::belowLastTrack;
    }
    setMouseCursor(MouseCursor(MouseCursor::grabbingHandCursor));
}

// Looks the index up again for each drag step, since tracks can be moved or deleted while the
// button is held. Below the last track it gives the track count, and -1 means there is nothing to
// drag.
int InputsPanel::findDragTrack()
{
    if (edit == nullptr || grabbed == Grabbed::nothing)
        return -1;
    if (grabbed == Grabbed::belowLastTrack)
        return edit->getNumTracks();
    auto* track = dynamic_cast<Track*>(dragTrack.get());
    const int index = track != nullptr ? edit->indexOfTrack(track) : -1;
    if (index < 0)
    {
        // a key took the track away: the drag ends here
        grabbed = Grabbed::nothing;
        dragTrack = {};
    }
    return index;
}

void InputsPanel::mouseDrag(const MouseEvent& e)
{
    const int index = findDragTrack();
    if (index < 0)
        return;
    // Measured from the press and added to the top or height stored then, so steps do not add up:
    // a track 40 high dragged by 15 becomes 55, and returning to the start gives 40 again.
    const double dy = e.y - mouseDownY;

    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        if (grabbed == Grabbed::track)
            edit->setTrackHeight(index, dragTrackHeight + dy);
        else // below the last track every track grows or shrinks
            edit->setTrackViewTop(index, dragTrackTop + dy, true);
    }
    else
    {
        // the grabbed track follows the mouse
        edit->setTrackViewTop(index, dragTrackTop + dy, false);
    }
}

void InputsPanel::mouseUp(const MouseEvent&)
{
    grabbed = Grabbed::nothing;
    // Lets go of the track, so nothing refers to it between drags.
    dragTrack = {};
    setMouseCursor(MouseCursor(MouseCursor::verticalResizeCursor));
}
