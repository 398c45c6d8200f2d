#pragma once

#include "library/core/Timer.h"
#include "ui/edit/StripComponent.h"

class TrackClipHolder;

/** The strip of a clip being recorded: it grows with the recording every
    250 ms, held to the punch region or the loop, and to the visible range. */
class RecordingStripComponent : public StripComponent, private VOKA::Timer
{
public:
    explicit RecordingStripComponent(TrackClipHolder& holder);
    ~RecordingStripComponent() override;

    double getStartTime() const override { return startTime; }
    double getEndTime() const override { return endTime; }
    void paint(VOKA::GraphicsContext& g) override;

    /** The recorded span, from where the recording started and where the
        play head is: with looping past the loop's end the whole loop, with
        punch in/out the part inside the marked region, else start..now. */
    static void getRecordedSpan(double recordStart, double now, bool looping, bool punchInOut, double regionStart,
                                double regionEnd, double& start, double& end);

    void timerTick() override;

private:
    TrackClipHolder& holder;
    double startTime = 0.0, endTime = 0.0;
};
