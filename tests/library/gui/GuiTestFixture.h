#pragma once

#include "library/gui/Component.h"
#include "library/gui/NativeDesktopWindow.h"
#include "library/gui/NativeWindowLayer.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ModalSteps.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace guitest
{

/** A message pump, the event synthesiser over the headless window system,
    and helpers to put components into windows. */
class GuiTest : public ::testing::Test
{
protected:
    testsupport::MessagePump pump;
    testsupport::EventSynthesiser input { pump };

    platform::window::HeadlessWindowSystem& windows() { return input.windows(); }

    /** Shows the component as a window at these screen bounds and lets it paint. */
    void putOnDesktop(VOKA::Component& c, int x, int y, int w, int h, int styleFlags = 0)
    {
        c.setBounds(x, y, w, h);
        c.setVisible(true);
        c.addToDesktop(styleFlags);
        pump.dispatchPending();
    }

    /** Runs the step once from inside a real modal loop (a small box's), as
        a menu's or a dialog's loop would run timers and messages; false when
        the step never ran or the loop had to be ended by its bound. */
    bool runInsideAModalLoop(const std::function<void()>& step)
    {
        VOKA::Component box("box");
        putOnDesktop(box, 10, 10, 100, 100);
        testsupport::ModalBound bound(testsupport::waitLimitMs);
        bool ran = false;
        testsupport::Probe inside([&] {
            step();
            ran = true;
            box.exitModalState(0);
            return true;
        });
        inside.start();
        (void) box.runModalLoop();
        return ran && !bound.reached();
    }

    static platform::window::WindowId windowOf(const VOKA::Component& c) { return c.getNativeWindowHandle(); }
};

/** Records every callback it gets as a line of text. */
class Recorder : public VOKA::Component
{
public:
    explicit Recorder(const char* name = "") : VOKA::Component(name) {}

    std::vector<std::string> log;

    void clearLog() { log.clear(); }

    std::string joined() const
    {
        std::string s;
        for (const auto& line : log)
            s += (s.empty() ? "" : " ") + line;
        return s;
    }

    void add(const std::string& what, const VOKA::MouseEvent& e)
    {
        log.push_back(what + "(" + std::to_string(e.x) + "," + std::to_string(e.y) + ")");
    }

    void mouseMove(const VOKA::MouseEvent& e) override { add("move", e); }
    void mouseEnter(const VOKA::MouseEvent& e) override { add("enter", e); }
    void mouseExit(const VOKA::MouseEvent& e) override { add("exit", e); }
    void mouseDown(const VOKA::MouseEvent& e) override { add("down", e); }
    void mouseDrag(const VOKA::MouseEvent& e) override { add("drag", e); }
    void mouseUp(const VOKA::MouseEvent& e) override { add("up", e); }
    void mouseDoubleClick(const VOKA::MouseEvent& e) override { add("double", e); }
};

} // namespace guitest
