// How an edit turns into playback graphs (one per output device, and one for
// off-line rendering), its master fades, click and count-in settings, and
// which track each input device records into.

#include "library/core/BitSet.h"
#include "library/core/RandomGenerator.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "model/Edit.h"
#include "playback/DeviceManager.h"
#include "playback/InputDevice.h"
#include "playback/OutputDevice.h"
#include "playback/audionodes/ClickNode.h"
#include "playback/audionodes/FadeInOutAudioNode.h"
#include "playback/audionodes/MixerAudioNode.h"
#include "playback/audionodes/PlayHeadAudioNode.h"
#include "playback/audionodes/TrackMutingAudioNode.h"
#include "playback/audionodes/WaveAudioNode.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
// The setting is read on the first call and kept in a static, so a later change to it has no
// effect until the program is started again.
bool shouldAddAntiDenormalNoise()
{
    static const bool value = getAppSettingBool("addAntiDenormalNoise", false);
    return value;
}

/** The master volume and pan filter's node over the input. Where the filter
    can make no node (no copy for a second use in one build) the input goes
    on unchanged rather than being lost. */
AudioNode* createMasterVolumeNode(AudioFilter* masterVolume, AudioNode* input)
{
    if (masterVolume == nullptr)
        return input;
    if (auto* node = masterVolume->createAudioNode(input, false))
        return node;
    return input;
}

/** The freeze files, deleted (as objects) with the list. */
struct FileList : public OwningArray<File>
{
    ~FileList() { clear(true); }
};

