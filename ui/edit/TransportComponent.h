#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/AsyncUpdater.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "model/Edit.h"
#include "ui/StandardButton.h"
#include "ui/TimeCodeComponent.h"

#include <memory>

class CpuMeter;
class MasterLevelHolder;
class Selectable;
class TempoReadout;
class VolumeAndPanFilter;

/** "back" and "forward": held down (by the mouse or by their keys) they keep
    the cursor moving through the repeater; a click does nothing else. */
class TransportButton : public StandardButton
{
public:
    using StandardButton::StandardButton;
    ~TransportButton() override;
    void buttonStateChanged() override;

private:
    void tellRepeater(bool down) const;
};

/** The time display of the transport bar: dragging or typing a time moves the
    edit cursor; the edit's cursor notification brings the time back. */
class CursorComp : public TimeCodeComponent
{
public:
    explicit CursorComp(Edit& edit);
    ~CursorComp() override;
    void dragStarted() override;
    void valueChanged() override;
    void dragEnded() override;

private:
    bool dragging = false;
};

/** The transport bar of the edit screen: the cursor time, the play, record,
    abort and wind buttons, the automation modes, six toggles, the master
    levels, the processor meter and the tempo readout. A 250 ms refresh keeps
    every button in line with the state it shows, whoever changed it. */
class TransportComponent : public VOKA::Component,
                           public EditListener,
                           public VOKA::Timer,
                           public VOKA::ActionListener,
                           public VOKA::ChangeListener,
                           private VOKA::AsyncUpdater
{
public:
    explicit TransportComponent(Edit& edit);
    ~TransportComponent() override;

    Edit& getEdit() const noexcept { return edit; }

    /** The master volume and pan of the edit shown. */
    VolumeAndPanFilter* getMasterVolumeFilter() const noexcept;
    /** The master level holder's selectable, or null. */
    Selectable* getMasterLevelSelectable() const noexcept;
    /** The master level or pan moved: the display catches up a little later.
        Any thread: it only posts a message. */
    void masterLevelChanged();
    int getNumMasterLevelChanges() const noexcept { return numMasterLevelChanges; }

    void resized() override;

    void viewRangeChanged() override {}
    void cursorPositionChanged(double time) override;
    void editChanged() override;
    void trackLayoutChanged() override {}

    void timerTick() override;
    void actionCallback(const VOKA::String& message) override;
    void changeCallback(void* source) override;

    CursorComp& getCursorDisplay() const noexcept { return *cursorDisplay; }
    /** The button with that text ("play", "e-to-e"...), or null. */
    StandardButton* getButton(const VOKA::String& text) const;
    MasterLevelHolder* getMasterLevelHolder() const noexcept { return masterLevelHolder.get(); }
    CpuMeter& getCpuMeter() const noexcept { return *cpuMeter; }
    TempoReadout& getTempoReadout() const noexcept { return *tempoReadout; }

    bool isShownAsPlaying() const noexcept { return shownAsPlaying; }
    bool isShownAsRecording() const noexcept { return shownAsRecording; }

    static constexpr int refreshMs = 250;
    static constexpr int writeFlashMs = 300;

private:
    Edit& edit;
    std::unique_ptr<CursorComp> cursorDisplay;
    bool shownAsPlaying = false, shownAsRecording = false;
    std::unique_ptr<StandardButton> playButton, recordButton, abortButton, abortRestartButton, readButton, writeButton,
        rewindButton;
    std::unique_ptr<TransportButton> backButton, forwardButton;
    std::unique_ptr<StandardButton> loopButton, punchButton, clickButton, snapButton, etoeButton, scrollButton;
    std::unique_ptr<MasterLevelHolder> masterLevelHolder;
    std::unique_ptr<CpuMeter> cpuMeter;
    std::unique_ptr<TempoReadout> tempoReadout;
    int numMasterLevelChanges = 0;

    void asyncUpdateCallback() override;
};
