#include "ui/edit/StripWindow.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "model/Edit.h"
#include "ui/edit/TrackComponentHolder.h"

using namespace VOKA;

StripWindow::StripWindow(Edit& e)
    : Component("strip window"), edit(e), trackArea(std::make_unique<TrackComponentHolder>(e))
{
    setOpaque(true);
    addChildComponent(trackArea.get());
    trackArea->setVisible(true);
}

StripWindow::~StripWindow() = default;

int StripWindow::getTrackAreaWidth() const { return trackArea->getWidth(); }

int StripWindow::getTrackAreaHeight() const { return trackArea->getHeight(); }

double StripWindow::getTimeAtX(int x) const
{
    const int width = getTrackAreaWidth();
    return width > 0 ? edit.xToTime(x, width) : 0.0;
}

double StripWindow::getSecondsPerPixel() const
{
    const int width = getTrackAreaWidth();
    return width > 0 ? edit.pixelsToDuration(1, width) : 0.0;
}

void StripWindow::refreshTrackComponents() { trackArea->repaint(); }

void StripWindow::resized()
{
    trackArea->setBounds(0, timeBarHeight, getWidth(), std::max(0, getHeight() - timeBarHeight));
    edit.updateSnapLevel();
}

void StripWindow::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::stripWindowBackground);
    g.setColour(SchemeColours::stripWindowHorizontalLine);
    g.drawHorizontalLine(timeBarHeight - 1, 0.0f, (float) getWidth());
    g.setColour(SchemeColours::clipTitleText);
    g.setFont(14.0f, Font::bold);
    g.drawText(edit.getName(), 8, 0, getWidth() - 16, timeBarHeight, Justification::centredLeft, true);
}
