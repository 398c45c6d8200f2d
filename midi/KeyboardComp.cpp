/*
 * Draws a piano keyboard aligned with the note rows of a TrackComponent and turns mouse input on
 * it into scrolling, zooming, note selection and previews. Pitch positions are not kept here: they
 * come from the owner, shifted by the difference in screen position. A press stores the scroll,
 * proportion and fixed edge, and every later drag step is computed from those stored values, so
 * beginViewDrag has to come before continueViewDrag. The track's vertical proportion is the share
 * of 128 notes in view, so a smaller value means taller keys.
 */
#include "midi/KeyboardComp.h"
#include "library/audio/MidiMessage.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "midi/MidiClip.h"
#include "midi/MidiEventSelectableObject.h"
#include "midi/MidiPopoutToolbar.h"
#include "midi/MidiStrip.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "misc/Utilities.h"
#include "model/Track.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponent.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
// Semitones above C. Both tables must stay in ascending order, because paint leaves its loops at
// the first note above 127.
constexpr int whiteKeyOffsets[] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr int blackKeyOffsets[] = { 1, 3, 6, 8, 10 };
// a zoom drag needs room on its side of the fixed edge, so it never divides by
// almost nothing and never turns the view over
constexpr int minimumStartDistance = 7, minimumDragDistance = 9;
} // namespace

KeyboardComp::KeyboardComp(TrackComponent& o) : Component("keyboard"), owner(o) {}

KeyboardComp::~KeyboardComp() = default;

String KeyboardComp::getTipText()
{
    return "drag this keyboard with the <pc>left</pc><mac>mouse</mac>-button to scroll, "
           "<pc>right</pc><mac>ctrl</mac>-click for options$midikeyboardpopup";
}

// Added to an owner y to get a keyboard y. With the owner at screen y 300 and the keyboard at 280
// it is 20, so owner row 50 lies at 70 here.
int KeyboardComp::ownerOffsetY() const { return owner.getScreenY() - getScreenY(); }

int KeyboardComp::noteToY(int note) const { return owner.noteToY(note) + ownerOffsetY(); }

int KeyboardComp::yToNote(int y) const { return owner.yToNote(y - ownerOffsetY()); }

// Used both to start and to stop previews, so that the two address the same channel while the most
// recent strip and its clip stay the same. Without a strip it falls back to channel 1.
int KeyboardComp::getGuideChannel() const
{
    auto* strip = MidiStrip::getMostRecentStrip(owner.getTrack());
    return strip != nullptr ? strip->getMidiClip().getMidiChannel() : 1;
}

void KeyboardComp::setHighlightedNotes(const Array<int>& notes, const Array<int>& velocities, int newLabelY,
                                       const String& newLabel)
{
    // The sizes are compared first, so std::equal cannot run past the shorter array. Velocities
    // take no part: the same notes with new velocities neither repaint nor sound again.
    const bool same =
        notes.size() == highlightedNotes.size() && std::equal(notes.begin(), notes.end(), highlightedNotes.begin());
    if (!same)
    {
        highlightedNotes = notes;
        if (ModifierKeys::getCurrentModifiers().isLeftButtonDown())
            if (auto* track = owner.getTrack())
            {
                Array<uint8> v;
                // A note without a velocity of its own gets 127.
                for (int i = 0; i < notes.size(); ++i)
                    v.add((uint8) std::clamp(i < velocities.size() ? velocities[i] : 127, 0, 127));
                track->playPreviewNotes(notes, getGuideChannel(), v, true);
            }
        repaint();
    }
    if (newLabelY != labelY)
    {
        labelY = newLabelY;
        label = newLabel;
        repaint();
    }
}

void KeyboardComp::highlightNoteAt(int y)
{
    Array<int> notes, velocities;
    notes.add(yToNote(y));
    velocities.add(127);
    setHighlightedNotes(notes, velocities, -1, {});
}

