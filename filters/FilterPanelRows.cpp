/*
 * Answers how many rows a properties panel shows, using mainWindow.
 */
#include "filters/FilterPanelRows.h"

#include "ui/MainWindow.h"

int FilterPanelRows::getNumRows() { return mainWindow != nullptr ? mainWindow->getNumPropertyRows() : 7; }
