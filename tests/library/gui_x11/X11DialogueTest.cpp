// Dialogues, pop-ups and their owners on a real X server, once with nothing
// else on the display and once under a real window manager (openbox): what
// the server says about stacking, focus and the windows' hints is what a
// user sees.

// gtest first: Xlib's macros (None, Bool ...) must not reach its headers.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "library/core/MessageListener.h"
#include "library/core/MessageManager.h"
#include "library/native/MessageQueueGlue.h"
#include "library/graphics/Colour.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/ComboBox.h"
#include "library/gui/DialogWindow.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/NativeDesktopWindow.h"
#include "library/gui/PopupMenu.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ModalSteps.h"
#include "tests/support/PeerTools.h"
#include "tests/support/WindowManager.h"
#include "tests/support/X11TestSupport.h"

#include <X11/Xatom.h>

// Xlib's name for the key event type; here the name is the library's key class.
#undef KeyPress

#include <future>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VOKA;

namespace
{

enum class Desktop
{
    bare,
    openbox
};

std::string desktopName(const ::testing::TestParamInfo<Desktop>& info)
{
    return info.param == Desktop::openbox ? "UnderOpenbox" : "WithoutWindowManager";
}

/** A plain window that counts what reaches it. */
class Counting : public Component
{
public:
    explicit Counting(const String& name, uint32_t colour) : Component(name), fill(colour)
    {
        setOpaque(true);
        setAcceptsKeyboardFocus(true);
    }

    int keys = 0;
    int presses = 0;
    std::function<void()> onPress;

    void keyPressed(const KeyPress&) override { ++keys; }
    void mouseDown(const MouseEvent&) override
    {
        ++presses;
        if (auto run = std::move(onPress))
            run();
    }
    void paint(GraphicsContext& g) override { g.fillAll(Colour(fill)); }
    void closeRequested() override {} // the default would delete it

private:
    uint32_t fill;
};

/** A dialogue window whose content counts presses and keys. None of it
    wants the keyboard focus, as in a dialogue made only of buttons. */
class Box : public DialogWindow
{
public:
    explicit Box(const String& title) : DialogWindow(title, Colour(0xffd8e0f0u), true)
    {
        setContentComponent(content = new Content());
    }

    struct Content : public Component
    {
        Content() : Component("box content") {}
        int presses = 0;
        void mouseDown(const MouseEvent&) override { ++presses; }
        void paint(GraphicsContext& g) override { g.fillAll(Colour(0xff4070a0u)); }
    };

    Content* content = nullptr;
    int keys = 0;
    int closes = 0;

    void keyPressed(const KeyPress& key) override
    {
        ++keys;
        DialogWindow::keyPressed(key);
    }
    void closeButtonPressed() override
    {
        ++closes;
        exitModalState(0);
    }
};

/** A combo box that can hold the window manager back from the press on, as a
    manager busy with other work does: the list it opens waits for its frame. */
class HoldingComboBox : public ComboBox
{
public:
    HoldingComboBox() : ComboBox("format") {}
    std::function<void()> onPress;

    /** A box of two formats, the first chosen, in the dialogue's content. */
    static HoldingComboBox* addFormatBox(Component& content)
    {
        auto* combo = new HoldingComboBox();
        combo->addItem("WAV", 1);
        combo->addItem("AIFF", 2);
        combo->setSelectedItemIndex(0);
        content.addVisibleChild(combo);
        combo->setBounds(20, 20, 160, 24);
        return combo;
    }

    void mouseDown(const MouseEvent& e) override
    {
        if (auto hold = std::move(onPress))
            hold();
        ComboBox::mouseDown(e);
    }
};

using testsupport::ModalBound;
using testsupport::Probe;

class X11Dialogues : public ::testing::TestWithParam<Desktop>
{
protected:
    testsupport::MessagePump pump;
    std::unique_ptr<x11test::Connection> x;
    std::unique_ptr<testsupport::WindowManager> wm;
    std::unique_ptr<Counting> main;

