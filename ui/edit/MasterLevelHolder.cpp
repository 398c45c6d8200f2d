/*
 * Shows and edits the master output of the current edit: a level meter, a volume and pan control
 * and, if there was an edit at construction, its filter chain. Clicks on the meter and the chain
 * go on to the holder, which selects itself; its properties are then read and written by name. The
 * volume control and the properties look up the current edit at each call, so a missing edit or
 * volume filter leads to a default or no action. Normalising runs from a menu through a level
 * measurement to a ratio that rescales the fader or its automation curve.
 */
#include "ui/edit/MasterLevelHolder.h"

#include "filters/FilterList.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/BitSet.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "misc/Utilities.h"
#include "model/AutomationCurve.h"
#include "model/Renderer.h"
#include "playback/DeviceManager.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"
#include "ui/edit/HorizontalLevelMeterComp.h"
#include "wave/WaveSelectableClass.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
// A level at or below this is displayed as -INF dB.
constexpr float lowestShownDb = -96.0f;
constexpr float highestRmsTargetDb = 12.0f;
constexpr float lowestRmsTargetDb = -50.0f;
// A gain of 2 is about +6 dB, in line with the upper limit of the volume property.
constexpr float highestNormalisedGain = 2.0f;

// The position in each array decides the shape number stored in the edit, so reordering the ids
// would change what existing edits mean.
const char* const fadeInIds[] = { "fil", "fiv", "fic", "fis" };
const char* const fadeOutIds[] = { "fol", "fov", "foc", "fos" };

// Returns the shape number counted from 1, which leaves 0 free to mean that the name is no fade
// shape. For example "fic" is at index 2 of the fade-in ids and gives 3.
int fadeShapeIndex(const String& name, const char* const (&ids)[4])
{
    for (int i = 0; i < 4; ++i)
        if (name == ids[i])
            return i + 1;
    return 0;
}

// Null when there is no main window, no current edit or no master volume in it, so callers have a
// single test to make.
VolumeAndPanFilter* currentMasterVolume()
{
    auto* edit = MasterLevelHolder::getCurrentEdit();
    return edit != nullptr ? edit->getMasterVolume() : nullptr;
}

// The event is in the child's coordinates and is converted to the holder's before it is handed on.
void passToHolder(MasterLevelHolder& holder, const MouseEvent& e) { holder.mouseDown(e.getEventRelativeTo(&holder)); }
} // namespace

//==============================================================================
MasterLevel::MasterLevel(MasterLevelHolder& h, LevelMeasurer& measurer)
    : LevelMeterComponent(measurer,
                          "master output levels (<pc>right</pc><mac>ctrl</mac>-click for options)$masteroutputlevels",
                          true, Colour::greyLevel(0.2f)),
      holder(h)
{}

void MasterLevel::mouseDown(const MouseEvent& e)
{
    LevelMeterComponent::mouseDown(e);
    // The meter handles the click first, then the holder selects itself, so neither behaviour
    // replaces the other.
    passToHolder(holder, e);
}

//==============================================================================
MasterVolume::MasterVolume(MasterLevelHolder& h, const Colour& background)
    : VolumeControlComponent(background), holder(h)
{}

void MasterVolume::setVolumePosition(float position)
{
    auto* edit = MasterLevelHolder::getCurrentEdit();
    if (edit == nullptr)
        return;
    edit->setMasterVolume(position);
    // The whole holder is repainted, not just this control.
    holder.repaint();
}

float MasterVolume::getVolumePosition(bool)
{
    auto* filter = currentMasterVolume();
    return filter != nullptr ? filter->getVolumeSliderPos() : 0.0f;
}

void MasterVolume::setPan(float pan)
{
    auto* edit = MasterLevelHolder::getCurrentEdit();
    // NaN has to be rejected before the clamp: its comparisons are false, so std::clamp would hand
    // it straight through to the edit.
    if (edit == nullptr || std::isnan(pan))
        return;
    edit->setMasterPan(std::clamp(pan, -1.0f, 1.0f));
    holder.repaint();
}

