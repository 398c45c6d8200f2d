/*
 * Draws a dB scale with a pointer and turns vertical drags on the owner into fader positions
 * between 0 and 1. The constructor fixes the size and renders the scale once into a background
 * image; showBeside then places the popup so that its pointer meets the mouse. Each accepted drag
 * goes through the subclass's setPosition, and paint reads the result back with getPosition.
 * positionToY maps both marks and pointer, and ownerDragged holds its inverse, so the two must
 * change together.
 */
#include "ui/FloatingVolumeControl.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/DropShadowEffect.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/NativeWindowLayer.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "misc/Utilities.h"
#include "ui/MainWindow.h"
#include "ui/VolumeControlComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace VOKA;

namespace
{
constexpr float minusInfinityDb = -1000.0f;

int popupHeight()
{
    // A main window 900 high gives a popup of 297; one 300 high would give 99 and is raised to
    // 120.
    const int mainHeight = mainWindow != nullptr ? mainWindow->getHeight() : 0;
    // Without a main window of any size, a scale that still reads.
    return std::max(120, static_cast<int>(std::lround(0.33 * mainHeight)));
}
} // namespace

const float FloatingVolumeControl::markDbs[10] = { 6.0f,   3.0f,   0.0f,   -3.0f,  -6.0f,
                                                   -12.0f, -20.0f, -30.0f, -50.0f, minusInfinityDb };

FloatingVolumeControl::FloatingVolumeControl() : font(12.0f, Font::plain)
{
    setSize(84, popupHeight());
    // The 68 pixels are trackTop (34) above the track and the same below it: a height of 297
    // leaves a track of 229, from y = 34 to 263.
    trackLength = getHeight() - 68;
    font = Font(0.04f * getHeight(), Font::plain);
    // Needs the size, trackLength and font set above, since the scale is drawn only this once.
    drawScale();
    creationTime = Time::getCurrentTime();
}

FloatingVolumeControl::~FloatingVolumeControl()
{
    // A press without a move leaves the pointer where the user put it. The
    // popup goes a moment after the release: a pointer taken away meanwhile
    // (or before a busy program read the release) stays where it was taken.
    if (!hasMoved && pointerWasPut)
    {
        int mouseX = 0, mouseY = 0;
        NativeWindowLayer::getMousePosition(mouseX, mouseY);
        if (std::abs(mouseX - putMouseX) <= jitter && std::abs(mouseY - putMouseY) <= jitter)
            NativeWindowLayer::moveMousePointer(savedMouseX, savedMouseY);
    }
}

int FloatingVolumeControl::positionToY(float position) const
{
    // Position 1 is the top of the track and 0 the bottom. With a track of 229, position 0.5 gives
    // 34 + 114.5, cut to 148.
    return static_cast<int>(trackTop + (1.0f - position) * trackLength);
}

int FloatingVolumeControl::getMarkY(float db) const
{
    // Minus infinity is pinned to position 0 instead of going through the dB conversion.
    return positionToY(db <= minusInfinityDb ? 0.0f : dbToVolumeFaderPosition(db));
}

String FloatingVolumeControl::getMarkText(float db)
{
    if (db <= minusInfinityDb)
        return "-";
    const int n = static_cast<int>(db);
    return (n > 0 ? "+" : "") + String(n);
}

void FloatingVolumeControl::drawScale()
{
    const int w = getWidth(), h = getHeight();
    // The scale is drawn on a transparent image of its own, because the shadow effect takes it as
    // the source for the background. The inner block ends the drawing context before the image is
    // read.
    Image scale(w, h, true);
    scale.clear(Colour(0x00000000u));
    {
        GraphicsContext g(scale);
        g.setColour(SchemeColours::floatingVolumeBackground);
        // Starts 4 pixels in and leaves 6 at the right and bottom, which gives the shadow room
        // inside the image.
        g.fillRect(4, 4, w - 10, h - 10);
        g.setColour(Colour(0xFF000000u).withAlpha(0.2f));
        g.drawRect(4, 4, w - 10, h - 10, 1);

        g.setFont(font);
        const float ascent = font.getAscent();

        for (float db : markDbs)
        {
            const int y = getMarkY(db);
            g.setColour(Colour(0xFF000000u).withAlpha(0.5f));
            g.drawLine(0.3f * w, static_cast<float>(y), 0.5f * w, static_cast<float>(y));

            g.setColour(Colour(0xFF000000u).withAlpha(0.9f));
            const int textX = w / 2 + 4;
            const int baseline = static_cast<int>(y + 0.5f * ascent);
            g.drawSingleLineText(getMarkText(db), textX, baseline);

            if (db <= minusInfinityDb)
            {
                // An 8 on its side after the minus reads as minus infinity.
                const float x8 = textX + 1.25f * ascent;
                g.drawTextAsPath(
                    "8", AffineTransform::identity.rotated(-1.5707963f).translated(x8, baseline + 0.25f * ascent));
            }
        }

        g.setColour(Colour(0xFF000000u).withAlpha(0.5f));
        // One pixel longer than the track, so that the line also covers the row of the lowest
        // mark.
        g.fillRect(static_cast<int>(0.3f * w) - 1, trackTop, 1, trackLength + 1);
    }

    background = std::make_unique<Image>(w, h, true);
    background->clear(Colour(0x00000000u));
    GraphicsContext dest(*background);
    getSharedDropShadow().applyEffect(scale, dest);
}

