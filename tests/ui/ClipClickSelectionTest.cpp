// Clicks on clips in the running program: a click with shift or ctrl keeps
// what its press selected, a plain click on one clip of several narrows the
// selection to it when the button comes up.

#include "tests/misc/AppTestFixture.h"

#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "ui/MainWindow.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripManager.h"

#include <string>

using namespace VOKA;

namespace
{
struct Row
{
    const char* name;
    bool startWithAllSelected; // else a plain click on A comes first
    int modifiers;             // of the click on B
    const char* selectedWhilePressed;
    const char* selectedAfterRelease;
    const char* leftAfterDelete;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class ClipClickSelection : public shelltest::AppWithAnEditTest, public ::testing::WithParamInterface<Row>
{
protected:
    ClipPtr clips[3]; // A, B and C, on tracks 1, 2 and 3

    void TearDown() override
    {
        input.setModifiers(0);
        for (auto& c : clips)
            c = nullptr;
        AppWithAnEditTest::TearDown();
    }

    void settle()
    {
        pump.dispatchPending();
        input.wait(100);
    }

    /** The letters of the selected clips, in order. */
    std::string selected() const
    {
        std::string s;
        for (int i = 0; i < 3; ++i)
            if (mainWindow->isSelected(clips[i].get()))
                s += (char) ('A' + i);
        return s;
    }

    /** The letters of the clips still in the edit. */
    std::string left() const
    {
        std::string s;
        for (int i = 0; i < 3; ++i)
            if (clips[i]->getTrack() != nullptr && clips[i]->getTrack()->containsClip(clips[i].get()))
                s += (char) ('A' + i);
        return s;
    }

    StripComponent* stripOf(int i) { return StripManager::getInstance()->getStripFor(clips[i].get()); }

    /** Presses on the clip's body, below its handle bar. */
    void press(int i)
    {
        auto* s = stripOf(i);
        ASSERT_TRUE(s != nullptr && s->isShowing());
        input.press(*s, s->getWidth() / 2, s->getHeight() * 2 / 3);
    }

    void release(int i)
    {
        auto* s = stripOf(i);
        ASSERT_TRUE(s != nullptr && s->isShowing());
        input.release(*s, s->getWidth() / 2 + 1, s->getHeight() * 2 / 3 + 1);
    }
};
} // namespace

TEST_P(ClipClickSelection, TheReleaseKeepsWhatThePressChoseUnlessAPlainClickNarrows)
{
    const Row& row = GetParam();
    edit->ensureNumberOfTracks(3, false);
    for (int i = 0; i < 3; ++i)
    {
        clips[i] = edit->getTrack(i)->insertNewClip("c", "midi", 2.0 + i, 6.0, 0.0, MediaId(), false, false, nullptr);
        ASSERT_NE(clips[i], nullptr);
    }
    mainWindow->deselectAll();
    settle();

    if (row.startWithAllSelected)
    {
        for (auto& c : clips)
            mainWindow->select(c.get(), true);
    }
    else
    {
        press(0);
        release(0);
    }
    settle();

    input.setModifiers(row.modifiers);
    press(1);
    EXPECT_EQ(selected(), row.selectedWhilePressed) << "the press";
    release(1);
    input.setModifiers(0);
    EXPECT_EQ(selected(), row.selectedAfterRelease) << "the release";
    settle();
    EXPECT_EQ(selected(), row.selectedAfterRelease) << "after the release";

    mainWindow->takeKeyboardFocus();
    input.keyPress(KeyPress::deleteKey);
    settle();
    EXPECT_EQ(left(), row.leftAfterDelete);
}

INSTANTIATE_TEST_SUITE_P(Rows, ClipClickSelection,
                         ::testing::Values(
                             // a click, then a shift-click on a clip of another track
                             Row { "ShiftClickAddsAClip", false, ModifierKeys::shiftModifier, "AB", "AB", "C" },
                             Row { "CtrlClickAddsAClip", false, ModifierKeys::commandModifier, "AB", "AB", "C" },
                             // one of three selected clips, clicked without modifiers
                             Row { "PlainClickNarrowsOnRelease", true, 0, "ABC", "B", "AC" }),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