float MasterVolume::getPan(bool)
{
    auto* filter = currentMasterVolume();
    return filter != nullptr ? filter->getPan() : 0.0f;
}

String MasterVolume::getTipText()
{
    return isMouseOverPanStrip() ? "drag here to change the master pan position$volumepanfilter"
                                 : "drag here to change the master volume$volumepanfilter";
}

//==============================================================================
MasterFilterChainComponent::MasterFilterChainComponent(MasterLevelHolder& h, Edit& e)
    : FilterChainHolderComponent("(drop filters here)",
                                 "drag filters into this box to add them to the master output filter "
                                 "chain$masteroutputdevices"),
      holder(h), edit(e)
{
    // The destructor undoes this registration on the same edit, which is held by reference and
    // therefore has to outlive this component.
    edit.addEditListener(this, false);
    refreshFilters();
}

MasterFilterChainComponent::~MasterFilterChainComponent() { edit.removeEditListener(this); }

void MasterFilterChainComponent::getFilters(RefCountedArray<AudioFilter>& result)
{
    auto& list = edit.getMasterFilters();
    for (int i = 0; i < list.size(); ++i)
        result.add(list.getFilter(i));
}

void MasterFilterChainComponent::insertFilter(AudioFilter& filter, int index)
{
    // The filter goes into the edit's own list and is then selected. The boxes are not touched
    // here; they are rebuilt by refreshFilters, which editChanged calls.
    edit.getMasterFilters().insertFilter(AudioFilterPtr(&filter), index, true);
    if (mainWindow != nullptr)
        mainWindow->select(&filter, false);
}

int MasterFilterChainComponent::getMaximumNumFilters() const { return edit.getMasterFilters().getMaximumSize(); }

void MasterFilterChainComponent::editChanged() { refreshFilters(); }

void MasterFilterChainComponent::mouseDown(const MouseEvent& e) { passToHolder(holder, e); }

//==============================================================================
MasterLevelHolder::MasterLevelHolder()
    : Component("master levels"), SelectableClass("master volume control"),
      backgroundColour(SchemeColours::mainBackground.brighter(0.05f))
{
    levelMeter = std::make_unique<MasterLevel>(*this, DeviceManager::getInstance()->getMasterLevelMeasurer());
    volumeControl = std::make_unique<MasterVolume>(*this, backgroundColour);
    // The chain is tied to the edit that is current now and does not follow a later change of
    // edit, unlike the volume control. Without an edit it stays null, which is why later uses test
    // for it.
    if (auto* edit = getCurrentEdit())
        filterChain = std::make_unique<MasterFilterChainComponent>(*this, *edit);

    addVisibleChild(levelMeter.get());
    addVisibleChild(volumeControl.get());
    if (filterChain != nullptr)
        addVisibleChild(filterChain.get());
    setOpaque(true);
}

MasterLevelHolder::~MasterLevelHolder() = default;

Edit* MasterLevelHolder::getCurrentEdit() { return mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr; }

void MasterLevelHolder::repaintVolume() { volumeControl->repaint(); }

void MasterLevelHolder::mouseDown(const MouseEvent&)
{
    if (mainWindow != nullptr)
        mainWindow->select(this, false);
}

void MasterLevelHolder::selectionStatusChanged(bool isNowSelected)
{
    // The flag is kept for paintAfterChildren, which draws the outline from it.
    isSelected = isNowSelected;
    repaint();
}

