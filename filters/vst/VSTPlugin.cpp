/*
 * Runs one VST effect as an audio filter: it makes or adopts the instance, passes it settings and
 * parameter values, and answers its requests to the host. A filter made from saved state gets its
 * instance in editAttached; initialise then readies it for playing and deinitialise stops it.
 * Opcodes go through dispatch, which holds pluginLock and catches exceptions. Where a parameter
 * change or reset off the message thread finds the lock taken, it is left for a later block.
 * Plug-in requests that need the message thread become flags, which parameterValuesChanged works
 * off.
 */
#include "filters/vst/VSTPlugin.h"

#include "filters/FilterComponent.h"
#include "filters/FilterSelectableClass.h"
#include "filters/vst/VSTClass.h"
#include "filters/vst/VSTPlugUpdateTimer.h"
#include "filters/vst/VSTWindow.h"
#include "library/core/Logger.h"
#include "library/core/MessageManager.h"
#include "library/graphics/Path.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/Component.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"
#include "playback/DeviceManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace VOKA;

// Shared by all plug-in filters, so that errors following one another do not stack up alerts.
std::atomic<bool> VSTPlugin::reportingPluginError { false };

namespace
{
bool onMessageThread() noexcept
{
    // Without a message manager there is no other thread to defer to, so the caller counts as the
    // message thread.
    auto* mm = MessageManager::getInstanceIfExists();
    return mm == nullptr || mm->onMessageThread();
}

/** Text of a fixed buffer, read only within it (a plug-in may fill every byte). */
String textWithin(const char* buffer, int size)
{
    int n = 0;
    while (n < size && buffer[n] != 0)
        ++n;
    return String(buffer, n).trim();
}

// Characters that are not hex digits are skipped and the low 32 bits are kept: "1A-2b" gives
// 0x1a2b, and a text without digits gives 0.
unsigned int readHex32(const String& text)
{
    unsigned long long v = 0;
    for (const char* p = text.trim().toCString(); *p != 0; ++p)
    {
        const char c = *p;
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            continue;
        v = ((v << 4) | (unsigned) digit) & 0xffffffffull;
    }
    return (unsigned int) v;
}
} // namespace

//==============================================================================
VSTAutomatableParameter::VSTAutomatableParameter(const String& n, VSTPlugin* owner, int index)
    : AutomatableParameter(n, owner, 0.0f, 1.0f), plugin(*owner), parameterIndex(index)
{}

void VSTAutomatableParameter::setValue(float value, bool isUserChange)
{
    // The plug-in gets the value first, then the base class records it.
    plugin.setPluginParameter(parameterIndex, value);
    AutomatableParameter::setValue(value, isUserChange);
}

String VSTAutomatableParameter::getTextForValue(float value) { return AutomatableParameter::getTextForValue(value); }

void VSTAutomatableParameter::followPluginValue()
{
    // Goes to the base class's setValue, not this class's own: the value came from the plug-in and
    // must not be sent back to it.
    const float v = plugin.getPluginParameter(parameterIndex);
    if (v != getCurrentValue())
        AutomatableParameter::setValue(v, true);
}

VSTWetDryAutomatableParam::VSTWetDryAutomatableParam(const String& n, VSTPlugin* owner)
    : AutomatableParameter(n, owner, 0.0f, 1.0f)
{}

String VSTWetDryAutomatableParam::getTextForValue(float value)
{
    // A gain of 0 has no decibel value, so -100 is used, which lies below the -96 given as the
    // second argument.
    return dbToString(value > 0.0f ? gainToDb(value) : -100.0f, -96.0f, 1);
}

//==============================================================================
VSTPlugin::VSTPlugin(const String& idString) : AudioFilter(String("vst")), filename(idString)
{
    // Made before the plug-in's own parameters, so the dry and wet levels come first in the
    // filter's list.
    makeLevelParameters();
    createPluginInstance();
    cacheProgramNames();
    cancelDeferredUpdate();
}

