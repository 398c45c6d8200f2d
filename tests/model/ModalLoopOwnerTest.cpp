// A menu runs the message loop: timers and posted messages keep going while
// it is up, and may delete the row that opened it or the clips it acts on.
// Each case here answers its menu only after such a deletion; the code that
// opened it must then touch nothing it does not hold by a handle.
#include "library/gui/MouseEvent.h"
#include "library/gui/PopupMenu.h"
#include "midi/MidiClip.h"
#include "model/ClipDeleting.h"
#include "model/ClipEditing.h"
#include "model/QuantisationChooserComponent.h"
#include "model/TempoPropertyComponents.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "ui/MainWindow.h"
#include "wave/WaveSelectableClass.h"

#include <functional>
#include <memory>
#include <ostream>

using namespace VOKA;
using namespace edittest;

namespace
{
class ModalLoopOwnerTest;

struct OwnerCase
{
    const char* name;
    /** Opens the menu; the fixture's whileShown has been set to delete its owner. */
    std::function<void(ModalLoopOwnerTest&)> run;
};

std::ostream& operator<<(std::ostream& out, const OwnerCase& c) { return out << c.name; }

class ModalLoopOwnerTest : public ::testing::TestWithParam<OwnerCase>
{
public:
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    ProjectPtr project = testsupport::makeTestProject(0x7b, "modal owners");
    MediaObjectPtr editItem = testsupport::addTestItem(*project, 1, "edit", "Song");
    std::unique_ptr<Edit> edit = std::make_unique<Edit>(editItem);

    int answer = 0;
    int menusShown = 0;
    std::function<void()> whileShown;

    void SetUp() override
    {
        auto e = parse("<EDIT><TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"4\" denominator=\"4\"/>"
                       "</TEMPOSEQUENCE><TRACK/><TRACK/></EDIT>");
        edit->restoreFromXml(*e);
        window.setCurrentEdit(edit.get());
        // Our own hook rather than the shared scripted menus: the deletion has
        // to happen inside the menu's loop, before its answer is known.
        PopupMenu::setShowHook([this](const PopupMenu&) {
            ++menusShown;
            if (whileShown)
                whileShown();
            return answer;
        });
    }

    void TearDown() override
    {
        PopupMenu::setShowHook(nullptr);
        window.deselectAll();
        window.setCurrentEdit(nullptr);
    }

    Track& track(int i) { return *edit->getTrack(i); }

    /** A clip that the menu's loop takes off its track for good, freeing it. */
    Clip* clipFreedWhileShown(double start, const char* type = "wave")
    {
        Clip* c = addClip(track(0), start, 4, type);
        whileShown = [this, c] {
            const SelectableHandle h(c);
            track(0).removeClip(c, false);
            ASSERT_FALSE(h.isValid()) << "the case needs the clip really gone";
        };
        return c;
    }

    static Array<Selectable*> itemsOf(std::initializer_list<Selectable*> list)
    {
        Array<Selectable*> a;
        for (auto* s : list)
            a.add(s);
        return a;
    }
};

TEST_P(ModalLoopOwnerTest, TheMenuAnswersAfterItsOwnerWasDeleted)
{
    GetParam().run(*this);
    EXPECT_EQ(menusShown, 1);
}

const OwnerCase ownerCases[] = {
    { "ClipDeleteMenu",
      [](ModalLoopOwnerTest& t) {
          Clip* kept = addClip(t.track(1), 0, 4);
          Clip* freed = t.clipFreedWhileShown(10);
          t.answer = 1; // just remove the clips
          showDeleteMenu(ModalLoopOwnerTest::itemsOf({ freed, kept }));
          EXPECT_EQ(t.track(0).getNumClips(), 0);
          EXPECT_EQ(t.track(1).getNumClips(), 0);
      } },
    { "ClipDeleteRegionMenu",
      [](ModalLoopOwnerTest& t) {
          Clip* freed = t.clipFreedWhileShown(0);
          Clip* other = addClip(t.track(0), 2, 4);
          t.answer = 2; // cut the chosen clips' spans out of the others
          showDeleteRegionMenu(ModalLoopOwnerTest::itemsOf({ freed }));
          ASSERT_EQ(t.track(0).getNumClips(), 1);
          EXPECT_EQ(t.track(0).getClip(0), other);
          EXPECT_EQ(other->getStart(), 2.0);
      } },
    { "ClipSelectRelatedMenu",
      [](ModalLoopOwnerTest& t) {
          Clip* freed = t.clipFreedWhileShown(0);
          addClip(t.track(0), 10, 4);
          t.answer = 1; // all clips in the same track
          ClipEditing::selectRelatedClips(ModalLoopOwnerTest::itemsOf({ freed }));
          EXPECT_EQ(t.window.getNumSelected(), 0);
      } },
    { "ClipNeighboursMenu",
      [](ModalLoopOwnerTest& t) {
          Clip* freed = t.clipFreedWhileShown(10);
          Clip* other = addClip(t.track(0), 0, 4);
          t.answer = 1; // move earlier to meet the previous clip
          ClipEditing::showNeighboursMenu(ModalLoopOwnerTest::itemsOf({ freed }));
          EXPECT_EQ(other->getStart(), 0.0);
      } },
    { "WaveClipPitchMenu",
      [](ModalLoopOwnerTest& t) {
          Clip* freed = t.clipFreedWhileShown(0);
          t.answer = 100; // one semitone up
          WaveSelectableClass::showPitchMenu(ModalLoopOwnerTest::itemsOf({ freed }));
          EXPECT_EQ(t.track(0).getNumClips(), 0);
      } },
    { "TimeSignatureRow",
      [](ModalLoopOwnerTest& t) {
          auto* setting = t.edit->getTempoSequence().getTempo(0);
          auto* row = new TimeSigComp(ModalLoopOwnerTest::itemsOf({ setting }));
          row->setBounds(0, 0, 300, 20);
          t.whileShown = [row] { delete row; }; // the panel rebuilt
          t.answer = 3;
          row->mouseDown(MouseEvent(row->cellsX + 2, 10, ModifierKeys(), row));
          EXPECT_EQ(setting->getTimeSignatureText(), "4/4");
      } },
    { "QuantisationChooser",
      [](ModalLoopOwnerTest& t) {
          auto* clip = dynamic_cast<MidiClip*>(addClip(t.track(0), 0, 4, "midi"));
          ASSERT_NE(clip, nullptr);
          const String before(clip->getQuantisation().getTypeName());
          auto* chooser = new QuantisationChooserComponent(ModalLoopOwnerTest::itemsOf({ clip }), 0);
          t.whileShown = [chooser] { delete chooser; }; // the panel rebuilt
          // a type other than the clip's
          t.answer = 12;
          chooser->showMenu();
          EXPECT_EQ(clip->getQuantisation().getTypeName(), before);
      } },
};

INSTANTIATE_TEST_SUITE_P(Cases, ModalLoopOwnerTest, ::testing::ValuesIn(ownerCases),
                         [](const ::testing::TestParamInfo<OwnerCase>& info) { return std::string(info.param.name); });
} // namespace