AutomatableParameterPtr MasterLevelHolder::getDropTarget()
{
    // held, so that after the menu's loop (in which the edit may close) it
    // can be told apart from another edit's master volume
    const AudioFilterPtr filter(currentMasterVolume());
    if (filter == nullptr)
        return {};
    auto* volume = static_cast<VolumeAndPanFilter*>(filter.get());

    StandardPopupMenu menu;
    menu.addItem(1, volume->getVolumeParameter()->getName());
    menu.addItem(2, volume->getPanParameter()->getName());
    const int chosen = menu.show();
    // The menu may have outlived the edit or its volume filter. Comparing pointers is reliable
    // because the reference held above prevents the address from being reused by a new filter.
    if (currentMasterVolume() != volume)
        return {};
    switch (chosen)
    {
        case 1: return volume->getVolumeParameter();
        case 2: return volume->getPanParameter();
        // Also reached when the menu is dismissed without a choice, which leaves the automation
        // without a target.
        default: return {};
    }
}

//==============================================================================
void MasterLevelHolder::resized()
{
    const int W = getWidth(), H = getHeight();
    // Places a child by fractions of the holder's size, rounding each value separately. With a
    // width of 200 the volume control starts at 20 and is 100 wide.
    const auto relative = [W, H](Component& c, double x, double y, double w, double h) {
        c.setBounds((int) std::lround(x * W), (int) std::lround(y * H), (int) std::lround(w * W),
                    (int) std::lround(h * H));
    };
    if (filterChain != nullptr)
        relative(*filterChain, 0.04, 0.02, 0.92, 0.25);
    relative(*volumeControl, 0.1, 0.3, 0.5, 0.67);
    relative(*levelMeter, 0.7, 0.3, 0.19, 0.67);
    // Setting the lowest bit makes the width odd: 38 becomes 39, while 39 stays as it is.
    levelMeter->setSize(levelMeter->getWidth() | 1, levelMeter->getHeight());
}

void MasterLevelHolder::paint(GraphicsContext& g) { g.fillAll(backgroundColour); }

// Drawn after the children so that the drop highlight and the selection outline lie on top of them
// instead of being covered.
void MasterLevelHolder::paintAfterChildren(GraphicsContext& g)
{
    if (isAutomationDragOver())
    {
        g.setColour(SchemeColours::selectedFilterOutline.withAlpha(0.3f));
        g.fillRect(volumeControl->getX(), volumeControl->getY(), volumeControl->getWidth(), volumeControl->getHeight());
    }
    if (isSelected)
    {
        g.setColour(SchemeColours::selectedFilterOutline);
        g.drawRect(0, 0, getWidth(), getHeight(), 2);
    }
}

