/*
 * Passes changes in the edit, the transport and the selection on to the attached control surfaces.
 * News arrives in two ways: other code calls a notification method directly, or changeCallback
 * hears a broadcast from the transport or the window's selection and turns it into such calls.
 * Either way a loop over the owned controllers delivers it, and some of the on/off notifications
 * are also logged by keep. The selected object is followed through a listener, which has to be
 * dropped before the pointer moves on or the object dies. The pointers to the transport, the
 * window and the selected object are not owned.
 */
#include "external/ExternalControllerManager.h"

#include "external/ExternalController.h"
#include "filters/VolumeAndPanFilter.h"
#include "misc/SingletonHolder.h"
#include "model/Edit.h"
#include "model/TimeCodeFormat.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"

using namespace VOKA;

namespace
{
// A static inside a function is built at the first call, so the holder is ready even if another
// file's static initialisation asks for the manager.
SingletonHolder<ExternalControllerManager>& holder()
{
    static SingletonHolder<ExternalControllerManager> h;
    return h;
}

// Set on the thread making the manager: whatever the constructor asks for may
// ask for the manager again, which must not make a second one.
thread_local bool beingMade = false;
} // namespace

// The beingMade test has to come before the holder is touched: a nested call would otherwise enter
// the holder again while the constructor is still running. Callers must therefore cope with null.
ExternalControllerManager* ExternalControllerManager::getInstance()
{
    if (beingMade)
        return nullptr;

    return holder().get([] {
        beingMade = true;
        auto* m = new ExternalControllerManager();
        beingMade = false;
        return m;
    });
}

ExternalControllerManager* ExternalControllerManager::getInstanceIfExists() noexcept { return holder().getIfExists(); }

// Signs up for the transport, then catches up with a main window that was there first; a window
// made later announces itself through mainWindowCreated.
ExternalControllerManager::ExternalControllerManager()
{
    transport = TransportControl::getInstance();
    if (transport != nullptr)
        transport->addListener(this);
    if (mainWindow != nullptr)
        mainWindowCreated(mainWindow);
}

ExternalControllerManager::~ExternalControllerManager()
{
    // The transport may have been deleted earlier in the shutdown, so the stored pointer is
    // compared with the instance that exists now before it is used.
    if (transport != nullptr && TransportControl::getInstanceIfExists() == transport)
        transport->removeListener(this);
    // The same check for the window: the pointer is followed only while it still equals the global
    // mainWindow.
    if (window != nullptr && window == mainWindow)
        static_cast<SelectionManager*>(window)->ChangeBroadcaster::removeListener(this);
    stopListeningToSelected();
    holder().forget(this);
    controllers.clear();
}

//==============================================================================
void ExternalControllerManager::mainWindowCreated(MainWindow* w)
{
    // A second call for the same window stops here, so the listener is not added twice.
    if (w == nullptr || w == window)
        return;
    window = w;
    // changeCallback compares its source with this same SelectionManager address, which can differ
    // from the MainWindow address of the same object.
    static_cast<SelectionManager*>(w)->ChangeBroadcaster::addListener(this);
}

void ExternalControllerManager::mainWindowDeleted(MainWindow* w)
{
    if (w != nullptr && w == window)
    {
        static_cast<SelectionManager*>(w)->ChangeBroadcaster::removeListener(this);
        window = nullptr;
    }
}

//==============================================================================
StringArray ExternalControllerManager::getControllerNames() const
{
    StringArray names;
    for (auto& c : controllers)
        names.add(c->getName());
    return names;
}

ExternalController* ExternalControllerManager::getController(int index) const
{
    // The null for a bad index also keeps the notification loops going when the list shrinks under
    // them. If three controllers become one during the call for index 2, index 1 gives null and is
    // skipped, and index 0 is still served.
    return index >= 0 && index < (int) controllers.size() ? controllers[(size_t) index].get() : nullptr;
}

// Every loop runs from the last controller to the first and looks again at
// the size each time, since a surface's answer may reach back in here.
#define FOR_EACH_CONTROLLER(c)                                                                                         \
    for (int i_ = (int) controllers.size(); --i_ >= 0;)                                                                \
        if (auto* c = getController(i_))

