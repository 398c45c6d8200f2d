/*
 * Drives the sampler's editor the way a user would, with clicks, drags, drops and pastes, and
 * checks the result in the sampler behind it, in the texts and alerts shown, or in a rendered
 * picture. The fixture puts a real edit with one sampler on screen and feeds it generated WAV
 * files. Answers to file choosers and alerts are queued before the action that asks for them, and
 * the message pump is run after a click so that its effect arrives. A test that changes the
 * sampler directly calls refresh before it looks at the editor again. The last test stands apart
 * from the fixture and checks the property rows for one and for two samplers.
 */
#include "filters/FilterManager.h"
#include "filters/SamplerComponent.h"
#include "filters/SamplerFilter.h"
#include "library/core/XmlElement.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "misc/ColourScheme.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseEvent.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "misc/TempDirectory.h"
#include "platform/filechooser/FileChooserService.h"
#include "playback/SampleBuffer.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "tests/support/WaitLimit.h"
#include "tests/wave/WaveTestHelpers.h"
#include "ui/FilePreviewComponent.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"
#include "wave/AudioFile.h"
#include "wave/AudioFormatManager.h"
#include "wave/WaveOverview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
constexpr int projectId = 0x5c;
constexpr double rate = 44100.0;

/** A sampler on the first track of an edit on screen whose project holds
    generated one-second WAV files; its editor is 900 x 210. */
struct SamplerEditorFixture : public ::testing::Test
{
    // Members are built in this order and destroyed in reverse, so the temporary home is there
    // before the window and the project and outlives both.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    ProjectPtr project = testsupport::makeTestProject(projectId, "sampler");
    std::unique_ptr<Edit> edit;
    // This pointer keeps the filter alive. The plain sampler pointer below is only a view of the
    // same object and is good until TearDown clears this one.
    AudioFilterPtr filter;
    SamplerFilter* sampler = nullptr;
    std::unique_ptr<SamplerComponent> editor;
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;
    // Counts up from 1 with each addWavItem. Tests that choose their own item numbers take 50, and
    // the edit has 900, which keeps them apart from these.
    int nextItem = 1;

    void SetUp() override
    {
        TempDirectory::resetInstanceForTesting();
        // The chooser backend is shared by the whole process, so the old one is kept here for
        // TearDown to put back.
        previousChooser = filechooser::setBackend(chooser);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        // Clears what an earlier test may have copied. The next getInstance makes a new, empty
        // clipboard.
        delete Clipboard::getInstance();

        auto item = testsupport::addTestItem(*project, 900, "edit", "song");
        edit = std::make_unique<Edit>(item);
        // The smallest edit that will do: one empty track, so that getTrack(0) below has something
        // to return.
        XmlElement e("EDIT");
        e.appendChild(new XmlElement("TRACK"));
        edit->restoreFromXml(e);
        window.setCurrentEdit(edit.get());

        filter = FilterManager::createNewFilter("sampler");
        sampler = dynamic_cast<SamplerFilter*>(filter.get());
        ASSERT_NE(sampler, nullptr);
        edit->getTrack(0)->getFilterList().insertFilter(filter.get(), 0);
        makeEditor();
    }

    void TearDown() override
    {
        // The order matters: the editor works on the sampler, and the window shows the edit, so
        // both let go before the filter and the edit are destroyed.
        editor.reset();
        window.setCurrentEdit(nullptr);
        // A test may leave the filter prepared for playback, as the keyboard test does. Each
        // remaining user is released before the reference is dropped.
        while (filter->getNumUsers() > 0)
            filter->releaseFromPlayback();
        filter = nullptr;
        edit.reset();
        AudioFile::closeAllFiles();
        TempDirectory::resetInstanceForTesting();
        filechooser::setBackend(previousChooser);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        delete Clipboard::getInstance();
    }

    void makeEditor()
    {
        Array<Selectable*> items;
        items.add(sampler);
        editor = std::make_unique<SamplerComponent>(items);
        // The layout test's numbers and the font size in the empty editor's text both follow from
        // this size.
        editor->setBounds(0, 0, 900, 210);
    }

    File writeWav(const std::string& name, int frames = (int) rate)
    {
        File f(project->getProjectDirectory().getChildFile(name.c_str()));
        wavetests::Channels ch(1, std::vector<int>((size_t) frames));
        for (int i = 0; i < frames; ++i)
        {
            // The level swells between 0.2 and 0.9 of full scale, so the tone never clips.
            const double envelope = 0.2 + 0.7 * std::fabs(std::sin(i * 3.0 / rate)); // a shape to see
            // The 16-bit value goes into the upper half of the int. The shift is done unsigned
            // because shifting a negative int left was undefined before C++20.
            ch[0][(size_t) i] = (int) ((unsigned) (int) std::lround(envelope * std::sin(i * 0.05) * 32767.0) << 16);
        }
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(wavetests::writeAudio(f, AudioFormatManager::getInstance()->getWavFormat(), 16, rate, ch));
        return f;
    }