VSTPlugin::VSTPlugin(const XmlElement& state) : AudioFilter(String("vst"))
{
    makeLevelParameters();
    // The plug-in is not loaded here. The state waits for editAttached, and name, uid and filename
    // are read now so that the type can be looked up by then.
    pendingState = std::make_unique<XmlElement>(state);
    name = state.getAttribute("name");
    uid = (int) readHex32(state.getAttribute("uid"));
    filename = state.getAttribute("filename");
    // Calls the base class directly, as there is no instance whose mains could be switched yet.
    AudioFilter::setEnabled(state.getAttributeBool("enabled", true));
}

VSTPlugin::VSTPlugin(AEffect* instance, const String& displayName) : AudioFilter(String("vst")), callerOwnsEffect(true)
{
    makeLevelParameters();
    name = filename = displayName;
    if (instance != nullptr && instance->magic == kEffectMagic)
    {
        effect = instance;
        uid = effect->uniqueID;
        // Cast to VSTPluginHost before becoming a number: the base may sit at another address
        // within the object, so whoever reads the field must cast it back to that same type.
        effect->resvd2 = reinterpret_cast<std::intptr_t>(static_cast<VSTPluginHost*>(this));
        buildParameterObjects();
    }
    // Keeps editAttached from making a second instance in place of the caller's.
    instanceCreated = true;
    cancelDeferredUpdate();
}

VSTPlugin::~VSTPlugin()
{
    stopTimer();
    if (callerOwnsEffect && effect != nullptr)
    {
        // The caller's effect is only detached. With effect null, the release below is skipped.
        effect->resvd2 = 0;
        effect = nullptr;
    }
    {
        const ScopedLock sl(pluginLock);
        auto type = pluginType;
        // The type that made the instance is preferred; looking it up again is the fallback.
        if (type == nullptr)
            type = getPluginType();
        if (effect != nullptr && effect->magic == kEffectMagic && type != nullptr)
        {
            try
            {
                // a spare goes back switched off: the next filter, or the close, finds it off
                setMainsOn(false);
                effect->resvd2 = 0;
                // The window may have been deleted on its own, and a dead pointer must not be
                // handed on with the instance.
                if (!Component::isValidComponent(editorWindow))
                    editorWindow = nullptr;
                // the window goes with the instance, hidden, to a later filter or to be closed
                if (auto* w = dynamic_cast<VSTWindow*>(editorWindow))
                    w->hideEditor(true);
                type->releaseInstance(effect, editorWindow);
            }
            catch (...)
            {
                reportPluginError("trying to close plugin");
            }
        }
        effect = nullptr;
    }
    freeEventList();
    // Logs just the drops that deinitialise has not yet reported.
    if (droppedEvents.load() > droppedLogged)
        Logger::writeToLog(name + ": " + String(droppedEvents.load() - droppedLogged) + " MIDI events dropped");
}

void VSTPlugin::makeLevelParameters()
{
    dryLevel = new VSTWetDryAutomatableParam("dry level", this);
    wetLevel = new VSTWetDryAutomatableParam("wet level", this);
    addAutomatableParameter(dryLevel.get());
    addAutomatableParameter(wetLevel.get());
    // The default is the plug-in's output alone: no dry signal and full wet.
    dryLevel->setValue(0.0f, false);
    wetLevel->setValue(1.0f, false);
}

VSTPluginType* VSTPlugin::getPluginType()
{
    VSTPluginType* t = VSTPluginType::findTypeForIdString(filename);
    // The id string is tried first. The uid still finds a plug-in whose file has moved or been
    // renamed since the state was saved.
    if (t == nullptr && uid != 0)
        t = VSTPluginType::findTypeForUid(uid);
    // While an instance exists pluginType stays the one that made it, because the instance has to
    // be released to that same type. The looked-up type is still returned.
    if (effect == nullptr || t == pluginType.get())
        pluginType = t;
    return t;
}

File VSTPlugin::getPluginFile()
{
    if (auto* t = getPluginType())
        return t->getFile();
    return File();
}

void VSTPlugin::repaintEditor()
{
    if (editorWindow != nullptr && Component::isValidComponent(editorWindow))
        editorWindow->repaint();
}

