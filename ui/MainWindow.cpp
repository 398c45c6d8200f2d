#include "ui/MainWindow.h"

#include "library/core/Logger.h"
#include "model/Edit.h"

using namespace VOKA;

MainWindow* mainWindow = nullptr;

MainWindow::MainWindow() : Component("Brevalune") { mainWindow = this; }

MainWindow::~MainWindow()
{
    if (mainWindow == this)
        mainWindow = nullptr;
}

Edit* MainWindow::getCurrentEdit() const { return currentEdit; }

void MainWindow::setTrackAreaSize(int width, int height)
{
    trackAreaWidth = width;
    trackAreaHeight = height;

    if (currentEdit != nullptr)
        currentEdit->updateSnapLevel();
}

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
