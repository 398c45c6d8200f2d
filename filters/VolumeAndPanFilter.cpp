/*
 * Applies a fader level and a pan position to a signal and, if switched on, the level to MIDI
 * velocities. Edits come in through setters that limit them and store them in two automatable
 * parameters. applyToBuffer reads these for each block and ramps from the gains of the block
 * before, which initialise seeds. For the master filter, a changed parameter also refreshes the
 * transport bar: directly on the message thread, otherwise through a flag that
 * parameterValuesChanged picks up later.
 */
#include "filters/VolumeAndPanFilter.h"

#include "external/ExternalControllerManager.h"
#include "filters/FilterComponent.h"
#include "filters/VolumeComponent.h"
#include "filters/FilterSelectableClass.h"

#include "library/audio/MidiMessage.h"
#include "library/core/MessageManager.h"
#include "ui/MainWindow.h"
#include "ui/edit/TransportComponent.h"
#include "misc/Utilities.h"
#include "model/Track.h"
#include "playback/MidiMessageArray.h"
#include "playback/SampleBuffer.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

String VolPanParamBase::getFullName()
{
    if (isMaster)
        return getName();
    return AutomatableParameter::getFullName();
}

String VolPanParamBase::getFullNameWithTrack()
{
    if (isMaster)
        return getName();
    return AutomatableParameter::getFullNameWithTrack();
}

namespace
{
bool onMessageThread() noexcept
{
    auto* mm = MessageManager::getInstanceIfExists();
    return mm == nullptr || mm->onMessageThread();
}

TransportComponent* transportBar() { return mainWindow != nullptr ? mainWindow->getTransportComponent() : nullptr; }
} // namespace

AudioFilter* VolPanParamBase::getOwnerFilter() const
{
    // The transport bar is touched only on the message thread. Elsewhere, or when there is no
    // window, bar or master filter, the stored owner is the answer.
    if (isMaster && onMessageThread())
        if (auto* transport = transportBar())
            if (auto* master = transport->getMasterVolumeFilter())
                return master;
    return AutomatableParameter::getOwnerFilter();
}

void VolPanParamBase::setValue(float newValue, bool isUserChange)
{
    // The comparison must come before the base call stores the new value, or a real change would
    // look like none and the display would not refresh.
    if (!isMaster || newValue == getCurrentValue())
    {
        AutomatableParameter::setValue(newValue, isUserChange);
        return;
    }

    AutomatableParameter::setValue(newValue, isUserChange);
    if (!onMessageThread())
    {
        if (auto* f = dynamic_cast<VolumeAndPanFilter*>(AutomatableParameter::getOwnerFilter()))
            f->markMasterDisplayStale();
    }
    else if (auto* transport = transportBar())
    {
        transport->masterLevelChanged();
    }
}

VolAutomatableParameter::VolAutomatableParameter(AudioFilter* owner, bool master)
    : VolPanParamBase(master ? "master volume" : "volume", owner, 0.0f, 1.0f, master)
{}

String VolAutomatableParameter::getTextForValue(float value)
{
    // The added 0.001 keeps a tiny rounding error from printing a minus sign at unity: -0.0004 dB
    // becomes 0.0006 and reads "+0.00 dB", not "-0.00 dB".
    if (value > 0.001f)
        return String::format("%+.2f dB", volumeFaderPositionToDb(value) + 0.001);
    return "-INF dB";
}

PanAutomatableParameter::PanAutomatableParameter(AudioFilter* owner, bool master)
    : VolPanParamBase(master ? "master pan" : "pan", owner, -1.0f, 1.0f, master)
{}

String PanAutomatableParameter::getTextForValue(float value)
{
    String text = String::format("%.2f", value);
    if (value < 0.0f)
        text += " Left";
    else if (value > 0.0f)
        text += " Right";
    return text;
}

//==============================================================================
VolumeAndPanFilter::VolumeAndPanFilter(bool master) : AudioFilter(String("volume")), isMaster(master)
{
    volume = new VolAutomatableParameter(this, master);
    pan = new PanAutomatableParameter(this, master);
    addAutomatableParameter(volume.get());
    addAutomatableParameter(pan.get());
    volume->setValue(dbToVolumeFaderPosition(0.0f), false);
    // Drops an update that the setup above may have queued, so a new filter does not report its
    // default level as a change.
    cancelDeferredUpdate();
}

VolumeAndPanFilter::~VolumeAndPanFilter() = default;

float VolumeAndPanFilter::getVolumeDb() const noexcept { return volumeFaderPositionToDb(getVolumeSliderPos()); }