void VSTPlugin::createPluginInstance()
{
    pluginType = getPluginType();
    // Assumed until a type is found and its file exists; the error text depends on it.
    pluginFileMissing = true;
    if (pluginType == nullptr)
        return;

    int isNew = 0;
    // May return a spare instance together with its editor window. isNew tells the two cases
    // apart, and a spare skips the opening steps below.
    AEffect* made = pluginType->createInstance(&isNew, &editorWindow);
    name = pluginType->getName();
    uid = pluginType->getUid();
    filename = pluginType->getIdString();
    pluginFileMissing = !pluginType->getFile().exists();
    pluginFolder = pluginType->getFile().getParentDirectory().fullPath.toCString();

    if (made == nullptr || made->magic != kEffectMagic)
    {
        // An instance with the wrong magic number is given back to its type rather than used.
        if (made != nullptr)
            pluginType->releaseInstance(made, editorWindow);
        effect = nullptr;
        return;
    }
    effect = made;
    effect->resvd2 = reinterpret_cast<std::intptr_t>(static_cast<VSTPluginHost*>(this));
    mainsOn = false; // a new instance starts off, and a spare is handed back off

    if (isNew != 0)
    {
        dispatch(effIdentify, 0, 0, nullptr, 0.0f);
        // Used when no audio device gives a rate. The block size likewise starts at 512 and is
        // never sent below 16.
        double rate = 44100.0;
        int size = 512;
        if (auto* devices = DeviceManager::getInstanceIfExists())
        {
            if (devices->getSampleRate() > 0.0)
                rate = devices->getSampleRate();
            size = devices->getBlockSize();
        }
        // Rate and block size are sent before effOpen, so the plug-in knows them when it opens.
        setSampleRate(rate);
        setBlockSize(std::max(16, size));
        dispatch(effOpen, 0, 0, nullptr, 0.0f);
        dispatch(effSetProgram, 0, 0, nullptr, 0.0f);
    }
    instanceCreated = true;
    // Done for spares too, which may still be on the program their last filter chose.
    if (getNumPrograms() > 1)
        setCurrentProgram(0, false);

    if (isNew != 0)
    {
        // The first two pins are reported as connected and the others as not, counting down from
        // the last.
        for (int pin = getNumInputs(); --pin >= 0;)
            dispatch(effConnectInput, pin, pin < 2 ? 1 : 0, nullptr, 0.0f);
        for (int pin = getNumOutputs(); --pin >= 0;)
            dispatch(effConnectOutput, pin, pin < 2 ? 1 : 0, nullptr, 0.0f);
    }
    synthColour = isSynth(); // asked once: boxes read their colour at every paint
    buildParameterObjects();
}

void VSTPlugin::editAttached()
{
    // Covers a second call as well as the constructors that already have an instance.
    if (instanceCreated)
        return;
    createPluginInstance();
    // A failed load leaves pendingState in place.
    if (effect == nullptr)
        return;
    if (pendingState == nullptr)
        cacheProgramNames();
    else
    {
        // The restore reads a copy, so it does not matter what happens to pendingState while it
        // runs.
        const std::unique_ptr<XmlElement> state(new XmlElement(*pendingState));
        restoreParameters(state.get(), false);
    }
}

//==============================================================================
std::intptr_t VSTPlugin::dispatch(int opcode, int index, std::intptr_t value, void* ptr, float opt)
{
    const VSTPluginType::PluginCallScope inside;
    if (effect == nullptr || effect->magic != kEffectMagic)
        return 0;

    // setMainsOn and others call this with pluginLock already held, so the lock must allow the
    // same thread to enter again.
    pluginLock.enter();
    try
    {
        const std::intptr_t answer = effect->dispatcher(effect, opcode, index, value, ptr, opt);
        pluginLock.exit();
        return answer;
    }
    catch (...)
    {
        // This call's hold on the lock ends before the report, which may open an alert and wait
        // for the user.
        pluginLock.exit();
        char context[160];
        std::snprintf(context, sizeof(context), "dispatcher (%d, %d, %lld, %p, %f)", opcode, index, (long long) value,
                      ptr, (double) opt);
        reportPluginError(context);
        return 0;
    }
}

