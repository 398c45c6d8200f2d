#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/ReferencePtr.h"
#include "ui/PropertyComponent.h"

#include <memory>

class StandardButton;
class WaveAudioClip;

/** The row of a wave clip's panel with a "left" and a "right" button, lit
    for the file channels the clip plays. Turning one channel off turns the
    other on, so a clip never plays nothing. */
class ChannelChooserComponent : public PropertyComponent, public VOKA::ActionListener
{
public:
    /** Edits the first item, when it is a wave clip. */
    ChannelChooserComponent(const VOKA::String& helpText, const VOKA::Array<Selectable*>& items);
    ~ChannelChooserComponent() override;

    void refresh() override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void actionCallback(const VOKA::String& message) override;

    StandardButton* getLeftButton() const noexcept { return leftButton.get(); }
    StandardButton* getRightButton() const noexcept { return rightButton.get(); }

private:
    std::unique_ptr<StandardButton> leftButton, rightButton;
    WaveAudioClip* clip = nullptr;

    WaveAudioClip* getClip() const;
};
