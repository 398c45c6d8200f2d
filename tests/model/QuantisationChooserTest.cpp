/*
 * Drives QuantisationChooserComponent against real clips and checks both what it displays and what
 * it stores. The second constructor argument picks the mode: 0 works on a clip's quantisation
 * type, 1 on its groove template name. A test scripts the popup menu before calling showMenu(), or
 * sends a key or a choice straight to the chooser, then reads the clip, the shown text and the
 * undo manager back. The chooser does not follow the clip by itself here, so refresh() comes
 * before its text is read again.
 */
#include "library/gui/KeyPress.h"
#include "library/gui/PopupMenuWindow.h"
#include "midi/MidiClip.h"
#include "model/QuantisationChooserComponent.h"
#include "tests/midi/MidiEditFixture.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/StandardDialogueBox.h"

#include <functional>

using namespace VOKA;

namespace
{
struct QuantisationChooserFixture : public miditest::MidiEditFixture
{
    // The queued keys are static state of StandardDialogueBox. A test that stops early could leave
    // one behind for the next test's dialogue, so they are cleared in the destructor, which runs
    // even then.
    ~QuantisationChooserFixture() override { StandardDialogueBox::clearScriptedKeys(); }

    // An unknown type name is not an error: it gives "(none)", so a misspelt name here would
    // quietly change what a test covers.
    MidiClip* clipWith(const char* typeName, double start, float amount = 1.0f)
    {
        auto* clip = addMidiClip(start, 4);
        QuantisationType q;
        q.setTypeFromName(typeName);
        q.setAmount(amount);
        clip->setQuantisation(q, nullptr);
        return clip;
    }

    static Array<Selectable*> itemsOf(std::initializer_list<Selectable*> list)
    {
        Array<Selectable*> a;
        for (auto* s : list)
            a.add(s);
        return a;
    }

    // Calls keyPressed() directly, so neither a window nor keyboard focus is needed. The return
    // value is dropped, and the tests judge a key by what it did to the clip.
    static void press(QuantisationChooserComponent& c, int key) { c.keyPressed(KeyPress(key, ModifierKeys())); }
};
} // namespace

TEST_F(QuantisationChooserFixture, AChoiceSetsEveryClipInOneUndoStep)
{
    auto* a = clipWith("1/16 beat", 0);
    auto* b = clipWith("1/8 beat", 8);
    QuantisationChooserComponent chooser(itemsOf({ a, b }), 0);
    EXPECT_EQ(chooser.getShownText(), "(mixed)");

    testsupport::ScriptedPopupMenus menus;
    menus.chooseText("1/4 beat");
    // Closes off the set-up, so that the single undo() below takes back the choice alone. One step
    // per clip would leave one of the two at "1/4 beat".
    um.beginNewTransaction("before");
    chooser.showMenu();
    // Differing types are not the same as no type, so "none" must stay unticked for a mixed
    // selection.
    EXPECT_FALSE(menus.last().findText("none")->ticked);
    EXPECT_NE(menus.last().findId(22), nullptr);
    EXPECT_EQ(a->getQuantisation().getTypeName(), "1/4 beat");
    EXPECT_EQ(b->getQuantisation().getTypeName(), "1/4 beat");
    chooser.refresh();
    EXPECT_EQ(chooser.getShownText(), "1/4 beat");

    ASSERT_TRUE(um.undo());
    EXPECT_EQ(a->getQuantisation().getTypeName(), "1/16 beat");
    EXPECT_EQ(b->getQuantisation().getTypeName(), "1/8 beat");

    // choosing nothing does nothing
    menus.dismiss();
    // The undo has put the clips back to their old types, so a write by the dismissed menu would
    // show.
    chooser.showMenu();
    EXPECT_EQ(a->getQuantisation().getTypeName(), "1/16 beat");
}

// No groove has three forms: "(none)" as the shown text, "none" as the menu item and an empty name
// in the clip.
TEST_F(QuantisationChooserFixture, GrooveModeShowsNoneAndNoneStoresAnEmptyName)
{
    auto* clip = addMidiClip(0, 4);
    QuantisationChooserComponent chooser(itemsOf({ clip }), 1);
    EXPECT_EQ(chooser.getShownText(), "(none)");

    auto* grooves = GrooveTemplateManager::getInstance();
    ASSERT_GT(grooves->getNumTemplates(), 0);
    testsupport::ScriptedPopupMenus menus;
    // Choosing by id leaves the test independent of the first template's name; the check below
    // shows that 100 stands for template 0.
    menus.chooseId(100);
    chooser.showMenu();
    // The tick belongs to the menu as it was opened, before the choice took effect, so "none" is
    // still ticked although the clip has a groove by now.
    EXPECT_TRUE(menus.last().findText("none")->ticked);
    EXPECT_EQ(clip->getGrooveTemplateName(), grooves->getTemplateName(0));
    chooser.refresh();
    EXPECT_EQ(chooser.getShownText(), grooves->getTemplateName(0));

    menus.chooseText("none");
    chooser.showMenu();
    EXPECT_TRUE(clip->getGrooveTemplateName().isEmpty());

    // the editor item opens the real dialogue, which escape closes
    StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
    menus.chooseText("edit groove templates..");
    chooser.showMenu();
    // Zero keys left means a dialogue took the escape key, which proves that the item opened one.
    EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0);
}