    MediaId addWavItem(const std::string& name, int frames = (int) rate)
    {
        const File f = writeWav(name, frames);
        // The item takes the file's name without its extension, so "kick.wav" is listed as "kick".
        // The id returned below carries the same number, and only then does the counter move on.
        testsupport::addTestItem(*project, nextItem, "wave", f.getFileNameWithoutExtension(), f.fullPath);
        return MediaId(nextItem++, projectId);
    }

    // All n sounds share one source and are named s0, s1 and so on. addSound answers with an empty
    // string when it worked. The sounds go in behind the editor's back, so it has to be refreshed
    // at the end.
    void addSounds(int n, const MediaId& source)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(sampler->addSound(source, "s" + String(i), 0.0, 0.0, 0.0), String());
        editor->refresh();
    }

    /** The editor as it looks over the properties area. */
    /** The editor as it shows, over the properties panel's background. */
    std::unique_ptr<Image> onPanel()
    {
        auto sheet = std::make_unique<Image>(editor->getWidth(), editor->getHeight(), true);
        GraphicsContext g(*sheet);
        g.fillAll(SchemeColours::propertyPanelBackground);
        auto image = editor->createImageOfComponent();
        g.drawImageAt(image.get(), 0, 0);
        return sheet;
    }

    void writeOnPanel(const char* name) { testsupport::writeImageToPng(*onPanel(), name); }

    // The position is relative to c and may lie outside it, as it does when a drag leaves the
    // component.
    static MouseEvent at(Component& c, int x, int y) { return MouseEvent(x, y, ModifierKeys(), &c); }
};
} // namespace

TEST_F(SamplerEditorFixture, TheLayoutFollowsTheSize)
{
    // The numbers fit together at 900 x 210: the list takes a quarter of the width, 225, and the
    // three buttons share it at 75 each. Their bottom, 188 + 22, is the editor's, and the
    // keyboard, the waveform and the volume knob all end at x = 900.
    struct Row
    {
        const char* what;
        Component* c;
        int x, y, w, h;
    } rows[] = {
        { "list", &editor->getList(), 0, 0, 225, 185 },
        { "add", &editor->getButton("add.."), 0, 188, 75, 22 },
        { "remove", &editor->getButton("remove"), 75, 188, 75, 22 },
        { "rename", &editor->getButton("rename"), 150, 188, 75, 22 },
        { "keyboard", &editor->getKeyboard(), 234, 90, 666, 50 },
        { "waveform", &editor->getWaveform(), 234, 144, 666, 36 },
        { "vol", &editor->getVolKnob(), 851, 0, 49, 63 },
        { "pan", &editor->getPanKnob(), 802, 0, 49, 63 },
        { "ignore release", &editor->getButton("ignore release"), 685, 27, 108, 20 },
    };
    for (auto& r : rows)
    {
        EXPECT_EQ(r.c->getX(), r.x) << r.what;
        EXPECT_EQ(r.c->getY(), r.y) << r.what;
        EXPECT_EQ(r.c->getWidth(), r.w) << r.what;
        EXPECT_EQ(r.c->getHeight(), r.h) << r.what;
    }
}

TEST_F(SamplerEditorFixture, WithNoSoundsItExplainsHowToAddThem)
{
    EXPECT_TRUE(editor->getInfoText().startsWith("To add samples to this sampler, you can:"));
    EXPECT_TRUE(editor->getInfoText().endsWith(" - drag-and-drop audio files onto the sampler from your file manager"));
    EXPECT_FALSE(editor->getVolKnob().isVisible());
    EXPECT_FALSE(editor->getPanKnob().isVisible());
    EXPECT_FALSE(editor->getButton("ignore release").isVisible());
    EXPECT_FALSE(editor->getButton("remove").isActive());
    EXPECT_FALSE(editor->getButton("rename").isActive());
    EXPECT_TRUE(editor->getButton("add..").isActive());
    // No sound at all is not the same as a sound whose file is missing, so the button stays hidden
    // here.
    EXPECT_FALSE(editor->getWaveform().getFindMissingButton().isVisible());
    // Without a selected sound the markers have no width, so there is nothing to see or to grab.
    EXPECT_EQ(editor->getRangeMarker().getWidth(), 0);
    EXPECT_EQ(editor->getRootMarker().getWidth(), 0);
    writeOnPanel("sampler_editor_empty");

    // The explanation is written right of the list, from the top, in a font
    // sized to the editor and squeezed a little.
    auto picture = onPanel();
    const int x = editor->getList().getRight() + 12;
    // Draws the given text with the font and place the editor should use, and tells how well that
    // ink matches the picture. The font height is 210 * 0.08 = 16.8.
    auto written = [&](const String& text) {
        return testsupport::inkMatch(
            *picture,
            [&](GraphicsContext& g) {
                Font font(editor->getHeight() * 0.08f, Font::plain);
                font.setHorizontalScale(0.9f);
                g.setFont(font);
                g.drawMultiLineText(text, x, 1, editor->getWidth() - x);
            },
            Colour(0xff000000u));
    };
    EXPECT_GT(written(editor->getInfoText()), 0.9);
    // A different sentence in the same place must score clearly lower, or the high score above
    // would prove nothing.
    EXPECT_LT(written("To add sounds to this sampler, drag them here"), 0.7);
}

