#include "tests/library/gui/GuiTestFixture.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/ScrollBar.h"
#include "library/gui/SimpleListBoxModel.h"
#include "library/gui/TextEditor.h"
#include "library/gui/ViewportContainer.h"

#include <algorithm>
#include <functional>
#include <memory>

using namespace VOKA;
using guitest::GuiTest;

// A widget whose scrolled range shrinks to its view while the user is still
// dragging its thumb: the rest of the drag must be harmless and move nothing.

namespace
{

/** One widget in the test window: its scroll bar, and a way to shrink what it
    scrolls until it all fits in the view. */
struct Scroller
{
    virtual ~Scroller() = default;
    virtual ScrollBar& bar() = 0;
    virtual void shrink() = 0;
};

/** An owner that lays itself out again from every change of its bar, the way
    the edit's track area does: the range is the content or the view scrolled
    so far, whichever reaches further. Shrinking the content while scrolled down
    keeps the bar until the drag itself scrolls back to the top. */
struct RelayingOwner : public Scroller, public ChangeListener
{
    ScrollBar* scrollBar = new ScrollBar(true);
    int contentLength = 1000, scrolled = 0;
    static constexpr int view = 200;

    explicit RelayingOwner(Component& window)
    {
        window.addVisibleChild(scrollBar);
        scrollBar->setBounds(0, 0, 16, view);
        scrollBar->addListener(this);
        layOut();
        scrollBar->setCurrentRangeStart(600);
    }
    ~RelayingOwner() override { scrollBar->removeListener(this); }

    void layOut()
    {
        scrollBar->setRangeLimits(0, std::max(contentLength, view + scrolled));
        scrollBar->setCurrentRange(scrolled, view);
    }

    void changeCallback(void*) override
    {
        scrolled = scrollBar->getCurrentRangeStart();
        layOut();
    }

    ScrollBar& bar() override { return *scrollBar; }
    void shrink() override
    {
        contentLength = view;
        layOut();
    }
};

struct BareBar : public Scroller
{
    ScrollBar* scrollBar = new ScrollBar(false);

    explicit BareBar(Component& window)
    {
        window.addVisibleChild(scrollBar);
        scrollBar->setBounds(0, 0, 250, 16);
        scrollBar->setRangeLimits(0, 1000);
        scrollBar->setCurrentRange(300, 100);
    }

    ScrollBar& bar() override { return *scrollBar; }
    void shrink() override { scrollBar->setRangeLimits(0, scrollBar->getCurrentRangeSize()); }
};

struct Content : public ViewportComponent
{
    void visibleAreaChanged(int, int, int, int) override {}
};

struct Viewport : public Scroller
{
    ViewportContainer* viewport = new ViewportContainer();
    Content* content = new Content();
    bool vertical;

    Viewport(Component& window, bool isVertical) : vertical(isVertical)
    {
        window.addVisibleChild(viewport);
        viewport->setBounds(0, 0, 200, 250);
        content->setScrollableArea(0, 0, vertical ? 200 : 1000, vertical ? 1000 : 250);
        viewport->setViewedComponent(content);
        viewport->setViewPosition(vertical ? 0 : 300, vertical ? 300 : 0);
    }

    ScrollBar& bar() override
    {
        return *(vertical ? viewport->getVerticalScrollBar() : viewport->getHorizontalScrollBar());
    }
    void shrink() override { content->setScrollableArea(0, 0, 200, 250); }
};

struct Rows : public SimpleListBoxModel
{
    int rows = 50;
    int getNumRows() override { return rows; }
    void paintListBoxItem(int, GraphicsContext& g, int, int, bool) override { g.fillAll(Colour(0xFFFFFFFFu)); }
};

struct List : public Scroller
{
    Rows model;
    SimpleListBox* list = new SimpleListBox("list", &model);

    explicit List(Component& window)
    {
        window.addVisibleChild(list);
        list->setBounds(0, 0, 150, 200);
        list->setRowHeight(20);
        list->setVerticalPosition(0.5);
    }