    void SetUp() override
    {
        const std::string why = x11test::whyX11IsUnavailable();
        SKIP_UNLESS_PEER_TOOL(why.empty(), why);
        x = std::make_unique<x11test::Connection>();
        ASSERT_TRUE(x->isOpen());
        if (GetParam() == Desktop::openbox)
        {
            wm = std::make_unique<testsupport::WindowManager>(testsupport::XvfbServer::shared().getDisplayName());
            SKIP_UNLESS_PEER_TOOL(wm->isRunning(), "openbox: " + wm->getFailure());
        }

        // The main window, full-screen as the program starts.
        main = std::make_unique<Counting>("main", 0xff30a050u);
        main->addToDesktop(1);
        main->setVisible(true);
        main->getPeer()->setFullScreen(true);
        main->toFront(true);
        ASSERT_TRUE(waitFor([&] { return isSettled(*main); }))
            << "the main window did not come up with the keyboard focus: viewable " << x->isViewable(xid(*main))
            << ", focus on " << focusWindow() << ", active " << x->activeWindow() << ", the window is " << xid(*main);
    }

    void TearDown() override
    {
        main.reset();
        if (x != nullptr)
            x11test::drainLibraryEvents(pump);
        wm.reset();
    }

    static ::Window xid(const Component& c) { return x11test::Connection::windowOf(c); }

    /** Pumps until the condition holds (events bound the wait). */
    bool waitFor(const std::function<bool()>& condition)
    {
        return x11test::pumpUntilSynced(pump, x->display(), condition);
    }

    /** The root's child that holds the window (its frame under a window manager). */
    ::Window topLevelOf(::Window w) const
    {
        Display* dpy = x->display();
        const ::Window root = DefaultRootWindow(dpy);
        for (;;)
        {
            ::Window r = 0, parent = 0, *kids = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(dpy, w, &r, &parent, &kids, &n))
                return 0;
            if (kids != nullptr)
                XFree(kids);
            if (parent == root || parent == 0)
                return w;
            w = parent;
        }
    }

