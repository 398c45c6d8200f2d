/*
 * Checks a label's text, placement, painting, editing in place and drop shadow. The fixture shares
 * one label in a parent on the desktop, with a counter for its change broadcasts; pending messages
 * are run before the counter is read. The editing tests open the editor by click or by call, type
 * into it, end the edit by return, escape or loss of focus, and then compare the text, the
 * broadcasts and the calls to the editor listeners.
 */
#include "library/core/ChangeBroadcaster.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/Label.h"
#include "tests/library/gui/GuiTestFixture.h"

using namespace VOKA;

namespace
{

struct ChangeCounter : public ChangeListener
{
    int changes = 0;
    void changeCallback(void*) override { ++changes; }
};

class LabelTest : public guitest::GuiTest
{
protected:
    Component parent { "parent" };
    // The last argument switches the drop shadow off; LabelShadow tests both settings.
    Label label { "hello", Colour(0xff000000u), false };
    ChangeCounter counter;

    void SetUp() override
    {
        parent.addChildComponent(&label);
        label.setBounds(10, 10, 100, 20);
        label.setVisible(true);
        label.addListener(&counter);
        putOnDesktop(parent, 20, 20, 200, 100);
    }

    // The label and the parent hold pointers to other members of the fixture. Undoing the links
    // first means that no destructor meets a member that is already gone.
    void TearDown() override
    {
        label.removeListener(&counter);
        parent.removeChildComponent(&label);
    }
};

// Setting the text the label already has must not broadcast, or a listener that sets the text in
// its callback could keep itself going.
TEST_F(LabelTest, SetTextBroadcastsOnlyRealChanges)
{
    EXPECT_EQ(String("label"), label.getName());
    label.setText("hello");
    pump.dispatchPending();
    EXPECT_EQ(0, counter.changes);

    label.setText("world");
    pump.dispatchPending();
    EXPECT_EQ(1, counter.changes);
    EXPECT_EQ(String("world"), label.getText());
}

TEST_F(LabelTest, CentreAtKeepsTheLabelInsideItsParent)
{
    label.setFont(Font(10.0f, Font::plain));
    label.centreAt(100, 50);
    // The height follows the font, 10 + 2 = 12, so centring on y = 50 puts the top at 50 - 12 / 2
    // = 44.
    EXPECT_EQ(12, label.getHeight());
    EXPECT_EQ(100, label.getX() + label.getWidth() / 2);
    EXPECT_EQ(44, label.getY());

    label.setText("a text far too long for a parent that is only two hundred pixels wide, surely");
    label.centreAt(100, 50);
    // The text needs more than the parent's 200 pixels, so the width is cut to 200 and x is held
    // at 0 instead of going negative.
    EXPECT_EQ(0, label.getX());
    EXPECT_EQ(200, label.getWidth());
}

TEST_F(LabelTest, PaintsTextAndAGreyFrame)
{
    Image image(100, 20, true);
    image.clear(Colour(0x00000000u));
    GraphicsContext g(image);
    label.paint(g);
    EXPECT_EQ(0xff808080u, image.getPixelAt(0, 0).getARGB());
    EXPECT_EQ(0xff808080u, image.getPixelAt(99, 19).getARGB());

    bool anyText = false;
    // Starts three pixels in, so that the grey frame isn't taken for text. The image was cleared
    // to transparent, so any alpha found here was painted.
    for (int x = 3; x < 40; ++x)
        for (int y = 3; y < 17; ++y)
            anyText = anyText || image.getAlphaAt(x, y) != 0;
    EXPECT_TRUE(anyText);
}

// Counts the return and escape calls and appends its name to a string shared with other listeners.
// After two listeners have been told, "21" means that the second was called first.
struct EditListener : public TextEditorListener
{
    EditListener(std::string& order, const char* name) : order(order), name(name) {}
    std::string& order;
    const char* name;
    int returns = 0, escapes = 0;