//==============================================================================
PropertySet MasterLevelHolder::getPropertyList(const Array<Selectable*>& items)
{
    // The names given to the properties below are also the keys that getPropertyValue and
    // setPropertyValue compare against, so a changed name has to be changed there as well.
    PropertySet set("master volume", items);
    auto* filter = currentMasterVolume();

    addTextProperty(set, "master levels", "master levels", 0, 0, 10, 1, 0, Colours::transparentBlack,
                    Colour(0xFF000000));
    // The limits here are in dB, whereas the parameter holds a fader position; the conversion is
    // done when the value is read and set. Without a volume filter an empty parameter pointer is
    // passed.
    addNumberProperty(set, "volume", "master volume level", 0, 1, 18, 1, -96.0, 6.0, 0.01, 1, 0, 0.05, 0,
                      filter != nullptr ? AutomatableParameterPtr(filter->getVolumeParameter())
                                        : AutomatableParameterPtr(),
                      0.25f, 4.0);
    addButtonProperty(set, "reset to 0 dB", "reset the volume to 0 dB", SchemeColours::actionButton, 18, 1, 5, 1, 0, 0);
    addNumberProperty(
        set, "pan", "master pan", 0, 2, 18, 1, -1.0, 1.0, 0.005, 1, 0, 0.05, 0,
        filter != nullptr ? AutomatableParameterPtr(filter->getPanParameter()) : AutomatableParameterPtr(), 0.25f, 1.0);
    addButtonProperty(set, "centre panning", "reset the panning to the centre", SchemeColours::actionButton, 18, 2, 5,
                      1, 0, 0);
    addToggleButtonProperty(set, "apply to midi velocities",
                            "whether to apply the volume change to the velocity of midi notes",
                            SchemeColours::yellowButton, 0, 3, 8, 1, 0, nullptr, Colour(0xFF000000), 0.4);
    addButtonProperty(set, "find normalised level<p>",
                      "sets the master level by analysing the edit's levels$autosetmasterlevel",
                      SchemeColours::actionButton, 0, 4, 8, 1, 0, 0);

    // The meter takes the bottom two rows, so with the fallback of 8 rows it starts at row 6.
    const int rows = mainWindow != nullptr ? mainWindow->getNumPropertyRows() : 8;
    set.addProperty(BigHorizontalLevelMeterHolder::create(new HorizontalLevelMeterComp(
                        DeviceManager::getInstance()->getMasterLevelMeasurer(), "master output levels$biglevelmeter",
                        true, SchemeColours::bigLevelMeterBackground, true)),
                    0, rows - 2, 32, 2);

    addTextProperty(set, "master fade in/out", "master fade in/out", 24, 0, 8, 1, 0, Colours::transparentBlack,
                    Colour(0xFF000000));
    addDurationProperty(set, "fade in", "length of fade-in", 24, 1, 8, 1, 1, 0);
    addDurationProperty(set, "fade out", "length of fade-out", 24, 2, 8, 1, 1, 0);
    // The column runs on through both loops: the four fade-in shapes take 24 to 27 and the four
    // fade-out shapes 28 to 31.
    int x = 24;
    for (auto* name : fadeInIds)
        addToggleButtonProperty(set, name, "set the shape of the fade-in curve$fadeshape", SchemeColours::actionButton,
                                x++, 3, 1, 1, 0, WaveSelectableClass::createFadeShapeIcon(name), Colour(0xFF000000),
                                0.5);
    for (auto* name : fadeOutIds)
        addToggleButtonProperty(set, name, "set the shape of the fade-out curve$fadeshape", SchemeColours::actionButton,
                                x++, 3, 1, 1, 0, WaveSelectableClass::createFadeShapeIcon(name), Colour(0xFF000000),
                                0.5);
    return set;
}

// A name without a value, such as that of a button, comes back unchanged. The fades are answered
// before the filter is tested because they belong to the edit and can be read without a master
// volume.
String MasterLevelHolder::getPropertyValue(const String& name)
{
    auto* edit = getCurrentEdit();
    if (edit == nullptr)
        return name;
    auto* filter = edit->getMasterVolume();

    if (name == "fade in")
        return String::format("%.9g", edit->getMasterFadeIn());
    if (name == "fade out")
        return String::format("%.9g", edit->getMasterFadeOut());
    // A result of 0 means the name is not in this list and falls through to the next test.
    // Otherwise the button reads as on when its shape is the one the edit uses.
    if (const int shape = fadeShapeIndex(name, fadeInIds))
        return edit->getMasterFadeInType() == shape ? "1" : "0";
    if (const int shape = fadeShapeIndex(name, fadeOutIds))
        return edit->getMasterFadeOutType() == shape ? "1" : "0";
    if (filter == nullptr)
        return name;

    if (name == "volume")
    {
        const float db = volumeFaderPositionToDb(filter->getVolumeSliderPos());
        // The text holds the plain number followed by the quoted form for display. The added 0.001
        // affects only the display: a level of -0.0004 dB reads +0.00 dB rather than -0.00 dB.
        if (db > lowestShownDb)
            return String::format("%f\"%+.2f dB\"", (double) db, (double) db + 0.001);
        return String::format("%.9g\"-INF dB\"", (double) db);
    }
    if (name == "pan")
        return String::format("%f\"%+.3f\"", (double) filter->getPan(), (double) filter->getPan());
    if (name == "apply to midi velocities")
        return filter->isApplyingToMidi() ? "1" : "0";
    return name;
}