void VolumeAndPanFilter::setVolumeSliderPos(float position)
{
    // NaN compares false with both bounds, so std::clamp would let it through to the parameter.
    if (std::isnan(position))
        return;
    volume->setValue(std::clamp(position, 0.0f, 1.0f), true);
}

void VolumeAndPanFilter::setVolumeDb(float db) { setVolumeSliderPos(dbToVolumeFaderPosition(db)); }

void VolumeAndPanFilter::setPan(float newPan)
{
    if (std::isnan(newPan))
        return;
    // A small detent at the centre: 0.004 becomes exactly 0, while 0.006 is kept.
    if (newPan >= -0.005f && newPan <= 0.005f)
        newPan = 0.0f;
    pan->setValue(std::clamp(newPan, -1.0f, 1.0f), true);
}

void VolumeAndPanFilter::setApplyToMidi(bool b)
{
    if (isApplyingToMidi() == b)
        return;
    applyToMidi.store(b, std::memory_order_relaxed);
    changed();
}

void VolumeAndPanFilter::setPropertyValue(const String& property, const String& value)
{
    // This text is in decibels, not the stored fader position. Typed values and the reset buttons
    // go through the same setters and so get the same limits.
    if (property == "volume")
        setVolumeDb(value.toFloat());
    else if (property == "reset volume to 0 dB")
        setVolumeDb(0.0f);
    else if (property == "pan")
        setPan(value.toFloat());
    else if (property == "centre panning")
        setPan(0.0f);
    else if (property == "apply to midi velocities")
        applyToMidi.store(value.toInt() != 0, std::memory_order_relaxed);
    else
        AudioFilter::setPropertyValue(property, value);
}

SelectableClass* VolumeAndPanFilter::getSelectableClass() { return VolumeClass::getInstance(); }

void VolumeAndPanFilter::selectionStatusChanged(bool isNowSelected)
{
    AudioFilter::selectionStatusChanged(isNowSelected);
    // The levels VolumeClass stored for group edits belong to the old selection, so it is told to
    // take new ones.
    VolumeClass::getInstance()->markSelectionChanged();
}

void VolumeAndPanFilter::parameterValuesChanged()
{
    AudioFilter::parameterValuesChanged();
    // exchange reads and clears the flag in one step, so a change marked by another thread just
    // after it waits for the next update and is not lost.
    if (masterDisplayStale.exchange(false, std::memory_order_relaxed))
        if (auto* transport = transportBar())
            transport->masterLevelChanged();
    // control surfaces show the new fader and pan
    if (auto* controllers = ExternalControllerManager::getInstance())
        controllers->volumeAndPanChanged(this);
}

String VolumeAndPanFilter::getPropertyValue(const String& property)
{
    if (property == "volume")
    {
        const float db = getVolumeDb();
        // The number comes first and the quoted display text second, as in 0.000000"+0.00 dB", so
        // that VolPanComp can read the front with toFloat. At -96 dB and below the display says
        // silence, but the number is still given.
        if (db > -96.0f)
            return String::format("%f", db) + "\"" + String::format("%+.2f dB", db + 0.001) + "\"";
        return String::format("%.9g", db) + "\"-INF dB\"";
    }
    if (property == "pan")
        return String::format("%.3f", getPan());
    if (property == "apply to midi velocities")
        return isApplyingToMidi() ? "1" : "0";
    if (property == "enabled")
        return AudioFilter::getPropertyValue(property);
    return property;
}

void VolumeAndPanFilter::initialise(double, int blockSize)
{
    // Starts from the present level, so the first block does not fade from the default gain of 1.
    // The scratch block holds at least 32 samples even if the block size given is 0.
    panVolumeToGains(getVolumeSliderPos(), lastLeftGain, lastRightGain, getPan());
    stereoScratch.setSize(2, std::max(32, blockSize));
}

void VolumeAndPanFilter::makeStereo(SampleBuffer& buffer, int startSample, int numSamples) noexcept
{
    // A mono block becomes stereo with the block's samples in both channels
    // and silence elsewhere in the new one. Growing the caller's buffer would
    // allocate on the audio thread, so a buffer without room for a second
    // channel takes the prepared block instead and leaves its own here.
    const int length = buffer.getNumSamples();
    if (buffer.hasRoomFor(2, length))
    {
        buffer.setSize(2, length, true);
        buffer.copyFrom(buffer, 1, startSample, 0, startSample, numSamples);
        return;
    }

    stereoScratch.setSize(2, length);
    if (stereoScratch.getNumChannels() == 2 && stereoScratch.getNumSamples() == length)
    {
        stereoScratch.clear();
        // Channel 0 is copied whole so that samples outside the active range survive the swap.
        // With length 512, start 128 and 256 samples, channel 1 gets samples 128 to 383 and stays
        // silent elsewhere.
        stereoScratch.copyFrom(buffer, 0, 0, 0, 0, length);
        stereoScratch.copyFrom(buffer, 1, startSample, 0, startSample, numSamples);
        buffer.swapWith(stereoScratch);
    }
}

