#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/graphics/Colour.h"
#include "library/gui/Component.h"
#include "library/gui/Slider.h"

namespace VOKA
{

class ColourSelector;

/** One colour channel, 0..255, shown and typed as two hex digits. */
class ColourComponentSlider : public Slider
{
public:
    explicit ColourComponentSlider(const String& name);

    void setValueFromText(const String& text) override;
    String getTextFromValue() override;
};

/** The ring drawn over the saturation/brightness square. */
class ColourSpaceMarker : public Component
{
public:
    ColourSpaceMarker();
    void paint(GraphicsContext& g) override;
};

/** The arrows drawn over the hue strip. */
class HueSelectorMarker : public Component
{
public:
    HueSelectorMarker();
    void paint(GraphicsContext& g) override;
};

/** Saturation across, brightness up, for the owner's current hue. */
class ColourSpaceView : public Component
{
public:
    ColourSpaceView(ColourSelector& owner, float& hue, float& saturation, float& brightness);
    ~ColourSpaceView() override;

    void paint(GraphicsContext& g) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void resized() override;

    /** Repaints when the hue has moved since the last call. */
    void updateIfNeeded();

    static constexpr int edge = 7;

private:
    ColourSelector& owner;
    float& h;
    float& s;
    float& v;
    float lastHue = 0.0f;
    ColourSpaceMarker* marker;
};

/** A vertical strip of hues. */
class HueSelectorComp : public Component
{
public:
    HueSelectorComp(ColourSelector& owner, float& hue, float& saturation, float& brightness);
    ~HueSelectorComp() override;

    void paint(GraphicsContext& g) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void resized() override;

    static constexpr int edge = 7;

private:
    ColourSelector& owner;
    float& h;
    [[maybe_unused]] float& s;
    [[maybe_unused]] float& v;
    HueSelectorMarker* marker;
};

/** Picks one colour with alpha: HSB square and hue strip plus RGBA sliders,
    all kept in step. Every change is broadcast with the selector as source. */
class ColourSelector : public Component, public ChangeBroadcaster, public ChangeListener
{
public:
    ColourSelector();
    ~ColourSelector() override;

    const Colour& getCurrentColour() const noexcept { return colour; }
    void setCurrentColour(const Colour& newColour);

    void setHue(float newHue);
    void setSaturationAndBrightness(float newSaturation, float newBrightness);

    float getHue() const noexcept { return h; }
    float getSaturation() const noexcept { return s; }
    float getBrightness() const noexcept { return v; }

    /** The text shown over the swatch: '#' and AARRGGBB. */
    String getColourText() const;

    ColourComponentSlider* getSlider(int index) const noexcept { return sliders[index]; }
    ColourSpaceView* getColourSpaceView() const noexcept { return colourSpace; }
    HueSelectorComp* getHueSelector() const noexcept { return hueSelector; }

    void paint(GraphicsContext& g) override;
    void resized() override;
    void changeCallback(void* source) override;

private:
    void update();

    Colour colour;
    float h = 0.0f, s = 0.0f, v = 0.0f;
    ColourComponentSlider* sliders[4];
    ColourSpaceView* colourSpace;
    HueSelectorComp* hueSelector;
};

} // namespace VOKA