// False for an empty string, so a freeze file name with nothing after its second underscore
// matches no device.
bool isHexDigits(const String& s)
{
    if (s.isEmpty())
        return false;
    for (int i = 0; i < s.length(); ++i)
    {
        const char c = s[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}
} // namespace

//==============================================================================
void Edit::rebuildPlaybackGraphs(bool forRecording)
{
    auto* dm = DeviceManager::getInstanceIfExists();
    if (dm != nullptr)
    {
        // the graphs of all devices are one build: a filter used twice plays a copy
        AudioFilter::beginAudioNodeBuild();
        // Each enabled device gets a graph of its own. One with nothing to play is handed a null
        // graph.
        for (int i = dm->getNumOutputDevices(); --i >= 0;)
            if (auto* device = dm->getOutputDevice(i))
                if (device->isEnabled())
                    dm->setPlaybackGraph(device, createPlaybackGraph(device, forRecording), false);
    }

    // no graph of this edit's holds them any more
    tracksLeavingPlayback.clear();
}

// Builds from the inside out: the tracks are mixed, the master filters, volume and fades are
// wrapped round that mix, and the click is added last so that the master chain does not alter it.
// Returns null if neither a track nor the click plays on this device.
AudioNode* Edit::createPlaybackGraph(OutputDevice* device, bool forRecording)
{
    auto* dm = DeviceManager::getInstanceIfExists();
    if (device == nullptr || dm == nullptr)
        return nullptr;

    // A count-in needs a recording pass, a count-in setting above zero and looping turned off.
    // Otherwise countInStart stays at 0.0 for the tracks.
    const bool countIn = forRecording && getNumCountInBeats() > 0 && !loopPlayback;
    const double countInStart = countIn ? cursorPosition : 0.0;

    // The mixer is made when the first node arrives, so a null mix means that no track plays here,
    // and the master chain is then left out.
    MixerAudioNode* mix = nullptr;
    auto addToMix = [&mix](AudioNode* node) {
        if (node == nullptr)
            return;
        if (mix == nullptr)
            mix = new MixerAudioNode();
        mix->addInput(node);
    };

    bool frozenDone = false;
    for (int i = tracks.size(); --i >= 0;)
    {
        auto* t = tracks[i];
        // a track feeding another plays inside that track's chain
        if (t->getOutput().getDestinationTrack() != nullptr
            || dm->findOutputDevice(t->getOutput().getOutputName()) != device)
            continue;

        if (!t->isFrozen())
        {
            addToMix(t->createAudioNode(false, nullptr, countInStart));
            continue;
        }

        // every frozen track on this device is in the same freeze file
        if (frozenDone)
            continue;
        // Set before the files are looked at, so the freeze files are added once however many
        // frozen tracks the device has. Adding them per track would play the same audio several
        // times over.
        frozenDone = true;

        FileList files;
        getFreezeFiles(files);
        for (int f = 0; f < files.size(); ++f)
        {
            // The list holds the edit's freeze files for other devices as well; the device id
            // within the name picks out the ones for this device.
            if (findOutputDeviceOfFreezeFile(files[f]->getFileName()) != device)
                continue;

            const AudioFile audio(*files[f], 0);
            const double len = audio.getLength();
            // Written as a negated comparison so that a length that is not a number is skipped
            // along with zero and negative ones.
            if (!(len > 0.0))
                continue;

            auto* player = new WaveAudioNode(audio, 0.0, 0.0, 0.0, len, nullptr, 1.0, 0, true, true, false);
            addToMix(new TrackMutingAudioNode(t, new PlayHeadAudioNode(player, nullptr)));
        }
    }

    AudioNode* graph = mix;

    if (graph != nullptr)
    {
        // A MIDI device skips the master filters but still gets the master volume node and the
        // fades below.
        if (!device->isMidi())
            graph = masterFilters.createAudioNodes(graph, shouldAddAntiDenormalNoise());
        if (graph != nullptr)
            graph = createMasterVolumeNode(masterVolumeFilter.get(), graph);
        // The fade-out is given by its start: with a length of 180 and a fade-out of 5 it begins
        // at 175. If both fades are zero no node is added.
        if (graph != nullptr && (fadeIn > 0.0 || fadeOut > 0.0))
            graph = new FadeInOutAudioNode(graph, fadeIn, length - fadeOut, fadeOut, fadeInType, fadeOutType);
    }

    // A count-in sounds the click even when the click track is off. With the click track on,
    // clickOnlyWhenRecording keeps it out of plain playback. In either case it goes only to the
    // device chosen for the click.
    if ((countIn || clickTrackActive) && (forRecording || !clickOnlyWhenRecording)
        && dm->findOutputDevice(getClickTrackOutputName()) == device)
    {
        // With the click track on, the click runs on to 86400.0. For a count-in alone it ends at
        // the cursor position held in countInStart.
        if (auto* click = createClickNode(device->isMidi(), clickTrackActive ? 86400.0 : countInStart))
        {
            AudioNode* clickPlayer = new PlayHeadAudioNode(click, nullptr);
            // A graph that is still a bare mixer takes the click as one more input. If master
            // nodes were wrapped round it, a new mixer joins the two, which keeps the click
            // outside those filters and fades.
            if (graph == nullptr)
                graph = clickPlayer;
            else if (auto* m = dynamic_cast<MixerAudioNode*>(graph))
                m->addInput(clickPlayer);
            else
            {
                auto* both = new MixerAudioNode();
                both->addInput(clickPlayer);
                both->addInput(graph);
                graph = both;
            }
        }
    }

    return graph;
}

// The graph for off-line rendering. A null chosenTracks means all tracks. It begins its own node
// build because it is a single graph, whereas rebuildPlaybackGraphs begins one for all devices
// together. No click is added here.
AudioNode* Edit::createRenderGraph(const BitSet* chosenTracks, const Array<Clip*>* onlyClips, bool includeMasterChain)
{
    AudioFilter::beginAudioNodeBuild();
    MixerAudioNode* mix = nullptr;

    for (int i = 0; i < tracks.size(); ++i)
    {
        if (chosenTracks != nullptr && !(*chosenTracks)[i])
            continue;

        auto* t = tracks[i];

        // heard through the chosen track it feeds into
        bool heardElsewhere = false;
        // If track 0 feeds track 2 and both are chosen, track 0 is skipped here, since adding it
        // as well would sound it twice. If only track 0 is chosen, nothing else carries it and it
        // gets its own input to the mix.
        for (int j = 0; j < tracks.size() && !heardElsewhere; ++j)
            heardElsewhere =
                j != i && (chosenTracks == nullptr || (*chosenTracks)[j]) && t->getOutput().feedsInto(tracks[j]);
        if (heardElsewhere)
            continue;

        auto* chain = t->createAudioNode(true, onlyClips, 0.0);
        if (chain == nullptr)
            continue;
        // fed tracks are not wrapped in their chain; a render still mutes them
        if (dynamic_cast<TrackMutingAudioNode*>(chain) == nullptr)
            chain = new TrackMutingAudioNode(t, chain);

        if (mix == nullptr)
            mix = new MixerAudioNode();
        mix->addInput(chain);
    }

    AudioNode* graph = mix;

    // Without the master chain the caller gets the bare mix of the tracks, or null when none of
    // them gave a node.
    if (includeMasterChain && graph != nullptr)
    {
        graph = masterFilters.createAudioNodes(graph, shouldAddAntiDenormalNoise());
        if (graph != nullptr)
            graph = createMasterVolumeNode(masterVolumeFilter.get(), graph);
        if (graph != nullptr && (fadeIn > 0.0 || fadeOut > 0.0))
            graph = new FadeInOutAudioNode(graph, fadeIn, length - fadeOut, fadeOut, fadeInType, fadeOutType);
    }

    return graph;
}

// Only sets bits and does not clear any, so the caller should pass an empty set to get the
// selection alone. Without a main window the set comes back as it was.
BitSet& Edit::getSelectedTracks(BitSet& result) const
{
    if (mainWindow != nullptr)
        for (int i = tracks.size(); --i >= 0;)
            if (mainWindow->isSelected(tracks[i]))
                result.setBit(i);
    return result;
}

// Reads the device id between the second underscore and the next dot. For "a_b_1f3c.wav" the
// underscores are at 1 and 3 and the dot at 8, which gives "1f3c". A name with fewer than two
// underscores yields null, and createPlaybackGraph then skips the file.
OutputDevice* Edit::findOutputDeviceOfFreezeFile(const String& fileName)
{
    const int first = fileName.indexOfChar('_');
    const int second = first >= 0 ? fileName.indexOfChar(first + 1, '_') : -1;
    if (second < 0)
        return nullptr;

    const int dot = fileName.indexOfChar(second + 1, '.');
    // With no dot after the id, the rest of the name is taken.
    const String id(fileName.substring(second + 1, dot > second ? dot : fileName.length()));

    // ids are hexadecimal hashes: anything else is no device's
    auto* dm = DeviceManager::getInstanceIfExists();
    if (dm == nullptr || !isHexDigits(id))
        return nullptr;
    return dm->findOutputDeviceById(id);
}

AudioNode* Edit::createClickNode(bool isMidi, double endTime) { return new ClickNode(isMidi, this, endTime); }

//==============================================================================
void Edit::setMasterFadeIn(double seconds)
{
    // The finite test is needed besides the comparison: a NaN differs from every value, so it
    // would pass as a change and be stored.
    if (seconds != fadeIn && std::isfinite(seconds))
    {
        fadeIn = seconds;
        markAsChanged(false, true);
    }
}

void Edit::setMasterFadeOut(double seconds)
{
    if (seconds != fadeOut && std::isfinite(seconds))
    {
        fadeOut = seconds;
        markAsChanged(false, true);
    }
}

void Edit::setMasterFadeInType(int type)
{
    // Setting the type already in use does nothing, so it does not mark the edit as changed.
    if (type != fadeInType)
    {
        fadeInType = type;
        markAsChanged(false, true);
    }
}

void Edit::setMasterFadeOutType(int type)
{
    if (type != fadeOutType)
    {
        fadeOutType = type;
        markAsChanged(false, true);
    }
}

void Edit::setClickTrackActive(bool active)
{
    if (active != clickTrackActive)
    {
        // The click node is created only while a graph is being built, so switching the click on
        // or off needs a rebuild to be heard.
        clickTrackActive = active;
        triggerPlaybackRebuild();
    }
}

void Edit::setClickTrackOutput(const String& name)
{
    // The name is stored as given, even if no such device is present; getClickTrackOutputName
    // resolves it each time it is asked.
    clickTrackOutput = name;
    triggerPlaybackRebuild();
}

String Edit::getClickTrackOutputName() const
{
    // The two default names are passed through as they are. Any other name is looked up and gives
    // the device's own name, or the default audio output if the device is not there. The stored
    // name is left alone, so the chosen device is used again once it is back.
    if (clickTrackOutput != TrackOutput::defaultAudioOutputName
        && clickTrackOutput != TrackOutput::defaultMidiOutputName)
    {
        auto* dm = DeviceManager::getInstanceIfExists();
        if (auto* device = dm != nullptr ? dm->findOutputDevice(clickTrackOutput) : nullptr)
            return device->getName();
        return TrackOutput::defaultAudioOutputName;
    }
    return clickTrackOutput;
}

void Edit::setClickTrackLevel(float level)
{
    clickTrackLevel = level;
    // The level is also kept in the application's settings, outside this edit.
    setAppSetting("lastClickTrackLevel", String((double) level, 0));
    markAsChanged(false, false);
}

int Edit::getNumCountInBeats() const
{
    int mode = 0;
    if (auto* settings = UserSettings::getInstance())
        mode = settings->getValue("countInMode", "0").toInt();

    // The metre comes from the first tempo setting, not from the one at the cursor, and counts as
    // 4 if there is no setting.
    const int numerator = tempoSequence.getNumTempos() > 0 ? (int) tempoSequence.getTempo(0)->numerator : 4;
    // With a numerator of 3, mode 1 gives 3 beats, mode 2 gives 6 and mode 3 gives 2 whatever the
    // metre. Any other mode gives 0, which turns the count-in off in createPlaybackGraph.
    switch (mode)
    {
        case 1: return numerator;
        case 2: return 2 * numerator;
        case 3: return 2;
        default: return 0;
    }
}

//==============================================================================
void Edit::restoreInputAssignments()
{
    auto* dm = DeviceManager::getInstanceIfExists();
    if (dm == nullptr)
        return;

    auto& random = RandomGenerator::getSystemRandom();
    const int numTracks = getNumTracks();

    for (int i = dm->getNumInputDevices(); --i >= 0;)
    {
        auto* device = dm->getInputDevice(i);
        if (device == nullptr)
            continue;

        // A place for a device that has no stored one. With 4 tracks and a random value of 0.5
        // this is 0.5 * 3 + 0.49 = 1.99.
        const double randomTarget = random.nextDouble() * (numTracks - 1) + 0.49;
        double target = randomTarget, x = 0.0;

        if (storedDevices != nullptr)
        {
            for (auto* e = storedDevices->getFirstChild(); e != nullptr; e = e->getNextSibling())
            {
                // Devices are matched by name, and the first matching entry wins. One that lacks
                // targetTrack still falls back to the random place.
                if (e->matchesTag("INPUTDEVICE") && e->getAttribute("name") == device->getName())
                {
                    // the edit file is outside input: a non-finite number would
                    // pass every clamp and reach the track look-up as NaN
                    target = e->getAttributeDouble("targetTrack", randomTarget);
                    if (!std::isfinite(target))
                        target = randomTarget;
                    x = e->getAttributeDouble("x", 0.0);
                    if (!std::isfinite(x))
                        x = 0.0;
                    break;
                }
            }
        }

        // With 4 tracks the position is held between 0.5 and 4.1, so a stored 9 from an edit that
        // once had more tracks becomes 4.1.
        device->setTargetTrackPosition(this, std::clamp(target, 0.5, numTracks + 0.1));
        // a place in the panel is a fraction of its width
        device->setPanelPosition(std::clamp(x, 0.0, 1.0));
    }

    // Has to wait until every device is placed, because it compares their positions with each
    // other.
    spreadUnconnectedInputs();
}

void Edit::storeInputAssignments()
{
    auto* dm = DeviceManager::getInstanceIfExists();
    if (dm == nullptr)
        return;

    // The list is built anew from the devices present and replaces the old one only when complete.
    // Without a device manager the method has already returned, and the stored list survives. The
    // attribute names must match those read in restoreInputAssignments.
    auto devices = std::make_unique<XmlElement>("DEVICES");
    for (int i = dm->getNumInputDevices(); --i >= 0;)
    {
        if (auto* device = dm->getInputDevice(i))
        {
            auto* e = new XmlElement("INPUTDEVICE");
            e->setAttribute("name", device->getName());
            e->setAttribute("targetTrack", device->getTargetTrackPosition(this));
            e->setAttribute("x", device->getPanelPosition());
            devices->appendChild(e);
        }
    }
    storedDevices = std::move(devices);
}

void Edit::spreadUnconnectedInputs()
{
    auto* dm = DeviceManager::getInstanceIfExists();
    if (dm == nullptr)
        return;

    auto& random = RandomGenerator::getSystemRandom();
    // The minimum of 500 gives the random choice below a usable range even when there is no window
    // or its track area is very small.
    const int areaHeight = std::max(500, mainWindow != nullptr ? mainWindow->getTrackAreaHeight() : 0);
    const int numTracks = getNumTracks();

    for (int a = dm->getNumInputDevices(); --a >= 0;)
    {
        auto* deviceA = dm->getInputDevice(a);
        if (deviceA == nullptr)
            continue;
        const double p = deviceA->getTargetTrackPosition(this);

        for (int b = dm->getNumInputDevices(); --b >= 0;)
        {
            auto* deviceB = dm->getInputDevice(b);
            // Moves a device only if it sits in the left half of the panel and within 0.9 of the
            // other's position. With p at 2.0, one at 2.6 is moved and one at 3.0 stays. The
            // negated comparisons also skip positions that are not numbers.
            if (deviceB == nullptr || b == a || !(deviceB->getPanelPosition() < 0.5)
                || !(std::abs(deviceB->getTargetTrackPosition(this) - p) <= 0.9))
                continue;

            double target = 0.0;
            // Tries up to 15 random heights for one that falls on the tracks. If none does, the
            // last one tried is still used, provided it is finite.
            for (int attempt = 0; attempt < 15; ++attempt)
            {
                target = yToTrackPosition(random.nextInt(areaHeight));
                if (target > 0.5 && target <= numTracks + 0.1)
                    break;
            }
            if (std::isfinite(target))
                deviceB->setTargetTrackPosition(this, target);
        }
    }
}

void Edit::applyRecordingsToEdit(double recordStart, double recordEnd, bool aborted)
{
    auto* dm = DeviceManager::getInstanceIfExists();
    if (dm == nullptr)
        return;

    for (int i = dm->getNumInputDevices(); --i >= 0;)
    {
        auto* device = dm->getInputDevice(i);
        if (device == nullptr || !device->isConnectedToTrack())
            continue;

        // The cast drops the fraction, so a device at position 2.7 records into track 2.
        auto* track = getTrack((int) device->getTargetTrackPosition(this));
        // The aborted flag is not acted on here; it goes to each connected device along with the
        // loop state and the marked region.
        device->applyRecordingToEdit(track, recordStart, recordEnd, loopPlayback, getMarkedRegionStart(),
                                     getMarkedRegionEnd(), aborted);
    }
}