bool VolumeAndPanFilter::shareParametersWith(AudioFilter* source)
{
    // A copy for a second use in one graph follows its source's values and
    // automation directly, so the source's changes need no rebuild.
    if (auto* other = dynamic_cast<VolumeAndPanFilter*>(source))
    {
        // The base class's list and the two pointers must name the same objects, or automation and
        // audio would work on different values. The MIDI switch is only copied as it stands now.
        replaceParameters(*other);
        volume = other->volume;
        pan = other->pan;
        applyToMidi.store(other->isApplyingToMidi(), std::memory_order_relaxed);
    }
    return true;
}

void VolumeAndPanFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                                       double, double)
{
    if (buffer != nullptr)
    {
        // The gains below go to channels 0 and 1, so the buffer needs exactly two; channels beyond
        // the second are dropped, and the first two keep their samples.
        if (buffer->getNumChannels() == 1)
            makeStereo(*buffer, startSample, numSamples);
        else
            buffer->setSize(2, buffer->getNumSamples(), true);

        float left = 0.0f, right = 0.0f;
        panVolumeToGains(getVolumeSliderPos(), left, right, getPan());

        // A changed gain is ramped over the block, since a sudden step would click. After 1.0, a
        // new gain of 0.5 slides from 1.0 to 0.5; the next block finds both equal and applies a
        // flat 0.5.
        if (left != lastLeftGain)
        {
            buffer->applyGainRampToChannel(0, startSample, numSamples, 1, lastLeftGain, left);
            lastLeftGain = left;
        }
        else
        {
            buffer->applyGainToChannel(0, left, startSample, numSamples);
        }

        if (right != lastRightGain)
        {
            buffer->applyGainRampToChannel(1, startSample, numSamples, 1, lastRightGain, right);
            lastRightGain = right;
        }
        else
        {
            buffer->applyGainToChannel(1, right, startSample, numSamples);
        }
    }

    if (isApplyingToMidi() && midi != nullptr)
    {
        // Velocities follow the fader alone, not the pan. The loop starts at size - 1, so an empty
        // array is not accessed.
        const float gain = volumeFaderPositionToGain(getVolumeSliderPos());
        for (int i = midi->size(); --i >= 0;)
            midi->getUnchecked(i)->multiplyVelocity(gain);
    }
}

XmlElement* VolumeAndPanFilter::createXml() const
{
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "volume");
    // Stored as a fader position, not in dB; restoreFromXml depends on this when it limits the
    // value to 0..1.
    e->setAttribute("volume", (double) getVolumeSliderPos());
    e->setAttribute("pan", (double) getPan());
    e->setAttribute("applyToMidi", isApplyingToMidi() ? 1 : 0);
    volume->saveCurveToXml(*e);
    pan->saveCurveToXml(*e);
    return e;
}

void VolumeAndPanFilter::restoreFromXml(const XmlElement* e)
{
    // Cleared first, so the early return for a null element also leaves it off.
    applyToMidi.store(false, std::memory_order_relaxed);
    if (e == nullptr)
    {
        volume->setValue(dbToVolumeFaderPosition(0.0f), false);
        pan->setValue(0.0f, false);
        return;
    }

    // A missing or damaged volume reads as 0 dB, as a filter made without an
    // element has: one lost attribute must not mute a track.
    const double unity = dbToVolumeFaderPosition(0.0f);
    double v = e->getAttributeDouble("volume", unity), p = e->getAttributeDouble("pan", 0.0);
    // clamp would pass NaN through and turn an infinity into one end of the range, so both are
    // replaced by the default before it runs.
    if (!std::isfinite(v))
        v = unity;
    if (!std::isfinite(p))
        p = 0.0;
    volume->setValue((float) std::clamp(v, 0.0, 1.0), false);
    pan->setValue((float) std::clamp(p, -1.0, 1.0), false);
    volume->restoreCurveFromXml(e, nullptr);
    pan->restoreCurveFromXml(e, nullptr);
    applyToMidi.store(e->getAttributeBool("applyToMidi", false), std::memory_order_relaxed);
}

VOKA::Component* VolumeAndPanFilter::createFilterComponent() { return new VolumeComponent(*this); }