TEST_F(SamplerEditorFixture, AnImportedFirstSoundIsSelectedWithTheDefaults)
{
    const File f = writeWav("kick.wav");
    ASSERT_TRUE(editor->importFile(f));
    ASSERT_EQ(sampler->getNumSounds(), 1);
    EXPECT_EQ(editor->getSelectedSound(), 0);
    EXPECT_EQ(sampler->getSoundName(0), "kick");
    // The default range is 48 to 96 with the root in the middle, 72.
    EXPECT_EQ(sampler->getSoundMinNote(0), 48);
    EXPECT_EQ(sampler->getSoundMaxNote(0), 96);
    EXPECT_EQ(sampler->getSoundKeyNote(0), 72);
    EXPECT_EQ(sampler->getSoundGainDb(0), 0.0f);
    EXPECT_EQ(sampler->getSoundPan(0), 0.0f);

    auto& kb = editor->getKeyboard();
    // The markers answer in the editor's coordinates, so the keyboard's own x is added. Half of
    // noteToX(1) and one pixel more lead from the key's left edge to its centre.
    EXPECT_EQ(editor->getRangeMarker().getLowKeyX(), kb.getX() + kb.noteToX(48) + kb.noteToX(1) / 2 + 1);
    EXPECT_EQ(editor->getRootMarker().getRootKeyX(), kb.getX() + kb.noteToX(72) + kb.noteToX(1) / 2 + 1);
    EXPECT_TRUE(editor->getVolKnob().isVisible());
    EXPECT_TRUE(editor->getButton("remove").isActive());
    EXPECT_NE(editor->getWaveform().getOverview(), nullptr);
    EXPECT_FALSE(editor->getWaveform().getFindMissingButton().isVisible());
    EXPECT_TRUE(editor->getInfoText().contains("\nKey range:  "));
    EXPECT_TRUE(editor->getInfoText().contains("kick.wav"));

    // a file the project can't take: the alert, nothing added
    File text(project->getProjectDirectory().getChildFile("notes.txt"));
    ASSERT_TRUE(text.replaceWithText("hello"));
    // The key has to be waiting before importFile is called, because the alert is shown and
    // answered inside that call.
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    EXPECT_FALSE(editor->importFile(text));
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, "Couldn't import this audio file");
    EXPECT_EQ(sampler->getNumSounds(), 1);
}

TEST_F(SamplerEditorFixture, AddAsksForAWaveOrAiffFileAndIgnoresOthers)
{
    File text(project->getProjectDirectory().getChildFile("notes.txt"));
    ASSERT_TRUE(text.replaceWithText("hello"));
    // The queued path is what the chooser will answer once the click has been dispatched by the
    // pump.
    chooser->queuePath(text.fullPath.toCString());
    editor->getButton("add..").triggerClick();
    pump.dispatchPending();
    EXPECT_EQ(sampler->getNumSounds(), 0);
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0); // silently

    const File f = writeWav("snare.wav");
    chooser->queuePath(f.fullPath.toCString());
    editor->getButton("add..").triggerClick();
    pump.dispatchPending();
    ASSERT_EQ(sampler->getNumSounds(), 1);
    EXPECT_EQ(sampler->getSoundName(0), "snare");
    // Both clicks asked for a file, the one with the text file too, so the file was turned down
    // after the choice.
    ASSERT_EQ(chooser->getRequests().size(), 2u);
    EXPECT_EQ(chooser->getRequests()[1].title, "Load audio file into sampler");
    EXPECT_EQ(getLastPath("lastSamplerDir").fullPath, f.fullPath);
}

