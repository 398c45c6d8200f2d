#pragma once

#include "library/core/BitSet.h"
#include "library/graphics/Colour.h"
#include "library/gui/Component.h"

/** All 128 MIDI notes drawn as a piano keyboard across the component's width.
    It shows a set of notes as held and reports the note under a held mouse
    button; what a press does is up to the subclass. */
class KeyboardComponent : public VOKA::Component
{
public:
    KeyboardComponent();
    ~KeyboardComponent() override;

    /** Shows these notes as held (notes arriving from elsewhere, such as MIDI input). */
    void setKeysDown(const VOKA::BitSet& keys);
    const VOKA::BitSet& getKeysDown() const noexcept { return keysDown; }

    int noteToX(int note) const;
    int xToNote(int x) const;

    /** The key under a point: a black key in the upper half, a white key in the
        lower half; -1 where there is no MIDI note. */
    int getNoteAt(int x, int y) const;

    /** The note held with the mouse, -1 for none. */
    int getMouseNote() const noexcept { return mouseNote; }

    void setPressedKeyColour(const VOKA::Colour& c)
    {
        pressedKeyColour = c;
        repaint();
    }
    void setBlackKeyColour(const VOKA::Colour& c)
    {
        blackKeyColour = c;
        repaint();
    }

    /** keysToShow is the set shown once these return; an override may add to it. */
    virtual void notePressed(int note, VOKA::BitSet& keysToShow);
    virtual void noteReleased(int note, VOKA::BitSet& keysToShow);

    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;

private:
    VOKA::BitSet keysDown;
    VOKA::Colour pressedKeyColour;
    VOKA::Colour blackKeyColour;
    int mouseNote = -1;
};