//==============================================================================
void KeyboardComp::paint(GraphicsContext& g)
{
    if (owner.getWidth() <= 0 || !owner.isVisible())
        return;
    auto* track = owner.getTrack();
    const int w = getWidth();
    const bool onLeft = MidiPopoutToolbar::isMidiPopupOnLeft();
    // The fill used when the popup is not on the left is only 80% white, so what lies behind must
    // be drawn too and the component cannot claim to be opaque.
    setOpaque(onLeft);
    g.setColour(onLeft ? SchemeColours::mainBackground.blendedOver(Colour(0xffffffffu).withAlpha(0.4f))
                       : Colour(0xffffffffu).withAlpha(0.8f));
    g.fillAll();

    const int r = std::max(2, owner.getNoteHeight());
    // In this mode the keys and lines are faded, note highlights are left out and the label line
    // may be drawn instead.
    const bool controllerMode = track != nullptr && track->getMidiStripMode() >= 0;
    Colour keys = keyColour, lines(0xff808080u);
    if (controllerMode)
    {
        keys = keys.withAlpha(0.2f);
        lines = lines.withAlpha(0.2f);
    }
    auto isHighlighted = [&](int note) { return !controllerMode && highlightedNotes.contains(note); };
    g.setFont(std::min(10.0f, 1.3f * (float) r), Font::plain);

    // The last octave is partial: from 120 the white keys end at 127 and the black ones at 126.
    for (int o = 0; o <= 120; o += 12)
    {
        const int yBottom = noteToY(o), yTop = noteToY(o + 12);
        if (yBottom < 0 || yTop > getHeight())
            continue;
        // Negative, since higher notes have smaller y. The seven white keys share the octave
        // evenly instead of following the semitone rows: with yBottom 300 and yTop 156 each is
        // about 20.57 high, so the second key starts at 279 and its highlight covers 258 to 279.
        const double hw = (yTop - yBottom) / 7.0;
        for (int k = 0; k < 7; ++k)
        {
            const int note = o + whiteKeyOffsets[k];
            if (note > 127)
                break;
            const int lower = (int) std::lround(yBottom + k * hw);
            if (isHighlighted(note))
            {
                g.setColour(highlightColour);
                g.fillRect(2, (int) std::lround(lower + hw), w - 4, (int) std::lround(-hw));
            }
            g.setColour(lines);
            g.drawHorizontalLine(lower, 1.0f, (float) (w - 2));
        }
        for (int offset : blackKeyOffsets)
        {
            const int note = o + offset;
            if (note > 127)
                break;
            // The lower edge of the next note's row is the upper edge of this one, so a black key
            // fills exactly its own semitone row.
            const int y = noteToY(note + 1);
            const int bw = (int) std::lround(0.6 * w);
            if (isHighlighted(note))
            {
                g.setColour(highlightColour);
                g.fillRect(1, y, bw, r);
                g.setColour(keys);
                g.drawRect(1, y, bw, r, 1);
            }
            else
            {
                g.setColour(keys);
                g.fillRect(1, y, bw, r);
            }
        }
        if (r > 5)
        {
            g.setColour(keys);
            g.drawSingleLineText(MidiMessage::getMidiNoteName(o, true, true, 6 - getMiddleCOctave()),
                                 (int) std::lround(0.7 * w), yBottom - r / 3);
        }
    }

    if (controllerMode && label.isNotEmpty())
    {
        g.setColour(Colour(0xff000000u));
        g.drawHorizontalLine(labelY, (float) (w / 2), (float) (w - 1));
        g.drawSingleLineText(label, 0, labelY);
    }
}

//==============================================================================
void KeyboardComp::mouseMove(const MouseEvent& e) { highlightNoteAt(e.y); }

void KeyboardComp::mouseExit(const MouseEvent&) { setHighlightedNotes(Array<int>(), Array<int>(), -1, {}); }

void KeyboardComp::toggleNotesOfPitch(int note)
{
    auto* strip = MidiStrip::getMostRecentStrip(owner.getTrack());
    if (strip == nullptr)
        return;
    auto& list = strip->getMidiList();
    Array<MidiNote*> ofPitch;
    for (int i = 0; i < list.getNumNotes(); ++i)
        if (list.getNote(i)->noteNumber == note)
            ofPitch.add(list.getNote(i));

    Array<MidiNote*> selected;
    if (strip->areSelectedEventsSelected())
        strip->getSelectedNotes(selected);
    // all_of is true for an empty list, so a pitch without notes passes the next branch and is
    // caught by the isEmpty test after it.
    const bool allSelected =
        std::all_of(ofPitch.begin(), ofPitch.end(), [&](MidiNote* n) { return selected.contains(n); });

    if (!allSelected)
    {
        strip->setSelectedNotes(ofPitch, true);
        return;
    }
    if (ofPitch.isEmpty())
        return; // nothing of this pitch: the selection stays as it is
    Array<MidiNote*> rest;
    for (auto* n : selected)
        if (!ofPitch.contains(n))
            rest.add(n);
    strip->setSelectedNotes(rest, false);
}

void KeyboardComp::beginViewDrag(int y)
{
    auto* track = owner.getTrack();
    if (track == nullptr)
        return;
    mouseDownY = y;
    scrollAtMouseDown = owner.getMidiScrollPixels();
    proportionAtMouseDown = track->getMidiVProp();
    // The edge farther from the press stays fixed. With height 400, proportion 0.25 and offset
    // 0.5, a press at 100 fixes the bottom edge at 0.5 + 0.25 = 0.75, and one at 300 fixes the top
    // at 0.5. Presses from the resizers may lie outside the keyboard and still fall on the right
    // side.
    const bool upperHalf = y < getHeight() / 2;
    anchorY = upperHalf ? getHeight() : 0;
    anchoredOffset = proportionAtMouseDown * (upperHalf ? 1.0 : 0.0) + track->getMidiVOffset();
}

