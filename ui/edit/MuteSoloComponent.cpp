/*
 * Draws and handles the mute/solo box of a track and the slots that take filters dropped into its
 * chain. Both components keep an edit and a track index instead of a track pointer, and look the
 * track up again through trackOf when they need it, so an index that no longer fits gives null and
 * the action is skipped. In the box, resized() builds the paths that paint() fills and mouseDown()
 * hit-tests, so what is drawn and what reacts to a click stay the same. In a slot, itemDropped()
 * remembers the track before the base class handles the drop, and the move and insert methods then
 * work through getTrack().
 */
#include "ui/edit/MuteSoloComponent.h"

#include "filters/FilterList.h"
#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "ui/MainWindow.h"
#include "ui/edit/FilterDragSource.h"

#include <cmath>

using namespace VOKA;

namespace
{
void boundsOf(const Path& p, float* area) { p.getBounds(area[0], area[1], area[2], area[3]); }

void drawLetter(GraphicsContext& g, const char* letter, const float* area)
{
    g.drawText(letter, (int) std::lround(area[0]), (int) std::lround(area[1]), (int) std::lround(area[2]),
               (int) std::lround(area[3]), Justification(Justification::centred), false);
}

// Checks the index against the edit's present track count, since tracks may have been removed
// after the caller stored its index.
Track* trackOf(Edit* edit, int index)
{
    if (edit == nullptr || index < 0 || index >= edit->getNumTracks())
        return nullptr;
    return edit->getTrack(index);
}

// A filter already in the list passes even when the list is full: it is taken out before it is put
// back, so the count does not grow.
bool hasRoomFor(FilterList& list, AudioFilter& filter)
{
    return list.indexOf(&filter) >= 0 || list.size() < list.getMaximumSize();
}
} // namespace

MuteSoloComponent::MuteSoloComponent(Edit* e, int index)
    : StandardFilterDrawComponent(SchemeColours::filterBackground), edit(e), trackIndex(index)
{
    setMouseCursor(MouseCursor(MouseCursor::normalCursor));
}

MuteSoloComponent::~MuteSoloComponent() = default;

Track* MuteSoloComponent::getTrack() const { return trackOf(edit, trackIndex); }

String MuteSoloComponent::getTipText()
{
    return "mutes/solos this track (<pc>right</pc><mac>ctrl</mac>-click for more options)$muteandsolo";
}

// Rebuilds the paths for the new size. The dividing line m lies midway between the top edge at 2
// and the bottom edge at h - 5: with a height of 23, m is 10, mute covers 2 to 10 and solo 10 to
// 18. The left edge runs in to the arrow indent at that same height.
void MuteSoloComponent::resized()
{
    StandardFilterDrawComponent::resized();
    const float w = (float) getWidth(), h = (float) getHeight();
    const float i = (float) getArrowIndent();
    const float m = (h - 3.0f) * 0.5f;

    shape.clear();
    shape.startNewSubPath(2, 2);
    shape.lineTo(i, m);
    shape.lineTo(2, h - 5);
    shape.lineTo(w - 3, h - 5);
    shape.lineTo(w - 3, 2);
    shape.closeSubPath();

    mutePath.clear();
    mutePath.startNewSubPath(2, 2);
    mutePath.lineTo(i, m);
    mutePath.lineTo(w - 3, m);
    mutePath.lineTo(w - 3, 2);
    mutePath.closeSubPath();
    boundsOf(mutePath, muteTextArea);

    soloPath.clear();
    soloPath.startNewSubPath(i, m);
    soloPath.lineTo(2, h - 5);
    soloPath.lineTo(w - 3, h - 5);
    soloPath.lineTo(w - 3, m);
    soloPath.closeSubPath();
    boundsOf(soloPath, soloTextArea);

    Path lines;
    lines.startNewSubPath(2, 2);
    lines.lineTo(w - 2, h - 2);
    lines.startNewSubPath(w - 2, 2);
    lines.lineTo(2, h - 2);
    // The two diagonals are turned into a filled outline here, so paint() can fill the cross like
    // the other shapes. It must be cleared first, as must the other paths, or the old size's shape
    // could remain.
    inaudibleCross.clear();
    PathStroke(3.0f, PathStroke::mitered, PathStroke::butt)
        .createStrokedPath(inaudibleCross, lines, AffineTransform::identity);
    clearCachedImage();
}

