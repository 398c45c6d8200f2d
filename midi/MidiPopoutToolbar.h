#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/Array.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"

class KeyboardComp;
class KeyboardResizerComp;
class MidiEditorTool;
class StandardButton;
class TrackComponent;

/** The narrow panel that pops out beside a MIDI track while the mouse is
    over it: the editing tool buttons, the notes and controller lane buttons,
    the note-echo button and a vertical keyboard lined up with the track's
    note rows. It hides itself when the mouse leaves the track and the
    toolbar (never during a drag), or when the edit turns toolbars off.

    The file also keeps the application's current editing tool, and
    registers the commands that pick tools and lanes: a tool key tapped
    keeps its tool, held longer it returns to the previous one on release. */
class MidiPopoutToolbar : public VOKA::Component, public VOKA::ActionListener, public VOKA::Timer
{
public:
    explicit MidiPopoutToolbar(TrackComponent& owner);
    ~MidiPopoutToolbar() override;

    TrackComponent& getOwner() const noexcept { return owner; }

    /** Visible again, with the hide check restarted. */
    void show();
    /** Invisible, after stopping the track's guide notes. */
    void hide();

    /** Reads the track's MIDI view and lane again. */
    void refresh();
    void repaintKeyboardArea();

    /** Passed on to the keyboard only when the notes differ from the last. */
    void setHighlightedNotes(const VOKA::Array<int>& notes, const VOKA::Array<int>& velocities, int labelY,
                             const VOKA::String& label);
    void clearHighlightedNotes();

    /** Lights the current tool's button, the lane buttons and the echo button. */
    void updateButtons();

    KeyboardComp* getKeyboard() const noexcept { return keyboard; }
    KeyboardResizerComp* getTopResizer() const noexcept { return topResizer; }
    KeyboardResizerComp* getBottomResizer() const noexcept { return bottomResizer; }
    int getNumToolButtons() const noexcept { return toolButtons.size(); }
    StandardButton* getToolButton(int index) const noexcept { return toolButtons[index]; }
    StandardButton* getNotesButton() const noexcept { return notesButton; }
    StandardButton* getControllerButton() const noexcept { return controllerButton; }
    StandardButton* getMuteButton() const noexcept { return muteButton; }

    //==============================================================================
    /** The editing tools in button order; made on first use. */
    static const VOKA::Array<MidiEditorTool*>& getTools();
    /** The current tool becomes the previous one. */
    static void setCurrentTool(MidiEditorTool* tool);
    static MidiEditorTool* getCurrentTool();
    /** Picks the previous tool again; nothing when there was none. */
    static void revertToPreviousTool();
    static MidiEditorTool* getPreviousTool();

    /** The per-user setting "midiPopupOnLeft" (default on). */
    static bool isMidiPopupOnLeft();
    static void setMidiPopupOnLeft(bool onLeft);

    /** The toolbar most recently painted or placed; null when none. */
    static MidiPopoutToolbar* getCurrentToolbar();
    /** Every track row of the current edit window drops its toolbar. */
    static void removeAllPopups();

    /** Registers the seven commands with the command table: three tools held
        by key state, two lanes, the note echo and the toolbars' visibility. */
    static void registerCommands();

    /** Shows a lane on the track: -1 notes, 4099 velocities, 4102 sysex
        events, any other value a controller type. */
    static void setLaneType(TrackComponent& track, int laneType);

    //==============================================================================
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void ancestorsChanged() override;
    void lookChanged() override;
    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseWheelMove(const VOKA::MouseEvent& e, float increment) override;
    void actionCallback(const VOKA::String& message) override;
    void timerTick() override;

private:
    TrackComponent& owner;
    VOKA::Array<int> cachedHighlightedNotes;
    KeyboardComp* keyboard = nullptr;
    KeyboardResizerComp* topResizer = nullptr;
    KeyboardResizerComp* bottomResizer = nullptr;
    VOKA::Array<StandardButton*> toolButtons;
    StandardButton* notesButton = nullptr;
    StandardButton* controllerButton = nullptr;
    StandardButton* muteButton = nullptr;

    void showLaneMenu();
    bool isMouseOverTrackOrToolbar();
    int getGuideChannel() const;
};