TEST_F(SamplerEditorFixture, DroppedFilesAreImportedLastFirstUntilOneIsRefused)
{
    // A sampler takes 32 sounds, so 31 leave room for one of the three files.
    addSounds(31, addWavItem("base.wav"));
    StringArray files;
    for (auto* name : { "a.wav", "b.wav", "c.wav" })
        files.add(writeWav(name).fullPath);
    // The drop counts as handled even though not all files fit. "c" takes the last place, "b" is
    // refused, and that ends the loop.
    EXPECT_TRUE(editor->filesDropped(files, 10, 10));
    ASSERT_EQ(sampler->getNumSounds(), 32);
    EXPECT_EQ(sampler->getSoundName(31), "c");
    EXPECT_EQ(window.getLastBubbleText(), "Can't load any more samples");
    // "a" was never tried
    int items = 0;
    // An import adds a project item named after the file, so the lack of an item "a" shows that
    // the file was not even started on.
    for (int i = 0; i < project->getNumItems(); ++i)
        items += project->getItem(i)->getName() == "a" ? 1 : 0;
    EXPECT_EQ(items, 0);
}

TEST_F(SamplerEditorFixture, DraggingTheRangeKeepsItOrderedAndTheRootFollowsTheMouse)
{
    addSounds(1, addWavItem("tone.wav"));
    auto& kb = editor->getKeyboard();
    auto& range = editor->getRangeMarker();
    // Two pixels into the note's key, in the editor's coordinates. Mouse events are relative to
    // the marker, so the marker's own x is taken off at each use.
    const auto keyboardXOfNote = [&](int note) { return kb.getX() + kb.noteToX(note) + 2; };

    // the low end dragged past the high end: the high end (96) becomes the low
    range.mouseDown(at(range, 5, 5));
    range.mouseDrag(at(range, keyboardXOfNote(110) - range.getX(), 5));
    EXPECT_EQ(sampler->getSoundMinNote(0), 96);
    EXPECT_EQ(sampler->getSoundMaxNote(0), 110);
    // The key under the mouse is held down during the drag, and mouseUp has to let it go again.
    EXPECT_TRUE(kb.getKeysDown()[110]);
    range.mouseUp(at(range, 5, 5));
    EXPECT_TRUE(kb.getKeysDown().isEmpty());
    // Brings the marker to the new range, 96 to 110. The next press is worked out from the
    // marker's width, so it would miss the high end without this.
    editor->refresh();
    EXPECT_EQ(range.getLowKeyX(), kb.getKeyCentreX(96));

    // the right half moves the high end, the low end fixed
    range.mouseDown(at(range, range.getWidth() - 5, 5));
    range.mouseDrag(at(range, keyboardXOfNote(40) - range.getX(), 5));
    // The range is now dragged across the other way: the high end passes the fixed 96 and becomes
    // the low end at 40, while 96 becomes the high one.
    EXPECT_EQ(sampler->getSoundMinNote(0), 40);
    EXPECT_EQ(sampler->getSoundMaxNote(0), 96);
    range.mouseUp(at(range, 5, 5));

    auto& root = editor->getRootMarker();
    root.mouseDown(at(root, 3, 3));
    root.mouseDrag(at(root, keyboardXOfNote(60) - root.getX(), 3));
    EXPECT_EQ(sampler->getSoundKeyNote(0), 60);
    // Moving the root must leave both ends of the range as they were.
    EXPECT_EQ(sampler->getSoundMinNote(0), 40);
    EXPECT_EQ(sampler->getSoundMaxNote(0), 96);
}

TEST_F(SamplerEditorFixture, DraggingTheWaveformsEndsNeverLeavesLessThanTheShortestSection)
{
    addSounds(1, addWavItem("tone.wav"));
    auto& wave = editor->getWaveform();
    const int w = wave.getWidth();
    // A section may not get shorter than 32 samples, which is about 0.0007 seconds at this rate.
    const double shortest = 32.0 / rate;
    struct Case
    {
        const char* what;
        // Each case starts from the section 0.25 to 0.75. Dragging the start keeps the end, so a
        // start stopped at 0 gives length 0.75, and one pushed too far stops just short of 0.75.
        // Dragging the end keeps the start at 0.25, and half the x gives half the length.
        int pressX, dragX;
        double start, length;
    } cases[] = {
        { "start far left of the file's start", 10, -2000, 0.0, 0.75 },
        { "end past the start edge", w - 10, -5, 0.25, shortest },
        { "end onto the left edge", w - 10, 0, 0.25, shortest },
        { "start past the end edge", 10, w + 50, 0.75 - shortest, shortest },
        { "end to the middle", w - 10, (w - 10) / 2, 0.25, 0.25 },
    };
    for (auto& c : cases)
    {
        // Each drag changes the section, so it is set back and shown again before the next case.
        sampler->setSoundSection(0, 0.25, 0.5);
        editor->refresh();
        // The pointer is moved to the spot before the press, as a real mouse would be.
        wave.mouseMove(at(wave, c.pressX, 10));
        wave.mouseDown(at(wave, c.pressX, 10));
        wave.mouseDrag(at(wave, c.dragX, 10));
        // Times may differ by one sample, since a position in pixels seldom falls on an exact
        // time.
        EXPECT_NEAR(sampler->getSoundStartTime(0), c.start, 1.0 / rate) << c.what;
        EXPECT_NEAR(sampler->getSoundLength(0), c.length, 1.0 / rate) << c.what;
    }

    // the middle drags nothing
    sampler->setSoundSection(0, 0.25, 0.5);
    // Halfway along, the press is far from both ends, so the drag that follows must leave the
    // length at 0.5.
    wave.mouseMove(at(wave, w / 2, 10));
    wave.mouseDown(at(wave, w / 2, 10));
    wave.mouseDrag(at(wave, 0, 10));
    EXPECT_NEAR(sampler->getSoundLength(0), 0.5, 1.0 / rate);
}