TEST_F(QuantisationChooserFixture, AGrooveChoiceIsOneUndoStep)
{
    // from the clip panel's chooser, and through the clip's "groove" row
    for (const bool fromChooser : { true, false })
    {
        SCOPED_TRACE(fromChooser ? "chooser" : "row");
        auto* clip = addMidiClip(fromChooser ? 0 : 8, 4);
        addNote(*clip, 60, 0.5, 1.0);
        // Keeps the clip and its note out of the step that undo() takes back.
        um.beginNewTransaction("before");

        if (fromChooser)
        {
            QuantisationChooserComponent chooser(itemsOf({ clip }), 1);
            testsupport::ScriptedPopupMenus menus;
            menus.chooseText("swing");
            chooser.showMenu();
        }
        else
        {
            clip->setPropertyValue("groove", "swing");
        }
        EXPECT_EQ(clip->getGrooveTemplateName(), "swing");

        ASSERT_TRUE(um.undo());
        EXPECT_TRUE(clip->getGrooveTemplateName().isEmpty());
        ASSERT_TRUE(um.redo());
        EXPECT_EQ(clip->getGrooveTemplateName(), "swing");
        // Catches an undo or redo of the groove that loses or doubles the note.
        EXPECT_EQ(clip->getMidiList().getNumNotes(), 1);
    }
}

TEST_F(QuantisationChooserFixture, AGrooveChoiceOutlastsUndoingAndRedoingEverything)
{
    // the clip made and its notes drawn as undo steps, as the user makes them
    um.beginNewTransaction("make");
    auto* made = dynamic_cast<MidiClip*>(
        track(0).insertNewClip("tune", "midi", 1.0, 4.0, 0.0, MediaId(), false, false, nullptr));
    ASSERT_NE(made, nullptr);
    um.beginNewTransaction("draw");
    made->getMidiList().addNote(MidiNote(60, 0.0, 1.0, 100), &um);
    made->getMidiList().addNote(MidiNote(64, 1.5, 0.5, 90), &um);
    um.beginNewTransaction("groove");
    {
        // The chooser refers to the clip, so this scope ends it before the undo below takes the
        // clip out of the track.
        QuantisationChooserComponent chooser(itemsOf({ made }), 1);
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText("swing");
        chooser.showMenu();
    }
    const std::unique_ptr<XmlElement> chosen(edit->createXml());
    const String chosenText(edittest::toText(*chosen));
    EXPECT_TRUE(chosenText.contains("<GROOVE current=\"swing\"><GROOVETEMPLATE name=\"swing\""));

    // Counts the steps up while undoing and down while redoing, so 0 at the end means as many came
    // back. At least three are expected: make, draw and groove.
    int undone = 0;
    while (um.canUndo() && um.undo())
        ++undone;
    EXPECT_GE(undone, 3);
    EXPECT_EQ(track(0).getNumClips(), 0);
    while (um.canRedo() && um.redo())
        --undone;
    EXPECT_EQ(undone, 0);

    ASSERT_EQ(track(0).getNumClips(), 1);
    // Fetched from the track again, because redo need not bring back the object that "made" points
    // to.
    auto* clip = dynamic_cast<MidiClip*>(track(0).getClip(0));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getGrooveTemplateName(), "swing");
    EXPECT_EQ(clip->getMidiList().getNumNotes(), 2);
    const std::unique_ptr<XmlElement> again(edit->createXml());
    EXPECT_EQ(edittest::toText(*again), chosenText);
}

TEST_F(QuantisationChooserFixture, CursorKeysStepThroughTheListAndStopAtItsEnds)
{
    // "1 beat" is the last type, index 12, so down has nowhere to go and up leads to index 11,
    // "1/2 beat".
    auto* a = clipWith("1 beat", 0);
    QuantisationChooserComponent one(itemsOf({ a }), 0);
    press(one, KeyPress::downKey);
    EXPECT_EQ(a->getQuantisation().getTypeName(), "1 beat");
    press(one, KeyPress::upKey);
    EXPECT_EQ(a->getQuantisation().getTypeName(), "1/2 beat");

    // A mixed selection has no current entry to step from, so either key puts both clips on the
    // first entry, "(none)".
    for (int key : { KeyPress::downKey, KeyPress::upKey })
    {
        auto* b = clipWith("1/16 beat", 8);
        auto* c = clipWith("1/8 beat", 16);
        QuantisationChooserComponent mixed(itemsOf({ b, c }), 0);
        ASSERT_EQ(mixed.getShownText(), "(mixed)");
        press(mixed, key);
        EXPECT_EQ(b->getQuantisation().getTypeName(), "(none)") << key;
        EXPECT_EQ(c->getQuantisation().getTypeName(), "(none)") << key;
    }

    // in groove mode the keys never clear the groove
    auto* d = addMidiClip(24, 4);
    QuantisationChooserComponent groove(itemsOf({ d }), 1);
    press(groove, KeyPress::homeKey);
    EXPECT_EQ(d->getGrooveTemplateName(), GrooveTemplateManager::getInstance()->getTemplateName(0));
}