    /** Stacking position among the root's children, bottom first; -1 when absent. */
    int stackIndexOf(const Component& c) const
    {
        const ::Window top = topLevelOf(xid(c));
        Display* dpy = x->display();
        ::Window r = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        int found = -1;
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &r, &parent, &kids, &n))
            for (unsigned int i = 0; i < n; ++i)
                if (kids[i] == top)
                    found = static_cast<int>(i);
        if (kids != nullptr)
            XFree(kids);
        return found;
    }

    bool isAbove(const Component& upper, const Component& lower) const
    {
        const int u = stackIndexOf(upper), l = stackIndexOf(lower);
        return u >= 0 && l >= 0 && u > l;
    }

    ::Window focusWindow() const
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(x->display(), &focus, &revert);
        return focus;
    }

    bool focusIsIn(const Component& c) const
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(x->display(), &focus, &revert);
        return focus != 0 && focus == xid(c);
    }

    /** The window is on the screen with the keyboard, and nothing is still
        moving: a window manager has made it its active window (a busy
        manager may still be working through older events that move the
        focus), and the library knows where the server put it (clicks are
        aimed from the library's idea of the place). */
    bool isSettled(const Component& c) const
    {
        return x->isViewable(xid(c)) && focusIsIn(c) && (wm == nullptr || x->activeWindow() == xid(c))
               && libraryKnowsWhere(c);
    }

    /** A manager frames a window and then places the frame: until the
        library has heard of both, its idea of the place is an earlier one. */
    bool libraryKnowsWhere(const Component& c) const
    {
        int sx = 0, sy = 0;
        return x->screenOrigin(xid(c), sx, sy) && sx == c.getScreenX() && sy == c.getScreenY();
    }

    /** What the server and the library say of a window, for a failure message. */
    std::string whereIs(const Component& c) const
    {
        int sx = 0, sy = 0;
        x->screenOrigin(xid(c), sx, sy);
        return "viewable " + std::to_string(x->isViewable(xid(c))) + ", focus on " + std::to_string(focusWindow())
               + ", active " + std::to_string(x->activeWindow()) + ", the window is " + std::to_string(xid(c)) + " at "
               + std::to_string(sx) + "," + std::to_string(sy) + " where the library has "
               + std::to_string(c.getScreenX()) + "," + std::to_string(c.getScreenY());
    }

    std::string windowType(const Component& c) const { return x11test::windowTypeOf(x->display(), xid(c)); }

    ::Window ownerOf(const Component& c) const
    {
        ::Window owner = 0;
        return XGetTransientForHint(x->display(), xid(c), &owner) ? owner : 0;
    }

    /** Shows the box centred on the screen, modal, and waits until the
        server shows it with the keyboard. */
    void openModal(Box& box, int w, int h)
    {
        box.centreAtSize(w, h);
        box.setVisible(true);
        box.enterModalState();
        ASSERT_TRUE(waitFor([&] { return isSettled(box); }))
            << "the modal window did not come up with the keyboard focus: " << whereIs(box);
    }

    void click(const Component& c, int localX, int localY)
    {
        const int sx = c.getScreenX() + localX, sy = c.getScreenY() + localY;
        x->motion(sx, sy);
        x->button(1, true);
        x->button(1, false);
        // A window manager holds the pointer from a press until it hands the
        // press on; keys typed meanwhile would overtake the click. The server
        // shows the pointer released only once the click has gone through.
        // A click that opens a loop of its own (a list) may have moved the
        // pointer on from inside it: the place to wait for is the last one.
        (void) waitFor([&] {
            Display* dpy = x->display();
            ::Window rootReturn = 0, child = 0;
            int rx = -1, ry = -1, wx = 0, wy = 0;
            unsigned int mask = 0;
            XQueryPointer(dpy, DefaultRootWindow(dpy), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
            return rx == x->lastMotionX() && ry == x->lastMotionY() && (mask & Button1Mask) == 0;
        });
        x11test::drainLibraryEvents(pump);
    }

    /** What the screen shows, for a person to look at. */
    void screenshot(const std::string& name)
    {
        Display* dpy = x->display();
        const int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
        const auto pixels = x->readPixels(DefaultRootWindow(x->display()), 0, 0, w, h);
        if (pixels.size() == static_cast<size_t>(w * h))
            testsupport::writeArgbToPng(pixels.data(), w, h, w * 4,
                                        name + (GetParam() == Desktop::openbox ? "_openbox" : "_bare"));
    }

    void typeKey(KeySym sym)
    {
        x->key(sym, true);
        x->key(sym, false);
        XSync(x->display(), False);
        x11test::drainLibraryEvents(pump);
    }

    void openAListAndChoose(int heldBackMs);
};

TEST_P(X11Dialogues, EachWindowTellsTheServerItsTypeAndItsOwner)
{
    Box box("owned");
    openModal(box, 320, 200);

    // A drop-down opened from the dialogue belongs to the dialogue.
    Counting list("list", 0xffffffffu);
    list.setBounds(box.getScreenX() + 20, box.getScreenY() + 60, 120, 80);
    list.setVisible(true);
    list.addToDesktop(8);
    ASSERT_TRUE(waitFor([&] { return x->isViewable(xid(list)); }));

    // A bar glued to the dialogue's top edge belongs to the dialogue it is named for.
    Counting bar("bar", 0xffa0c0d0u);
    bar.setBounds(box.getScreenX(), box.getScreenY() - 24, box.getWidth(), 24);
    bar.addToDesktop(Component::windowIsUtility);
    bar.getPeer()->setOwnerComponent(&box);
    bar.setVisible(true);
    ASSERT_TRUE(waitFor([&] { return x->isViewable(xid(bar)); }));

    struct Case
    {
        const Component* window;
        const char* type;
        ::Window owner;
    };
    const Case cases[] = {
        { main.get(), "_NET_WM_WINDOW_TYPE_NORMAL", 0 },
        { &box, "_NET_WM_WINDOW_TYPE_DIALOG", xid(*main) },
        { &list, "_NET_WM_WINDOW_TYPE_POPUP_MENU", xid(box) },
        { &bar, "_NET_WM_WINDOW_TYPE_UTILITY", xid(box) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.window->getName().toCString());
        EXPECT_EQ(windowType(*c.window), c.type);
        EXPECT_EQ(ownerOf(*c.window), c.owner);
    }

    // it comes to the front with its owner
    main->toFront(false);
    box.toFront(true);
    EXPECT_TRUE(waitFor([&] { return isAbove(bar, box) && isAbove(box, *main); }));

    bar.removeFromDesktop();
    list.removeFromDesktop();
    box.exitModalState(0);
}