    ScrollBar& bar() override { return *list->getVerticalScrollBar(); }
    void shrink() override
    {
        model.rows = 3;
        list->updateContent();
    }
};

struct Editor : public Scroller
{
    TextEditor* editor = new TextEditor("text");

    explicit Editor(Component& window)
    {
        window.addVisibleChild(editor);
        editor->setBounds(0, 0, 200, 150);
        editor->setMultiLine(true);
        String text;
        for (int i = 0; i < 60; ++i)
            text += "line " + String(i) + "\n";
        editor->setText(text, false);
        editor->getVerticalScrollBar()->setCurrentRangeStart(300);
    }

    ScrollBar& bar() override { return *editor->getVerticalScrollBar(); }
    void shrink() override { editor->setText("one line", false); }
};

struct Row
{
    const char* name;
    std::function<std::unique_ptr<Scroller>(Component&)> make;
};

const Row rows[] = {
    { "OwnerLaysOutFromItsBar", [](Component& w) { return std::make_unique<RelayingOwner>(w); } },
    { "BarLimitsShrinkToTheView", [](Component& w) { return std::make_unique<BareBar>(w); } },
    { "ViewportContentShrinks", [](Component& w) { return std::make_unique<Viewport>(w, true); } },
    { "ViewportContentNarrows", [](Component& w) { return std::make_unique<Viewport>(w, false); } },
    { "ListLosesItsRows", [](Component& w) { return std::make_unique<List>(w); } },
    { "TextEditorLosesItsText", [](Component& w) { return std::make_unique<Editor>(w); } },
};

class ShrinkDuringDragTest : public GuiTest, public ::testing::WithParamInterface<Row>
{
protected:
    Component window;
    std::unique_ptr<Scroller> scroller;

    void TearDown() override
    {
        scroller.reset();
        window.deleteAllChildren();
    }

    /** Drags the held thumb to this far along the bar from where it was pressed. */
    void dragBy(ScrollBar& bar, int grabAlong, int distance)
    {
        const int along = grabAlong + distance, across = bar.isVerticalBar() ? bar.getWidth() / 2 : bar.getHeight() / 2;
        if (bar.isVerticalBar())
            input.dragTo(bar, across, along);
        else
            input.dragTo(bar, along, across);
    }
};

} // namespace

TEST_P(ShrinkDuringDragTest, TheRestOfTheDragMovesNothing)
{
    scroller = GetParam().make(window);
    putOnDesktop(window, 20, 20, 300, 300);
    ScrollBar& bar = scroller->bar();
    ASSERT_TRUE(bar.isVisible());

    const bool vertical = bar.isVerticalBar();
    const int grab = bar.getThumbStart() + bar.getThumbSize() / 2;
    const int across = (vertical ? bar.getWidth() : bar.getHeight()) / 2;
    if (vertical)
        input.press(bar, across, grab);
    else
        input.press(bar, grab, across);

    const int before = bar.getCurrentRangeStart();
    dragBy(bar, grab, 10);
    ASSERT_NE(before, bar.getCurrentRangeStart()) << "the thumb was not grabbed";

    scroller->shrink();
    pump.dispatchPending();

    // Back to the top: for the owner that lays itself out, this is the step
    // that takes its range down to the view.
    dragBy(bar, grab, -400);
    const int shrunk = bar.getCurrentRangeStart();

    for (int distance : { 30, -10, 300, 0, -50 })
    {
        dragBy(bar, grab, distance);
        EXPECT_EQ(shrunk, bar.getCurrentRangeStart()) << "dragged by " << distance;
    }

    if (vertical)
        input.release(bar, across, grab - 50);
    else
        input.release(bar, grab - 50, across);
    EXPECT_EQ(shrunk, bar.getCurrentRangeStart());
}

INSTANTIATE_TEST_SUITE_P(Widgets, ShrinkDuringDragTest, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
