/*
 * Gives MIDI tests an edit that is already shown in a window, with short helpers for adding clips
 * and notes. Setup and teardown both clear the shared settings and groove manager, so tests do not
 * affect one another.
 */
#pragma once

#include "library/core/UndoManager.h"
#include "midi/MidiClip.h"
#include "misc/UserSettings.h"
#include "model/GrooveTemplateManager.h"
#include "model/Track.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <memory>

namespace miditest
{
/** An edit at 120 bpm (two beats a second) in a fresh home, shown by a main
    window, with a fresh groove manager over default settings. */
struct MidiEditFixture : public ::testing::Test
{
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit = edittest::makeEdit();
    VOKA::UndoManager& um = edit->getUndoManager();

    MidiEditFixture()
    {
        UserSettings::resetInstanceForTesting();
        delete GrooveTemplateManager::getInstance();
        window.setCurrentEdit(edit.get());
        um.beginNewTransaction("setup");
    }

    ~MidiEditFixture() override
    {
        // The edit is destroyed before the window, being declared after it, so the window must
        // drop its selection and its edit here.
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        delete GrooveTemplateManager::getInstance();
        UserSettings::resetInstanceForTesting();
    }

    Track& track(int i = 0) { return *edit->getTrack(i); }

    MidiClip* addMidiClip(double start, double length, double offset = 0.0, int trackIndex = 0)
    {
        return dynamic_cast<MidiClip*>(edittest::addClip(track(trackIndex), start, length, "midi", offset));
    }

    static void addNote(MidiClip& clip, int pitch, double beat, double length, int velocity = 100)
    {
        // The null undo manager keeps prepared notes out of the undo history.
        clip.getMidiList().addNote(MidiNote(pitch, beat, length, velocity), nullptr);
    }
};
} // namespace miditest