TEST_P(X11Dialogues, AModalDialogueStaysAboveItsOwnerAndKeepsTheKeyboard)
{
    Box box("modal");
    openModal(box, 320, 200);
    EXPECT_TRUE(isAbove(box, *main));

    // The owner brought forward, by the program or by a click on it: the
    // dialogue comes back over it with the keyboard.
    main->toFront(true);
    ASSERT_TRUE(waitFor([&] { return isAbove(box, *main) && isSettled(box); }))
        << "the owner came over its modal dialogue: " << whereIs(box);
    click(*main, 20, 20);
    ASSERT_TRUE(waitFor([&] { return isAbove(box, *main) && isSettled(box); }))
        << "after a click on the owner: above " << isAbove(box, *main) << ", " << whereIs(box) << ", main "
        << xid(*main);
    EXPECT_EQ(main->presses, 0);

    // Keys typed now are the dialogue's, though nothing in it wants the focus.
    typeKey(XK_a);
    EXPECT_TRUE(waitFor([&] { return box.keys == 1; }));
    EXPECT_EQ(main->keys, 0);
    typeKey(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return box.closes == 1; })) << "escape did not reach the dialogue";

    screenshot("X11Dialogues_modal_over_owner");
    box.exitModalState(0);
}

TEST_P(X11Dialogues, ClicksReachTheModalDialogue)
{
    Box box("clicked");
    openModal(box, 320, 200);
    Component& content = *box.content;
    click(content, content.getWidth() / 2, content.getHeight() / 2);
    // A window manager that takes the press first passes it on when it is done.
    EXPECT_TRUE(waitFor([&] { return box.content->presses == 1; })) << "the press did not reach the dialogue";
    EXPECT_TRUE(focusIsIn(box));

    // What the server shows there is the dialogue, not the window under it.
    const auto pixels =
        x->readPixels(DefaultRootWindow(x->display()), content.getScreenX() + 10, content.getScreenY() + 10, 1, 1);
    ASSERT_EQ(pixels.size(), 1u);
    EXPECT_EQ(pixels[0], 0xff4070a0u);
    box.exitModalState(0);
}

TEST_P(X11Dialogues, ADialogueOpenedFromADialogueComesOutOnTopAndHandsTheKeyboardBack)
{
    Box outer("outer");
    openModal(outer, 400, 300);
    Box inner("inner");
    openModal(inner, 240, 160);

    EXPECT_EQ(ownerOf(inner), xid(outer));
    EXPECT_TRUE(isAbove(inner, outer));
    EXPECT_TRUE(isAbove(outer, *main));

    // Closing the inner one gives the keyboard back to the outer one.
    inner.exitModalState(0);
    inner.setVisible(false);
    ASSERT_TRUE(waitFor([&] { return isSettled(outer); }))
        << "the keyboard did not go back to the outer dialogue: " << whereIs(outer);
    typeKey(XK_a);
    EXPECT_EQ(outer.keys, 1);
    EXPECT_EQ(main->keys, 0);
    outer.exitModalState(0);
}

