#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/Mutex.h"
#include "library/core/OwningArray.h"
#include "model/AutomatableParameter.h"

#include <atomic>
#include <vector>

/** Holds what the user's parameter moves record while the transport plays
    with write mode on, and writes each parameter's passes into its curve as
    one undoable step when recording stops ("punch out"). Also keeps the read
    and write modes and the glide length. */
class AutomationRecordManager : public VOKA::ChangeListener,
                                public VOKA::ChangeBroadcaster,
                                public VOKA::DeletedAtShutdown
{
public:
    /** Made on first use; two threads asking at once get one instance. */
    static AutomationRecordManager* getInstance();
    /** The read mode without making the manager: the audio thread's check. */
    static bool isReadingAutomationFast() noexcept;

    ~AutomationRecordManager() override;

    void startRecording(AutomatableParameter* parameter, float valueBefore);
    void addEvent(AutomatableParameter* parameter, double time, float value);
    bool isRecordingAnything() const;
    bool isRecording(AutomatableParameter* parameter) const;

    bool isReadingAutomation() const noexcept { return readEnabled.load() != 0; }
    bool isWritingAutomation() const noexcept { return writeEnabled.load() != 0; }
    void setReadEnabled(bool b);
    void setWriteEnabled(bool b);
    void toggleWriteEnabled();

    double getGlideLength() const noexcept { return glideLength; }
    void setGlideLength(double seconds);

    void punchOut(bool toEnd);

    void changeCallback(void* source) override;

    /** The automation menu of the edit window; item ids are those of its items. */
    enum MenuItems
    {
        optionsItem = 10,
        hideAllCurvesItem = 11,
        showDefaultCurvesItem = 12,
        punchOutItem = 20,
        punchOutToEndItem = 21
    };
    void showAutomationMenu();

    /** The commands the punch-out items run. */
    static constexpr const char* punchOutCommand = "punch out of automation record mode";
    static constexpr const char* punchOutToEndCommand =
        "punch out of automation record mode, clearing any subsequent curve data";

private:
    AutomationRecordManager();

    struct Recording
    {
        AutomatableParameterPtr parameter;
        std::vector<double> times;
        std::vector<float> values;
        float valueBeforeRecording = 0.0f;
    };

    VOKA::Mutex recordLock;
    std::vector<std::unique_ptr<Recording>> recordings;
    std::atomic<int> writeEnabled { 0 }, readEnabled { 1 };
    bool transportActive = false;
    double glideLength = 0.0;

    void writeRecording(Recording& r, double endTime, bool toEnd, VOKA::UndoManager* um);
};