void FloatingVolumeControl::showBeside(Component* owner, Component* parentToAddTo, int x, int y)
{
    // The base class attaches the popup and sets its x; only the vertical position is corrected
    // below.
    FloatingComponent::showBeside(owner, parentToAddTo, x, y);
    if (parentToAddTo == nullptr)
        return;

    pointerY = positionToY(getPosition());

    int mouseX = 0, mouseY = 0;
    NativeWindowLayer::getMousePosition(mouseX, mouseY);
    savedMouseX = mouseX;
    savedMouseY = mouseY;

    // With the mouse at screen y 400, pointerY 148 and the parent at screen y 100, the top becomes
    // 152. The inner max keeps the upper bound from falling below 0 when the parent is shorter
    // than the popup, which std::clamp doesn't allow.
    const int top = std::clamp(mouseY - pointerY - parentToAddTo->getScreenY(), 0,
                               std::max(0, parentToAddTo->getHeight() - getHeight()));
    setTopLeftPosition(getX(), top);

    // Onto the pointer, even when the popup had to be moved to fit.
    putMouseX = mouseX;
    putMouseY = getScreenY() + pointerY;
    pointerWasPut = true;
    NativeWindowLayer::moveMousePointer(putMouseX, putMouseY);
    isFirstDrag = true;
}

void FloatingVolumeControl::ownerDragged(const MouseEvent& e)
{
    // The reference for jitter is the first drag that arrives, not the place of the press, as the
    // mouse pointer may have been moved by the opening.
    if (isFirstDrag)
    {
        isFirstDrag = false;
        dragStartY = e.y;
    }

    // A drag of 5 pixels after 100 ms is ignored; 9 pixels after 100 ms, or 5 after 400 ms,
    // counts. Once one has counted, hasMoved stays set and every later drag is followed.
    if (!hasMoved && std::abs(e.y - dragStartY) <= jitter
        && (Time::getCurrentTime() - creationTime).inMilliseconds() <= 300)
        return;

    hasMoved = true;
    // The inverse of positionToY: for a track of 229, y = 34 gives 1 and y = 263 gives 0. A mouse
    // beyond the track gives values outside that range, which FloatingVol::setPosition clamps.
    setPosition(1.0f - static_cast<float>(e.y - trackTop) / static_cast<float>(std::max(1, trackLength)));
    repaint();
}

void FloatingVolumeControl::paint(GraphicsContext& g)
{
    pointerY = positionToY(getPosition());
    g.drawImageAt(background.get(), 0, 0);

    const float w = static_cast<float>(getWidth());
    const float py = static_cast<float>(pointerY);
    Path pointer;
    pointer.startNewSubPath(0.15f * w, py - pointerSize * 0.5f);
    pointer.lineTo(0.4f * w, py + 0.5f);
    pointer.lineTo(0.15f * w, py + pointerSize * 0.5f);
    pointer.closeSubPath();

    g.setColour(Colour(0xFFFFFFFFu).withAlpha(0.7f));
    g.fillPath(pointer, AffineTransform::identity);
    g.setColour(Colour(0xFF000000u));
    g.strokePath(pointer, PathStroke(0.75f, PathStroke::mitered, PathStroke::butt), AffineTransform::identity);

    // Released somewhere the owner never heard of: nothing keeps the popup.
    if (!Component::isMouseButtonDownAnywhere())
        dismiss();
}

//==============================================================================
FloatingVol::FloatingVol(VolumeControlComponent& control, float startPosition)
    : volumeControl(control), position(std::clamp(startPosition, 0.0f, 1.0f))
{}

void FloatingVol::setPosition(float newPosition)
{
    // The clamped value is kept here as well as handed to the control, so getPosition and the
    // drawn pointer agree with what the control was given.
    position = std::clamp(newPosition, 0.0f, 1.0f);
    volumeControl.setVolumePosition(position);
    volumeControl.repaint();
    yieldForAudioThread();
}
