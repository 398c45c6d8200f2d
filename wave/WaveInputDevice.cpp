/*
 * Takes one mono or stereo hardware input, applies its gain and passes each block to the level
 * meter, to the live monitoring nodes and then to recording. The settings are read from the
 * application settings at construction and written back when they are edited and when the device
 * closes. The property methods show and change them through rows matched by name. Live nodes add
 * and remove themselves under liveNodeLock, which is also held while a block is handed to them.
 * While a sync test buffer is set, blocks are captured there and not queued for recording.
 */
#include "wave/WaveInputDevice.h"
#include "playback/RecordSyncDialogue.h"

#include "library/audio/AudioFileFormat.h"
#include "library/audio/CoreAudioInternal.h"
#include "library/core/Time.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "library/graphics/Colours.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/Track.h"
#include "playback/DeviceManager.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"
#include "ui/edit/HorizontalLevelMeterComp.h"
#include "wave/AudioFile.h"
#include "wave/AudioFormatManager.h"
#include "wave/WaveInputAudioNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace VOKA;

namespace
{
const char* const recordModeTexts[] = { "overlay newly recorded clips onto edit",
                                        "replace old clips in edit with new ones",
                                        "don't make recordings from this device" };

AudioFileFormat* aiffFormat() { return AudioFormatManager::getInstance()->getAiffFormat(); }

/** A stored number that is not finite is read as the default. */
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

/** As finiteOr, for a value kept as a float: one too large for a float is not finite there. */
float finiteFloatOr(double value, float fallback)
{
    // The range is tested before the cast, since converting a double beyond the range of float is
    // undefined. A stored 1e39 gives the fallback.
    return std::isfinite(value) && std::fabs(value) <= (double) std::numeric_limits<float>::max() ? (float) value
                                                                                                  : fallback;
}

/** A name from an edit file as one file-name component: never empty and
    never only dots, so it cannot name the folder itself or its parent. */
String safeNameComponent(const String& name)
{
    // The tests run on the cleaned and trimmed name, because cleaning can itself leave nothing or
    // only dots.
    const String legal = File::makeLegalFileName(name).trim();
    if (legal.isEmpty() || legal.containsOnly("."))
        return "unknown";
    return legal;
}
} // namespace

//==============================================================================
WaveInputDevice::WaveInputDevice(const String& deviceName, int left, int right)
    : InputDevice("Wave Audio Input", deviceName), leftChannel(left), rightChannel(right)
{
    for (auto* format : AudioFormatManager::getInstance()->getWritableFormats())
        formatNames.add(format->getFormatName());

    for (auto* text : recordModeTexts)
        recordModeNames.add(text);

    // Comes after the lists are filled, because loading checks the stored format name against
    // formatNames.
    loadSettings();
}

WaveInputDevice::~WaveInputDevice()
{
    if (mainWindow != nullptr)
    {
        mainWindow->deselect(this);
        mainWindow->refreshPropertiesIfShowing(this);
    }

    // Closing runs while the members are still whole, since it stops recording and saves the
    // settings from them.
    closeDevice();
    stopTimer();

    // Nodes outliving the device (they should not) must not reach back to it.
    const ScopedLock sl(liveNodeLock);
    // A node whose device is null skips removeLiveNode in its own destructor and in
    // releaseResources.
    for (int i = 0; i < numLiveNodes; ++i)
        liveNodes[(size_t) i]->deviceDeleted();
    numLiveNodes = 0;
}

// Recording stops before its file and target are let go, and the settings are written last.
void WaveInputDevice::closeDevice()
{
    stopRecording();
    recordingFile.reset();
    recordingTarget.reset();
    releasePoolReservation();
    saveSettings();
}

//==============================================================================
String WaveInputDevice::getDefaultFilenamePattern() { return "%projectdir%/audio_%edit%_%track%_%date%"; }

