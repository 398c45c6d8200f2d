#pragma once

#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TimeBar.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"

#include <memory>

namespace timeline
{
/** A main window with an edit and the edit's strip window on the headless
    desktop. Times are easy to reckon: the view is 0..viewSeconds over the
    time bar's width. */
class TimeLineTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit;
    std::unique_ptr<StripWindow> strip;

    void makeTimeLine(const char* editText, int width = 1280, int height = 800, double viewSeconds = 60.0)
    {
        showTimeLine(edittest::makeEdit(editText), width, height, viewSeconds);
    }

    void showTimeLine(std::unique_ptr<Edit> newEdit, int width = 1280, int height = 800, double viewSeconds = 60.0)
    {
        window.setBounds(0, 0, width, height);
        edit = std::move(newEdit);
        window.setCurrentEdit(edit.get());
        window.setEditScreenShowing(true);
        edit->setSnapToTimecode(false);
        edit->setViewRange(0.0, viewSeconds, false);
        TransportControl::getInstance()->setEdit(edit.get());
        strip = std::make_unique<StripWindow>(*edit);
        putOnDesktop(*strip, 0, 0, width, height);
        settle();
    }

    /** Lets the edit's notices and the windows' repaints through. */
    void settle()
    {
        edit->flushPendingUpdates();
        pump.advance(20);
        pump.dispatchPending();
    }

    void TearDown() override
    {
        window.deselectAll();
        if (strip != nullptr)
            strip->removeFromDesktop();
        strip.reset();
        TransportControl::getInstance()->setEdit(nullptr);
        if (auto* m = StripManager::getInstanceWithoutCreating())
            m->timerTick();
        window.setEditScreenShowing(false);
        window.setCurrentEdit(nullptr);
        edit.reset();
        pump.dispatchPending();
    }

    TrackComponentHolder& holder() { return *strip->getTrackComponentHolder(); }
    TimeBar& timeBar() { return *strip->getTimeBar(); }
    TrackComponent& row(int index) { return *holder().getTrackComponent(index); }
    TrackClipHolder& clipArea(int index) { return *row(index).getClipHolder(); }
    Track& track(int index) { return *edit->getTrack(index); }

    /** The screen-free x of a time in the holder. */
    int holderX(double t) { return holder().clipTimeToX(t); }

    static VOKA::MouseEvent event(VOKA::Component& c, int x, int y, int mods = 0)
    {
        return VOKA::MouseEvent(x, y, VOKA::ModifierKeys(mods), &c);
    }
};
} // namespace timeline