void KeyboardComp::continueViewDrag(int y, bool zoom)
{
    if (!zoom)
    {
        // Measured from the press, not the last step, so rounding does not add up: from scroll
        // 200, dragging 30 pixels down gives 170.
        owner.setMidiScrollPixels(scrollAtMouseDown - (y - mouseDownY));
        return;
    }
    const int d0 = mouseDownY - anchorY, d1 = y - anchorY;
    if (std::abs(d0) < minimumStartDistance)
        return;
    // across the fixed edge the distance counts as 8, under the minimum: nothing flips
    if ((d0 > 0) != (d1 > 0) || std::abs(d1) < minimumDragDistance)
        return;
    const double f = anchorY == 0 ? 1.0 : 0.0;
    // Both distances have the same sign here, so the new proportion stays positive. Pressing 300
    // pixels from the fixed edge and dragging to 150 doubles it, for example from 0.25 to 0.5,
    // which shows twice as many notes.
    owner.setMidiZoom(anchoredOffset, f, proportionAtMouseDown * d0 / d1);
    repaint();
}

void KeyboardComp::showRangeMenu()
{
    StandardPopupMenu m;
    m.addItem(1, "show 1 octave");
    m.addItem(2, "show 2 octaves");
    m.addItem(3, "show 3 octaves");
    m.addItem(4, "show 4 octaves");
    m.addItem(10, "show full scale");
    // The keyboard lives in the MIDI toolbar, which its track may delete while
    // the menu's loop runs; the choice then goes with it.
    const ComponentHandle<KeyboardComp> self(this);
    const int n = m.show();
    if (!self || n <= 0)
        return;
    auto* track = owner.getTrack();
    if (track == nullptr)
        return;
    // The item ids up to 4 are octave counts: choosing 2 gives 24 / 128 = 0.1875 of the range. The
    // offset is passed on unchanged.
    track->setMidiView(std::min(std::max(12 * n, 1), 128) / 128.0, track->getMidiVOffset());
    // Tested again after the call into the track, since owner and repaint below need this object
    // to be alive.
    if (!self)
        return;
    owner.refreshMidiToolbar();
    if (auto* holder = owner.getClipHolder())
        holder->repaint();
    repaint();
}

void KeyboardComp::mouseDown(const MouseEvent& e)
{
    // There is no return after the toggle, so a command press also starts a view drag, and moving
    // on with command held zooms.
    if (e.mods.isCommandDown())
        toggleNotesOfPitch(yToNote(e.y));
    mouseDownX = e.x;
    beginViewDrag(e.y);
    setMouseCursor(MouseCursor(MouseCursor::grabbingHandCursor));
    highlightNoteAt(e.y);
}

void KeyboardComp::mouseDrag(const MouseEvent& e)
{
    const bool zoom = e.mods.isCtrlDown() || e.mods.isCommandDown() || e.mods.isRightButtonDown();
    continueViewDrag(e.y, zoom);
}

void KeyboardComp::mouseUp(const MouseEvent& e)
{
    setMouseCursor(MouseCursor(MouseCursor::normalCursor));
    if (auto* track = owner.getTrack())
        track->stopPreviewNotes(getGuideChannel());
    highlightedNotes.clear();
    // Up to 3 pixels of movement on each axis still count as a click. The menu comes last because
    // this component may be gone when it returns.
    const bool stayed = std::abs(e.x - mouseDownX) <= 3 && std::abs(e.y - mouseDownY) <= 3;
    if (stayed && (e.mods.isCtrlDown() || e.mods.isRightButtonDown()))
        showRangeMenu();
}

void KeyboardComp::mouseWheelMove(const MouseEvent& e, float increment)
{
    auto* track = owner.getTrack();
    if (track == nullptr)
        return;
    if (!(e.mods.isCommandDown() || e.mods.isCtrlDown() || e.mods.isShiftDown()))
    {
        // One unit of wheel movement is 80 pixels, so an increment of 0.5 takes a scroll of 200 to
        // 160.
        owner.setMidiScrollPixels((int) std::lround(owner.getMidiScrollPixels() - increment * 80.0));
        return;
    }
    // zoom around the mouse: the note under it stays under it
    const double a = getHeight() > 0 ? (double) e.y / getHeight() : 0.5;
    const double p = track->getMidiVProp(), o = track->getMidiVOffset();
    // The anchor is the mouse position within the whole range: proportion 0.5, offset 0.2 and a
    // mouse a quarter of the way down give 0.325. An increment of 1.25 makes the divisor 2 and
    // halves the notes in view.
    owner.setMidiZoom(p * a + o, 1.0 - a, p / std::pow(2.0, 0.8 * increment));
    repaint();
}