void VSTPlugin::reportPluginError(const String& context)
{
    // The first error wins: one that arrives while another is being reported, from whichever
    // plug-in, is dropped without a log entry.
    if (reportingPluginError.exchange(true))
        return;
    Logger::writeToLog("VST - error in plugin:" + name + "  - " + context);
    Logger::writeToLog("! exception: " + name + " " + context);

    if (!onMessageThread())
    {
        // no alert away from the message thread: the audio and render threads never wait for a user
        reportingPluginError = false;
        return;
    }

    // The filter may be deleted while the alert is open, so the handle is asked before carrying
    // on.
    const SelectableHandle self(this);
    const bool carryOn = AlertWindow::showOkCancelBox(
        0, "Fatal Error",
        "The VST Plugin '" + name
            + "' has caused an internal error - please report this bug to your plug-in manufacturer.\n\n"
            + "(context: " + context
            + ")\n\nThis might have corrupted other data, and could make Brevalune unstable. Do you want to risk this "
              "and carry on running? (click 'cancel' to quit immediately)",
        "OK", "Cancel");
    // the user's answer holds whatever happened meanwhile; the plug-in may not
    if (!carryOn)
        std::_Exit(1);
    if (self.isValid())
        reportingPluginError = false;
}

void VSTPlugin::setSampleRate(double rate)
{
    // Remembered even without an instance, since the latency and tempo answers are worked out from
    // it.
    sampleRate = rate;
    dispatch(effSetSampleRate, 0, 0, nullptr, (float) rate);
}

void VSTPlugin::setBlockSize(int size)
{
    if (size <= 0)
        return;
    blockSize = size;
    dispatch(effSetBlockSize, 0, size, nullptr, 0.0f);
}

void VSTPlugin::setMainsOn(bool on)
{
    // Sent only as a change: some plug-ins assert when switched to the state they are in.
    const ScopedLock sl(pluginLock);
    // The lock is held over both the comparison and the switch, so two threads cannot send the
    // same change twice.
    if (effect != nullptr && mainsOn.load() != on)
        dispatch(effMainsChanged, 0, on ? 1 : 0, nullptr, 0.0f);
    mainsOn = on;
}

bool VSTPlugin::getEditorRect(int& width, int& height)
{
    width = height = 0;
    if (!hasEditor())
        return false;
    // The plug-in answers with a pointer to its own rectangle; one that ignores the opcode leaves
    // it null. Edges of 10 and 410 give a width of 400.
    ERect* rect = nullptr;
    dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
    if (rect == nullptr)
        return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return width > 0 && height > 0;
}

//==============================================================================
SelectableClass* VSTPlugin::getSelectableClass() { return VSTClass::getInstance(); }

void VSTPlugin::setPropertyValue(const String& propertyName, const String& value)
{
    if (propertyName == "enabled")
        setEnabled(value.toInt() > 0);
    repaintEditor();
}

String VSTPlugin::getPropertyValue(const String& propertyName)
{
    if (propertyName == "enabled")
        return isEnabled() ? "1" : "0";
    if (propertyName == "error_")
    {
        // A missing file is told apart from a plug-in that was found but failed to start, and the
        // searched folders are listed to help the user.
        if (pluginFileMissing)
        {
            String folders;
            const auto path = FilterManager::getPluginSearchPath();
            for (int i = 0; i < path.getNumPaths(); ++i)
                folders += (i > 0 ? String(";") : String()) + path[i].fullPath;
            return "ERROR! - This VST plug-in (" + name + ") wasn't found in the plug-in search path (" + folders
                   + ").";
        }
        return "ERROR! - This VST plug-in didn't initialise correctly";
    }
    return propertyName;
}

Colour VSTPlugin::getColour() const
{
    return synthColour ? SchemeColours::synthFilterBackground : SchemeColours::vstFilterBackground;
}

Path* VSTPlugin::createIcon()
{
    // a mains plug: body, two prongs and the cable
    auto* icon = new Path();
    icon->addRoundedRectangle(20.0f, 30.0f, 60.0f, 40.0f, 8.0f);
    icon->addRectangle(80.0f, 38.0f, 18.0f, 7.0f);
    icon->addRectangle(80.0f, 55.0f, 18.0f, 7.0f);
    icon->addRectangle(0.0f, 45.0f, 20.0f, 10.0f);
    return icon;
}

Component* VSTPlugin::createFilterComponent() { return new TextOnlyFilterComponent(this, createIcon(), 0.12f, false); }

