// The properties area of the running application, locked or not, while the
// object it shows leaves the edit: it must empty and unlock, never go on
// editing an object the edit no longer holds.
#include "tests/misc/AppTestFixture.h"

#include "filters/FilterManager.h"
#include "filters/RackFilterType.h"
#include "filters/vst/VSTPlugin.h"
#include "filters/vst/VSTPluginManager.h"
#include "library/core/UndoManager.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "midi/MidiClip.h"
#include "midi/MidiEventSelectableObject.h"
#include "midi/MidiStrip.h"
#include "model/Edit.h"
#include "model/TempoCommands.h"
#include "model/TempoSequence.h"
#include "tests/plugins/LabState.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/DetailComponentHolder.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"
#include "ui/edit/StripManager.h"

#include <dlfcn.h>
#include <functional>
#include <memory>

using namespace VOKA;

namespace
{
const int command = ModifierKeys::commandModifier;

class PropertiesAreaLock : public shelltest::AppWithAnEditTest
{
protected:
    DetailComponentHolder* area = nullptr;
    void* labHandle = nullptr;

    /** A plug-in for the start's scan to find; the scan costs a child process. */
    void installPlugin(const File& pluginFolder)
    {
        const File lab = pluginFolder.getChildFile("Lab.so");
        ASSERT_TRUE(File(BREVALUNE_TEST_PLUGINS "/Lab.so").copyFileTo(lab));
        VSTPluginManager::setScannerProgram(File(BREVALUNE_VST_SCANNER));
        labHandle = dlopen(lab.fullPath.toCString(), RTLD_NOW);
        ASSERT_NE(labHandle, nullptr);
        auto* state = reinterpret_cast<LabState* (*) ()>(dlsym(labHandle, "labState"))();
        state->numParams = 2;
        state->numPrograms = 2;
        state->numInputs = state->numOutputs = 2;
        state->flags = effFlagsCanReplacing;
        state->category = 1;
    }

    void SetUp() override
    {
        AppWithAnEditTest::SetUp();
        if (HasFatalFailure())
            return;
        area = mainWindow->getDetailComponentHolder();
        ASSERT_NE(area, nullptr);
        ASSERT_GE(edit->getNumTracks(), 4);
    }

    void TearDown() override
    {
        AppWithAnEditTest::TearDown();
        VSTPluginManager::resetForTesting();
        VSTPluginManager::setScannerProgram(File::nonexistent);
        if (labHandle != nullptr)
            dlclose(labHandle);
    }

    void press(int key, int modifiers = 0)
    {
        mainWindow->takeKeyboardFocus();
        input.keyPress(key, modifiers);
        pump.dispatchPending();
    }

    void transaction() { edit->getUndoManager().beginNewTransaction(String()); }

    /** A MIDI clip at 1..5 s on the track, made outside the history, shown
        in the MIDI editor as its panel's "show/hide midi editor" does. */
    MidiClip* openMidiEditor(int trackIndex)
    {
        auto* clip = dynamic_cast<MidiClip*>(
            edit->getTrack(trackIndex)
                ->insertNewClip("notes", "midi", 1.0, 4.0, 0.0, MediaId(), false, false, nullptr));
        EXPECT_NE(clip, nullptr);
        if (clip == nullptr)
            return nullptr;
        edit->getUndoManager().clearUndoHistory();
        clip->setPropertyValue("show editor", "show/hide midi editor");
        edit->flushPendingUpdates();
        pump.dispatchPending();
        return clip;
    }

    /** The clip's strip in the edit window, where its notes are picked. */
    MidiStrip* stripOf(MidiClip& clip)
    {
        edit->flushPendingUpdates();
        pump.dispatchPending();
        auto* strip = dynamic_cast<MidiStrip*>(StripManager::getInstance()->getStripFor(&clip));
        EXPECT_TRUE(strip != nullptr && strip->isShowing());
        return strip;
    }

    /** The clip's strip with note 0 picked and its "Midi Events" panel locked. */
    MidiStrip* pickNoteAndLock(MidiClip& clip)
    {
        auto* strip = stripOf(clip);
        if (strip == nullptr)
            return nullptr;
        strip->selectNote(0, false);
        pump.dispatchPending();
        EXPECT_EQ(area->getDescription(), String("Midi Events"));
        press('p', command);
        EXPECT_TRUE(area->isLocked());
        return strip;
    }

