#include "ui/MainWindow.h"

#include "model/Edit.h"
#include "playback/TransportControl.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripManager.h"
#include "wave/AudioFile.h"
#include "wave/AudioFileCache.h"

#include "library/core/Logger.h"
#include "library/core/Time.h"
#include "library/core/UndoManager.h"
#include "library/gui/NativeDesktopWindow.h"
#include "misc/Task.h"
#include "misc/UserSettings.h"
#include "library/core/MessageManager.h"
#include "model/Edit.h"
#include "playback/TransportControl.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>

using namespace VOKA;

MainWindow* mainWindow = nullptr;

namespace
{
const int autoSaveCheckMs = 20000;
}

MainWindow::MainWindow() : Component("Brevalune")
{
    mainWindow = this;
    commandList.addActionListener(this);

    const int minutes = std::atoi(UserSettings::getInstance()->getValue("autoSaveInterval", "0").toCString());
    autoSaveIntervalMs = 60000 * std::clamp(minutes, 0, 60);
}

MainWindow::~MainWindow()
{
    stopTimer();
    commandList.removeActionListener(this);
    taskThread.reset();
    if (mainWindow == this)
        mainWindow = nullptr;
}

Edit* MainWindow::getCurrentEdit() const { return currentEdit; }

//==============================================================================
void MainWindow::setCurrentEdit(Edit* edit)
{
    currentEdit = edit;
    updateTabs();
}

void MainWindow::setEditScreenShowing(bool showing) { editScreenShowing = showing; }

bool MainWindow::isEditScreenShowing() const { return editScreenShowing && currentEdit != nullptr; }

void MainWindow::setEditAreaSizes(int timeWidth, int trackWidth, int trackHeight)
{
    timeAreaWidth = std::max(0, timeWidth);
    trackAreaWidth = std::max(0, trackWidth);
    trackAreaHeight = std::max(0, trackHeight);

    if (currentEdit != nullptr)
        currentEdit->updateSnapLevel();
}

int MainWindow::getTimeAreaWidth() const { return editScreenShowing ? timeAreaWidth : 0; }
int MainWindow::getTrackAreaWidth() const { return editScreenShowing ? trackAreaWidth : 0; }
int MainWindow::getTrackAreaHeight() const { return editScreenShowing ? trackAreaHeight : 0; }

void MainWindow::updateTabs()
{
    tabNames.clear();
    tabNames.add("projects^");
    tabNames.add("settings^");
    if (currentEdit != nullptr)
        tabNames.add(currentEdit->getName());
}

//==============================================================================
void MainWindow::setAutoSaveIntervalMinutes(int minutes)
{
    minutes = std::clamp(minutes, 0, 60);
    autoSaveIntervalMs = 60000 * minutes;
    UserSettings::getInstance()->setValue("autoSaveInterval", String(minutes));
    restartAutoSaveTimer();
}

void MainWindow::restartAutoSaveTimer()
{
    if (autoSaveIntervalMs < 1)
        stopTimer();
    else
        startTimer(autoSaveCheckMs);
}

void MainWindow::timerTick() { (void) autoSaveIfDue(); }

bool MainWindow::autoSaveIfDue()
{
    if (!isEditScreenShowing() || autoSaveIntervalMs <= 0 || Component::isMouseButtonDownAnywhere())
        return false;

    auto* transport = TransportControl::getInstance();
    if (transport->isPlaying() || transport->isRecording())
        return false;

    const int64_t sinceWrite =
        Time::getCurrentTime().toMilliseconds() - currentEdit->getLastWriteTime().toMilliseconds();
    if (sinceWrite <= autoSaveIntervalMs || !currentEdit->hasChangedSinceSaved())
        return false;

    // the bubble "autosaving..." comes with the command list it points at
    return currentEdit->saveToTemporaryFile();
}

//==============================================================================
bool MainWindow::isMinimised() const
{
    if (auto* peer = getPeer())
        return peer->isMinimised();
    return minimised;
}

void MainWindow::setMinimised(bool shouldBeMinimised)
{
    if (auto* peer = getPeer())
        peer->setMinimised(shouldBeMinimised);
    minimised = shouldBeMinimised;
}

void MainWindow::minimisedChanged(bool nowMinimised)
{
    minimised = nowMinimised;
    Component::minimisedChanged(nowMinimised);
}

bool MainWindow::saveEdit(bool showErrors, bool autosave)
{
    if (currentEdit == nullptr)
        return false;

    ++numEditSaves;

    if (autosave)
        showBubbleOverComponentUnderMouse("autosaving...");

    return currentEdit->save(showErrors, true, false) != 0;
}