// Draws from back to front: the box, the cross, then a half's fill and its letter, so the letters
// stay readable over the cross. A set half is filled and gets a white letter; an unset one shows
// only a coloured letter.
void MuteSoloComponent::paint(GraphicsContext& g)
{
    StandardFilterDrawComponent::paint(g);
    auto* track = getTrack();
    if (track == nullptr)
        return;

    if (!edit->isTrackAudible(trackIndex))
    {
        g.setColour(Colour(0xffff0000).withAlpha(0.6f));
        g.fillPath(inaudibleCross, AffineTransform::identity);
    }
    g.setFont(0.25f * getHeight(), Font::plain);

    const Colour green(0xff008000), red(0xffff0000), white(0xffffffff);
    if (track->isSolo())
    {
        g.setColour(green);
        g.fillPath(soloPath, AffineTransform::identity);
        g.setColour(white);
    }
    else
    {
        g.setColour(green);
    }
    drawLetter(g, "S", soloTextArea);

    if (track->isMuted())
    {
        g.setColour(red.withAlpha(0.5f));
        g.fillPath(mutePath, AffineTransform::identity);
        g.setColour(white);
    }
    else
    {
        g.setColour(red);
    }
    drawLetter(g, "M", muteTextArea);
}

// Popup clicks are left to mouseUp(), which opens the menu.
void MuteSoloComponent::mouseDown(const MouseEvent& e)
{
    auto* track = getTrack();
    if (e.mods.isPopupMenu() || track == nullptr)
        return;
    const float x = (float) e.x, y = (float) e.y;
    if (soloPath.contains(x, y))
    {
        if (e.mods.isShiftDown() || e.mods.isCommandDown() || e.mods.isAltDown())
        {
            track->setSolo(!track->isSolo());
        }
        else if (!track->isSolo())
        {
            // Passes over all tracks, so this one's solo is set and the others' are cleared in the
            // same loop.
            for (int i = edit->getNumTracks(); --i >= 0;)
                if (auto* t = trackOf(edit, i))
                    t->setSolo(t == track);
        }
        else
        {
            // A plain click on a track that is already soloed clears its own solo only: with
            // tracks 1 and 2 soloed, clicking track 1 leaves track 2 soloed.
            track->setSolo(false);
        }
    }
    else if (mutePath.contains(x, y))
    {
        track->setMute(!track->isMuted());
    }
    repaint();
}

void MuteSoloComponent::mouseUp(const MouseEvent& e)
{
    if (!e.mods.isPopupMenu() || edit == nullptr)
        return;
    // Decides whether the reset item is enabled; one muted or soloed track is enough.
    bool any = false;
    for (int i = 0; i < edit->getNumTracks(); ++i)
        if (auto* t = trackOf(edit, i))
            any = any || t->isSolo() || t->isMuted();

    StandardPopupMenu menu;
    menu.addItem(1, "Reset all muted/soloed tracks", any);
    // the track's header may be rebuilt while the menu is open
    const ComponentHandle<> self(this);
    // Members may be used after this call only once the handle has been checked, because the
    // component can be gone by then.
    const int result = menu.show();
    if (!self)
        return;
    if (result == 1)
    {
        for (int i = edit->getNumTracks(); --i >= 0;)
            if (auto* t = trackOf(edit, i))
            {
                t->setSolo(false);
                t->setMute(false);
            }
    }
    repaint();
}

//==============================================================================
OutputConnectorComponent::OutputConnectorComponent(Edit* e, int index, int pos)
    : edit(e), trackIndex(index), position(pos)
{}

OutputConnectorComponent::~OutputConnectorComponent() = default;

// During a drop, the track now at the index must be the one remembered at its start; otherwise the
// slot counts as having no track and the filter is not put into a neighbour's chain.
Track* OutputConnectorComponent::getTrack() const
{
    auto* track = trackOf(edit, trackIndex);
    if (dropping && !(SelectableHandle(track) == trackAtDrop))
        return nullptr;
    return track;
}

