/*
 * Collects parameter moves as timed events and turns them into curve points. startRecording opens
 * a recording for a parameter, addEvent appends to it, and punchOut writes the whole list into the
 * curves and empties it. A transport stop, the menu and the write mode toggle all lead to
 * punchOut. The list is touched only under recordLock, so events, queries and writing exclude one
 * another.
 */
#include "model/AutomationRecordManager.h"

#include "misc/SingletonHolder.h"

#include "external/ExternalControllerManager.h"
#include "filters/AudioFilter.h"
#include "library/gui/PopupMenu.h"
#include "misc/AppSettings.h"
#include "misc/StandardPopupMenu.h"
#include "model/AutomationOptionsBox.h"
#include "model/Edit.h"
#include "playback/TransportControl.h"
#include "ui/AcceleratorTable.h"

#include <algorithm>
#include <cstdio>

using namespace VOKA;

namespace
{
SingletonHolder<AutomationRecordManager>& holder()
{
    static SingletonHolder<AutomationRecordManager> h;
    return h;
}
// A copy of readEnabled kept outside the object, so it can be read before the manager exists. It
// starts at 1 as readEnabled does, and setReadEnabled must write both.
std::atomic<int> readingAutomation { 1 };
} // namespace

AutomationRecordManager* AutomationRecordManager::getInstance()
{
    return holder().get([] { return new AutomationRecordManager(); });
}

bool AutomationRecordManager::isReadingAutomationFast() noexcept { return readingAutomation.load() != 0; }

AutomationRecordManager::AutomationRecordManager()
{
    glideLength = getAppSetting("glideLength", "0").toDouble();
    // The negated test also catches NaN; a stored "12" is out of range and gives 0 too.
    if (!(glideLength >= 0.0) || glideLength > 10.0)
        glideLength = 0.0;
    readingAutomation.store(1);
    TransportControl::getInstance()->addListener(this);
}

AutomationRecordManager::~AutomationRecordManager()
{
    TransportControl::getInstance()->removeListener(this);
    holder().forget(this);
}

void AutomationRecordManager::startRecording(AutomatableParameter* p, float valueBefore)
{
    auto r = std::make_unique<Recording>();
    r->parameter = p;
    r->valueBeforeRecording = valueBefore;
    broadcastChange(this);
    const ScopedLock sl(recordLock);
    recordings.push_back(std::move(r));
}

void AutomationRecordManager::addEvent(AutomatableParameter* p, double time, float value)
{
    const ScopedLock sl(recordLock);
    // Searched from the newest back, so the event goes to the parameter's latest recording; an
    // event for a parameter that is not recording is dropped.
    for (auto i = recordings.rbegin(); i != recordings.rend(); ++i)
        if ((*i)->parameter.get() == p)
        {
            (*i)->times.push_back(time);
            (*i)->values.push_back(value);
            return;
        }
}

bool AutomationRecordManager::isRecordingAnything() const
{
    const ScopedLock sl(recordLock);
    return !recordings.empty();
}

bool AutomationRecordManager::isRecording(AutomatableParameter* p) const
{
    const ScopedLock sl(recordLock);
    for (auto& r : recordings)
        if (r->parameter.get() == p)
            return true;
    return false;
}

void AutomationRecordManager::setReadEnabled(bool b)
{
    if (isReadingAutomation() == b)
        return;
    readEnabled.store(b ? 1 : 0);
    readingAutomation.store(b ? 1 : 0);
    broadcastChange(this);
    if (auto* controllers = ExternalControllerManager::getInstance())
        controllers->automationModesChanged(isReadingAutomation(), isWritingAutomation());
}

void AutomationRecordManager::setWriteEnabled(bool b)
{
    if (isWritingAutomation() == b)
        return;
    writeEnabled.store(b ? 1 : 0);
    broadcastChange(this);
    if (auto* controllers = ExternalControllerManager::getInstance())
        controllers->automationModesChanged(isReadingAutomation(), isWritingAutomation());
}

void AutomationRecordManager::toggleWriteEnabled()
{
    // Whatever has been recorded so far is written before the mode flips; with nothing recorded
    // this does nothing.
    punchOut(false);
    setWriteEnabled(!isWritingAutomation());
}

void AutomationRecordManager::setGlideLength(double seconds)
{
    // Turns away negative values and NaN, and avoids storing the setting again when nothing
    // changed.
    if (!(seconds >= 0.0) || seconds == glideLength)
        return;
    glideLength = seconds;
    char text[40];
    std::snprintf(text, sizeof(text), "%.9g", seconds);
    setAppSetting("glideLength", text);
}