void MainWindow::sendSelectionChangeMessage() { broadcastChange(static_cast<SelectionManager*>(this)); }

void MainWindow::refreshPropertiesIfShowing(Selectable*)
{
    // No properties area is shown yet.
}

void MainWindow::startUndoTransaction()
{
    if (auto* edit = getCurrentEdit())
        edit->getUndoManager().beginNewTransaction(String());
}

void MainWindow::showErrorBubble(const String& text)
{
    Logger::writeToLog(text);

    const std::lock_guard<std::mutex> sl(bubbleLock);
    errorBubbleTexts.add(text);
}

StringArray MainWindow::getErrorBubbleTexts() const
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    return errorBubbleTexts;
}

String MainWindow::getLastErrorBubbleText() const
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    return errorBubbleTexts.size() > 0 ? errorBubbleTexts[errorBubbleTexts.size() - 1] : String();
}

void MainWindow::clearErrorBubbleTexts()
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    errorBubbleTexts.clear();
}

void MainWindow::markCurrentEditChanged()
{
    ++numEditChangeMarks;
    TransportControl::getInstance()->stopRecording();

    if (auto* edit = getCurrentEdit())
        edit->markAsChanged(false, true);
}

void MainWindow::refreshSettingsPanel()
{
    // No settings screen exists yet; the count shows the request arrived.
    ++numSettingsRefreshes;
}

void MainWindow::showPropertyAreaMessage(const String& text)
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    propertyAreaMessage = text;
}

String MainWindow::getLastPropertyAreaMessage() const
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    return propertyAreaMessage;
}

void MainWindow::showBubbleOverComponentUnderMouse(const String& text)
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    bubbleText = text;
}

void MainWindow::showBubbleMessage(Component* near, int x, int y, const String& text, bool placeAbove, bool placeLeft)
{
    // No bubble window exists yet: the place only matters to the drawing.
    (void) near, (void) x, (void) y, (void) placeAbove, (void) placeLeft;
    Logger::writeToLog(text);

    const std::lock_guard<std::mutex> sl(bubbleLock);
    bubbleText = text;
    bubbleComponent = near;
}

void MainWindow::showBubbleMessageAtCentre(Component* near, const String& text, bool placeAbove)
{
    const int x = near != nullptr ? near->getWidth() / 2 : 0;
    const int y = near != nullptr ? near->getHeight() / 2 : 0;
    showBubbleMessage(near, x, y, text, placeAbove, false);
}

Component* MainWindow::getLastBubbleComponent() const
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    return bubbleComponent;
}

void MainWindow::releaseAudioFile(const File& file)
{
    deselectAll();

    if (auto* strips = StripManager::getInstanceWithoutCreating())
    {
        // a strip told may drop what it holds, never other strips
        const auto all = strips->getStrips();
        for (auto* strip : all)
            strip->sourceFileChanged(file);
    }

    const AudioFile audioFile(file, 0);
    if (auto* cache = AudioFileCache::getInstance())
        cache->releaseFile(audioFile);

    const File localCopy = audioFile.getLocalCopyFile();
    if (localCopy != File::nonexistent && localCopy != file)
        (void) localCopy.deleteFile(); // a copy left behind is only refreshed later
}

double MainWindow::getSecondsPerPixel() const
{
    auto* edit = getCurrentEdit();
    const int width = getTrackAreaWidth();
    if (edit == nullptr || width <= 0)
        return 0.0;
    return edit->pixelsToDuration(1, width);
}

String MainWindow::getLastBubbleText() const
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    return bubbleText;
}

void MainWindow::showMidiLossWarning(int trackIndex)
{
    Logger::writeToLog("midi sent to track " + String(trackIndex + 1) + " reaches no instrument");
    ++midiLossWarnings;
}

//==============================================================================
void MainWindow::actionCallback(const String& message)
{
    if (isEditScreenShowing())
        currentEdit->commandButtonClicked(message.toCString());
}

void MainWindow::runTask(Task* task, bool modal)
{
    if (task == nullptr)
        return;

    if (taskThread == nullptr)
        taskThread = std::make_unique<TaskThread>();

    taskThread->addTask(task, !modal);
    if (!modal)
        return;

    // The task may post to the message thread and wait for it, so keep the
    // loop turning rather than blocking on the task.
    auto* mm = MessageManager::getInstance();
    while (!taskThread->isTaskFinished(task))
    {
        mm->dispatchPendingMessages();
        // a real pause: the library's clock may be a test's, standing still
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    mm->dispatchPendingMessages();
}

void MainWindow::noteDialogueOpened(const String& name) { openedDialogues.add(name); }

void MainWindow::hideBubbleMessage()
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    bubbleText = String();
    bubbleComponent = nullptr;
}
