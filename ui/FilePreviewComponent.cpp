/*
 * Describes the audio file picked in a file chooser and plays it through a playback graph built
 * for the preview. The constructor stops and suspends the edit's transport; the destructor
 * releases the preview's graph and resumes it, so the two form a pair. Selecting a file sets the
 * info text and `length`, and a length above zero is what marks the file as playable. Whether
 * something plays is asked of the shared PlayHead, and the timer carries the answer to the
 * buttons.
 */
#include "ui/FilePreviewComponent.h"

#include "filters/AudioFilter.h"
#include "library/audio/AudioFileFormat.h"
#include "library/core/Duration.h"
#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "playback/DeviceManager.h"
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"
#include "playback/audionodes/PlayHeadAudioNode.h"
#include "playback/audionodes/WaveAudioNode.h"
#include "ui/StandardButton.h"
#include "wave/AudioFile.h"

#include <cmath>

using namespace VOKA;

namespace
{
const char* const autoPlaySetting = "audioPreviewAutoPlay";
} // namespace

FilePreviewComponent::FilePreviewComponent() : FileBrowserInfoComponent("file preview")
{
    playButton = new StandardButton("play", SchemeColours::actionButton, "play or stop the currently selected file");
    autoPlayButton =
        new StandardButton("auto-play", SchemeColours::actionButton, "automatically play a file when it is selected");
    // Added without being shown: timerTick makes both buttons visible once there is something to
    // play.
    addChildComponent(playButton);
    addChildComponent(autoPlayButton);
    playButton->addActionListener(this);
    autoPlayButton->addActionListener(this);

    autoPlay = UserSettings::getInstance()->getBool(autoPlaySetting, true);
    autoPlayButton->setToggleState(autoPlay);

    setSize(panelWidth, 300);

    TransportControl* transport = TransportControl::getInstance();
    transport->stop(false, true);
    transport->suspendPlayback();
    // Without a device manager there are no graphs to release, so none is created just for this.
    if (auto* dm = DeviceManager::getInstanceIfExists())
        dm->stopAndReleasePlaybackGraphs();
    setPreviewVolumeDb(getPreviewVolumeDb(), true);

    startTimer(refreshMs);
}

FilePreviewComponent::~FilePreviewComponent()
{
    // The timer stops first, because a tick uses the buttons that are deleted below.
    stopTimer();
    PlayHead::getInstance()->stop();
    if (auto* dm = DeviceManager::getInstanceIfExists())
        dm->stopAndReleasePlaybackGraphs();
    // The transport resumes only after the preview's play head has stopped and its graph has been
    // released.
    TransportControl::getInstance()->resumePlayback();
    deleteAllChildren();
}

//==============================================================================
void FilePreviewComponent::selectedFileChanged(const File& newFile)
{
    file = newFile;
    infoText = String();
    length = 0.0;

    // Any other kind of file, or a missing one, keeps the empty text and zero length set above,
    // which stops the preview and lets the buttons disappear.
    if ((isWavOrAiffFile(file) || isOggFile(file)) && file.existsAsFile())
    {
        const AudioFile audio(file, 0);
        length = audio.isValid() ? audio.getLength() : 0.0;
        // Written as a negation so that NaN is caught along with zero and negative lengths;
        // infinity needs its own test. Later code can then rely on `length > 0.0` alone.
        if (!(length > 0.0) || !std::isfinite(length))
            length = 0.0;

        // Independent of the length: a file with a readable format but no playable length is still
        // described. The rate prints without trailing zeros, so 44100 gives "44.1" and 48000 gives
        // "48".
        if (audio.getFormat() != nullptr && audio.getBitsPerSample() > 0)
            infoText = file.getFileName() + "\n\n" + audio.getFormat()->getFormatName() + "\n"
                       + String(audio.getBitsPerSample()) + " bit "
                       + (audio.getNumChannels() == 1 ? "mono, " : "stereo, ")
                       + String::format("%.9g", audio.getSampleRate() / 1000.0)
                       + " KHz\nlength = " + Duration(length).getDescription();
    }

    // With auto-play off and a playable file neither branch runs, so a preview already sounding
    // goes on until the user stops it.
    if (length > 0.0 && autoPlay)
        playFile();
    else if (!(length > 0.0))
        PlayHead::getInstance()->stop(); // nothing here to hear: the last file must not play on

    // Updates the buttons at once instead of up to 150 ms later.
    timerTick();
    repaint();
}

void FilePreviewComponent::playFile()
{
    PlayHead* ph = PlayHead::getInstance();
    ph->stop();

    DeviceManager* dm = DeviceManager::getInstance();
    dm->stopAndReleasePlaybackGraphs();

    // The file is opened anew, so one that became unreadable since it was selected is caught
    // before any node is built. The earlier sound has already been stopped by then.
    const AudioFile audio(file, 0);
    if (!audio.isValid() || !(length > 0.0))
        return;

    AudioFilter::beginAudioNodeBuild();
    auto* node = new WaveAudioNode(audio, 0.0, 0.0, 0.0, length, nullptr, 1.0, 0, true, true, false);
    dm->setPlaybackGraph(dm->getDefaultWaveOutput(), new PlayHeadAudioNode(node, nullptr), true);
    dm->startPlaying(0.0);
    ph->play(0.0, length, false);
}

void FilePreviewComponent::actionCallback(const String& message)
{
    // The button's name changes between "play" and "stop", so the message is compared with its
    // present name. What happens is decided by the play head's state, not by the label, which may
    // lag by one timer period.
    if (message == playButton->getName())
    {
        if (PlayHead::getInstance()->isPlaying())
            PlayHead::getInstance()->stop();
        else
            playFile();
    }
    else if (message == autoPlayButton->getName())
    {
        autoPlay = autoPlayButton->getToggleState();
        // Saved at once, so the next panel's constructor starts with this choice.
        UserSettings::getInstance()->setBool(autoPlaySetting, autoPlay);
    }

    timerTick();
}

void FilePreviewComponent::timerTick()
{
    const bool playing = PlayHead::getInstance()->isPlaying();
    // The button is renamed and repainted only when the state flips, not on each tick.
    if (playing != showsPlaying)
    {
        showsPlaying = playing;
        playButton->setName(playing ? "stop" : "play");
        playButton->repaint();
    }

    // A running sound keeps the buttons visible even when the selected file has no length, so it
    // can be stopped.
    const bool buttonsShown = length > 0.0 || playing;
    autoPlayButton->setVisible(buttonsShown);
    playButton->setVisible(buttonsShown);
}

//==============================================================================
void FilePreviewComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    const int x = (int) std::lround(0.2 * W), w = (int) std::lround(0.6 * W);
    // At the initial 180 by 300 the buttons start at x = 36 and are 108 wide, with auto-play at y
    // = 210 and play at 234.
    const int y = (int) std::lround(0.7 * H);
    autoPlayButton->setBounds(x, y, w, 20);
    playButton->setBounds(x, y + 20 + 4, w, 28);
}

void FilePreviewComponent::paint(GraphicsContext& g)
{
    g.fillAll(Colour(0xffd3d3d3u));

    g.setColour(Colour(0xff000000u));
    g.setFont(13.0f, Font::plain);
    g.drawMultiLineText(infoText, 10, 30, getWidth() - 20);

    g.drawBevel(0, 0, getWidth(), getHeight(), 2, Colour(0xff000000u).withAlpha(0.3f),
                Colour(0xffffffffu).withAlpha(0.3f));
}