// Falls back to AIFF when no format has the stored name. updateBitDepthChoices uses the result
// without a null test and so relies on this.
AudioFileFormat* WaveInputDevice::getFormat() const
{
    if (auto* f = AudioFormatManager::getInstance()->findFormatByName(formatName))
        return f;
    return aiffFormat();
}

void WaveInputDevice::loadSettings()
{
    // The defaults are set first, so a device with no stored settings, or with text that does not
    // parse, keeps them. Attributes missing from the XML fall back to them as well.
    filenamePattern = getDefaultFilenamePattern();
    gainDb = 0.0f;
    endToEnd = 0;
    formatName = aiffFormat()->getFormatName();
    bitsPerSample = 16;
    adjustMs = 0.0;
    triggerDb = -50.0f;
    recordMode = 0;

    // The key is built from the device's name and must match the one in saveSettings, or stored
    // settings would not be found.
    XmlParser parser(getAppSetting("wavein_" + getName()));
    std::unique_ptr<XmlElement> e(parser.getDocumentElement());

    if (e != nullptr)
    {
        filenamePattern = e->getAttribute("filename", filenamePattern);

        // Stored values may be damaged: clamp them as the rows do, and read
        // anything not finite as the default, since they apply to every block.
        gainDb = (float) jlimit(-12.0, 12.0, finiteOr(e->getAttributeDouble("gainDb", 0.0), 0.0));
        endToEnd = e->getAttributeBool("etoe", false) ? 1 : 0;
        formatName = e->getAttribute("format", formatName);
        if (!formatNames.contains(formatName))
            formatName = aiffFormat()->getFormatName();
        // Taken as stored, because updateBitDepthChoices at the end replaces a depth that the
        // format does not offer. The format name must be settled before that call.
        bitsPerSample = e->getAttributeInt("bits", bitsPerSample);
        triggerDb = finiteFloatOr(e->getAttributeDouble("triggerDb", -50.0), -50.0f);
        // The mode is used as an index into recordModeNames, so a stored value outside 0 to 2
        // becomes 0.
        const int mode = e->getAttributeInt("mode", 0);
        recordMode = (mode < 0 || mode > 2) ? 0 : mode;
        adjustMs = jlimit(-500.0, 500.0, finiteOr(e->getAttributeDouble("adjustMs", 0.0), 0.0));
    }

    updateBitDepthChoices();
}

void WaveInputDevice::saveSettings()
{
    XmlElement e("SETTINGS");
    e.setAttribute("filename", filenamePattern);
    e.setAttribute("gainDb", (double) gainDb.load());
    e.setAttribute("etoe", endToEnd != 0 ? 1 : 0);
    e.setAttribute("format", formatName);
    e.setAttribute("bits", bitsPerSample);
    e.setAttribute("triggerDb", (double) triggerDb.load());
    e.setAttribute("mode", recordMode.load());
    e.setAttribute("adjustMs", adjustMs);
    setAppSetting("wavein_" + getName(), e.toDocumentText(String(), true, true, "UTF-8"));
}

void WaveInputDevice::updateBitDepthChoices()
{
    // The list is rebuilt from the current format, leaving out depths of 8 bits or less.
    bitDepthNames.clear();
    const Array<int> depths = getFormat()->getPossibleBitDepths();
    Array<int> offered;

    for (int d : depths)
        if (d > 8)
        {
            offered.add(d);
            bitDepthNames.add(String(d) + " bit");
        }

    // A depth the format lacks becomes the last one offered: with 16 and 24 on offer, a stored 32
    // turns into 24. When nothing is offered it becomes 0.
    if (!offered.contains(bitsPerSample))
        bitsPerSample = offered.size() > 0 ? offered[offered.size() - 1] : 0;
}

void WaveInputDevice::setAdjustMs(double ms)
{
    // A value of 620 is held to 500, and one that is not finite becomes 0.
    adjustMs = jlimit(-500.0, 500.0, finiteOr(ms, 0.0));
    changed();
    saveSettings();
}