TEST_F(SamplerEditorFixture, RenamingTakesTheTrimmedNameOnlyOnOk)
{
    addSounds(1, addWavItem("tone.wav"));
    struct Case
    {
        bool ok;
        // A key other than 0 is pressed in the alert. With 0 the text is typed and a button is
        // used instead, so the second case shows that cancel throws away a name already entered.
        // The two refusals come first, while the name is still "s0".
        int key;
        const char* typed;
        const char* result;
    } cases[] = {
        { false, KeyPress::escapeKey, "ignored", "s0" },
        { false, 0, "also ignored", "s0" },
        { true, 0, "  Snare  ", "Snare" },
    };
    for (auto& c : cases)
    {
        if (c.key != 0)
            AlertWindow::queueScriptedKey(c.key);
        else
        {
            StringArray fields;
            // The fields are given in pairs, the name of the text box and then what to type into
            // it.
            fields.add("nm");
            fields.add(c.typed);
            AlertWindow::queueScriptedButton(c.ok ? "ok" : "cancel", fields);
        }
        editor->getButton("rename").triggerClick();
        pump.dispatchPending();
        EXPECT_EQ(sampler->getSoundName(0), c.result) << c.typed;
    }
    ASSERT_GE(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, "Rename sample");
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, "Enter a new name for this sample:");
}

TEST_F(SamplerEditorFixture, PastedClipsBecomeSoundsUntilTheSamplerIsFull)
{
    const MediaId a = addWavItem("a.wav"), b = addWavItem("b.wav");
    XmlElement set("CLIPSET");
    auto* first = new XmlElement("CLIP");
    first->setAttribute("source", a.toString());
    first->setAttribute("name", "verse");
    first->setAttribute("offset", 0.125);
    first->setAttribute("length", 0.5);
    // The gain sits on a CLIP nested in the first clip and not on the clip itself. The second clip
    // has none, and its sound must come out at 0 dB.
    auto* saved = new XmlElement("CLIP");
    saved->setAttribute("gain", -6.0);
    first->appendChild(saved);
    set.appendChild(first);
    auto* second = new XmlElement("CLIP");
    second->setAttribute("source", b.toString());
    second->setAttribute("name", "chorus");
    second->setAttribute("offset", 0.0);
    set.appendChild(second);
    Clipboard::getInstance()->addItem(&set);

    Array<Selectable*> items;
    items.add(sampler);
    // Pasting goes through the selectable class with the sampler as the selection.
    ASSERT_TRUE(sampler->getSelectableClass()->pasteInto(items));
    ASSERT_EQ(sampler->getNumSounds(), 2);
    EXPECT_EQ(sampler->getSoundSource(0), a);
    EXPECT_EQ(sampler->getSoundName(0), "verse");
    EXPECT_NEAR(sampler->getSoundStartTime(0), 0.125, 1e-6);
    EXPECT_NEAR(sampler->getSoundLength(0), 0.5, 1e-6);
    EXPECT_EQ(sampler->getSoundGainDb(0), -6.0f);
    EXPECT_EQ(sampler->getSoundSource(1), b);
    EXPECT_EQ(sampler->getSoundGainDb(1), 0.0f);
    EXPECT_NEAR(sampler->getSoundLength(1), 1.0, 1e-3); // no length: the rest of the file

    // 31 sounds: the first clip fills it, the second is refused and ends the set
    while (sampler->getNumSounds() < 31)
        sampler->addSound(a, "x", 0.0, 0.0, 0.0);
    // The clipboard still holds both clips. The paste reports success because one of them went in,
    // although the other was refused.
    ASSERT_TRUE(sampler->getSelectableClass()->pasteInto(items));
    EXPECT_EQ(sampler->getNumSounds(), 32);
    EXPECT_EQ(sampler->getSoundName(31), "verse");
    // Must hold before the last entry is read, since an empty list would give the index -1.
    ASSERT_GT(window.getErrorBubbleTexts().size(), 0);
    EXPECT_EQ(window.getErrorBubbleTexts()[window.getErrorBubbleTexts().size() - 1], "Can't load any more samples");

    // nothing to paste: the base's answer
    delete Clipboard::getInstance();
    // False tells the caller that nothing was pasted.
    EXPECT_FALSE(sampler->getSelectableClass()->pasteInto(items));
}