TEST_P(X11Dialogues, KeysTypedIntoAFreshDialogueReachTheFieldThatAskedForThemAsItOpened)
{
    // A dialogue asks for its field's focus as it opens, as a file chooser
    // does for its name. Under a window manager the window is not on the
    // screen yet at that moment (on a busy machine the manager frames it
    // later; here it is held until then): it can take the keyboard only once
    // the manager has framed it, and then the keys belong to that field, not
    // to the dialogue's background.
    Box box("name it");
    auto* field = new Counting("name field", 0xffffffffu);
    box.content->addVisibleChild(field);
    field->setBounds(20, 20, 160, 24);
    box.centreAtSize(320, 200);
    box.setAcceptsKeyboardFocus(true); // return and escape still work after a click on the background
    if (wm != nullptr)
        wm->pause();
    box.setVisible(true);
    box.enterModalState();
    field->takeKeyboardFocus();
    if (wm != nullptr)
        wm->resume();
    ASSERT_TRUE(waitFor([&] { return isSettled(box); }))
        << "the dialogue did not come up with the keyboard focus: " << whereIs(box);

    for (KeySym sym : { XK_s, XK_o, XK_n, XK_g })
        typeKey(sym);
    EXPECT_EQ(field->keys, 4) << "the focus is on "
                              << (Component::getFocusedComponent() != nullptr
                                      ? Component::getFocusedComponent()->getName().toCString()
                                      : "nothing");
    EXPECT_EQ(box.keys, 0);
    EXPECT_EQ(main->keys, 0);
    EXPECT_TRUE(field->hasKeyboardFocus());
    box.exitModalState(0);
}

/** Opens a combo box's list in a modal dialogue with a click and chooses its
    second row from inside the list's own loop. With heldBackMs the window
    manager is paused from the press on, and goes on only once the list's
    timer has had that much time to look for the keyboard. */
void X11Dialogues::openAListAndChoose(int heldBackMs)
{
    Box box("choose a format");
    auto* combo = HoldingComboBox::addFormatBox(*box.content);
    openModal(box, 320, 200);
    bool held = false;
    if (heldBackMs > 0)
        combo->onPress = [&] {
            wm->pause();
            held = true;
        };

    // The list runs its own modal loop inside the click: the probe looks at
    // it from there, once the server shows it.
    Component* popup = nullptr;
    bool checked = false;
    int stepsAfterClick = 0;
    Probe probe([&] {
        if (checked)
        {
            // The list closes from its timer, on virtual time.
            x11test::drainLibraryEvents(pump);
            pump.advance(10);
            return !Component::isValidComponent(popup) || ++stepsAfterClick > 300;
        }
        for (int i = 0; i < NativeDesktopWindow::getNumWindows(); ++i)
            if (auto* c = NativeDesktopWindow::getWindow(i)->getComponent(); c->getName() == "combo box popup")
                popup = c;
        if (popup == nullptr)
            return false;
        if (held)
        {
            held = false;
            EXPECT_FALSE(x->isViewable(xid(*popup))) << "the window manager did not hold the list back";
            pump.advance(heldBackMs);
            const bool open = Component::isValidComponent(popup);
            wm->resume();
            EXPECT_TRUE(open) << "the list closed while the window manager held back its frame";
            if (!open)
            {
                checked = true;
                return true;
            }
        }
        if (!x->isViewable(xid(*popup)))
            return false;
        // The server's focus, and the library's, which the list's timer reads.
        if (!waitFor([&] { return focusIsIn(*popup) && popup->hasKeyboardFocus(); }))
            ADD_FAILURE() << "the list did not get the keyboard focus";
        // Its timer closes it at once when it has lost the keyboard.
        pump.advance(200);
        EXPECT_TRUE(Component::isValidComponent(popup)) << "the list closed by itself";
        checked = true;
        if (!Component::isValidComponent(popup))
            return true;
        EXPECT_EQ(ownerOf(*popup), xid(box));
        EXPECT_TRUE(isAbove(*popup, box));
        if (heldBackMs == 0)
            screenshot("X11Dialogues_drop_down_list");
        // A click on the second row chooses it and closes the list.
        const int rowY = popup->getHeight() * 3 / 4;
        x->motion(popup->getScreenX() + 20, popup->getScreenY() + rowY);
        x->button(1, true);
        x->button(1, false);
        XSync(x->display(), False);
        return false;
    });
    probe.start();
    click(*combo, 40, 12);
    ASSERT_TRUE(waitFor([&] { return checked && combo->getSelectedItemIndex() == 1; }))
        << "the list did not open, or the click on it did not choose";
    box.exitModalState(0);
}