void ExternalControllerManager::updateMidiDevices() { FOR_EACH_CONTROLLER(c) c->updateMidiDevices(); }

void ExternalControllerManager::refreshAll()
{
    keep("refreshAll", -1, true);
    FOR_EACH_CONTROLLER(c) c->refresh();
}

void ExternalControllerManager::updateParameterOwner() { FOR_EACH_CONTROLLER(c) c->setParameterOwner(selectedObject); }

void ExternalControllerManager::currentEditChanged()
{
    FOR_EACH_CONTROLLER(c) c->refresh();
    updateParameterOwner();
}

//==============================================================================
void ExternalControllerManager::trackVolumeChanged(int trackIndex, float position)
{
    FOR_EACH_CONTROLLER(c) c->trackVolumeChanged(trackIndex, position);
}

void ExternalControllerManager::trackPanChanged(int trackIndex, float pan)
{
    FOR_EACH_CONTROLLER(c) c->trackPanChanged(trackIndex, pan);
}

void ExternalControllerManager::volumeAndPanChanged(VolumeAndPanFilter* filter)
{
    if (filter == nullptr)
        return;

    if (auto* track = filter->getTrack())
    {
        // Only the filter the track itself answers with may move the strip; another one on the
        // same track changes nothing on the surfaces.
        if (track->getVolumeAndPanFilter() != filter)
            return;
        const int index = track->getIndex();
        const float position = filter->getVolumeSliderPos(), pan = filter->getPan();
        FOR_EACH_CONTROLLER(c)
        {
            c->trackVolumeChanged(index, position);
            c->trackPanChanged(index, pan);
        }
        return;
    }

    // A filter without a track counts only if it is the master volume of the edit shown now. With
    // no window, no edit or a filter from another edit, nothing is sent.
    auto* edit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr;
    if (edit == nullptr || edit->getMasterVolume() != filter)
        return;

    float left = 0.0f, right = 0.0f;
    ExternalController::masterLevelsFor(filter->getVolumeSliderPos(), filter->getPan(), left, right);
    masterLevelsChanged(left, right);
}

void ExternalControllerManager::masterLevelsChanged(float left, float right)
{
    FOR_EACH_CONTROLLER(c) c->masterLevelsChanged(left, right);
}

void ExternalControllerManager::soloChanged(int trackIndex, bool solo)
{
    keep("soloChanged", trackIndex, solo);
    FOR_EACH_CONTROLLER(c) c->soloChanged(trackIndex, solo);
}

void ExternalControllerManager::muteChanged(int trackIndex, bool mute)
{
    keep("muteChanged", trackIndex, mute);
    FOR_EACH_CONTROLLER(c) c->muteChanged(trackIndex, mute);
}

void ExternalControllerManager::playStateChanged(bool playing) { FOR_EACH_CONTROLLER(c) c->playStateChanged(playing); }

void ExternalControllerManager::recordStateChanged(bool recording)
{
    FOR_EACH_CONTROLLER(c) c->recordStateChanged(recording);
}

void ExternalControllerManager::automationModesChanged(bool reading, bool writing)
{
    FOR_EACH_CONTROLLER(c) c->automationModesChanged(reading, writing);
}

void ExternalControllerManager::trackLevelChanged(int trackIndex, float level)
{
    FOR_EACH_CONTROLLER(c) c->trackLevelChanged(trackIndex, level);
}

void ExternalControllerManager::extraValuesChanged(float a, float b)
{
    FOR_EACH_CONTROLLER(c) c->extraValuesChanged(a, b);
}

// The third parameter is called c2 because the loop macro declares its own c, which would hide a
// parameter of that name.
void ExternalControllerManager::timecodeChanged(int a, int b, int c2, int d, bool isBarsBeats)
{
    FOR_EACH_CONTROLLER(c) c->timecodeChanged(a, b, c2, d, isBarsBeats);
}

void ExternalControllerManager::snapChanged(bool snapping)
{
    keep("snapChanged", -1, snapping);
    FOR_EACH_CONTROLLER(c) c->snapChanged(snapping);
}