void WaveInputDevice::setSyncTestBuffer(SampleBuffer* buffer)
{
    syncTestBuffer = buffer;
    // Counting restarts at 0 so that the capture fills the buffer from its beginning.
    samplesSinceStart = 0;
}

//==============================================================================
String WaveInputDevice::expandFilenamePattern(const String& pattern, int trackIndex) const
{
    // Without a current edit the pattern still expands: the folder becomes the working directory,
    // and the edit and track names become "unknown".
    Edit* edit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr;
    String s = pattern;

    if (s.contains("%projectdir%"))
    {
        File dir = File::getCurrentWorkingDirectory();
        if (edit != nullptr)
            if (auto project = edit->getProject())
                dir = project->getProjectDirectory();
        s = s.replaceAll("%projectdir%", dir.fullPath, true);
    }

    // The name is cleaned before it goes in, so a path separator inside it cannot add a folder
    // level. The project folder above is a real path and goes in as it is.
    if (s.contains("%edit%"))
        s = s.replaceAll("%edit%", edit != nullptr ? safeNameComponent(edit->getName()) : String("unknown"), true);

    if (s.contains("%track%"))
    {
        Track* track = nullptr;
        // An index outside the edit's tracks leaves track null, which gives "unknown" below.
        if (edit != nullptr && trackIndex >= 0 && trackIndex < edit->getNumTracks())
            track = edit->getTrack(trackIndex);
        s = s.replaceAll("%track%", track != nullptr ? safeNameComponent(track->getName()) : String("unknown"), true);
    }

    // One reading of the clock serves both date and time, so the two cannot fall on different
    // sides of midnight.
    const Time now = Time::getCurrentTime();

    if (s.contains("%date%"))
        s = s.replaceAll("%date%", String(now.getDayOfMonth()) + now.getMonthName(true) + String(now.getYear()), true);

    // Minutes and seconds are padded but the hour is not: 9:05:07 gives 90507.
    if (s.contains("%time%"))
        s = s.replaceAll("%time%", String::format("%d%02d%02d", now.getHours(), now.getMinutes(), now.getSeconds()),
                         true);

    return File::makeLegalPathName(s.trim());
}

//==============================================================================
String WaveInputDevice::getPropertyValue(const String& name)
{
    // The value is the plain number followed by its display text in quotes: a gain of 3 gives
    // 3.000000"+3.0 dB".
    if (name == "input gain")
        return String::format("%f\"%+.1f dB\"", (double) gainDb.load(), (double) gainDb.load());
    if (name == "enable end-to-end")
        return endToEnd != 0 ? "1" : "0";
    if (name == "bit depth")
        return String(bitsPerSample) + " bit";
    if (name == "trigger level")
    {
        const double t = triggerDb.load();
        // The default of -50 and anything below it are shown as -INF.
        if (t > -50.0)
            return String::format("%.9g\"%.1f dB\"", t, t);
        return String::format("%.9g\"-INF dB\"", t);
    }
    if (name == "filename")
    {
        // An empty pattern is replaced in the member itself, so later uses see the default too.
        if (filenamePattern.isEmpty())
            filenamePattern = getDefaultFilenamePattern();
        return filenamePattern;
    }
    if (name == "file format")
        return formatName;
    if (name == "time adjust")
        return String::format("%.2f ms", adjustMs);
    if (name == "record mode")
        return recordModeNames[recordMode.load()];
    if (name == "alias")
        return getAlias();
    if (name == "treat as stereo channel pair")
        return isStereo() ? "1" : "0";
    // Reached by the button rows "auto-detect..." and "reset filename", which hold no value and
    // get their own name back.
    return name;
}