int VSTPlugin::getNumOutputChannelsGivenInputs(int numInputChannels)
{
    if (effect == nullptr)
        return numInputChannels; // a missing plug-in passes its input on unchanged
    // A mono input stays mono if the plug-in can do that. Otherwise its output count applies, with
    // at least one channel even for a plug-in that reports none.
    if (numInputChannels == 1 && canMono())
        return 1;
    return std::max(1, getNumOutputs());
}

bool VSTPlugin::needsProcessingWithoutInput()
{
    if (hasAutomation())
        return true;
    // A plug-in that does not declare itself silent when stopped may still sound after its input
    // ends, as a reverb does, so it keeps being processed.
    return effect != nullptr && !hasFlag(effFlagsNoSoundInStop);
}

void VSTPlugin::getChannelNames(StringArray* inputNames, StringArray* outputNames)
{
    auto add = [this](StringArray* names, int count, int opcode) {
        if (names == nullptr)
            return;
        for (int pin = 0; pin < count; ++pin)
        {
            VstPinProperties props;
            std::memset(&props, 0, sizeof(props));
            // A plug-in that does not answer gets "unnamed" for that pin, which keeps the names
            // lined up with the pin numbers.
            const bool answered = dispatch(opcode, pin, 0, &props, 0.0f) != 0;
            names->add(answered ? textWithin(props.label, (int) sizeof(props.label)) : String("unnamed"));
        }
    };
    add(inputNames, getNumInputs(), effGetInputProperties);
    add(outputNames, getNumOutputs(), effGetOutputProperties);
}

bool VSTPlugin::takesAudioInput()
{
    if (!isSynth())
        return true;
    // A synth takes audio only while its dry level is above 0.
    return dryLevel->getCurrentValue() > 0.0f;
}

bool VSTPlugin::wantsMidiInput()
{
    // The plug-in is asked once. It can also ask for MIDI itself through audioMasterWantMidi,
    // which sets the same flag, and a synth gets MIDI whatever it answered.
    if (!midiCanDoAsked && effect != nullptr)
    {
        midiCanDoAsked = true;
        char text[] = "receiveVstMidiEvent";
        if (dispatch(effCanDo, 0, 0, text, 0.0f) != 0)
            wantsMidi = true;
    }
    return wantsMidi.load() || isSynth();
}

bool VSTPlugin::isSynth()
{
    if (effect == nullptr)
        return false;
    // The flag is tested first because it needs no call into the plug-in; the category catches
    // synths that do not set it.
    return hasFlag(effFlagsIsSynth) || dispatch(effGetPlugCategory, 0, 0, nullptr, 0.0f) == kPlugCategSynth;
}

double VSTPlugin::getLatencySeconds() const
{
    if (effect == nullptr || sampleRate <= 0.0)
        return 0.0;
    // The delay is in samples: 441 at 44100 Hz is 0.01 seconds.
    return effect->initialDelay / sampleRate;
}

void VSTPlugin::setEnabled(bool on)
{
    // Without a change the mains and the editor are left alone.
    if (on == isEnabled())
    {
        AudioFilter::setEnabled(on);
        return;
    }
    AudioFilter::setEnabled(on);
    if (mainsOn.load() != on)
        setMainsOn(on);
    if (!on && editorWindow != nullptr && Component::isValidComponent(editorWindow))
        if (auto* w = dynamic_cast<VSTWindow*>(editorWindow))
            w->hideEditor(true);
}

