#include "ui/MainWindow.h"

#include "library/core/Logger.h"

using namespace VOKA;

MainWindow* mainWindow = nullptr;

MainWindow::MainWindow() : Component("Brevalune") { mainWindow = this; }

MainWindow::~MainWindow()
{
    if (mainWindow == this)
        mainWindow = nullptr;
}

Edit* MainWindow::getCurrentEdit() const { return nullptr; }

void MainWindow::sendSelectionChangeMessage() { broadcastChange(static_cast<SelectionManager*>(this)); }

void MainWindow::refreshPropertiesIfShowing(Selectable*)
{
    // No properties area is shown yet.
}

void MainWindow::startUndoTransaction()
{
    // No edit can be current yet.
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