TEST_F(SamplerEditorFixture, AMissingFileIsFoundAgainThroughANewProjectItem)
{
    File gone(project->getProjectDirectory().getChildFile("gone.wav"));
    // The item points to a file that was never written. addSound accepts it all the same, and the
    // loss only shows in the editor, as a waveform without an overview.
    testsupport::addTestItem(*project, 50, "wave", "gone", gone.fullPath);
    ASSERT_EQ(sampler->addSound(MediaId(50, projectId), "gone", 0.0, 0.0, 0.0), String());
    editor->refresh();
    auto& wave = editor->getWaveform();
    EXPECT_EQ(wave.getOverview(), nullptr);
    EXPECT_TRUE(wave.getFindMissingButton().isVisible());

    const File found = writeWav("found.wav");
    chooser->queuePath(found.fullPath.toCString());
    wave.getFindMissingButton().triggerClick();
    pump.dispatchPending();
    const MediaId source = sampler->getSoundSource(0);
    auto item = project->getItemForId(source);
    ASSERT_NE(item, nullptr);
    // The sound is moved to a new item made for the found file, and item 50 is no longer its
    // source.
    EXPECT_NE(source, MediaId(50, projectId));
    EXPECT_EQ(item->getName(), "found");
    EXPECT_EQ(item->getType(), "wave");
    editor->refresh();
    EXPECT_NE(wave.getOverview(), nullptr);
    EXPECT_FALSE(wave.getFindMissingButton().isVisible());

    // a chosen file that is no audio file changes nothing
    sampler->setSoundSource(0, MediaId(50, projectId));
    File text(project->getProjectDirectory().getChildFile("notes.txt"));
    ASSERT_TRUE(text.replaceWithText("hello"));
    chooser->queuePath(text.fullPath.toCString());
    wave.getFindMissingButton().triggerClick();
    pump.dispatchPending();
    EXPECT_EQ(sampler->getSoundSource(0), MediaId(50, projectId));
}

namespace
{
/** A chooser that, while it runs, picks the file in the audio preview panel
    it was handed, then answers that file. */
class PreviewingChooser : public filechooser::FileChooserBackend
{
public:
    explicit PreviewingChooser(File f) : toChoose(std::move(f)) {}

    std::string run(const filechooser::Request& request) override
    {
        titles.push_back(request.title);
        // The pointer is first taken as the general info component and then tested for the audio
        // panel. Another kind of panel, or none, gives null and is noted as text, so the test
        // fails with a message and not with a crash.
        auto* panel = dynamic_cast<FilePreviewComponent*>(static_cast<FileBrowserInfoComponent*>(request.preview));
        if (panel == nullptr)
            described.push_back("no preview panel");
        else
        {
            // The panel only has something to say about the file after it has been told of the
            // selection, so the text is read afterwards.
            panel->selectedFileChanged(toChoose);
            described.push_back(panel->getInfoText().toCString());
        }
        return toChoose.fullPath.toCString();
    }

    File toChoose;
    // Both grow by one entry with each run, so the same index in the two belongs to the same
    // request.
    std::vector<std::string> titles, described;
};
} // namespace

TEST_F(SamplerEditorFixture, BothChoosersShowTheAudioPreviewPanel)
{
    // Choosing a file in the panel would otherwise be able to start playback during the test.
    UserSettings::getInstance()->setBool("audioPreviewAutoPlay", false);
    File gone(project->getProjectDirectory().getChildFile("gone.wav"));
    testsupport::addTestItem(*project, 50, "wave", "gone", gone.fullPath);
    ASSERT_EQ(sampler->addSound(MediaId(50, projectId), "gone", 0.0, 0.0, 0.0), String());
    editor->refresh();

    auto previewing = std::make_shared<PreviewingChooser>(writeWav("found.wav"));
    // Takes the place of the fixture's scripted chooser for the two clicks. The test keeps its own
    // pointer to read the notes from afterwards.
    filechooser::setBackend(previewing);
    editor->getWaveform().getFindMissingButton().triggerClick();
    pump.dispatchPending();
    editor->getButton("add..").triggerClick();
    pump.dispatchPending();
    filechooser::setBackend(chooser);

    EXPECT_EQ(previewing->titles, (std::vector<std::string> { "Select the new file that this sample should use",
                                                              "Load audio file into sampler" }));
    ASSERT_EQ(previewing->described.size(), 2u);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the text begins with these lines.
    for (const auto& text : previewing->described)
        EXPECT_EQ(text.rfind("found.wav\n\nWAV file\n", 0), 0u) << text;

    // and what was chosen is still taken
    EXPECT_EQ(sampler->getNumSounds(), 2);
    // The two choices had different effects: the first gave sound 0 a new source, the second added
    // sound 1.
    EXPECT_EQ(sampler->getSoundName(1), "found");
    EXPECT_NE(sampler->getSoundSource(0), MediaId(50, projectId));
}