TEST_P(X11Dialogues, ADropDownListOpenedInAModalDialogueStaysOpenAndChooses) { openAListAndChoose(0); }

// On a busy desktop, or under a compositing manager, the list's window gets
// its frame and the keyboard well after the list opened.
TEST_P(X11Dialogues, ADropDownListWhoseFrameTheWindowManagerHoldsBackStaysOpenAndThenTakesTheKeyboard)
{
    if (wm == nullptr)
        return; // nothing holds the list back
    openAListAndChoose(200);
}

// A window manager that never hands the list the keyboard: the list does not
// stay up for ever, and the dialogue keeps the keyboard.
TEST_P(X11Dialogues, ADropDownListThatNeverGetsTheKeyboardClosesByItselfInTheEnd)
{
    if (wm == nullptr)
        return; // nothing holds the list back
    Box box("choose a format");
    auto* combo = HoldingComboBox::addFormatBox(*box.content);
    openModal(box, 320, 200);
    combo->onPress = [&] { wm->pause(); };

    bool looked = false, closed = false;
    Probe probe([&] {
        if (combo->getPopup() == nullptr)
            return false;
        closed = pump.advanceUntil([&] { return combo->getPopup() == nullptr; }, 10000);
        wm->resume();
        looked = true;
        return true;
    });
    probe.start();
    click(*combo, 40, 12);
    ASSERT_TRUE(waitFor([&] { return looked; })) << "the list did not open";
    EXPECT_TRUE(closed) << "the list waited for the keyboard for ever";
    EXPECT_EQ(combo->getSelectedItemIndex(), 0);
    EXPECT_TRUE(waitFor([&] { return isSettled(box); })) << "the keyboard left the dialogue: " << whereIs(box);
    box.exitModalState(0);
}

TEST_P(X11Dialogues, AnIdleModalLoopOpenedByAClickWaitsForEventsInsteadOfTurning)
{
    Box box("idle");
    box.centreAtSize(320, 200);

    // A worker does a fixed amount of work of its own (round trips to the
    // server) while the loop has nothing to do, then ends the loop. A loop
    // that blocks wakes a handful of times for what the worker's end posts;
    // one that polls wakes all through the worker's work.
    auto& queue = native::messageQueue();
    std::promise<void> loopIdle;
    uint64_t wakeUpsAtStart = 0;
    Probe started([&] {
        // The window's own events (mapping, focus, painting) come first.
        EXPECT_TRUE(waitFor([&] { return isSettled(box); })) << whereIs(box);
        x11test::drainLibraryEvents(pump);
        wakeUpsAtStart = queue.getNumWakeUps();
        loopIdle.set_value();
        return true;
    });
    std::thread worker([&, idle = loopIdle.get_future()] {
        idle.wait();
        Display* own = XOpenDisplay(testsupport::XvfbServer::shared().getDisplayName().c_str());
        for (int i = 0; own != nullptr && i < 400; ++i)
            XSync(own, False);
        if (own != nullptr)
            XCloseDisplay(own);
        box.exitModalState(5);
    });

    // Opened as a program opens most dialogues: from inside the handling of
    // a click, itself inside the wait for events.
    int result = -1;
    main->onPress = [&] {
        box.setVisible(true);
        started.start();
        result = box.runModalLoop();
    };
    click(*main, 30, 30);
    ASSERT_TRUE(waitFor([&] { return result != -1; }));
    worker.join();
    const uint64_t wakeUps = queue.getNumWakeUps() - wakeUpsAtStart;

    EXPECT_EQ(result, 5);
    EXPECT_LT(wakeUps, 30u) << "the modal loop woke " << wakeUps << " times while idle";
}