    /** What the edit holds, as its file would: the view is left out. */
    std::string contents() const
    {
        std::unique_ptr<XmlElement> xml(edit->createXml());
        for (auto* c = xml->getFirstChild(); c != nullptr; c = c->getNextSibling())
            if (c->matchesTag("VIEWSTATE"))
            {
                xml->removeChild(c, true);
                break;
            }
        return xml->toDocumentText(String(), false, false, "UTF-8").toCString();
    }

    AudioFilter* findFilter(int id) const
    {
        RefCountedArray<AudioFilter> all;
        edit->getAllFilters(all, true);
        for (auto* f : all)
            if (f->getFilterId() == id)
                return f;
        return nullptr;
    }

    /** A new filter of that type put on the track, outside the history. */
    int addFilter(int trackIndex, const char* type)
    {
        AudioFilterPtr f = FilterManager::createNewFilter(type);
        EXPECT_NE(f, nullptr) << type;
        if (f == nullptr)
            return 0;
        edit->getTrack(trackIndex)->getFilterList().insertFilter(f.get(), 0);
        return f->getFilterId();
    }

    void clickRow(const char* name)
    {
        auto* row = dynamic_cast<ButtonPropertyComponent*>(area->getPanel()->findRow(name));
        ASSERT_NE(row, nullptr) << name;
        input.click(*row->getButton(), 5, 5);
        pump.dispatchPending();
    }

    /** The user's mouse goes over where the panel was, and clicks there. */
    void moveAndClickOver(int x, int y, int w, int h)
    {
        for (int i = 1; i < 4; ++i)
            for (int j = 1; j < 4; ++j)
                input.moveToScreen(x + i * w / 4, y + j * h / 4);
        for (const auto& p : { std::pair<int, int>(w / 2, h / 2), { w / 8, h / 8 }, { w - 10, h - 10 } })
        {
            input.pressAtScreen(x + p.first, y + p.second);
            input.releaseAtScreen(x + p.first, y + p.second);
        }
        pump.dispatchPending();
    }
};
} // namespace

namespace
{
// one test per row of the table below, in its order: each starts its own
// application, so that the rows run side by side
const char* const rowTags[] = { "PatchBayDeleted",
                                "CompressorDeleted",
                                "PluginDeleted",
                                "FilterInsideARackDeleted",
                                "PatchBayInsertionUndone",
                                "ClipDeleted",
                                "ClipCut",
                                "ClipRemovedByItsPanel",
                                "ClipInsertionUndone",
                                "TrackDeleted",
                                "TrackInsertionUndone",
                                "TempoChangeInsertionUndone",
                                "TempoChangeDeleted",
                                "TempoChangeDeletedByItsLockedPanel",
                                "TempoMapReplacementUndone",
                                "RackDeletedFromItsPanel",
                                "NoteDeleted",
                                "NoteDrawingUndone",
                                "NotesTrackDeleted",
                                "SysexEventDeletedByItsPanel",
                                "SysexEventInsertionUndone" };
constexpr int numRows = (int) (sizeof(rowTags) / sizeof(rowTags[0]));

class AnObjectThatLeavesTheEdit : public PropertiesAreaLock, public ::testing::WithParamInterface<int>
{
protected:
    void beforeStart(const File& pluginFolder) override
    {
        if (std::string(rowTags[GetParam()]) == "PluginDeleted")
            installPlugin(pluginFolder);
    }
};
} // namespace