// Fades are set on the edit itself and work without a master volume; the remaining names need the
// filter and are ignored if it is missing. With a current edit, changed() is called at the end
// whatever the name was.
void MasterLevelHolder::setPropertyValue(const String& name, const String& value)
{
    auto* edit = getCurrentEdit();
    if (edit == nullptr)
        return;
    auto* filter = edit->getMasterVolume();

    if (name == "fade in")
        edit->setMasterFadeIn(value.toDouble());
    else if (name == "fade out")
        edit->setMasterFadeOut(value.toDouble());
    else if (const int inShape = fadeShapeIndex(name, fadeInIds))
        edit->setMasterFadeInType(inShape);
    else if (const int outShape = fadeShapeIndex(name, fadeOutIds))
        edit->setMasterFadeOutType(outShape);
    else if (filter != nullptr)
    {
        // The typed value is in dB and is turned into a fader position, the reverse of what
        // getPropertyValue does.
        if (name == "volume")
            filter->getVolumeParameter()->setValue(dbToVolumeFaderPosition((float) value.toDouble()), true);
        else if (name == "pan")
            filter->getPanParameter()->setValue(std::clamp((float) value.toDouble(), -1.0f, 1.0f), true);
        else if (name == "reset to 0 dB")
            filter->getVolumeParameter()->setValue(dbToVolumeFaderPosition(0.0f), true);
        else if (name == "centre panning")
            filter->getPanParameter()->setValue(0.0f, true);
        else if (name == "apply to midi velocities")
            filter->setApplyToMidi(value.toInt() != 0);
        else if (name == "find normalised level<p>")
        {
            StandardPopupMenu menu;
            // A marked region of 0.01 or less counts as none, which disables the two menu items
            // that depend on it.
            const bool marked = edit->getMarkedRegionEnd() - edit->getMarkedRegionStart() > 0.01;
            menu.addItem(maxOfEdit, "based on the max level of the whole edit");
            menu.addItem(rmsOfEdit, "based on the average RMS level of the whole edit");
            menu.addItem(maxOfMarked, "based on the max level of the marked region", marked);
            menu.addItem(rmsOfMarked, "based on the average RMS level of the marked region", marked);
            const int chosen = menu.show();
            // Dismissing the menu matches none of the ids and so measures nothing. The marked
            // items are tested against the region again, not left to the menu's disabled state.
            if (chosen == maxOfEdit || chosen == rmsOfEdit
                || (marked && (chosen == maxOfMarked || chosen == rmsOfMarked)))
                normaliseLevel(chosen);
        }
        repaint();
    }
    changed();
}

//==============================================================================
bool MasterLevelHolder::parseRmsTarget(const String& text, float& db)
{
    // only digits, minus signs and points count; without a digit there is no
    // number at all, which must not pass for 0 dB
    std::string kept;
    // Dropping the other characters lets a unit be typed along with the number: "-12 dB" is
    // reduced to "-12".
    for (int i = 0; i < text.length(); ++i)
        if (String("0123456789-.").containsChar(text[i]))
            kept += text[i];
    if (kept.find_first_of("0123456789") == std::string::npos)
        return false;

    // The parsed number is written to db even if it is then found out of range, so callers must
    // look at the result before using it.
    db = (float) String(kept.c_str()).toDouble();
    return db <= highestRmsTargetDb && db >= lowestRmsTargetDb;
}