void WaveInputDevice::setPropertyValue(const String& name, const String& value)
{
    // The shared ending of an accepted edit. The gain, end-to-end, bit depth, trigger, filename
    // and format branches compare with the present value first, so setting the same value again
    // saves nothing.
    auto accepted = [this] {
        changed();
        saveSettings();
    };

    if (name == "input gain")
    {
        // A gain of 15 is held to 12. The finite test follows because a NaN can pass through a
        // clamp made of comparisons.
        const float v = jlimit(-12.0f, 12.0f, value.toFloat());
        if (std::isfinite(v) && v != gainDb.load())
        {
            gainDb = v;
            accepted();
        }
    }
    else if (name == "enable end-to-end")
    {
        const int v = value.toInt() != 0 ? 1 : 0;
        if (v != endToEnd)
        {
            endToEnd = v;
            if (mainWindow != nullptr)
                mainWindow->markCurrentEditChanged();
            accepted();
        }
    }
    else if (name == "bit depth")
    {
        // The choices read like "24 bit", so this relies on toInt taking the number at the front.
        const int v = value.toInt();
        if (v != bitsPerSample)
        {
            bitsPerSample = v;
            accepted();
        }
    }
    else if (name == "trigger level")
    {
        const float v = value.toFloat();
        if (std::isfinite(v) && v != triggerDb.load())
        {
            triggerDb = v;
            accepted();
        }
    }
    else if (name == "filename")
    {
        // Clearing the text brings the default pattern back.
        const String v = value.isEmpty() ? getDefaultFilenamePattern() : value;
        if (v != filenamePattern)
        {
            filenamePattern = v;
            accepted();
        }
    }
    else if (name == "reset filename")
    {
        if (filenamePattern != getDefaultFilenamePattern())
        {
            filenamePattern = getDefaultFilenamePattern();
            accepted();
        }
    }
    else if (name == "file format")
    {
        if (value != formatName)
        {
            // The name must be set first, as updateBitDepthChoices looks the format up by it. That
            // call may also change bitsPerSample, so saving comes after both.
            formatName = value;
            updateBitDepthChoices();
            accepted();
            if (mainWindow != nullptr)
                mainWindow->sendSelectionChangeMessage();
        }
    }
    else if (name == "time adjust")
    {
        // The row shows text such as "12.50 ms", so the unit is stripped before parsing. "-620 ms"
        // is read as -620 and held to -500.
        const double v = value.keepChars("0123456789.-").toDouble();
        adjustMs = jlimit(-500.0, 500.0, finiteOr(v, 0.0));
        accepted();
    }
    else if (name == "auto-detect...")
    {
        RecordSyncDialogue box(this);
        box.show();
    }
    else if (name == "record mode")
    {
        recordMode = recordModeNames.indexOf(value);
        accepted();
    }
    else if (name == "alias")
    {
        setAlias(value);
    }
    else if (name == "treat as stereo channel pair")
    {
        if (mainWindow != nullptr)
        {
            // The selection and the property rows let go of this device before the restart below
            // destroys it.
            mainWindow->deselectAll();
            mainWindow->refreshPropertiesIfShowing(this);
        }
        // The restart deletes this object: nothing of it is touched afterwards.
        if (auto* dm = DeviceManager::getInstanceIfExists())
            dm->setWaveInputStereoPair(std::max(leftChannel, rightChannel), value.toInt() != 0);
    }
}

