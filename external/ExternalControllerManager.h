#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "model/Selectable.h"

#include <memory>
#include <mutex>
#include <vector>

class ExternalController;
class MainWindow;
class TransportControl;
class VolumeAndPanFilter;

/** The one object the rest of the system tells about every change an attached
    control surface must mirror; it hands each notification to every
    controller it owns. Per-track notifications reach only the controllers
    whose channel bank holds the track.

    Nothing in the program creates a controller: a driver wrapped in an
    ExternalController would be added here. Message thread only. */
class ExternalControllerManager : public VOKA::ChangeListener, public VOKA::DeletedAtShutdown, public SelectableListener
{
public:
    /** Made on first use. A call made while the manager is being made, by
        something its constructor asks for, answers null. */
    static ExternalControllerManager* getInstance();
    static ExternalControllerManager* getInstanceIfExists() noexcept;
    ~ExternalControllerManager() override;

    /** Called by the start-up sequence; there is nothing to set up. */
    void initialise() {}

    VOKA::StringArray getControllerNames() const;
    int getNumControllers() const noexcept { return (int) controllers.size(); }
    /** Null for an index outside the list. */
    ExternalController* getController(int index) const;

    void updateMidiDevices();
    /** Every surface shows the current state again. */
    void refreshAll();
    void updateParameterOwner();
    /** The main window, the transport or the edit itself changed the edit shown. */
    void currentEditChanged();

    //==============================================================================
    void trackVolumeChanged(int trackIndex, float position);
    void trackPanChanged(int trackIndex, float pan);
    /** A volume-and-pan filter's values changed: a track's last one moves its
        strip, the master's moves the master levels. */
    void volumeAndPanChanged(VolumeAndPanFilter* filter);
    void masterLevelsChanged(float left, float right);
    void soloChanged(int trackIndex, bool solo);
    void muteChanged(int trackIndex, bool mute);
    void playStateChanged(bool playing);
    void recordStateChanged(bool recording);
    void automationModesChanged(bool reading, bool writing);
    void trackLevelChanged(int trackIndex, float level);
    void extraValuesChanged(float a, float b);
    void timecodeChanged(int a, int b, int c, int d, bool isBarsBeats);
    void snapChanged(bool snapping);
    void loopChanged(bool looping);
    void clickChanged(bool clickOn);
    /** Sends the current edit's cursor position as its time-code fields. */
    void updateTimecode();

    Selectable* getSelectedObject() const noexcept { return selectedObject; }

    //==============================================================================
    void changeCallback(void* source) override;
    void selectableObjectChanged(Selectable* object) override;
    void selectableObjectAboutToBeDeleted(Selectable* object) override;

    /** The main window tells the manager when it comes and goes, so that the
        manager hears its selection. */
    void mainWindowCreated(MainWindow* window);
    void mainWindowDeleted(MainWindow* window);

    //==============================================================================
    // Test hooks: the program itself has no way of adding a controller.
    void addControllerForTesting(std::unique_ptr<ExternalController> controller);
    void deleteControllersForTesting();

    /** A notification as received: its operation, the track index and the value. */
    struct Notification
    {
        VOKA::String operation;
        int trackIndex = -1;
        bool value = false;
    };

    /** The notifications received, oldest first (at most the last 256). */
    std::vector<Notification> getReceivedNotifications() const;
    void clearReceivedNotifications();

    static constexpr int maxKeptNotifications = 256;

private:
    ExternalControllerManager();
    void keep(const char* operation, int trackIndex, bool value);
    void stopListeningToSelected();

    std::vector<std::unique_ptr<ExternalController>> controllers;
    Selectable* selectedObject = nullptr;
    TransportControl* transport = nullptr;
    MainWindow* window = nullptr;

    mutable std::mutex lock;
    std::vector<Notification> received;
};
