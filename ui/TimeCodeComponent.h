#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Font.h"
#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

class Edit;
class TimeCodeFormat;
class TimeCodeComponent;

/** One part of a shown time (hours, minutes, seconds, milliseconds or
    frames; or bars, beats and ticks). Drag it up or right to raise it, or
    type digits and press Return; cursor left and right move between parts.
    Index 0 is the least significant part. */
class SubPartComponent : public VOKA::Component
{
public:
    SubPartComponent(TimeCodeComponent& owner, int index);
    ~SubPartComponent() override;

    int getIndex() const noexcept { return index; }
    const VOKA::String& getDisplayedText() const noexcept { return displayedText; }
    const VOKA::String& getTypedText() const noexcept { return typedText; }
    bool isTypingNow() const noexcept { return isTyping; }

    /** Repaints only when the text differs. */
    void setDisplayedText(const VOKA::String& text);

    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;
    void keyPressed(const VOKA::KeyPress& key) override;
    void keyStateChanged() override;
    void focusGained() override;
    void focusLost() override;

private:
    TimeCodeComponent& owner;
    int index;
    int dragStartValue = 0;
    double dragStartTime = 0.0;
    VOKA::String typedText;
    bool isTyping = false;
    VOKA::String displayedText;

    void refreshFromTime();
    void applyTypedValue();
    void stopTyping();
    SubPartComponent* findSibling(int siblingIndex) const;
};

//==============================================================================
/** A time (a position or a duration, in seconds) shown in the edit's time-code
    format, one SubPartComponent per part. It follows a change of the edit's
    format by itself at the next paint. */
class TimeCodeComponent : public VOKA::Component, public VOKA::ChangeBroadcaster, public TopicalTipComponent
{
public:
    TimeCodeComponent(const char* name, Edit* edit, bool isDuration, bool allowNegative,
                      const VOKA::Colour& backgroundColour);
    ~TimeCodeComponent() override;

    /** An unchanged time does nothing, even with notify set. */
    void setTime(double newTime, bool notify);
    double getTime() const noexcept { return time; }
    /** Works out every part's text again for the same time: a tempo change
        moves a time's bars and beats without moving the time. */
    void refreshSubPartTexts();

    virtual void dragStarted();
    /** The user changed the time; the base broadcasts a change and repaints. */
    virtual void valueChanged();
    virtual void dragEnded();
    VOKA::String getTipText() override;

    int getNumSubParts() const noexcept { return getNumChildComponents(); }
    /** By index, 0 being the least significant part; null when there is none. */
    SubPartComponent* getSubPart(int index) const;
    const VOKA::Font& getFont() const noexcept { return font; }
    void setFontBold(bool bold);

    bool isDurationDisplay() const noexcept { return isDuration; }
    Edit* getEdit() const noexcept { return edit; }

    /** The text of each part for the current time. */
    VOKA::String getSubPartText(int index) const;
    /** The lowest and highest values a part keeps to at this time. */
    int getSubPartMinimum(int index) const;
    int getSubPartMaximum(int index) const;
    /** The time with one part replaced (the sign kept). */
    double withSubPartValue(double t, int index, int value) const;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    VOKA::Font font;
    double time = 0.0;
    Edit* edit;
    VOKA::Colour backgroundColour;
    VOKA::String formatName;
    bool isDuration;
    bool allowNegative;

    void buildSubParts();
    bool formatChanged() const;
};
