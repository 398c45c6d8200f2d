#pragma once

#include "library/core/Time.h"
#include "library/graphics/Font.h"
#include "ui/FloatingComponent.h"

#include <memory>

namespace VOKA
{
class Image;
}
class VolumeControlComponent;

/** The volume scale that floats beside a control while its button is held:
    dB marks from +6 down to minus infinity, and a pointer at the current
    fader position. It opens with its pointer under the mouse (moving the
    mouse pointer there) and puts the pointer back when the user never moved
    it and it is still where the opening put it. Small jitter in the first
    300 ms is ignored. */
class FloatingVolumeControl : public FloatingComponent
{
public:
    FloatingVolumeControl();
    ~FloatingVolumeControl() override;

    virtual void setPosition(float position) = 0;
    virtual float getPosition() = 0;

    void showBeside(VOKA::Component* owner, VOKA::Component* parentToAddTo, int x, int y) override;
    void ownerDragged(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;

    int getPointerY() const noexcept { return pointerY; }
    int getTrackTop() const noexcept { return trackTop; }
    int getTrackLength() const noexcept { return trackLength; }
    /** Where the mark of that level sits (minus infinity at the bottom of the track). */
    int getMarkY(float db) const;
    /** The scale's labels from the top; the last is minus infinity. */
    static const float markDbs[10];
    static VOKA::String getMarkText(float db);

private:
    int pointerY = 0;
    int pointerSize = 27;
    int trackTop = 34;
    int trackLength = 0;
    int dragStartY = 0;
    bool hasMoved = false;
    bool isFirstDrag = true;
    int savedMouseX = 0, savedMouseY = 0;
    /** Where the opening put the pointer; the pointer goes back only from there. */
    int putMouseX = 0, putMouseY = 0;
    bool pointerWasPut = false;
    /** How far the pointer may wander, at first or before the release, and still count as unmoved. */
    static constexpr int jitter = 8;
    VOKA::Time creationTime;
    std::unique_ptr<VOKA::Image> background;
    VOKA::Font font;

    void drawScale();
    int positionToY(float position) const;
};

/** The volume popup of a VolumeControlComponent. */
class FloatingVol : public FloatingVolumeControl
{
public:
    FloatingVol(VolumeControlComponent& control, float startPosition);

    void setPosition(float position) override;
    float getPosition() override { return position; }

private:
    VolumeControlComponent& volumeControl;
    float position;
};