void AutomationRecordManager::punchOut(bool toEnd)
{
    {
        const ScopedLock sl(recordLock);
        if (recordings.empty())
            return;

        // The first recording's filter leads to the edit whose undo manager serves the whole list.
        // Without an edit there is no history to write to, so the recordings are dropped and only
        // their flags are cleared.
        AudioFilter* filter = recordings.front()->parameter->getOwnerFilter();
        Edit* edit = filter != nullptr ? filter->getEdit() : nullptr;
        if (edit != nullptr)
        {
            auto& um = edit->getUndoManager();
            // Opened once before the loop, so that one undo takes back the curves of all the
            // parameters together.
            um.beginNewTransaction("automation recording");
            for (auto i = recordings.rbegin(); i != recordings.rend(); ++i)
            {
                auto& r = **i;
                double endTime = TransportControl::getInstance()->getCursorPosition();
                // Reaches past the last point of the curve, so that everything after the recording
                // is replaced: with the cursor at 10 and the last point at 30, the end is 31.
                if (toEnd)
                    endTime = std::max(endTime, r.parameter->getCurve().getLength() + 1.0);
                writeRecording(r, endTime, toEnd, &um);
                r.parameter->clearRecordingFlag();
            }
            // Closes the recording's transaction, so that later edits do not join its undo step.
            um.beginNewTransaction(String());
        }
        else
        {
            for (auto& r : recordings)
                r->parameter->clearRecordingFlag();
        }
        recordings.clear();
    }
    // Sent once the lock is released, so listeners are not called from here with it held.
    broadcastChange(this);
}

// Splits the events into passes, then lays each pass over the parameter's curve in the order it
// was played, so a later pass of a loop replaces an earlier one where they overlap.
void AutomationRecordManager::writeRecording(Recording& r, double endTime, bool toEnd, UndoManager* um)
{
    if (r.times.empty())
        return;

    // a jump back of more than 0.1 s (a loop) starts a new pass
    std::vector<std::unique_ptr<AutomationCurve>> passes;
    for (size_t i = 0; i < r.times.size(); ++i)
    {
        // Times 3.9, 4.0, 2.0 give two passes, as 2.0 is below 3.9; 4.0 followed by 3.95 stays in
        // one. The empty test comes first, so times[i - 1] is never read at i = 0.
        if (passes.empty() || r.times[i] < r.times[i - 1] - 0.1)
            passes.push_back(std::make_unique<AutomationCurve>());
        auto& pass = *passes.back();
        // A pass is a scratch curve with no parameter, so its points are added directly and stay
        // out of the history.
        pass.addPoint(r.times[i], r.values[i], nullptr);
    }

    auto& curve = r.parameter->getCurve();
    const bool simplifyAfter = getAppSettingBool("simplifyAfterRecording", true);
    for (size_t i = 0; i < passes.size(); ++i)
    {
        auto& pass = *passes[i];
        const double passStart = pass.getPointTime(0);
        // a cursor left before the pass's last event would turn the section round
        const double passEnd = i + 1 == passes.size() ? std::max(endTime, pass.getLength()) : pass.getLength();

        // An empty curve has no earlier values of its own, so the parameter first goes back to the
        // value it had before the recording.
        if (curve.getNumPoints() == 0)
            r.parameter->setValue(r.valueBeforeRecording, false);

        // The glide is added after the end of the pass: events from 2.0 to 5.0, a cursor at 6.0
        // and a glide of 0.5 replace 2.0 to 6.5. The simplifying range is 0.001 wider on both
        // sides, so points exactly on the borders fall inside it.
        curve.replaceSection(passStart, passEnd + glideLength, pass, passStart, glideLength, toEnd, um);
        if (simplifyAfter)
            curve.simplify(passStart - 0.001, passEnd + glideLength + 0.001, 0.01, 0.002f, um);
    }
}

void AutomationRecordManager::changeCallback(void*)
{
    auto* transport = TransportControl::getInstance();
    const bool active = transport->isPlaying() || transport->isRecording();
    // The transport reports other changes too; only a switch between running and stopped matters
    // here.
    if (active == transportActive)
        return;
    transportActive = active;
    if (!active)
        punchOut(false);
    // After a stop the punch out has already emptied the list. On a start nothing is written, and
    // recordings left over from before are discarded.
    const ScopedLock sl(recordLock);
    for (auto& r : recordings)
        r->parameter->clearRecordingFlag();
    recordings.clear();
}

void AutomationRecordManager::showAutomationMenu()
{
    const bool recordingNow = isRecordingAnything();
    StandardPopupMenu m;
    addMenuItemWithShortcut(m, "punch out", punchOutItem, punchOutCommand, recordingNow, nullptr, false);
    addMenuItemWithShortcut(m, "punch out (to end)", punchOutToEndItem, punchOutToEndCommand, recordingNow, nullptr,
                            false);
    m.addSeparator();
    m.addItem(optionsItem, "automation options...");
    m.addSeparator();
    m.addItem(hideAllCurvesItem, "hide all automation curves");
    m.addItem(showDefaultCurvesItem, "show default automation curve on each track");

    const int result = m.show();
    // Fetched after the menu has closed, as the edit may have changed while it was open.
    Edit* edit = TransportControl::getInstance()->getEdit();
    switch (result)
    {
        case punchOutItem:
        case punchOutToEndItem:
        {
            // through the command table, so a command the user remapped runs as it does from its key
            const bool toEnd = result == punchOutToEndItem;
            auto* table = AcceleratorTable::getInstance();
            if (table == nullptr || !table->invokeCommand(toEnd ? punchOutToEndCommand : punchOutCommand))
                punchOut(toEnd);
            break;
        }
        case optionsItem: AutomationOptionsBox::showOptions(); break;
        case hideAllCurvesItem:
            if (edit != nullptr)
                edit->hideAllAutomationCurves();
            break;
        case showDefaultCurvesItem:
            if (edit != nullptr)
                edit->showDefaultAutomationCurves();
            break;
        default: break;
    }
}