TEST_F(SamplerEditorFixture, TheKnobsSetGainAndPan)
{
    // Two sounds, so that a change to the selected one can be told from a change to both.
    addSounds(2, addWavItem("tone.wav"));
    editor->selectSound(1);
    pump.dispatchPending();
    EXPECT_EQ(editor->getVolKnob().getTextFromValue(0.0f), "+0.0 dB");
    editor->getVolKnob().setValue(-6.5f);
    pump.dispatchPending();
    EXPECT_EQ(sampler->getSoundGainDb(1), -6.5f);
    // Gain and pan are set together on the sampler, so each knob has to pass on the other's
    // present value. This line checks it for the gain knob, and the gain check after the pan
    // change does the same the other way round.
    EXPECT_EQ(sampler->getSoundPan(1), 0.0f);
    EXPECT_EQ(editor->getVolKnob().getValueText(), "-6.5 dB");
    editor->getPanKnob().setValue(0.5f);
    pump.dispatchPending();
    EXPECT_EQ(sampler->getSoundPan(1), 0.5f);
    EXPECT_EQ(sampler->getSoundGainDb(1), -6.5f);
    EXPECT_EQ(editor->getPanKnob().getValueText(), "0.5");
    EXPECT_EQ(sampler->getSoundGainDb(0), 0.0f);

    // selecting the other sound shows its values and sets nothing
    editor->selectSound(0);
    pump.dispatchPending();
    EXPECT_EQ(editor->getVolKnob().getValue(), 0.0f);
    EXPECT_EQ(sampler->getSoundGainDb(1), -6.5f);
}

TEST_F(SamplerEditorFixture, KeyboardClicksAuditionAndWarnWhileTheDeviceIsStopped)
{
    addSounds(1, addWavItem("tone.wav"));
    // Prepares the sampler for blocks of 512, so that applyToBuffer can be called below without a
    // running device. TearDown gives this back.
    filter->initialiseForPlayback(0.0, rate, 512);
    auto& kb = editor->getKeyboard();
    const int warningsBefore = window.getMidiLossWarningCount();
    // Near the bottom of the keyboard only the white keys are in reach, and note 60 is one. The
    // check below makes sure that the point hits it.
    const int x = kb.noteToX(60) + 2, y = kb.getHeight() - 3;
    ASSERT_EQ(kb.getNoteAt(x, y), 60);
    kb.mouseDown(at(kb, x, y));
    EXPECT_TRUE(sampler->getHeldKeys()[60]);
    SampleBuffer block(2, 512);
    block.clear();
    // The click only marks the key as held. Rendering a block is what turns it into a playing
    // voice.
    sampler->applyToBuffer(&block, 0, 512, nullptr, 0.0, 0.0);
    EXPECT_EQ(sampler->getNumPlayingVoices(), 1);
    // One click gives one warning, however many blocks follow.
    EXPECT_EQ(window.getMidiLossWarningCount(), warningsBefore + 1);

    kb.mouseUp(at(kb, x, y));
    EXPECT_TRUE(sampler->getHeldKeys().isEmpty());
}