void OutputConnectorComponent::itemDropped(const String& description, Component* source, int x, int y)
{
    // The filter chooser's loop may delete this slot's track before the row
    // is rebuilt: the index would then name the track that took its place.
    const ComponentHandle<> self(this);
    // Must come before the flag is set: getTrack() compares with this handle as soon as dropping
    // is true.
    trackAtDrop = SelectableHandle(getTrack());
    dropping = true;
    FilterConnectorComponent::itemDropped(description, source, x, y);
    if (self)
        dropping = false;
}

// Moves an existing filter into this slot. Starting an undo transaction at both ends keeps the
// move apart from the edits before and after it.
void OutputConnectorComponent::moveFilterHere(FilterDragSource* source)
{
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
    // Holds the filter while it is in neither list, between removal and insertion.
    AudioFilterPtr filter(source != nullptr ? source->getDraggedFilter() : nullptr);
    Track* sourceTrack = source != nullptr ? source->getSourceTrack() : nullptr;
    Track* track = getTrack();

    // taken out first, a filter that then finds no room would be lost
    if (filter != nullptr && track != nullptr && hasRoomFor(track->getFilterList(), *filter))
    {
        auto& list = track->getFilterList();
        if (sourceTrack == nullptr)
        {
            // No source track means there is no source list to take the filter from, so the filter
            // removes itself from wherever it sits in the edit.
            filter->removeFromEdit();
            list.insertFilter(filter, position, true);
            if (mainWindow != nullptr)
                mainWindow->select(filter.get(), false);
        }
        else
        {
            auto& sourceList = sourceTrack->getFilterList();
            const int index = sourceList.indexOf(filter.get());
            const bool sameTrack = sourceTrack == track;
            // Slots lie between filters, so the slot just before a filter and the one just after
            // it both leave it where it is. For a filter at index 2 these are positions 2 and 3,
            // and nothing is done.
            if (index >= 0 && !(sameTrack && (index == position || index + 1 == position)))
            {
                // Removal shifts later filters down by one. Moving A in A B C D to position 3
                // gives target 2: the list becomes B C D, then B C A D, with A just before D as
                // the slot showed.
                const int target = sameTrack && index < position ? position - 1 : position;
                sourceList.removeFilter(filter.get(), true);
                list.insertFilter(filter, target, true);
                if (mainWindow != nullptr)
                    mainWindow->select(filter.get(), false);
                checkSynthWarnings();
            }
        }
    }
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

void OutputConnectorComponent::insertFilterHere(AudioFilter& filter)
{
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
    // Null when the track changed during the drop; the filter is then not inserted.
    if (auto* track = getTrack())
    {
        AudioFilterPtr f(&filter);
        track->getFilterList().insertFilter(f, position, true);
        if (mainWindow != nullptr)
            mainWindow->select(f.get(), false);
        checkSynthWarnings();
    }
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

// Looks at the chain after a change and shows at most one bubble. The output is checked first,
// since a synth that reaches no audio output matters more than its place in the chain.
void OutputConnectorComponent::checkSynthWarnings()
{
    auto* track = getTrack();
    if (track == nullptr)
        return;
    auto& list = track->getFilterList();
    int synths = 0, before = 0;
    // Runs from the end to the front and restarts the count at a synth, so before ends as the
    // number of filters ahead of the first one. For effect, synth, effect it goes 1, 0, 1 and the
    // second message applies.
    for (int i = list.size(); --i >= 0;)
    {
        auto* f = list.getFilter(i);
        // Plug-in synthesizers only: the built-in sampler is heard wherever it
        // sits, and many effects take MIDI without making sound from it.
        if (f->getType() == "vst" && f->isSynth())
        {
            ++synths;
            before = 0;
        }
        else
        {
            ++before;
        }
    }
    // With no synth there is nothing to warn about, and with several the messages, worded for a
    // single synth, would not fit.
    if (synths != 1 || mainWindow == nullptr)
        return;
    if (!track->getOutput().outputsToAudio())
        mainWindow->showBubbleMessageAtCentre(this, "This track has a VST synthesizer but doesn't output to a wave "
                                                    "device, so the synth may not be audible");
    else if (before > 0)
        mainWindow->showBubbleMessageAtCentre(this, "This track has a VST synthesizer after some other filters - "
                                                    "these filters may not have any effect on the sound");
}