//==============================================================================
void VSTPlugin::initialise(double rate, int size)
{
    // Held throughout, so no other thread reaches the plug-in between switching off, the new
    // settings and switching on.
    const ScopedLock sl(pluginLock);
    getSharedTimeInfo().sampleRate = rate;
    if (rate != sampleRate || size != blockSize)
    {
        // The mains go off before the rate or block size changes and come back on below. With both
        // unchanged, a running plug-in is not interrupted.
        setMainsOn(false);
        setSampleRate(rate);
        setBlockSize(size);
    }
    {
        const ScopedLock ml(midiOutLock);
        numMidiOut = 0;
        // room for a full note reset and a block's messages, made here and never on the audio thread
        midiOut.resize((size_t) maxEventsPerBlock);
    }
    if (!mainsOn.load())
        setMainsOn(true);
    needsNoteReset = true;
    if (effect != nullptr && wantsMidiInput())
        ensureEventCapacity(16 * 130 + maxEventsPerBlock);
    // One slot per parameter object, where NAN means that no value is waiting. They are made once,
    // so values still waiting survive a later initialise.
    if (pendingValues == nullptr)
    {
        pendingValues.reset(new std::atomic<float>[(size_t) maxParameterObjects]);
        for (int i = 0; i < maxParameterObjects; ++i)
            pendingValues[(size_t) i].store(NAN);
    }
    {
        const ScopedLock pl(processLock);
        // At least 16 channels and one sample, and more when the plug-in has more pins: 2 inputs
        // and 32 outputs give 32 channels.
        scratch.setSize(std::max(16, std::max(getNumInputs(), getNumOutputs())), std::max(1, size));
    }
    toggleFirstParameter();
    dispatch(effStartProcess, 0, 0, nullptr, 0.0f);
    refreshTempoSnapshot();
}

void VSTPlugin::reinitialise() { refreshTempoSnapshot(); }