TEST_F(SamplerEditorFixture, PictureOfFourSoundsOneSelected)
{
    // Four seconds long, so that the section set below, from 0.5 to 3.5, fits inside the file.
    const MediaId id = addWavItem("drum loop.wav", 4 * (int) rate);
    addSounds(4, id);
    // The arguments are the root and then the lowest and highest note. The four ranges do not
    // overlap, so each can be told apart in the picture.
    sampler->setSoundKeyRange(0, 36, 30, 40);
    sampler->setSoundKeyRange(1, 50, 45, 55);
    sampler->setSoundKeyRange(2, 64, 60, 70);
    sampler->setSoundKeyRange(3, 84, 75, 100);
    sampler->setSoundSection(2, 0.5, 3.0);
    sampler->setSoundGainAndPan(2, -3.0, 0.25);
    editor->selectSound(2);
    pump.dispatchPending();
    auto* overview = editor->getWaveform().getOverview();
    ASSERT_NE(overview, nullptr);
    // The thread may not exist, and then there is nothing to wait for. It is not created just to
    // be asked.
    if (auto* t = OverviewThread::getInstanceWithoutCreating())
    {
        ASSERT_TRUE(t->waitForTask(overview, testsupport::waitLimitMs));
    }
    // The overview has to be finished before the picture is taken, or the waveform could be drawn
    // in part.
    ASSERT_TRUE(pump.runUntil([&] { return overview->isFinished(); }));
    pump.advance(300);
    // A stopped timer shows that the waveform no longer expects changes and the picture is final.
    EXPECT_FALSE(editor->getWaveform().isTimerRunning());
    writeOnPanel("sampler_editor_four_sounds");

    // the waveform lands inside its strip, though the strip sits away from the editor's origin
    auto image = editor->createImageOfComponent();
    const auto& strip = editor->getWaveform();
    // Counts the dark pixels in the strip, leaving two columns at each side for its edge. More
    // than four for each column of its width is too much for a single thin line.
    int inside = 0;
    for (int x = strip.getX() + 2; x < strip.getRight() - 2; ++x)
    {
        for (int y = strip.getY(); y < strip.getBottom(); ++y)
            inside += image->getPixelAt(x, y).getBrightness() < 0.2f ? 1 : 0;
    }
    EXPECT_GT(inside, strip.getWidth() * 4);

    // the list names each sound by its number; the selected one stands out
    std::vector<Colour> ends;
    for (int row = 0; row < 4; ++row)
    {
        auto* item = editor->getList().getComponentForRowNumber(row);
        ASSERT_NE(item, nullptr);
        // The picture is of the whole editor, so the row's place inside the list is turned into
        // the editor's coordinates.
        const auto r = testsupport::boundsWithin(*item, *editor);
        const std::string name = std::to_string(row + 1) + ". " + sampler->getSoundName(row).toCString();
        EXPECT_GT(testsupport::textMatch(*image, name, Font(14.0f, Font::plain), Colour(0xff000000u),
                                         Rectangle(r.getX() + 4, r.getY(), r.getWidth() - 8, r.getHeight()),
                                         Justification(Justification::centredLeft)),
                  0.9)
            << name;
        // A point near the row's right end, beyond the short name, shows the background alone.
        ends.push_back(image->getPixelAt(r.getRight() - 3, r.getY() + r.getHeight() / 2));
    }
    for (int row : { 0, 1, 3 })
    {
        // The unselected rows must share one colour, and row 2, which was selected, must differ
        // from it.
        EXPECT_EQ(ends[row], ends[0]);
        EXPECT_NE(ends[row], ends[2]);
    }
}

TEST(SamplerPanelTest, OneSamplerGetsItsEditorAndThreeRowsSeveralTheCommonRows)
{
    testsupport::TempHome home;
    MainWindow window;
    // The last row of the panel. The sizes below are tied to it, so they hold for whatever number
    // of rows the window has.
    const int r = window.getNumPropertyRows() - 1;
    auto a = FilterManager::createNewFilter("sampler"), b = FilterManager::createNewFilter("sampler");
    Array<Selectable*> one;
    one.add(a.get());
    auto set = a->getSelectableClass()->getPropertyList(one);
    struct Cell
    {
        int x, y, w, h;
    };
    // Keyed by name, so that the checks do not depend on the order in which the properties come.
    std::map<std::string, Cell> cells;
    for (int i = 0; i < set.getNumProperties(); ++i)
    {
        auto row = set.getProperty(i);
        cells[row->getName().toCString()] = { row->getGridX(), row->getGridY(), row->getGridWidth(),
                                              row->getGridHeight() };
    }
    ASSERT_EQ(cells.size(), 4u);
    const auto expect = [&](const char* name, Cell c) {
        // Must come first, since looking up a missing name in the map would add an empty cell and
        // hide the real failure.
        ASSERT_EQ(cells.count(name), 1u) << name;
        EXPECT_EQ(cells[name].x, c.x) << name;
        EXPECT_EQ(cells[name].y, c.y) << name;
        EXPECT_EQ(cells[name].w, c.w) << name;
        EXPECT_EQ(cells[name].h, c.h) << name;
    };
    // The editor covers the full width of 32 and all rows, the last one included. The two buttons
    // lie over its right end there: 18 + 7 = 25 and 25 + 7 = 32.
    expect("Brevalune Sampler", { 0, 0, 32, r + 1 });
    expect("enabled", { 18, r, 7, 1 });
    expect("delete", { 25, r, 7, 1 });

    Array<Selectable*> two;
    two.add(a.get());
    two.add(b.get());
    // An editor shows one sampler, so with two selected just the two rows they have in common are
    // left.
    EXPECT_EQ(a->getSelectableClass()->getPropertyList(two).getNumProperties(), 2);
}