PropertySet WaveInputDevice::getPropertyList(const Array<Selectable*>& items)
{
    // The row names below are the keys that getPropertyValue and setPropertyValue compare with, so
    // a renamed row must be renamed in those methods too.
    PropertySet set(getSelectableDescription(), items);
    const Colour buttonColour = SchemeColours::lightBlueButton;

    addToggleButtonProperty(set, "treat as stereo channel pair",
                            "should a pair of channels is treated as stereo, or two separate inputs?", buttonColour, 0,
                            0, 8, 1, 0, nullptr, Colours::black, 1.0);
    addToggleButtonProperty(set, "enable end-to-end",
                            "sets whether the input should be continuously played when this input is "
                            "active$etoewaveinputoption",
                            buttonColour, 8, 0, 8, 1, 0, nullptr, Colours::black, 1.0);
    addNumberProperty(set, "input gain", "the gain factor to apply to the input signal", 0, 1, 16, 1, -12.0, 12.0, 0.1,
                      1, 0, 0.054, 0, nullptr, 0.3f, 1.0);
    addNumberProperty(set, "trigger level", "the input level to wait for before starting recording$recordtriggerlevel",
                      0, 2, 16, 1, -51.0, 0.0, 0.1, 1, 0, 0.054, 0, nullptr, 0.3f, 1.0);
    addStringProperty(set, "time adjust",
                      "the sync correction by which newly recorded clips are shifted$recordsyncadjust", 0, 3, 11, 1, 0,
                      0, 0.054);
    addButtonProperty(set, "auto-detect...", "measure the best time adjustment for this device$recordsyncadjust",
                      buttonColour, 11, 3, 5, 1, 0, 0);
    addChoiceProperty(set, "record mode", recordModeNames, nullptr, 16, 0, 16, 1, 0.054);
    addStringProperty(set, "filename",
                      "the filename pattern for newly recorded files (see popup help for more info)$filenamepattern",
                      16, 1, 16, 1, 0, 0, 0.054);
    addChoiceProperty(set, "file format", formatNames, "format to record new files in", 16, 2, 8, 1, 0.054);
    addButtonProperty(set, "reset filename", "resets the filename pattern back to its default value", buttonColour, 26,
                      2, 6, 1, 0, 0);
    addChoiceProperty(set, "bit depth", bitDepthNames, "the number of bits per sample to use when recording", 16, 3, 8,
                      1, 0.054);
    addStringProperty(set, "alias", "the name that gets shown on-screen for this device", 0, 4, 16, 1, 0, 0, 0.054);

    if (mainWindow != nullptr && mainWindow->isEditScreenShowing())
    {
        // The meter takes the bottom two rows: with 8 rows it starts at row 6.
        const int rows = mainWindow->getNumPropertyRows();
        set.addProperty(BigHorizontalLevelMeterHolder::create(
                            new BigInputLevelComp(*this, "input levels (right-click for options)$waveinputlevels")),
                        0, rows - 2, 32, 2);
    }

    return set;
}

void WaveInputDevice::setEnabled(bool shouldBeEnabled)
{
    // An unchanged state returns here, so the device manager is not asked to switch channels
    // needlessly.
    if (isEnabled() == shouldBeEnabled)
        return;

    enabled = shouldBeEnabled ? 1 : 0;
    changed();

    if (auto* dm = DeviceManager::getInstanceIfExists())
        (void) dm->setWaveInputChannelsEnabled(leftChannel, rightChannel, shouldBeEnabled);
}

//==============================================================================
void WaveInputDevice::prepareBuffer(int blockSize) { inputBuffer.setSize(2, std::max(1, blockSize)); }