    void textEditorTextChanged(TextEditor&) override {}
    void textEditorReturnKeyPressed(TextEditor&) override
    {
        ++returns;
        order += name;
    }
    void textEditorEscapeKeyPressed(TextEditor&) override
    {
        ++escapes;
        order += name;
    }
};

TEST_F(LabelTest, EditingStartsOnTheClickThatIsSet)
{
    struct Case
    {
        bool single, dbl;
        bool editsAfterClick, editsAfterDoubleClick;
    };
    const Case cases[] = {
        { false, false, false, false },
        { true, false, true, true },
        { false, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.single << c.dbl);
        label.setEditable(c.single, c.dbl, false);
        input.click(label, 20, 10);
        EXPECT_EQ(c.editsAfterClick, label.isBeingEdited());
        // Short enough for the next click to count as the second half of a double click.
        input.wait(50);
        input.click(label, 20, 10);
        EXPECT_EQ(c.editsAfterDoubleClick, label.isBeingEdited());
        label.hideEditor(false);
        // Long enough for the next case's first click to count as a new single click. Without the
        // wait it could pair up with the last one and open the editor too early.
        input.wait(1000);
    }
}

TEST_F(LabelTest, ReturnCommitsOnceEscapeRestoresAndListenersAreToldLastFirst)
{
    std::string order;
    EditListener first(order, "1"), second(order, "2");
    label.addListener(&first);
    label.addListener(&second);
    label.addListener(&first); // no duplicates
    label.setEditable(true, false, false);

    input.click(label, 20, 10);
    ASSERT_TRUE(label.isBeingEdited());
    input.keyPress('x');
    input.keyPress('y');
    pump.dispatchPending();
    input.keyPress(KeyPress::returnKey);
    pump.dispatchPending();

    EXPECT_FALSE(label.isBeingEdited());
    // The typed text replaces "hello" instead of being added to it.
    EXPECT_EQ(String("xy"), label.getText());
    EXPECT_EQ(1, counter.changes);
    // One digit for each listener, although the first was added twice: adding it again neither
    // repeats its call nor moves it.
    EXPECT_EQ("21", order);
    EXPECT_EQ(1, first.returns);

    // escape after typing keeps the old text
    order.clear();
    input.wait(1000);
    input.click(label, 20, 10);
    ASSERT_TRUE(label.isBeingEdited());
    input.keyPress('z');
    pump.dispatchPending();
    input.keyPress(KeyPress::escapeKey);
    pump.dispatchPending();
    EXPECT_FALSE(label.isBeingEdited());
    EXPECT_EQ(String("xy"), label.getText());
    // Escape tells the editor listeners, but the text hasn't changed, so there is no broadcast.
    EXPECT_EQ(1, counter.changes);
    EXPECT_EQ("21", order);
    EXPECT_EQ(1, second.escapes);

    // return without a change: listeners told, no change broadcast
    input.wait(1000);
    input.click(label, 20, 10);
    input.keyPress(KeyPress::returnKey);
    pump.dispatchPending();
    EXPECT_EQ(1, counter.changes);
    EXPECT_EQ(2, first.returns);

    // Both listeners are locals of this test, while the label lives on until the fixture is torn
    // down.
    label.removeListener(&first);
    label.removeListener(&second);
}

// With discarding set, losing the focus acts like escape; otherwise it acts like return. The
// counts run on over both passes: the first makes returns 1, and the second adds an escape and
// leaves returns at 1.
TEST_F(LabelTest, LosingTheFocusEndsTheEditKeepingOrDiscardingAsSet)
{
    Component other("other");
    other.setAcceptsKeyboardFocus(true);
    parent.addChildComponent(&other);
    other.setBounds(10, 50, 50, 20);
    other.setVisible(true);

    std::string order;
    EditListener listener(order, "l");
    label.addListener(&listener);

    for (bool discards : { false, true })
    {
        SCOPED_TRACE(discards);
        label.setText("start");
        // Neither click setting is on, so the editor opens through showEditor() alone.
        label.setEditable(false, false, discards);
        label.showEditor();
        ASSERT_TRUE(label.isBeingEdited());
        input.keyPress('q');
        pump.dispatchPending();

        other.takeKeyboardFocus();
        pump.dispatchPending();

        EXPECT_FALSE(label.isBeingEdited());
        EXPECT_EQ(String(discards ? "start" : "q"), label.getText());
        EXPECT_EQ(discards ? 1 : 0, listener.escapes);
        EXPECT_EQ(1, listener.returns);
    }

    label.removeListener(&listener);
    parent.removeChildComponent(&other);
}

TEST(LabelShadow, RadiusFollowsTheWidth)
{
    Label shadowed("x", Colour(0xff000000u), true);
    // No size has been set yet. The radius has a lower bound, so it doesn't shrink to nothing with
    // the width.
    EXPECT_EQ(4, shadowed.getShadow().getRadius());
    shadowed.setSize(250, 20);
    EXPECT_EQ(10, shadowed.getShadow().getRadius()); // 250 * 0.1 / 2.5

    Label plain("x", Colour(0xff000000u), false);
    plain.setSize(250, 20);
    EXPECT_EQ(nullptr, plain.getComponentEffect());
}

} // namespace
