#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/Timer.h"
#include "library/gui/FileBrowserInfoComponent.h"

class StandardButton;

/** The panel a file chooser shows beside its list: describes the selected
    audio file (name, format, bits, channels, rate, length) and plays it on
    request, or as soon as it is selected while "auto-play" is on. While the
    panel lives the edit's transport is suspended and the file plays through
    a graph of its own on the default wave output. Message thread only. */
class FilePreviewComponent : public VOKA::FileBrowserInfoComponent, public VOKA::ActionListener, public VOKA::Timer
{
public:
    static constexpr int refreshMs = 150;
    static constexpr int panelWidth = 180;

    FilePreviewComponent();
    ~FilePreviewComponent() override;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

    void selectedFileChanged(const VOKA::File& newFile) override;
    /** "play"/"stop" from the play button, "auto-play" from the other one. */
    void actionCallback(const VOKA::String& message) override;
    /** Follows the play head's state on the play button and shows or hides both buttons. */
    void timerTick() override;

    const VOKA::File& getFile() const noexcept { return file; }
    const VOKA::String& getInfoText() const noexcept { return infoText; }
    double getLength() const noexcept { return length; }
    bool isAutoPlayOn() const noexcept { return autoPlay; }
    StandardButton* getPlayButton() const noexcept { return playButton; }
    StandardButton* getAutoPlayButton() const noexcept { return autoPlayButton; }

private:
    VOKA::File file;
    VOKA::String infoText;
    StandardButton* playButton = nullptr;
    StandardButton* autoPlayButton = nullptr;
    bool showsPlaying = false;
    bool autoPlay = true;
    double length = 0.0;

    void playFile();
};