// Gain is applied before the block goes anywhere, so the meter, the live nodes, the sync capture
// and the recording all get the adjusted signal. A disabled device or an empty block does nothing,
// not even metering.
void WaveInputDevice::processInputBlock(const float** inputChannelData, int numSamples)
{
    if (!isEnabled() || numSamples <= 0)
        return;

    // A channel is absent when its index lies outside the table or its entry is null.
    auto source = [inputChannelData](int channel) -> const float* {
        if (channel < 0 || channel >= CoreAudioInternal::maxChannels)
            return nullptr;
        return inputChannelData[channel];
    };

    const float* first;
    const float* second = nullptr;

    // A negative left index means a mono input on the right channel. With left 2 and right -1,
    // only channel 2 is read and second stays null.
    if (leftChannel < 0)
        first = source(rightChannel);
    else
    {
        first = source(leftChannel);
        if (rightChannel >= 0)
            second = source(rightChannel);
    }

    // A pair whose second source is absent is handled as one channel, which addInput then copies
    // to both sides of a stereo node.
    inputBuffer.setSize(second != nullptr ? 2 : 1, numSamples);

    // An absent source gives silence, never what the buffer held before.
    const size_t bytes = sizeof(float) * (size_t) numSamples;
    if (first != nullptr)
        std::memcpy(inputBuffer.getWritePointer(0), first, bytes);
    else
        std::memset(inputBuffer.getWritePointer(0), 0, bytes);

    if (second != nullptr)
        std::memcpy(inputBuffer.getWritePointer(1), second, bytes);

    const float db = gainDb.load(std::memory_order_relaxed);
    // A gain within 0.01 dB of zero is treated as no change, which saves scaling the block.
    if (db > 0.01f || db < -0.01f)
        inputBuffer.applyGain(dbToGain(db), 0, numSamples);

    levelMeasurer.processBuffer(inputBuffer, 0, numSamples);

    writeToLiveNodes(numSamples);

    // The pointer is loaded once, so the test and the copy below use the same buffer even if
    // another is set meanwhile.
    if (auto* capture = syncTestBuffer.load())
    {
        // Only whole blocks are captured, into the second channel. With room for 1000 samples and
        // blocks of 512, the first is copied and the next is skipped, since 1024 would overrun the
        // buffer.
        if (samplesSinceStart + numSamples <= capture->getNumSamples() && capture->getNumChannels() > 1)
        {
            std::memcpy(capture->getWritePointer(1, (int) samplesSinceStart), inputBuffer.getReadPointer(0), bytes);
            samplesSinceStart += numSamples;
        }
        // Returns even when the buffer is full, so nothing is queued for recording while a test
        // buffer is set.
        return;
    }

    queueRecordedBlock(numSamples);
}

void WaveInputDevice::writeToLiveNodes(int numSamples)
{
    // The lock is held across the calls, so a node cannot be unregistered and destroyed while it
    // is taking a block.
    const ScopedLock sl(liveNodeLock);
    for (int i = numLiveNodes; --i >= 0;)
        liveNodes[(size_t) i]->addInput(inputBuffer, numSamples);
}

//==============================================================================
void WaveInputDevice::addLiveNode(WaveInputAudioNode* node)
{
    {
        const ScopedLock sl(liveNodeLock);
        bool found = false;
        for (int i = 0; i < numLiveNodes; ++i)
            found = found || liveNodes[(size_t) i] == node;
        // Preparing a node again does not list it twice, which would feed it each block twice.
        // Once maxLiveNodes are listed, a further node is not added and receives no input.
        if (!found && numLiveNodes < maxLiveNodes)
            liveNodes[(size_t) numLiveNodes++] = node;
    }
    // Done after the lock is released, so a block waiting to reach the nodes is not held up by it.
    startTimer(30);
}

void WaveInputDevice::removeLiveNode(WaveInputAudioNode* node)
{
    {
        const ScopedLock sl(liveNodeLock);
        for (int i = 0; i < numLiveNodes; ++i)
            if (liveNodes[(size_t) i] == node)
            {
                // Later nodes move down one place to close the gap: removing B from A, B, C leaves
                // A, C. A node that is not listed changes nothing, so releaseResources and the
                // destructor may both call this.
                for (int j = i + 1; j < numLiveNodes; ++j)
                    liveNodes[(size_t) j - 1] = liveNodes[(size_t) j];
                --numLiveNodes;
                break;
            }
    }
    startTimer(30);
}

int WaveInputDevice::getNumLiveNodes() const
{
    const ScopedLock sl(liveNodeLock);
    return numLiveNodes;
}

AudioNode* WaveInputDevice::createLiveInputNode()
{
    // Callers get null while end-to-end is off.
    if (endToEnd == 0)
        return nullptr;
    // The new node is not yet in the live list; it receives input only after its prepareToPlay has
    // registered it.
    return new WaveInputAudioNode(*this);
}