void ExternalControllerManager::loopChanged(bool looping)
{
    keep("loopChanged", -1, looping);
    FOR_EACH_CONTROLLER(c) c->loopChanged(looping);
}

void ExternalControllerManager::clickChanged(bool clickOn)
{
    keep("clickChanged", -1, clickOn);
    FOR_EACH_CONTROLLER(c) c->clickChanged(clickOn);
}

void ExternalControllerManager::updateTimecode()
{
    auto* edit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr;
    if (edit == nullptr || controllers.empty())
        return;

    const auto& format = edit->getTimecodeFormat();
    String fields[4];
    format.getFieldTexts(edit->getCursorPosition(), edit->getTempoSequence(), fields, false);

    // The fields come in the opposite order to the arguments. In bars and beats, fields[0] to
    // fields[2] holding 3, 2 and 1 go out as 1, 2, 3 with a 0 to fill the fourth place; the other
    // formats use all four fields.
    if (format.isBarsBeats())
        timecodeChanged(fields[2].toInt(), fields[1].toInt(), fields[0].toInt(), 0, true);
    else
        timecodeChanged(fields[3].toInt(), fields[2].toInt(), fields[1].toInt(), fields[0].toInt(), false);
}

#undef FOR_EACH_CONTROLLER

//==============================================================================
void ExternalControllerManager::changeCallback(void* source)
{
    if (source == nullptr)
        return;

    if (transport != nullptr && source == static_cast<void*>(transport))
    {
        playStateChanged(transport->isPlaying());
        recordStateChanged(transport->isRecording());
        return;
    }

    if (window != nullptr && window == mainWindow
        && source == static_cast<void*>(static_cast<SelectionManager*>(window)))
    {
        // The old object is let go before the new selection is read, or it would keep calling back
        // here after it was deselected.
        stopListeningToSelected();
        // Only a single selection gives a parameter owner. With none or several selected,
        // selectedObject stays null and the controllers are told so.
        if (window->getNumSelected() == 1)
        {
            selectedObject = window->getSelected(0);
            if (Selectable::isValid(selectedObject))
                selectedObject->addListener(this);
        }
        updateParameterOwner();
    }
}

void ExternalControllerManager::stopListeningToSelected()
{
    // The object may already be gone, so isValid is asked before it is touched. The pointer is
    // cleared either way, which makes a second call harmless.
    if (selectedObject != nullptr && Selectable::isValid(selectedObject))
        selectedObject->removeListener(this);
    selectedObject = nullptr;
}

void ExternalControllerManager::selectableObjectChanged(Selectable*) { updateParameterOwner(); }

void ExternalControllerManager::selectableObjectAboutToBeDeleted(Selectable* object)
{
    // The controllers are given null while the object still exists. Objects other than the one
    // followed are ignored.
    if (object != nullptr && object == selectedObject)
    {
        stopListeningToSelected();
        updateParameterOwner();
    }
}

//==============================================================================
void ExternalControllerManager::addControllerForTesting(std::unique_ptr<ExternalController> controller)
{
    if (controller != nullptr)
        controllers.push_back(std::move(controller));
}

void ExternalControllerManager::deleteControllersForTesting()
{
    while (!controllers.empty())
        controllers.pop_back();
}

// Callers log before they loop over the controllers, so an entry shows that a notification
// arrived, even with no controller attached. A trackIndex of -1 marks one that concerns no single
// track. With 256 entries held, the next call erases the oldest before adding its own.
void ExternalControllerManager::keep(const char* operation, int trackIndex, bool value)
{
    std::lock_guard<std::mutex> guard(lock);
    if ((int) received.size() >= maxKeptNotifications)
        received.erase(received.begin());
    received.push_back(Notification { String(operation), trackIndex, value });
}

// Returns a copy made under the lock, so the caller can read it while keep goes on adding.
std::vector<ExternalControllerManager::Notification> ExternalControllerManager::getReceivedNotifications() const
{
    std::lock_guard<std::mutex> guard(lock);
    return received;
}

void ExternalControllerManager::clearReceivedNotifications()
{
    std::lock_guard<std::mutex> guard(lock);
    received.clear();
}