void VSTPlugin::refreshTempoSnapshot()
{
    // Built here, on the thread that builds the graph; only the swap is guarded.
    std::vector<TempoPoint> points;
    if (auto* e = getEdit())
    {
        const auto& tempo = e->getTempoSequence();
        points.reserve((size_t) tempo.getNumTempos());
        for (int i = 0; i < tempo.getNumTempos(); ++i)
            if (auto* setting = tempo.getTempo(i))
                points.push_back({ setting->startTime, setting->bpm });
    }

    // This side waits for a reader to finish, which is short, as tempoAt holds the guard just for
    // one search.
    while (tempoSnapshotBusy.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    tempoSnapshot.swap(points);
    tempoSnapshotBusy.store(false, std::memory_order_release);
    // the old points are freed here, outside the guard
}

std::intptr_t VSTPlugin::tempoAt(double seconds) noexcept
{
    // Never waits: while a new snapshot is being swapped in, the last answer stands.
    if (tempoSnapshotBusy.exchange(true, std::memory_order_acquire))
        return lastTempoAnswer.load(std::memory_order_relaxed);

    // Stays 0 when the edit has no tempo settings.
    std::intptr_t answer = 0;
    if (!tempoSnapshot.empty())
    {
        // the last change that has started by then, else the first one
        auto it = std::upper_bound(tempoSnapshot.begin(), tempoSnapshot.end(), seconds,
                                   [](double t, const TempoPoint& p) { return t < p.startTime; });
        const TempoPoint& p = it == tempoSnapshot.begin() ? *it : *(it - 1);
        // The answer is in ten-thousandths of a beat per minute: 120 bpm gives 1200000. With
        // changes at 0 and 8 seconds, a time of exactly 8 already uses the second.
        answer = (std::intptr_t)(p.bpm * 10000.0);
    }
    tempoSnapshotBusy.store(false, std::memory_order_release);
    lastTempoAnswer.store(answer, std::memory_order_relaxed);
    return answer;
}

void VSTPlugin::toggleFirstParameter()
{
    if (getNumPluginParameters() > 0 && !hasEditor())
    {
        const float v = getPluginParameter(0);
        // setPluginParameter skips a value the plug-in already has, so a clearly different one
        // goes first: 0.3 is sent as 1, then as 0.3 again.
        setPluginParameter(0, v < 0.5f ? 1.0f : 0.0f);
        setPluginParameter(0, v);
    }
}

void VSTPlugin::deinitialise()
{
    // Sent before processLock is taken. initialise takes processLock while holding pluginLock, and
    // taking them the other way round here could deadlock.
    dispatch(effStopProcess, 0, 0, nullptr, 0.0f);
    const ScopedLock sl(processLock);
    freeEventList();
    if (droppedEvents.load() > droppedLogged)
    {
        Logger::writeToLog(name + ": " + String(droppedEvents.load() - droppedLogged)
                           + " MIDI events dropped (more than a block holds)");
        // Moves the mark so that each dropped event is reported once.
        droppedLogged = droppedEvents.load();
    }
}

void VSTPlugin::resetMains()
{
    // Off and on again makes the plug-in clear its running state. It ends switched on, so reset
    // must not come here for a disabled filter.
    setMainsOn(false);
    setMainsOn(true);
    toggleFirstParameter();
}

void VSTPlugin::reset()
{
    if (!isEnabled() || blockSize < 1)
        return;
    if (onMessageThread())
    {
        resetMains();
        return;
    }
    // a rendering thread never waits for the lock: the next block resets when it is taken
    if (!pluginLock.tryEnter())
    {
        resetPending = true;
        return;
    }
    resetMains();
    pluginLock.exit();
}

//==============================================================================
float VSTPlugin::getPluginParameter(int index)
{
    // An index out of range and a missing plug-in both read as 0.
    if (effect == nullptr || index < 0 || index >= getNumPluginParameters())
        return 0.0f;
    const ScopedLock sl(pluginLock);
    try
    {
        return effect->getParameter(effect, index);
    }
    catch (...)
    {
        reportPluginError("in getParameter() call");
        return 0.0f;
    }
}

void VSTPlugin::setPluginParameter(int index, float value)
{
    if (effect == nullptr || index < 0 || index >= getNumPluginParameters())
        return;

    // The message thread may wait for the lock. Other threads only try it, so that audio does not
    // stall behind a long call.
    const bool mayWait = onMessageThread();
    if (!mayWait && !pluginLock.tryEnter())
    {
        // a bank is being loaded: the latest value waits for the next block
        if (pendingValues != nullptr && index < maxParameterObjects)
        {
            // A newer value overwrites an older one for the same parameter. The flag is set after
            // the store, so whoever sees it finds the value.
            pendingValues[(size_t) index].store(value);
            anyPendingValue = true;
        }
        return;
    }
    if (mayWait)
        pluginLock.enter();
    try
    {
        // Unchanged values are not sent, which spares the plug-in needless work.
        if (effect->getParameter(effect, index) != value)
            effect->setParameter(effect, index, value);
    }
    catch (...)
    {
        // Released before the report, as its alert can stay open for a long time.
        pluginLock.exit();
        reportPluginError(String::format("trying to set parameter %d to %f", index, (double) value));
        return;
    }
    pluginLock.exit();
}

bool VSTPlugin::applyPendingValues()
{
    if (!anyPendingValue.load() || pendingValues == nullptr)
        return true;
    // False means the lock was busy and the values are still waiting for another try.
    if (!pluginLock.tryEnter())
        return false;
    // Cleared before the slots are read: a value stored during the loop sets it again and is
    // picked up next time at the latest.
    anyPendingValue = false;
    const int n = std::min(getNumPluginParameters(), maxParameterObjects);
    for (int i = 0; i < n; ++i)
    {
        const float v = pendingValues[(size_t) i].exchange(NAN);
        if (!std::isnan(v))
            setPluginParameter(i, v);
    }
    pluginLock.exit();
    return true;
}

void VSTPlugin::setParameterValue(int index, float value)
{
    // The parameter object records the change as the user's and passes it on to the plug-in.
    // Parameters without an object are set directly.
    if (index >= 0 && index < (int) parametersByIndex.size() && parametersByIndex[(size_t) index] != nullptr)
        parametersByIndex[(size_t) index]->setValue(value, true);
    else
        setPluginParameter(index, value);
}

String VSTPlugin::getParameterName(int index)
{
    // larger than any plug-in is allowed to fill, and read only within it
    char buffer[256];
    std::memset(buffer, 0, sizeof(buffer));
    dispatch(effGetParamName, index, 0, buffer, 0.0f);
    return textWithin(buffer, 64);
}

bool VSTPlugin::canParameterBeAutomated(int index) { return dispatch(effCanBeAutomated, index, 0, nullptr, 0.0f) != 0; }

void VSTPlugin::buildParameterObjects()
{
    parametersByIndex.clear();
    const int limit = std::min(getNumPluginParameters(), maxParameterObjects);
    StringArray namesMet;
    std::vector<int> counts;
    for (int index = 0; index < limit; ++index)
    {
        String n = getParameterName(index);
        if (n.isEmpty() || !canParameterBeAutomated(index))
        {
            // A null entry keeps each position equal to the plug-in's own parameter index.
            parametersByIndex.push_back(nullptr);
            continue;
        }
        // Equal names are numbered, ignoring case: "Gain", "gain", "Gain" become "Gain", "gain
        // (2)", "Gain (3)". counts runs parallel to namesMet, which holds the plain names.
        int found = -1;
        for (int i = 0; i < namesMet.size(); ++i)
            if (namesMet[i].equalsIgnoreCase(n))
                found = i;
        if (found < 0)
        {
            namesMet.add(n);
            counts.push_back(1);
        }
        else
            n = n + " (" + String(++counts[(size_t) found]) + ")";

        auto* p = new VSTAutomatableParameter(n, this, index);
        addAutomatableParameter(p);
        parametersByIndex.push_back(p);
    }
}

//==============================================================================
std::intptr_t VSTPlugin::handleHostCallback(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                            float /*opt*/)
{
    // The plug-in may call from any thread. Work on timers and parameter objects is done directly
    // on the message thread; elsewhere a flag is set and a deferred update asked for.
    switch (opcode)
    {
        case audioMasterAutomate:
            // an index outside the objects is the plug-in's mistake: ignored
            if (index >= 0 && index < (int) parametersByIndex.size() && parametersByIndex[(size_t) index] != nullptr)
            {
                if (onMessageThread())
                    parametersByIndex[(size_t) index]->followPluginValue();
                else
                {
                    // followed on the message thread, where recording runs
                    automateAsked = true;
                    triggerDeferredUpdate();
                }
            }
            refreshDisplay();
            return 0;

        case audioMasterIdle:
            // only asks for the idle timer: the caller may be the audio thread
            if (onMessageThread())
            {
                if (!isTimerRunning())
                    startIdleTimer();
                if (editorWindow != nullptr)
                    dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
            }
            else
            {
                idleTimerAsked = true;
                triggerDeferredUpdate();
            }
            return 0;

        case audioMasterWantMidi: wantsMidi = true; return 0;

        case audioMasterGetTime: return reinterpret_cast<std::intptr_t>(&getSharedTimeInfo());

        case audioMasterProcessEvents: queuePluginMidiOutput(static_cast<const VstEvents*>(ptr)); return 0;

        // The plug-in gives the position in samples: 88200 at 44100 Hz asks for the tempo at 2
        // seconds.
        case audioMasterTempoAt: return tempoAt(sampleRate > 0.0 ? (double) value / sampleRate : 0.0);

        case audioMasterNeedIdle:
            if (onMessageThread())
                startIdleTimer();
            else
            {
                idleTimerAsked = true;
                triggerDeferredUpdate();
            }
            return 0;

        // The plug-in gets a pointer into the member string, so pluginFolder must not change while
        // it may still be read.
        case audioMasterGetDirectory: return reinterpret_cast<std::intptr_t>(pluginFolder.c_str());

        case audioMasterUpdateDisplay: refreshDisplay(); return 0;

        default: return 0;
    }
}

void VSTPlugin::refreshDisplay()
{
    // the update timer is started on the message thread only
    if (onMessageThread())
        VSTPlugUpdateTimer::trigger();
    else
    {
        displayAsked = true;
        triggerDeferredUpdate();
    }
}

void VSTPlugin::startIdleTimer()
{
    idleTimerPeriodMs = 50;
    startTimer(50);
}

void VSTPlugin::timerTick()
{
    // An answer of 0 means the plug-in needs no more idle calls. dispatch also gives 0 without an
    // instance or after an exception, so the timer ends then too.
    if (dispatch(effIdle, 0, 0, nullptr, 0.0f) == 0)
        stopTimer();
}

void VSTPlugin::parameterValuesChanged()
{
    // Each flag is cleared as it is read and before its work is done, so a request arriving
    // meanwhile is kept for the next update.
    if (idleTimerAsked.exchange(false) && !isTimerRunning())
        startIdleTimer();
    if (displayAsked.exchange(false))
        VSTPlugUpdateTimer::trigger();
    // The flag does not say which parameter moved, so all are compared with the plug-in; those
    // that already match are left alone.
    if (automateAsked.exchange(false))
        for (auto* p : parametersByIndex)
            if (p != nullptr)
                p->followPluginValue();
    AudioFilter::parameterValuesChanged();
}
