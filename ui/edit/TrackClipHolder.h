#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "ui/TopicalTipComponent.h"
#include "ui/edit/TimeWindow.h"

#include <memory>

class AutomationCurveEditor;
class RecordingStripComponent;
class Track;

/** The clip area of one track's row, across the edit's visible range: the
    clips as strips where they are wide enough and as painted blocks where
    not, the track's automation curve over them and, while the track
    records, the growing recording strip. It takes clicks on empty clip
    space (cursor, zoom, lasso, selection, paste point, double-click to
    play) and sound files dropped from the desktop. */
class TrackClipHolder : public TimeWindow, public VOKA::ChangeListener, public TopicalTipComponent
{
public:
    TrackClipHolder(Edit& edit, Track& track);
    ~TrackClipHolder() override;

    Track* getTrack() const noexcept { return track; }
    AutomationCurveEditor* getAutomationEditor() const noexcept { return automationEditor.get(); }
    RecordingStripComponent* getRecordingStrip() const noexcept { return recordingStrip.get(); }
    int getNumClipsInView() const noexcept { return clipsInView; }
    int getNumClipsWithoutStrip() const noexcept { return clipsWithoutStrip; }

    virtual void selectionChanged(void* source);
    void updateAutomationEditor();
    void updateStrips(bool full);
    void updateRecordingStrip();

    VOKA::String getTipText() override;
    void changeCallback(void* source) override;

    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseDoubleClick(const VOKA::MouseEvent& e) override;
    VOKA::MouseCursor getMouseCursor() override;
    bool filesDropped(const VOKA::StringArray& files, int x, int y) override;

private:
    Track* track;
    bool isCursorDrag = false;
    bool isLassoPress = false;
    int clipsInView = 0;
    int clipsWithoutStrip = 0;
    std::unique_ptr<RecordingStripComponent> recordingStrip;
    std::unique_ptr<AutomationCurveEditor> automationEditor;

    int rowHeight() const;
    void toLasso(const VOKA::MouseEvent& e);
};