TEST_P(AnObjectThatLeavesTheEdit, EmptiesAndUnlocksTheArea)
{
    TempoSequence& tempo = edit->getTempoSequence();
    testsupport::ScriptedPopupMenus menus;

    // the object the row shows, found again after each step by its id
    int id = 0;
    MediaId elementId;
    RackFilterTypePtr rack;

    const auto insertTempoChange = [&] {
        edit->setCursorPosition(4.0, false);
        press('e', command); // "insert a tempo change at the current cursor position"
        ASSERT_EQ(tempo.getNumTempos(), 2);
    };
    const auto secondTempo = [&]() -> Selectable* { return tempo.getNumTempos() > 1 ? tempo.getTempo(1) : nullptr; };
    const auto filterById = [&]() -> Selectable* { return findFilter(id); };
    // a removed clip or track lives on in the history: only one the edit holds counts
    const auto elementById = [&]() -> Selectable* {
        auto* element = AudioElement::findWithId(elementId);
        if (auto* clip = dynamic_cast<Clip*>(element))
            return clip->getTrack() != nullptr && edit->indexOfTrack(clip->getTrack()) >= 0
                           && clip->getTrack()->containsClip(clip)
                       ? clip
                       : nullptr;
        auto* track = dynamic_cast<Track*>(element);
        return track != nullptr && edit->indexOfTrack(track) >= 0 ? track : nullptr;
    };
    const auto putFilter = [&](int track, const char* type) {
        return [&, track, type] {
            id = addFilter(track, type);
            ASSERT_NE(findFilter(id), nullptr);
        };
    };
    const auto putClip = [&](int track) {
        return [&, track] {
            transaction();
            auto* clip =
                edit->getTrack(track)->insertNewClip("c", "midi", 2.0, 4.0, 0.0, MediaId(), false, false, nullptr);
            transaction();
            ASSERT_NE(clip, nullptr);
            elementId = clip->getMediaId();
        };
    };
    const auto deleteKey = [&] { press(KeyPress::deleteKey); };
    const auto undoKey = [&] { press('z', command); };

    // The event rows pick the one note or sysex event of a MIDI clip on
    // track 2, open in the MIDI editor from the start. Controller events are
    // never picked: they have no panel of their own.
    const std::string tag = rowTags[GetParam()];
    const bool eventRow = tag.rfind("Note", 0) == 0 || tag.rfind("Sysex", 0) == 0;
    if (eventRow)
    {
        auto* clip = openMidiEditor(1);
        ASSERT_NE(clip, nullptr);
        elementId = clip->getMediaId();
    }
    const auto eventsClip = [&] { return dynamic_cast<MidiClip*>(elementById()); };
    // the events object of the clip's strip, once a click has picked the event
    const auto pickedEvent = [&](bool sysex) {
        return [&, sysex]() -> Selectable* {
            auto* clip = eventsClip();
            if (clip == nullptr)
                return nullptr;
            auto& list = clip->getMidiList();
            if ((sysex ? list.getNumSysexEvents() : list.getNumNotes()) != 1)
                return nullptr;
            auto* strip = stripOf(*clip);
            if (strip == nullptr)
                return nullptr;
            if (sysex)
                strip->selectSysexEvent(0, false);
            else
                strip->selectNote(0, false);
            return strip->getSelectedEvents();
        };
    };
    // drawn (one undo step) or there already
    const auto putEvent = [&](bool sysex, bool drawn) {
        return [&, sysex, drawn] {
            auto* clip = eventsClip();
            ASSERT_NE(clip, nullptr);
            auto* um = drawn ? &edit->getUndoManager() : nullptr;
            transaction();
            if (sysex)
            {
                const uint8 bytes[] = { 0xf0, 0x43, 0x10, 0xf7 };
                clip->getMidiList().addSysexEvent(MidiMessage(bytes, 4, 2.0), um);
            }
            else
                clip->getMidiList().addNote(MidiNote(60, 2.0, 1.0, 100), um);
            transaction();
        };
    };

    enum Kind
    {
        removal,   // undo brings it back, redo takes it out again
        insertion, // the removal is the undo of its insertion: redo brings it back
        forGood    // cannot be undone: undo changes nothing
    };

    struct Case
    {
        const char* name;
        std::function<void()> put;           // puts the object in the edit
        std::function<Selectable*()> object; // the object, found in the edit
        std::function<void()> takeOut;       // takes it out, as a user does
        Kind kind;
        int tracksAfter;         // tracks the edit holds once it has gone
        bool lockedOnly = false; // unlocked, the panel follows the selection away
    };
    const int tracks = edit->getNumTracks();
    const Case cases[] = {
        { "a Patch Bay deleted", putFilter(0, "patchbay"), filterById, deleteKey, removal, tracks },
        { "a Compressor deleted", putFilter(1, "compressor"), filterById, deleteKey, removal, tracks },
        { "a plug-in deleted",
          [&] {
              AudioFilterPtr f(new VSTPlugin(String("Lab")));
              edit->getTrack(2)->getFilterList().insertFilter(f.get(), 0);
              id = f->getFilterId();
          },
          filterById, deleteKey, removal, tracks },
        { "a filter inside a rack deleted",
          [&] {
              rack = new RackFilterType(nullptr, edit);
              rack->setName("rack");
              edit->addRackType(rack);
              AudioFilterPtr f = FilterManager::createNewFilter("reverb");
              rack->addFilter(f, 0.5f, 0.5f, true);
              id = f->getFilterId();
              ASSERT_NE(findFilter(id), nullptr);
          },
          filterById, deleteKey, removal, tracks },
        { "a Patch Bay's insertion undone",
          [&] {
              AudioFilterPtr f = FilterManager::createNewFilter("patchbay");
              transaction();
              edit->getTrack(3)->getFilterList().insertFilter(f, 0, true);
              transaction();
              id = f->getFilterId();
          },
          filterById, undoKey, insertion, tracks },
        { "a clip deleted", putClip(1), elementById, deleteKey, removal, tracks },
        { "a clip cut", putClip(2), elementById, [&] { press('x', command); }, removal, tracks },
        { "a clip removed by its panel's delete", putClip(3), elementById,
          [&] {
              menus.chooseText("just remove the clip from the edit");
              clickRow("delete<p>");
          },
          removal, tracks },
        { "a clip's insertion undone", putClip(0), elementById, undoKey, insertion, tracks },
        { "a track deleted", [&] { elementId = edit->getTrack(2)->getMediaId(); }, elementById, deleteKey, removal,
          tracks - 1 },
        { "a track's insertion undone",
          [&] {
              edit->getTrack(1)->insertNewTrackAfter();
              ASSERT_EQ(edit->getNumTracks(), tracks + 1);
          },
          // a redo makes a new track
          [&]() -> Selectable* { return edit->getNumTracks() > tracks ? edit->getTrack(2) : nullptr; }, undoKey,
          insertion, tracks },
        { "a tempo change's insertion undone", insertTempoChange, secondTempo, undoKey, insertion, tracks },
        { "a tempo change deleted", insertTempoChange, secondTempo, deleteKey, removal, tracks },
        { "a tempo change deleted by its panel while a track is selected", insertTempoChange, secondTempo,
          [&] {
              mainWindow->select(edit->getTrack(1), false);
              pump.dispatchPending();
              menus.chooseText("delete this tempo setting");
              clickRow("delete<p>");
          },
          removal, tracks, true },
        { "a tempo map replaced as a MIDI file's import does, then undone",
          [&] {
              TempoSequence imported(tempo);
              ASSERT_NE(imported.insertTempoAtTime(2.0, nullptr), nullptr);
              transaction();
              edit->getUndoManager().perform(new ReplaceTempoSequenceCommand(edit, tempo, imported));
              transaction();
              ASSERT_EQ(tempo.getNumTempos(), 2);
          },
          secondTempo, undoKey, insertion, tracks },
        { "a rack deleted from its panel",
          [&] {
              rack = new RackFilterType(nullptr, edit);
              rack->setName("new rack filter");
              edit->addRackType(rack);
          },
          [&]() -> Selectable* {
              for (int i = edit->getNumRackTypes(); --i >= 0;)
                  if (edit->getRackType(i) == rack)
                      return rack.get();
              return nullptr;
          },
          [&] {
              AlertWindow::queueScriptedKey(KeyPress::returnKey); // "delete"
              clickRow("delete");
          },
          forGood, tracks },
        { "a note deleted", putEvent(false, false), pickedEvent(false), deleteKey, removal, tracks },
        { "a note's drawing undone", putEvent(false, true), pickedEvent(false), undoKey, insertion, tracks },
        // the user picks the track first, which lets go of the note
        { "a note's clip's track deleted", putEvent(false, false), pickedEvent(false),
          [&] {
              mainWindow->select(edit->getTrack(1), false);
              pump.dispatchPending();
              deleteKey();
          },
          removal, tracks - 1, true },
        { "a sysex event deleted by its panel", putEvent(true, false), pickedEvent(true), [&] { clickRow("delete"); },
          removal, tracks },
        { "a sysex event's insertion undone", putEvent(true, true), pickedEvent(true), undoKey, insertion, tracks },
    };

    ASSERT_EQ((int) (sizeof(cases) / sizeof(cases[0])), numRows);
    const Case& k = cases[GetParam()];
    for (const bool locked : { false, true })
    {
        SCOPED_TRACE(std::string(k.name) + (locked ? ", locked" : ""));
        if (k.lockedOnly && !locked)
            continue;
        const std::string beforePut = contents();
        k.put();
        ASSERT_FALSE(HasFatalFailure());
        pump.dispatchPending();

        const auto show = [&] {
            Selectable* object = k.object();
            ASSERT_NE(object, nullptr);
            mainWindow->select(object, false);
            pump.dispatchPending();
            ASSERT_NE(area->getPanel(), nullptr);
            if (locked)
            {
                press('p', command); // "lock/unlock the properties panel"
                ASSERT_TRUE(area->isLocked());
            }
        };
        const auto expectEmptyAfterMouse = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_TRUE(area->isShowingNothing()) << "still shows " << area->getDescription().toCString();
            EXPECT_FALSE(area->isLocked());
            moveAndClickOver(area->getScreenX(), area->getScreenY(), area->getWidth(), area->getHeight());
            EXPECT_TRUE(area->isShowingNothing()) << "shows " << area->getDescription().toCString();
            EXPECT_EQ(area->getDescription(), String("(nothing currently selected)"));
            EXPECT_FALSE(area->isLocked());
        };

        show();
        ASSERT_FALSE(HasFatalFailure());
        const std::string beforeTakeOut = contents();
        k.takeOut();
        ASSERT_FALSE(HasFatalFailure());
        pump.dispatchPending();
        expectEmptyAfterMouse("taken out");
        EXPECT_EQ(k.object(), nullptr) << "still in the edit";
        EXPECT_EQ(edit->getNumTracks(), k.tracksAfter);

        if (k.kind == forGood)
        {
            const std::string gone = contents();
            press('z', command);
            EXPECT_EQ(contents(), gone) << "the undo acted on something else";
            EXPECT_EQ(k.object(), nullptr);
        }
        else if (k.kind == insertion)
        {
            EXPECT_EQ(contents(), beforePut) << "the undone insertion left the edit changed";
            press('y', command); // back, and shown again: then undone once more
            show();
            ASSERT_FALSE(HasFatalFailure());
            press('z', command);
            expectEmptyAfterMouse("the insertion undone again");
            EXPECT_EQ(contents(), beforePut);
        }
        else
        {
            press('z', command);
            EXPECT_EQ(contents(), beforeTakeOut) << "the undo did not bring back exactly what went";
            show(); // back, and shown again: then redone
            ASSERT_FALSE(HasFatalFailure());
            press('y', command);
            expectEmptyAfterMouse("the removal redone");
            EXPECT_EQ(edit->getNumTracks(), k.tracksAfter);
            press('z', command);
            EXPECT_EQ(contents(), beforeTakeOut);
        }

        // the tempo rows each start from the one first setting, the event
        // rows from an empty clip
        area->setLocked(false);
        mainWindow->deselectAll();
        while (tempo.getNumTempos() > 1)
            tempo.removeTempo(1, nullptr, false);
        if (auto* clip = eventRow ? eventsClip() : nullptr)
            clip->getMidiList().clear(nullptr);
        edit->getUndoManager().clearUndoHistory();
        pump.dispatchPending();
    }
}

