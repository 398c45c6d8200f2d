#pragma once

#include "model/Selectable.h"

class AudioNode;
class Edit;
class LevelMeasurer;
class Track;

/** Every source the program records from: a wave input (one hardware channel
    or stereo pair) or a MIDI input. Keeps the names, the user's alias, the
    enabled flag and the input's place in the inputs panel, which says whether
    it is connected to a track and which track it records onto.

    Its settings are machine-wide: type name + "in_" + device name + "_track",
    "_x" or "_alias". */
class InputDevice : public Selectable, public SelectableClass
{
public:
    InputDevice(const char* typeName, const VOKA::String& deviceName);
    ~InputDevice() override;

    SelectableClass* getSelectableClass() override { return this; }
    VOKA::String getSelectableDescription() override;

    virtual void setEnabled(bool shouldBeEnabled) = 0;
    virtual bool isMidi() const { return false; }
    virtual bool isConnectedToTrack() const;
    virtual bool canRecord() { return true; }
    virtual LevelMeasurer& getLevelMeasurer() = 0;
    virtual VOKA::String prepareToRecord(double startTime, double sampleRate, int blockSize) = 0;
    virtual void discardRecording() = 0;
    virtual bool startRecording() = 0;
    virtual bool isRecording() = 0;
    virtual void stopRecording() = 0;
    virtual void applyRecordingToEdit(Track* track, double startTime, double endTime, bool looping, double markIn,
                                      double markOut, bool discard) = 0;
    virtual AudioNode* createLiveInputNode() = 0;
    virtual bool pollKeyboardInput() { return false; }
    virtual void sendProgramChange() {}
    virtual VOKA::String openDevice() = 0;
    virtual void closeDevice() = 0;

    VOKA::String getName() const { return name; }
    VOKA::String getTypeName() const { return typeName; }
    /** The user's alias, or the short default name. */
    VOKA::String getAlias() const;
    void setAlias(const VOKA::String& newAlias);
    /** Shortens the device name into the name shown when there is no alias,
        keeping it apart from the other inputs of the same kind. */
    void makeDefaultAlias();

    bool isEnabled() const noexcept { return enabled.load(std::memory_order_relaxed) != 0; }

    /** Positions in track units (the integer part is the track index); with an
        edit they are clamped to 0 .. number of tracks - 0.01. */
    void setTargetTrackPosition(Edit* edit, double position);
    double getTargetTrackPosition(Edit* edit) const;
    /** Null unless enabled, connected and given an edit. */
    Track* getTargetTrack(Edit* edit) const;

    double getPanelPosition() const noexcept { return panelPosition; }
    void setPanelPosition(double x);
    bool isUnplaced() const noexcept;
    void setUnplaced();

    /** Keeps the input recording into the same track when tracks are inserted
        before it or deleted before it. */
    static void tracksInserted(Edit& edit, int index);
    static void trackDeleted(Edit& edit, int index);

protected:
    VOKA::String getSettingName(const char* suffix) const;
    void storePanelPosition();

    std::atomic<int> enabled { 0 };
    VOKA::String typeName, name, alias, defaultAlias;
    double targetTrackPosition = 0.49;
    float panelPosition = 0.0f;
};
