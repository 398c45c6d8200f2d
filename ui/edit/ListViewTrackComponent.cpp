/*
 * Draws one track's row in the inputs list and lets the user change or arm its input. The row
 * stores no assignment of its own: findDevice() searches the device manager each time, and
 * updateFromTrack() brings name, meter and button into line with the result. Button clicks and
 * menu choices alter the device, refresh the row and then report a change to the edit. An
 * InputsPanel answers such a change by making its rows again, so that report comes last.
 */
#include "ui/edit/ListViewTrackComponent.h"

#include "library/core/RandomGenerator.h"
#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "playback/DeviceManager.h"
#include "playback/InputDevice.h"
#include "ui/MainWindow.h"
#include "ui/edit/HorizontalLevelMeterComp.h"
#include "ui/edit/RecButton.h"
#include "wave/WaveInputDevice.h"

#include <algorithm>
#include <vector>

using namespace VOKA;

// The device is looked up before the row can be told of a selection change, so an input that is
// already selected gets its outline from the start.
ListViewTrackComponent::ListViewTrackComponent(Edit* e, int index)
    : Component(String()), edit(e), trackIndex(index), recButton(std::make_unique<RecButton>())
{
    addChildComponent(recButton.get());
    recButton->addActionListener(this);
    updateFromTrack();
    if (mainWindow != nullptr)
    {
        mainWindow->addListener(static_cast<ChangeListener*>(this));
        if (auto* device = findDevice())
            inputSelected = mainWindow->isSelected(device);
    }
    setVisible(true);
}

ListViewTrackComponent::~ListViewTrackComponent()
{
    if (mainWindow != nullptr)
        mainWindow->removeListener(static_cast<ChangeListener*>(this));
    // Members are destroyed before the Component base, so the children are detached here while
    // both they and the parent still exist.
    recButton->removeActionListener(this);
    if (levelMeter != nullptr)
        removeChildComponent(levelMeter.get());
    removeChildComponent(recButton.get());
}

String ListViewTrackComponent::getTipText()
{
    return "shows the input device for this track - click to select the device or change it";
}

// A position's whole part is its track: 2.95 belongs to track 2. If several inputs share a track,
// the first in the manager's order wins. Disabled and unplaced inputs are passed over, and the
// result is null when none fits.
InputDevice* ListViewTrackComponent::findDevice() const
{
    auto* dm = DeviceManager::getInstanceIfExists();
    if (dm == nullptr || edit == nullptr)
        return nullptr;
    for (int i = 0; i < dm->getNumInputDevices(); ++i)
        if (auto* device = dm->getInputDevice(i))
            if (device->isEnabled() && !device->isUnplaced()
                && (int) device->getTargetTrackPosition(edit) == trackIndex)
                return device;
    return nullptr;
}

void ListViewTrackComponent::updateFromTrack()
{
    auto* device = findDevice();
    const String name = device != nullptr ? device->getAlias() : String();

    // The device is compared as well as the name, because two inputs may share an alias.
    // meteredDevice serves only for this comparison and is not dereferenced.
    if (name != getName() || device != meteredDevice)
    {
        setName(name);
        repaint();
        // The old meter leaves the component before it is freed, so no child pointer is left
        // behind.
        if (levelMeter != nullptr)
            removeChildComponent(levelMeter.get());
        levelMeter.reset();
        meteredDevice = device;

        if (device != nullptr)
        {
            auto* wave = dynamic_cast<WaveInputDevice*>(device);
            levelMeter = std::make_unique<HorizontalLevelMeterComp>(
                device->getLevelMeasurer(), "current input level", wave != nullptr && wave->isStereo(),
                SchemeColours::inputDeviceBackground.darker(0.4f).withAlpha(1.0f));
            addVisibleChild(levelMeter.get());
            // A new meter has no bounds yet, and the row's own size has not changed, so the layout
            // is run by hand.
            resized();
        }
    }

    recButton->setVisible(device != nullptr);
    recButton->setLit(device != nullptr && device->isConnectedToTrack());
}

void ListViewTrackComponent::changeCallback(void*)
{
    auto* device = findDevice();
    const bool selected = device != nullptr && mainWindow != nullptr && mainWindow->isSelected(device);
    // Selection messages concern any object, so the row repaints only when its own input's state
    // flips.
    if (selected != inputSelected)
    {
        inputSelected = selected;
        repaint();
    }
}

void ListViewTrackComponent::actionCallback(const String&)
{
    auto* device = findDevice();
    if (device == nullptr)
        return;
    // Toggles the connection: 0.0 disconnects and 1.0 connects. The button is then lit from the
    // device's actual state, not from the click.
    device->setPanelPosition(device->isConnectedToTrack() ? 0.0 : 1.0);
    updateFromTrack();
    if (edit != nullptr)
        edit->changed();
}