// Takes one of the NormaliseItems ids. It returns without changing the volume if there is no
// filter, the dialog is cancelled, the target is refused or the measurement gives no usable level.
void MasterLevelHolder::normaliseLevel(int item)
{
    auto* edit = getCurrentEdit();
    auto* filter = edit != nullptr ? edit->getMasterVolume() : nullptr;
    if (filter == nullptr)
        return;

    // The ids work as bits: 4 selects RMS and 2 the marked region. Thus rmsOfMarked, 6, sets both,
    // and maxOfEdit, 1, sets neither. New ids have to keep to this scheme.
    const bool useRms = (item & 4) != 0;
    const bool marked = (item & 2) != 0;
    // A peak measurement keeps this target of 0 dB; only the RMS branch asks for another.
    float targetDb = 0.0f;

    if (useRms)
    {
        AlertWindow alert("Calculate levels",
                          "Enter the level in decibels to which this edit's RMS should be normalised..", 1);
        alert.addTextEditor("rms", "-12 dB");
        alert.addButton("calculate", 1, KeyPress(KeyPress::returnKey, ModifierKeys()));
        alert.addButton("cancel", 0, KeyPress(KeyPress::escapeKey, ModifierKeys()));
        if (alert.runModal() != 1)
            return;
        if (!parseRmsTarget(alert.getTextEditorContents("rms"), targetDb))
        {
            AlertWindow::showMessageBox(2, "Error",
                                        "This value was out-of-range. Please use a level between -50 and +12", "ok");
            return;
        }
    }

    const double start = marked ? edit->getMarkedRegionStart() : 0.0;
    const double end = marked ? edit->getMarkedRegionEnd() : edit->getLength();
    // Each track index is set, so the measurement covers the whole mix.
    BitSet tracks;
    for (int i = 0; i < edit->getNumTracks(); ++i)
        tracks.setBit(i);

    const float level = Renderer::measureLevel("analysing edit...", *edit, start, end, &tracks, useRms);
    // Silence measures as 0 and would make the division below infinite. Writing the test as a
    // negation also catches NaN, for which a plain level <= 0 would be false.
    if (!(level > 0.0f) || !std::isfinite(level))
        return;

    // The ratio is the target gain over the measured level: a peak of 0.5 with a target of 0 dB, a
    // gain of 1, gives 2.
    applyNormalisingRatio(*edit, dbToGain(targetDb) / level);
    repaint();
}

// The ratio applies to linear gain, not to fader positions, so each value is converted to gain,
// scaled, limited and converted back. A ratio that is infinite or NaN changes nothing.
void MasterLevelHolder::applyNormalisingRatio(Edit& edit, float ratio)
{
    auto* filter = edit.getMasterVolume();
    if (filter == nullptr || !std::isfinite(ratio))
        return;

    auto& um = edit.getUndoManager();
    auto* parameter = filter->getVolumeParameter();
    auto& curve = parameter->getCurve();

    // A new transaction before and another after the change keep it from merging with the undo
    // steps on either side.
    um.beginNewTransaction(String());
    // Two or more points are treated as real automation and scaled one by one; with one or none
    // the volume is taken as a single constant value.
    if (curve.getNumPoints() > 1)
    {
        // every point keeps within the fader's range, as the single value does
        for (int i = curve.getNumPoints(); --i >= 0;)
        {
            // A point above the limit is flattened to it: a ratio of 3 on a gain of 0.8 gives 2.4,
            // which is stored as 2. The curve can lose some of its shape this way.
            const float gain =
                std::clamp(ratio * volumeFaderPositionToGain(curve.getPointValue(i)), 0.0f, highestNormalisedGain);
            // The point keeps its time and only its value changes, so the order of the points
            // stays the same while the loop runs over their indices.
            curve.movePoint(i, curve.getPointTime(i), gainToVolumeFaderPosition(gain), false, &um);
        }
    }
    else
    {
        const float oldGain = volumeFaderPositionToGain(parameter->getCurrentValue());
        // The single value is set half a percent below the exact result: a ratio of 2 on a gain of
        // 0.5 gives 0.995 rather than 1. Points of a curve do not get this margin.
        const float gain = std::clamp(ratio * oldGain * 0.995f, 0.0f, highestNormalisedGain);
        // At most one point is left here. It is removed before the value is set, so that the
        // volume no longer rests on a curve point.
        for (int i = curve.getNumPoints(); --i >= 0;)
            curve.removePoint(i, &um);
        parameter->setValue(gainToVolumeFaderPosition(gain), true);
    }
    um.beginNewTransaction(String());
}
