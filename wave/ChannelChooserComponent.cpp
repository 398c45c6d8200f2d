/*
 * Shows and flips the left and right channel switches of one wave clip. A click arrives in
 * actionCallback as a message text, the clip's setter is called, and refresh then reads both
 * switches back from the clip, so the row keeps no channel state of its own. The clip is reached
 * through getClip, which answers null once the clip has left the row's items.
 */
#include "wave/ChannelChooserComponent.h"

#include "library/graphics/Colours.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "ui/StandardButton.h"
#include "wave/WaveAudioClip.h"

using namespace VOKA;

ChannelChooserComponent::ChannelChooserComponent(const String& helpText, const Array<Selectable*>& items)
    : PropertyComponent(String(), helpText, items)
{
    // Only the first item is edited; for an item of another type the cast gives null and clicks
    // then do nothing.
    if (!items.isEmpty())
        clip = dynamic_cast<WaveAudioClip*>(items[0]);

    // The usual look draws a transparent body solid in its own colour: white,
    // so that the black label reads on it (a transparent black body would
    // hide it), as on the edit window's "racks" button.
    auto makeButton = [this](const char* name, const char* help) {
        auto b = std::make_unique<StandardButton>(name, nullptr, nullptr, Colours::transparentWhite,
                                                  Colour(0xff000000u), help, 0.4f, false);
        b->addActionListener(this);
        addVisibleChild(b.get());
        return b;
    };
    leftButton = makeButton("left", "whether to use the left channel from this audio clip$audioclipchannelselector");
    rightButton = makeButton("right", "whether to use the right channel from this audio clip$audioclipchannelselector");
    refresh();
}

ChannelChooserComponent::~ChannelChooserComponent()
{
    // The unique_ptrs destroy the buttons after this body, so both are detached from listener and
    // parent while they still exist.
    leftButton->removeActionListener(this);
    rightButton->removeActionListener(this);
    removeChildComponent(leftButton.get());
    removeChildComponent(rightButton.get());
}

WaveAudioClip* ChannelChooserComponent::getClip() const
{
    // the row drops items that are deleted while it shows
    return clip != nullptr && getItems().contains(clip) ? clip : nullptr;
}

void ChannelChooserComponent::refresh()
{
    if (auto* c = getClip())
    {
        leftButton->setLit(c->isUsingLeftChannel());
        rightButton->setLit(c->isUsingRightChannel());
    }
}

void ChannelChooserComponent::paint(GraphicsContext& g)
{
    g.setColour(Colours::black);
    g.setFont(Font(12.0f, Font::plain));
    g.drawTextFitted("active channels:", 4, 0, (int) (getWidth() * 0.45f), getHeight(), Justification::centred, 256,
                     0.7f);
}

void ChannelChooserComponent::resized()
{
    // At a width of 400 the label ends at 184 and the buttons span 200 to 296 and 304 to 400.
    leftButton->setBoundsRelative(0.5f, 0.0f, 0.24f, 1.0f);
    rightButton->setBoundsRelative(0.76f, 0.0f, 0.24f, 1.0f);
}

void ChannelChooserComponent::actionCallback(const String& message)
{
    auto* c = getClip();
    if (c == nullptr)
        return;

    if (message == "left")
        c->setUseLeftChannel(!c->isUsingLeftChannel());
    else if (message == "right")
        c->setUseRightChannel(!c->isUsingRightChannel());
    else
        return;

    // Both lights are read again, because switching one channel off can switch the other on.
    refresh();
}