INSTANTIATE_TEST_SUITE_P(PropertiesAreaLock, AnObjectThatLeavesTheEdit, ::testing::Range(0, numRows),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(rowTags[info.param]); });

TEST_F(PropertiesAreaLock, ALockedNotePanelKeepsEditingItsNoteWhileTheNoteStays)
{
    // the clip's other events come and go around the shown note; the
    // locked rows go on editing it
    MidiClip* clip = openMidiEditor(1);
    ASSERT_NE(clip, nullptr);
    auto& list = clip->getMidiList();
    list.addNote(MidiNote(60, 1.0, 1.0, 100), nullptr);
    list.addNote(MidiNote(64, 3.0, 1.0, 90), nullptr);
    list.insertControllerEvent(7, 2.0, 100 << 7, nullptr);
    const uint8 bytes[] = { 0xf0, 0x43, 0x10, 0xf7 };
    list.addSysexEvent(MidiMessage(bytes, 4, 2.5), nullptr);
    const int shownId = list.getNote(0)->id, otherId = list.getNote(1)->id;

    auto* strip = pickNoteAndLock(*clip);
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(area->isLocked());

    auto& um = edit->getUndoManager();
    const auto row = [&](const char* name) {
        EXPECT_TRUE(area->isLocked());
        EXPECT_EQ(area->getDescription(), String("Midi Events"));
        auto* found = area->getPanel() != nullptr ? area->getPanel()->findRow(name) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    const auto shown = [&] { return list.getNoteWithId(shownId); };
    const auto step = [&](const std::function<void()>& change) {
        transaction();
        change();
        transaction();
        pump.dispatchPending();
    };

    // typed into the locked rows
    if (auto* pitch = row("pitch"))
        pitch->setValue("62");
    pump.dispatchPending();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->noteNumber, 62);

    struct Change
    {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        { "a controller event removed",
          [&] { step([&] { list.removeControllerEvent(list.getControllerEvent(0), &um); }); } },
        { "the controller event's removal undone", [&] { press('z', command); } },
        { "a controller event drawn", [&] { step([&] { list.insertControllerEvent(7, 4.0, 10 << 7, &um); }); } },
        { "the sysex event removed", [&] { step([&] { list.removeSysexEvent(list.getSysexEvent(0), &um); }); } },
        { "the other note removed", [&] { step([&] { list.removeNote(list.getNoteWithId(otherId), &um); }); } },
        { "a note drawn", [&] { step([&] { list.addNote(MidiNote(70, 5.0, 1.0, 80), &um); }); } },
        { "the shown note moved", [&] { step([&] { list.moveNote(shown(), 2.0, 0.5, &um); }); } },
        { "the move undone", [&] { press('z', command); } },
    };
    for (const Change& c : changes)
    {
        SCOPED_TRACE(c.name);
        c.apply();
        pump.dispatchPending();
        ASSERT_NE(shown(), nullptr);
        if (auto* pitch = row("pitch"))
        {
            EXPECT_TRUE(pitch->getValue().startsWith("62\"")) << pitch->getValue().toCString();
        }
    }
    EXPECT_EQ(list.getNumControllerEvents(), 2);
    EXPECT_EQ(list.getNumSysexEvents(), 0);
    EXPECT_EQ(list.getNumNotes(), 2);

    if (auto* velocity = row("velocity"))
        velocity->setValue("77");
    pump.dispatchPending();
    EXPECT_EQ(shown()->velocity, 77);
    EXPECT_EQ(shown()->startBeat, 1.0);
    EXPECT_TRUE(area->isLocked());
}

TEST_F(PropertiesAreaLock, ALockedNotePanelEmptiesWhenItsStripGoes)
{
    // the picked events live in the clip's strip, which goes once the user
    // scrolls far from the clip; the edit itself does not change
    MidiClip* clip = openMidiEditor(1);
    ASSERT_NE(clip, nullptr);
    clip->getMidiList().addNote(MidiNote(60, 1.0, 1.0, 100), nullptr);
    auto* strip = pickNoteAndLock(*clip);
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(area->isLocked());

    const SelectableHandle events(strip->getSelectedEvents());
    edit->setViewRange(300.0, 337.0, false);
    edit->flushPendingUpdates();
    pump.advance(5000);
    pump.dispatchPending();
    ASSERT_FALSE(events.isValid()) << "the strip stayed";
    EXPECT_TRUE(area->isShowingNothing()) << "still shows " << area->getDescription().toCString();
    EXPECT_FALSE(area->isLocked());
    EXPECT_EQ(clip->getMidiList().getNumNotes(), 1);
}