TEST_P(X11Dialogues, AMenuItemClickedOverTheFullScreenWindowIsChosen)
{
    PopupMenu menu;
    menu.addItem(1, "save edit");
    menu.addItem(2, "save edit as...");

    bool clicked = false;
    std::string where;
    Probe probe([&] {
        Component* window = nullptr;
        for (int i = 0; i < NativeDesktopWindow::getNumWindows(); ++i)
            if (auto* c = NativeDesktopWindow::getWindow(i)->getComponent(); c->getName() == "menu" && c->isVisible())
                window = c;
        if (window == nullptr || !x->isViewable(xid(*window)) || window->getNumChildComponents() == 0)
            return false;
        // The menu closes when the program loses the keyboard: it is clicked
        // once it holds it, as a user sees it come up first.
        EXPECT_TRUE(waitFor([&] {
            return isAbove(*window, *main) && focusIsIn(*window) && libraryKnowsWhere(*window);
        })) << "the menu is not above its window with the keyboard: "
            << whereIs(*window);
        EXPECT_EQ(ownerOf(*window), xid(*main));
        const Component* first = window->getChildComponent(0);
        const int itemX = window->getScreenX() + first->getX() + first->getWidth() / 2;
        const int itemY = window->getScreenY() + first->getY() + first->getHeight() / 2;
        x->motion(itemX, itemY);
        XSync(x->display(), False);
        x11test::drainLibraryEvents(pump);
        x->button(1, true);
        XSync(x->display(), False);
        x11test::drainLibraryEvents(pump);
        x->button(1, false);
        XSync(x->display(), False);
        clicked = true;
        where = whereIs(*window) + ", pointer at " + std::to_string(itemX) + "," + std::to_string(itemY);
        return true;
    });
    probe.start();
    const int chosen = menu.showAt(300, 300);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(chosen, 1) << where << "; now focus on " << focusWindow() << ", main " << xid(*main);
}

TEST_P(X11Dialogues, AFullScreenWindowKeepsItsSizeWhenTheWindowManagerStops)
{
    const auto monitor = platform::window::getWindowSystem().getMonitorAreas().at(0);
    ASSERT_TRUE(waitFor([&] { return main->getWidth() == monitor.width && main->getHeight() == monitor.height; }));
    if (wm == nullptr)
        return; // nothing to stop

    wm.reset();
    // The manager hands the window back to the root as it goes.
    ASSERT_TRUE(waitFor([&] { return topLevelOf(xid(*main)) == xid(*main); }));
    x11test::drainLibraryEvents(pump);
    XWindowAttributes a {};
    ASSERT_TRUE(XGetWindowAttributes(x->display(), xid(*main), &a));
    EXPECT_EQ(a.width, monitor.width);
    EXPECT_EQ(a.height, monitor.height);
    EXPECT_EQ(main->getWidth(), monitor.width);
    EXPECT_EQ(main->getHeight(), monitor.height);
}

// On a private X server nobody but the test answers an alert either: one it
// did not answer fails it at once with the alert's text, through the handler
// the test main installs for every run (this test installs none), and the
// alert's window goes away.
TEST_P(X11Dialogues, AnAlertNoTestAnswersFailsTheTestWithItsTextAtOnce)
{
    bool endedByTheBound = false;
    {
        ModalBound bound(testsupport::waitLimitMs);
        EXPECT_NONFATAL_FAILURE(
            AlertWindow::showMessageBox(3, "VST Plugin Warning", "The VST Plugin \"x.so\" failed", "ok"),
            "\"VST Plugin Warning\": The VST Plugin \"x.so\" failed [ok]");
        endedByTheBound = bound.reached();
    }
    EXPECT_FALSE(endedByTheBound) << "the alert waited for an answer until the test's bound ended it";
    EXPECT_EQ(Component::getModalComponent(), nullptr);
    EXPECT_TRUE(waitFor([&] { return isSettled(*main); })) << "the keyboard did not come back: " << whereIs(*main);
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11Dialogues, ::testing::Values(Desktop::bare, Desktop::openbox), desktopName);

} // namespace