TEST_F(QuantisationChooserFixture, AClipAtAmountZeroGetsTheTypeAndAWarning)
{
    auto* clip = clipWith("1/16 beat", 0, 0.0f);
    QuantisationChooserComponent chooser(itemsOf({ clip }), 0);
    // Goes past the menu. The type is stored even though an amount of 0 keeps it from acting, and
    // a bubble tells the user why nothing changes.
    chooser.applyChoice("1/8 beat");
    EXPECT_EQ(clip->getQuantisation().getTypeName(), "1/8 beat");
    EXPECT_EQ(window.getLastBubbleText(),
              "This quantisation won't seem to have any effect because the amount is set to 0%...");
}

TEST_F(QuantisationChooserFixture, ItemsThatAreNotMidiClipsAreIgnored)
{
    auto* wave = edittest::addClip(track(1), 0, 4, "wave");
    QuantisationChooserComponent none(itemsOf({ wave }), 0);
    EXPECT_TRUE(none.getShownText().isEmpty());
    none.applyChoice("1/4 beat");
    press(none, KeyPress::downKey);
    // Holds when nothing can be undone or the latest step is still "setup", so neither the choice
    // nor the key added a step.
    EXPECT_FALSE(um.canUndo() && um.getUndoDescription() != "setup");

    auto* midi = clipWith("1/16 beat", 0);
    QuantisationChooserComponent mixedKinds(itemsOf({ wave, midi }), 0);
    // The wave clip is left out of the comparison; otherwise this would not be a single type.
    EXPECT_EQ(mixedKinds.getShownText(), "1/16 beat");
}

TEST_F(QuantisationChooserFixture, PicturesOfBothModesWithTheirMenusOpen)
{
    auto* a = clipWith("1/16 beat", 0);
    // Gives the clip a groove as well, so that both modes have an entry to tick.
    a->setGrooveTemplate(GrooveTemplateManager::getInstance()->getTemplateName(0), nullptr);

    for (int mode = 0; mode < 2; ++mode)
    {
        Component holder("chooser picture");
        holder.setBounds(0, 0, 260, mode == 0 ? 330 : 200);
        auto* chooser = new QuantisationChooserComponent(itemsOf({ a }), mode);
        holder.addVisibleChild(chooser);
        chooser->setBounds(10, 8, 180, 22);

        // Starts as a fault, so a menu window or image that never came about fails the check
        // below.
        std::string written, faults = "not painted";
        std::vector<std::string> ticked;
        // The hook runs inside showMenu() and builds the menu window itself, which lets it be
        // painted below its chooser. It captures locals by reference and must therefore be taken
        // off before they go.
        PopupMenu::setShowHook([&](const PopupMenu& menu) {
            std::unique_ptr<PopupWindow> w(menu.createMenuWindow(false));
            if (w != nullptr)
            {
                holder.addVisibleChild(w.get());
                w->setTopLeftPosition(10, 32);
                written = testsupport::writeComponentToPng(holder, mode == 0 ? "quantisation_chooser_menu"
                                                                             : "groove_chooser_menu");
                // the menu shows its items with the clip's setting ticked
                auto image = testsupport::paintComponent(holder);
                if (image != nullptr)
                    faults = testsupport::checkMenuPicture(*image, *w, holder);
                for (int i = 0; i < w->getNumChildComponents(); ++i)
                    if (auto* item = dynamic_cast<MenuItemComponent*>(w->getChildComponent(i)); item && item->isTicked)
                        ticked.push_back(item->text.toCString());
                // The window belongs to the unique_ptr, so it leaves the holder before it is
                // deleted at the end of the hook.
                holder.removeChildComponent(w.get());
            }
            return 0;
        });
        chooser->showMenu();
        PopupMenu::setShowHook(nullptr);
        EXPECT_FALSE(written.empty());
        EXPECT_EQ(faults, "");
        const std::vector<std::string> chosen {
            mode == 0 ? "1/16 beat" : GrooveTemplateManager::getInstance()->getTemplateName(0).toCString()
        };
        EXPECT_EQ(ticked, chosen);
        // The chooser was made with new and the holder lives on the stack, so its children are
        // deleted by hand.
        holder.deleteAllChildren();
    }
}