//==============================================================================
void ListViewTrackComponent::mouseDown(const MouseEvent&)
{
    auto* dm = DeviceManager::getInstanceIfExists();
    if (dm == nullptr)
        return;

    InputDevice* current = findDevice();
    if (current != nullptr && mainWindow != nullptr)
        mainWindow->select(current, false);

    // The menu runs the message loop, and a rebuild of the panel with it: the
    // row, the devices offered and the one in use are held by handles.
    const ComponentHandle<> self(this);
    const SelectableHandle wasCurrent(current);
    // One slot per device, indexed as in the manager. Disabled devices leave their slot empty, so
    // the numbering has no shifts: the device at index 2 gets item id 3 and is found again in slot
    // 2. Ids start at 1 because 0 means that nothing was chosen.
    std::vector<SelectableHandle> offered((size_t) std::max(0, dm->getNumInputDevices()));
    StandardPopupMenu menu;
    menu.addItem(noInputItem, "<no input>", true, current == nullptr);
    menu.addSeparator();
    for (int i = 0; i < (int) offered.size(); ++i)
        if (auto* device = dm->getInputDevice(i); device != nullptr && device->isEnabled())
        {
            offered[(size_t) i] = SelectableHandle(device);
            menu.addItem(i + 1, device->getAlias(), true, device == current);
        }

    const int result = menu.show();
    if (!self || result == 0)
        return;

    InputDevice* chosen = nullptr;
    if (result != noInputItem)
    {
        if (result < 1 || result > (int) offered.size())
            return;
        // The device may have been deleted or disabled while the menu was open; either way the
        // choice is dropped and the old input stays.
        chosen = dynamic_cast<InputDevice*>(offered[(size_t) result - 1].get());
        if (chosen == nullptr || !chosen->isEnabled())
            return;
    }
    // Fetched again through its handle, as the pointer from before the menu may be stale. If that
    // device has gone, this is null, and choosing "<no input>" then changes nothing.
    current = dynamic_cast<InputDevice*>(wasCurrent.get());
    if (chosen == current)
        return;

    if (current != nullptr)
    {
        // Asked before the input is unplaced, so that the selection is cleared only if it was on
        // this input.
        const bool wasSelected = mainWindow != nullptr && mainWindow->isSelected(current);
        current->setUnplaced();
        if (wasSelected)
            mainWindow->deselectAll();
    }

    if (chosen != nullptr)
    {
        // Spread within the track, so that several inputs sent to one track
        // do not sit on one line in the graphic view.
        const double r = RandomGenerator::getSystemRandom().nextDouble();
        // The factor 0.95 keeps the result inside the track. For track 3 and r = 0.5 it is 3.475,
        // and it stays below 3.95, so findDevice() still reads it as 3.
        chosen->setTargetTrackPosition(edit, std::max(0.0, trackIndex + r * 0.95));
        // An input taken from "<no input>" would still not count as placed.
        if (chosen->isUnplaced())
            chosen->setPanelPosition(0.0);
        if (mainWindow != nullptr)
            mainWindow->select(chosen, false);
    }

    updateFromTrack();
    if (edit != nullptr)
        edit->changed();
}

void ListViewTrackComponent::mouseUp(const MouseEvent&) {}

// paint() brightens the row under the mouse, so entering and leaving both need a repaint.
void ListViewTrackComponent::mouseEnter(const MouseEvent&) { repaint(); }

void ListViewTrackComponent::mouseExit(const MouseEvent&) { repaint(); }

//==============================================================================
void ListViewTrackComponent::resized()
{
    // In a row 100 wide and 20 high the button is 12 square and ends at 15. The meter runs from 17
    // to 82 near the bottom edge, stopping before the tag's point begins at 85. In a narrow row
    // its width falls to 0, not below.
    const int s = std::max(1, getHeight() - 8);
    recButton->setBounds(3, 4, s, s);
    if (levelMeter != nullptr)
    {
        const int x = recButton->getRight() + 2;
        levelMeter->setBounds(x, getHeight() - 9, std::max(0, (int) (0.82 * getWidth()) - x), 5);
    }
}

void ListViewTrackComponent::paint(GraphicsContext& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w <= 2.0f || h <= 2.0f)
        return;

    // Hovering takes precedence over the fading of a row without input, so an empty row also
    // lights up as clickable.
    Colour c = SchemeColours::inputDeviceBackground;
    if (isMouseOver())
        c = c.brighter(0.2f).withAlpha(1.0f);
    else if (getName().isEmpty())
        c = c.withMultipliedAlpha(0.5f);

    // A label shape whose right end narrows to a point at mid-height, inset by 1 pixel so that its
    // outline is not cut off.
    Path tag;
    tag.startNewSubPath(1.0f, 1.0f);
    tag.lineTo(0.85f * w, 1.0f);
    tag.lineTo(w - 1.0f, h / 2.0f);
    tag.lineTo(0.85f * w, h - 1.0f);
    tag.lineTo(1.0f, h - 1.0f);
    tag.closeSubPath();

    g.setColour(c);
    g.fillPath(tag, AffineTransform::identity);
    g.setColour(Colour(0xff000000u).withAlpha(0.25f));
    g.strokePath(tag, PathStroke(0.7f, PathStroke::mitered, PathStroke::butt), AffineTransform::identity);

    const int textX = recButton->getRight() + 3;
    g.setColour(Colour(0xff000000u));
    // Text scales with the row up to 11: a height of 12 gives 8.4, while 20 would give 14 and is
    // held at 11.
    g.setFont(std::min(0.7f * h, 11.0f), Font::plain);
    g.drawText(getName(), textX, (int) (0.1f * h), getWidth() - recButton->getRight() - 10, (int) (0.8f * h),
               Justification(Justification::centredLeft), true);

    // Drawn last, so that the selection outline lies over the thin dark one.
    if (inputSelected)
    {
        g.setColour(SchemeColours::selectedFilterOutline);
        g.strokePath(tag, PathStroke(1.6f, PathStroke::mitered, PathStroke::butt), AffineTransform::identity);
    }
}
