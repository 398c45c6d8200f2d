/*
 * Checks the rendering dialogue from two sides: by setting properties on a RenderDialogue and
 * reading them back, and by clicks and key presses in the started application. The direct tests
 * share a fixture whose hook collects render requests in a vector and whose scripted file chooser
 * answers browsing, so that a render normally ends as a list entry instead of a file. What a
 * dialogue shows depends on the stored user settings, the last "rendering" folder, the window's
 * selection and its current edit, so the tests set these before they build the box. The settings,
 * the hook, the chooser backend and the scripted keys are shared by the whole process and are put
 * back after each test. The application tests let the real renderer write a file and measure its
 * level.
 */
#include "playback/RenderDialogue.h"

#include "library/audio/AudioFileFormat.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/Label.h"
#include "library/gui/TextEditor.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/misc/AppTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/model/RendererTestSupport.h"
#include "tests/playback/DialogueTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ModalSteps.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/WaitLimit.h"
#include "tests/support/WaveEditFixtures.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "ui/CommandListComponent.h"
#include "ui/MainWindow.h"
#include "ui/MenuComp.h"
#include "ui/NumberPropertyRows.h"
#include "ui/PropertyPanel.h"
#include "wave/AudioFormatManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
// Members are destroyed in reverse order, so the edit goes before its media item and project, and
// the window outlives the edit it was given. TearDown must therefore detach the edit from the
// window first.
struct RenderDialogueTest : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    ProjectPtr project = testsupport::makeTestProject(0x72, "renders");
    MediaObjectPtr editItem = testsupport::addTestItem(*project, 1, "edit", "Song");
    std::unique_ptr<Edit> edit = std::make_unique<Edit>(editItem);
    // Points to the clip that SetUp adds to the edit's second track; it is used for selecting and
    // must not be used once the edit has gone.
    Clip* clip = nullptr;
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    // Holds the backend that was installed before the test, so that TearDown can put it back.
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;
    // Gains one copy of the request per hook call, so its size tells how many renders were asked
    // for.
    std::vector<RenderDialogue::RenderRequest> renders;
    String folder;

    void SetUp() override
    {
        // Runs before any dialogue is built, because the default values expected by the first test
        // hold only with nothing stored.
        UserSettings::resetInstanceForTesting();
        auto e = edittest::parse("<EDIT><TRACK/><TRACK/></EDIT>");
        edit->restoreFromXml(*e);
        // The names "Bass" and "Riff" matter: the proposed file takes the name of the selected
        // track or clip, and the tests compare against Bass.wav, Riff.aiff and Riff.wav.
        edit->getTrack(0)->setName("Bass");
        clip = edittest::addClip(*edit->getTrack(1), 0, 4);
        clip->setName("Riff");
        window.setCurrentEdit(edit.get());

        folder = String(home.file("renders").c_str());
        EXPECT_TRUE(File(folder).createDirectory());
        // The proposed file is placed in the last folder used for "rendering", so this makes the
        // expected paths predictable and keeps them inside the temporary home.
        setLastPath("rendering", File(folder));

        previousChooser = filechooser::setBackend(chooser);
        // The hook captures this fixture by pointer and is stored outside it, so it has to be
        // cleared before the fixture is destroyed.
        RenderDialogue::renderHookForTesting() = [this](const RenderDialogue::RenderRequest& r) {
            renders.push_back(r);
        };
    }

    void TearDown() override
    {
        RenderDialogue::renderHookForTesting() = nullptr;
        filechooser::setBackend(previousChooser);
        // The window still holds a pointer to the edit and perhaps a selected clip or track of it.
        // Both are dropped here, while the edit is still alive.
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        // A key that was queued but not consumed would otherwise be delivered to a dialogue of a
        // later test.
        StandardDialogueBox::clearScriptedKeys();
        UserSettings::resetInstanceForTesting();
    }

    String inFolder(const char* name) const { return folder + "/" + name; }
    // Returns the stored text, so a toggle compares as "0" or "1" and a number in the form it was
    // written.
    static String setting(const char* name) { return UserSettings::getInstance()->getValue(name); }
};
} // namespace

TEST_F(RenderDialogueTest, DefaultsWithNothingStored)
{
    RenderDialogue box(false);
    EXPECT_EQ(box.getName(), String("Rendering"));
    // A number row reports its value followed by the shown text in quotes, so -12 reads as
    // -12"-12.0 dB". The "RMS level" value can be read although its row is not on the panel while
    // the RMS option is off.
    const std::pair<const char*, const char*> expected[] = {
        { "format", "AIFF file" },
        { "sample rate", "44100" },
        { "sample size", "16 bit" },
        { "stereo", "1" },
        { "normalise", "0" },
        { "adjust level based on RMS", "0" },
        { "remove silence at start/end", "0" },
        { "only render marked region", "0" },
        { "render at 1x play-speed", "0" },
        { "RMS level", "-12\"-12.0 dB\"" },
        { "render", "render" },
    };
    for (auto& e : expected)
        EXPECT_EQ(box.getPropertyValue(e.first), String(e.second)) << e.first;
    // The name comes from the edit's media item, "Song", and the extension from the default
    // format.
    EXPECT_EQ(box.getFilePath(), inFolder("Song.aiff"));
}

TEST_F(RenderDialogueTest, StoredValuesAreReadWithTheirLimits)
{
    // The upper four fields are what is stored, the lower four what the dialogue must show for
    // them. A stored value outside the dialogue's limits falls back to the default: 22050 becomes
    // 44100, 8 bits become 16, "nan" becomes -12. A usable value next to it, such as -6.5, is
    // kept.
    struct Case
    {
        const char *rate, *bits, *format, *rms;
        const char *shownRate, *shownBits, *shownFormat, *shownRms;
    } cases[] = {
        { "22050", "8", "MP3 file", "-6.5", "44100", "16 bit", "AIFF file", "-6.5\"-6.5 dB\"" },
        { "48000", "24", "WAV file", "nan", "48000", "24 bit", "WAV file", "-12\"-12.0 dB\"" },
        { "44100", "32", "AIFF file", "-12.0", "44100", "16 bit", "AIFF file", "-12\"-12.0 dB\"" }, // AIFF has no 32
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        auto* settings = UserSettings::getInstance();
        // Each case writes the same four keys, so nothing is left over from the case before it.
        // The dialogue is built afterwards in order to start from these values.
        settings->setValue("renderSampRate", c.rate);
        settings->setValue("renderBits", c.bits);
        settings->setValue("renderFormat", c.format);
        settings->setValue("renderRMSLevelDb", c.rms);
        RenderDialogue box(false);
        EXPECT_EQ(box.getPropertyValue("sample rate"), String(c.shownRate));
        EXPECT_EQ(box.getPropertyValue("sample size"), String(c.shownBits));
        EXPECT_EQ(box.getPropertyValue("format"), String(c.shownFormat));
        EXPECT_EQ(box.getPropertyValue("RMS level"), String(c.shownRms));
    }
}

TEST_F(RenderDialogueTest, NormaliseAndRmsExcludeEachOther)
{
    RenderDialogue box(false);
    // Looks the row up again on each call, because switching the options adds it to the panel and
    // takes it away.
    auto hasRmsRow = [&] { return dialoguetest::findRow(box.getProperties(), "RMS level") != nullptr; };
    EXPECT_FALSE(hasRmsRow());

    box.setPropertyValue("adjust level based on RMS", "1");
    EXPECT_TRUE(hasRmsRow());
    // The four numbers are column, row, width and height on a grid 24 columns wide. 12,4,12,1 is
    // the right half of the fifth line, directly under the RMS toggle at 12,3.
    EXPECT_EQ(dialoguetest::describeRow(dialoguetest::findRow(box.getProperties(), "RMS level")),
              "RMS level | number | 12,4,12,1");

    // Switching one option on has to switch the other off and, here, remove the level row as well.
    // The rest of the test goes the opposite way.
    box.setPropertyValue("normalise", "1");
    EXPECT_EQ(box.getPropertyValue("normalise"), String("1"));
    EXPECT_EQ(box.getPropertyValue("adjust level based on RMS"), String("0"));
    EXPECT_FALSE(hasRmsRow());

    // through the toggle row, as a click sends it
    auto rms = dialoguetest::findRow(box.getProperties(), "adjust level based on RMS");
    // The click reaches the dialogue through the row's own component rather than through
    // setPropertyValue, so it also proves that the row is wired to the property.
    dynamic_cast<ButtonPropertyComponent*>(rms.get())->click();
    EXPECT_EQ(box.getPropertyValue("adjust level based on RMS"), String("1"));
    EXPECT_EQ(box.getPropertyValue("normalise"), String("0"));
    EXPECT_TRUE(hasRmsRow());

    // Half a decibel must survive: the number and its one-decimal text both keep the .5.
    box.setPropertyValue("RMS level", "-20.5");
    EXPECT_EQ(box.getPropertyValue("RMS level"), String("-20.5\"-20.5 dB\""));
}

TEST_F(RenderDialogueTest, RowsOfAudioAndMidiDialogues)
{
    // Each case gives the dialogue kind, the state of the window and the exact rows in panel
    // order. The selection decides whether a "selected clips" row, a "selected tracks" row or
    // neither appears; without an edit the marked region row goes too, and the rows below move up.
    struct Case
    {
        const char* what;
        bool isMidi, hasEdit;
        Selectable* selected;
        std::vector<std::string> rows;
    } cases[] = {
        { "audio, a clip selected",
          false,
          true,
          clip,
          {
              "file | file | 0,0,24,1",
              "format | choice | 0,1,8,1",
              "stereo | toggle | 8,1,4,1",
              "sample rate | choice | 12,1,6,1",
              "sample size | choice | 18,1,6,1",
              "remove silence at start/end | toggle | 0,2,12,1",
              "normalise | toggle | 12,2,12,1",
              "adjust level based on RMS | toggle | 12,3,12,1",
              "only render marked region | toggle | 0,3,12,1",
              "only render selected clips | toggle | 0,4,12,1",
              "render at 1x play-speed | toggle | 0,5,12,1",
              "render | button | 12,7,6,1",
              "cancel | button | 18,7,6,1",
          } },
        { "MIDI, a track selected",
          true,
          true,
          edit->getTrack(0),
          {
              "file | file | 0,0,24,1",
              "only render marked region | toggle | 0,1,12,1",
              "only render selected tracks | toggle | 0,2,12,1",
              "render at 1x play-speed | toggle | 0,3,12,1",
              "render | button | 12,7,6,1",
              "cancel | button | 18,7,6,1",
          } },
        { "MIDI, nothing selected and no edit",
          true,
          false,
          nullptr,
          {
              "file | file | 0,0,24,1",
              "render at 1x play-speed | toggle | 0,1,12,1",
              "render | button | 12,7,6,1",
              "cancel | button | 18,7,6,1",
          } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The selection and the edit are set before the box is built, and cleared first so that a
        // case does not inherit the selection of the previous one.
        window.deselectAll();
        if (c.selected != nullptr)
            window.select(c.selected, false);
        window.setCurrentEdit(c.hasEdit ? edit.get() : nullptr);
        RenderDialogue box(c.isMidi);
        EXPECT_EQ(dialoguetest::describeRows(box.getProperties()), c.rows);
        // The file extension must agree with the dialogue kind in both directions: .mid for MIDI,
        // something else for audio.
        EXPECT_EQ(box.getFilePath().endsWith(".mid"), c.isMidi);
    }

    // The last case left the window without edit and selection, so the choices below have to be
    // there without either.
    RenderDialogue box(false);
    auto* rates =
        dynamic_cast<ChoicePropertyComponent*>(dialoguetest::findRow(box.getProperties(), "sample rate").get());
    ASSERT_NE(rates, nullptr);
    // Checks for two rates instead of the whole list, so further rates may be offered without
    // breaking the test.
    EXPECT_TRUE(rates->getChoices().contains("44100"));
    EXPECT_TRUE(rates->getChoices().contains("96000"));
    auto* depths =
        dynamic_cast<ChoicePropertyComponent*>(dialoguetest::findRow(box.getProperties(), "sample size").get());
    // These are the depths for AIFF, the default format. 32 bit is not among them, which is why a
    // stored 32 is shown as 16 bit for that format.
    const char* aiffDepths[] = { "8 bit", "16 bit", "24 bit" };
    // Must be a fatal check, because the loop below indexes three entries.
    ASSERT_EQ(depths->getChoices().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(depths->getChoices()[i], String(aiffDepths[i]));
    EXPECT_EQ(dialoguetest::findRow(box.getProperties(), "render at 1x play-speed")->getTipText(),
              String("slows down rendering (in case some plugins have problems with rendering quickly)"));
}

TEST_F(RenderDialogueTest, ProposedFileFollowsTheSelectionUntilTheUserChoosesOne)
{
    // With Song.aiff already present the proposal has to move on to a free name, Song(2).aiff,
    // instead of pointing at the existing file.
    ASSERT_TRUE(File(inFolder("Song.aiff")).replaceWithText("taken"));
    // Selected before the box is built, so that the "only render selected clips" option exists;
    // while it is off, the clip's name must not be used.
    window.select(clip, false);

    RenderDialogue box(false);
    EXPECT_EQ(box.getFilePath(), inFolder("Song(2).aiff")) << "the selection option is off";

    box.setPropertyValue("only render selected clips", "1");
    EXPECT_EQ(box.getFilePath(), inFolder("Riff.aiff"));
    // Changing the format swaps the extension of the proposed name. The unknown format set
    // afterwards is ignored, and WAV stays.
    box.setPropertyValue("format", "WAV file");
    EXPECT_EQ(box.getFilePath(), inFolder("Riff.wav"));
    box.setPropertyValue("format", "no such format");
    EXPECT_EQ(box.getPropertyValue("format"), String("WAV file"));

    // a typed path gets the format's extension and stays, whatever the selection
    box.setPropertyValue("file", home.file("elsewhere/mix.txt").c_str());
    EXPECT_EQ(box.getFilePath(), String(home.file("elsewhere/mix.wav").c_str()));
    box.setPropertyValue("only render selected clips", "0");
    EXPECT_EQ(box.getFilePath(), String(home.file("elsewhere/mix.wav").c_str()));

    // typing the same path again gives the choice back to the proposal
    box.setPropertyValue("file", home.file("elsewhere/mix.wav").c_str());
    box.setPropertyValue("only render selected clips", "1");
    EXPECT_EQ(box.getFilePath(), inFolder("Riff.wav"));

    // browsing: a save chooser for the format's files, starting at the file
    chooser->queueSave(home.file("chosen"), "final");
    // "$browse" is not taken as a path: given as the file's value, it opens the chooser.
    box.setPropertyValue("file", "$browse");
    ASSERT_EQ(chooser->getRequests().size(), 1u);
    EXPECT_EQ(chooser->getRequests()[0].title, "Select file to render");
    EXPECT_EQ(chooser->getRequests()[0].mode, filechooser::Mode::saveFile);
    EXPECT_EQ(chooser->getRequests()[0].patterns, std::vector<std::string> { "*.wav" });
    EXPECT_EQ(box.getFilePath(), String(home.file("chosen/final.wav").c_str()));
    // A browsed file is held like a typed one, so switching the selection option no longer changes
    // the path.
    box.setPropertyValue("only render selected clips", "0");
    EXPECT_EQ(box.getFilePath(), String(home.file("chosen/final.wav").c_str()));

    // a cancelled browse changes nothing
    box.setPropertyValue("file", "$browse");
    EXPECT_EQ(box.getFilePath(), String(home.file("chosen/final.wav").c_str()));
}

TEST_F(RenderDialogueTest, WithoutAnEditTheProposedFileStillHasAName)
{
    // With no edit there is no item name to propose from; "unnamed" takes its place and the
    // extension still follows the dialogue kind.
    window.setCurrentEdit(nullptr);
    RenderDialogue audio(false);
    EXPECT_EQ(audio.getFilePath(), inFolder("unnamed.aiff"));
    RenderDialogue midi(true);
    EXPECT_EQ(midi.getFilePath(), inFolder("unnamed.mid"));
}

TEST_F(RenderDialogueTest, RenderHandsOverTheChosenOptionsAndStoresThem)
{
    // A selected track gives the dialogue its "only render selected tracks" option, and the
    // proposed file its name, Bass.
    window.select(edit->getTrack(0), false);
    {
        RenderDialogue box(false);
        const std::pair<const char*, const char*> edits[] = {
            { "format", "WAV file" },
            { "sample rate", "96000" },
            { "sample size", "24 bit" },
            { "stereo", "0" },
            { "remove silence at start/end", "1" },
            { "adjust level based on RMS", "1" },
            { "RMS level", "-18" },
            { "only render marked region", "1" },
            { "only render selected tracks", "1" },
            { "render at 1x play-speed", "1" },
        };
        // Setting the properties goes the same way as editing the rows, so the values below should
        // all arrive in the request.
        for (auto& e : edits)
            box.setPropertyValue(e.first, e.second);
        EXPECT_EQ(box.getFilePath(), inFolder("Bass.wav"));

        // The key has to be waiting before runModal starts, since that call does not return until
        // the box is closed. Return stands for the render button, and the result is 1.
        StandardDialogueBox::queueScriptedKey(KeyPress::returnKey);
        EXPECT_EQ(box.runModal(600, 260), 1);
        EXPECT_TRUE(box.isClosed());
        EXPECT_FALSE(box.isVisible());
    }

    // Fatal because the reference below needs an entry; a count of 2 would mean that one key press
    // rendered twice.
    ASSERT_EQ(renders.size(), 1u);
    const auto& r = renders[0];
    EXPECT_EQ(r.edit, edit.get());
    EXPECT_EQ(r.file, File(inFolder("Bass.wav")));
    EXPECT_TRUE(r.onlySelected);
    EXPECT_TRUE(r.onlyMarkedRegion);
    EXPECT_FALSE(r.normalise);
    EXPECT_TRUE(r.useRMS);
    // An exact comparison is fine here, as -18 has an exact float value.
    EXPECT_EQ(r.rmsLevelDb, -18.0f);
    EXPECT_FALSE(r.isMidi);
    EXPECT_TRUE(r.trimSilence);
    EXPECT_EQ(r.format, AudioFormatManager::getInstance()->getWavFormat());
    EXPECT_EQ(r.bitsPerSample, 24);
    EXPECT_EQ(r.sampleRate, 96000);
    EXPECT_FALSE(r.stereo);
    EXPECT_TRUE(r.realtime);
    EXPECT_EQ(getLastPath("rendering"), File(folder));

    // These are the settings keys with the text expected for the options chosen above. The
    // play-speed option is not in the list, and the next dialogue must show it as off.
    const std::pair<const char*, const char*> stored[] = {
        { "renderOnlySelected", "1" },  { "renderOnlyMarked", "1" },   { "renderNormalise", "0" },
        { "renderRMS", "1" },           { "renderRMSLevelDb", "-18" }, { "renderTrimSilence", "1" },
        { "renderStereo", "0" },        { "renderSampRate", "96000" }, { "renderBits", "24" },
        { "renderFormat", "WAV file" },
    };
    for (auto& s : stored)
        EXPECT_EQ(setting(s.first), String(s.second)) << s.first;

    // the next dialogue starts from them, but never renders in real time unasked
    RenderDialogue next(false);
    EXPECT_EQ(next.getPropertyValue("render at 1x play-speed"), String("0"));
    EXPECT_EQ(next.getPropertyValue("sample rate"), String("96000"));
    EXPECT_EQ(next.getPropertyValue("format"), String("WAV file"));
}

TEST_F(RenderDialogueTest, OptionsThatDoNotApplyAreNotPassedAndCancelRendersNothing)
{
    {
        RenderDialogue box(false);
        box.setPropertyValue("normalise", "1");
        // Giving a button property a value acts as pressing it, so the box closes without a modal
        // loop.
        box.setPropertyValue("cancel", "cancel");
        EXPECT_TRUE(box.isClosed());
    }
    EXPECT_TRUE(renders.empty());
    EXPECT_EQ(setting("renderNormalise"), String("1")) << "cancel keeps the options too";

    // the selection option was stored on, but nothing is selected now
    UserSettings::getInstance()->setBool("renderOnlySelected", true);
    RenderDialogue box(true);
    box.setPropertyValue("render", "render");
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_FALSE(renders[0].onlySelected);
    EXPECT_TRUE(renders[0].isMidi);
    EXPECT_TRUE(renders[0].file.hasFileExtension(".mid"));
}

TEST_F(RenderDialogueTest, RenderGoesToTheRendererWhichChecksTheRegion)
{
    // Takes away the fixture's hook, so that the request goes on to the real renderer.
    RenderDialogue::renderHookForTesting() = nullptr;
    AlertWindow::clearScriptedAlertsShown();
    // Queued in advance, because the alert appears inside the render call below and needs a key to
    // be dismissed.
    AlertWindow::queueScriptedKey(KeyPress::returnKey);

    // the edit's one clip is 4 s long; a marked region of 0.05 s is too short
    edit->setMarkIn(1.0);
    edit->setMarkOut(1.05);
    RenderDialogue box(false);
    box.setPropertyValue("only render marked region", "1");
    box.setPropertyValue("render", "render");
    EXPECT_TRUE(box.isClosed());
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message,
              String("The chosen section was too short to render, so no file has been produced"));
    EXPECT_FALSE(File(box.getFilePath()).exists());
    // The scripted keys and the record of shown alerts are static and would carry over into later
    // tests.
    AlertWindow::clearScriptedKeys();
    AlertWindow::clearScriptedAlertsShown();
}

//==============================================================================
namespace
{
/** A main window size, a level typed into the "RMS level" row and the level
    the render must reach. */
struct RmsCase
{
    int windowWidth, windowHeight;
    // Sent key by key, and also expected back unchanged as the number part of the row's value:
    // "-20" gives -20"-20.0 dB".
    const char* typed;
    double expectedDb;
};

/** The application started on a screen of the case's size with a two-second
    edit of one quiet wave file, open on the edit screen. */
class RenderBoxInTheApp : public shelltest::AppTest, public ::testing::WithParamInterface<RmsCase>
{
protected:
    // The same id goes into the project and into the edit's text, so that the edit's reference to
    // the wave item can be resolved.
    static constexpr int projectId = 0x69;
    ProjectPtr project;
    MediaObjectPtr editItem;
    testsupport::ScriptedPopupMenus menus;

    void SetUp() override
    {
        AppTest::SetUp();
        // The screen size and the settings are fixed before start(), so that the application comes
        // up with them.
        setScreen(GetParam().windowWidth, GetParam().windowHeight);
        UserSettings::resetInstanceForTesting();
        project = testsupport::makeTestProject(projectId, "renders");
        const std::string folder = home.file("sources");
        ASSERT_TRUE(File(folder.c_str()).createDirectory());
        const auto files = testsupport::writeQuietWavFiles(folder, 1, 2.0);
        // A fatal check leaves SetUp early and googletest then skips the test body but still runs
        // TearDown, which is why TearDown tests its pointers.
        ASSERT_FALSE(files.paths[0].empty());
        testsupport::addTestItem(*project, 1, "wave", "quiet", files.paths[0].c_str());
        const File editFile(home.file("Song.bvxedit").c_str());
        ASSERT_TRUE(editFile.replaceWithText(testsupport::makeWaveEditText(1, 2.0, projectId, 1).c_str()));
        editItem = testsupport::addTestItem(*project, 0x100, "edit", "Song", editFile.fullPath);
        start();
        ASSERT_NE(mainWindow, nullptr);
        editItem->openForEditing();
        ASSERT_TRUE(mainWindow->isEditScreenShowing());
        ASSERT_NE(mainWindow->getCurrentEdit(), nullptr);
        mainWindow->setBounds(0, 0, GetParam().windowWidth, GetParam().windowHeight);
        // Lets the messages caused by opening and resizing be handled before the test looks for
        // components.
        pump.dispatchPending();
    }

    void TearDown() override
    {
        StandardDialogueBox::clearScriptedKeys();
        if (app != nullptr && mainWindow != nullptr)
        {
            // The edit is closed while the application is still running; the base class then shuts
            // it down, and the item and project references are dropped last.
            mainWindow->deselectAll();
            mainWindow->closeEdit(true, false);
        }
        AppTest::TearDown();
        editItem = nullptr;
        project = nullptr;
    }

    // Takes the mean square over the samples of all channels together. A constant 0.1 gives a mean
    // of 0.01 and so -20 dB; the factor is 10 because the values are already squared. No samples
    // or pure silence yields -200, which avoids the logarithm of zero and misses any expected
    // level.
    static double rmsDb(const rendertest::Samples& s)
    {
        double sum = 0.0;
        size_t n = 0;
        for (const auto& channel : s.channels)
            for (float x : channel)
            {
                sum += (double) x * x;
                ++n;
            }
        return n == 0 || sum <= 0.0 ? -200.0 : 10.0 * std::log10(sum / (double) n);
    }
};
} // namespace

// The "RMS level" row of the box, opened from the export menu, leaves its
// number box room to be used in a tall window as in a small one; a level
// typed into it is the level the render reaches.
TEST_P(RenderBoxInTheApp, TheRmsLevelRowIsUsableAndARenderReachesItsLevel)
{
    const RmsCase& c = GetParam();
    std::string renderedPath, fault;
    // Limits the time spent in modal loops, so that a box that never closes fails the test at the
    // check of reached() instead of hanging it.
    testsupport::ModalBound bound(testsupport::waitLimitMs);
    // Stays 0 until the toggle has been tried. The next pass then reports a missing row instead of
    // clicking again and switching the option back off.
    int step = 0;
    // Runs repeatedly within the modal loop: false asks for another pass, true ends the probe.
    // Passes before the box is up do nothing.
    testsupport::Probe inside([&] {
        auto* box = dynamic_cast<RenderDialogue*>(Component::getModalComponent());
        if (box == nullptr || !box->isShowing())
            return false;
        if (step == 0 && box->getPanel()->findRow("RMS level") == nullptr)
        {
            auto* toggle =
                dynamic_cast<ButtonPropertyComponent*>(box->getPanel()->findRow("adjust level based on RMS"));
            if (toggle != nullptr)
                input.click(*toggle->getButton(), 10, 10);
            // Returning after the click gives the dialogue a chance to rebuild its panel before
            // the row is looked up on the next pass.
            ++step;
            return false;
        }

        auto* row = dynamic_cast<NumberPropertyComponent*>(box->getPanel()->findRow("RMS level"));
        if (row == nullptr)
        {
            fault = "the toggle showed no \"RMS level\" row";
            // Closes the box by hand, as the render button that would normally end the loop is not
            // going to be clicked.
            box->exitModalState(0);
            return true;
        }
        auto* number = row->getNumberBox();
        auto* text = number->getTextBox();
        // the number box and its track lie inside the row, each wide enough to use
        if (!number->isShowing() || number->getRight() > row->getWidth() || text->getWidth() < 40
            || number->getTrackEnd() - number->getTrackStart() < 40)
            fault = "the number box has no room: " + std::to_string(number->getX()) + " + "
                    + std::to_string(number->getWidth()) + " in a row " + std::to_string(row->getWidth()) + " wide";

        input.click(*text, text->getWidth() / 2, text->getHeight() / 2);
        input.wait(50);
        // Selects the old text, so that the typed characters replace it instead of being inserted
        // into it.
        if (auto* typing = dynamic_cast<TextEditor*>(Component::getFocusedComponent()))
            typing->setHighlightedRegion(0, typing->getText().length());
        for (const char* p = c.typed; *p != 0; ++p)
            input.keyPress(*p);
        // Return commits the typed text; the property and the shown text are compared after that.
        input.keyPress(KeyPress::returnKey);
        input.wait(50);
        EXPECT_EQ(box->getPropertyValue("RMS level"), String(c.typed) + "\"" + String(c.expectedDb, 1) + " dB\"");
        EXPECT_EQ(text->getText(), String(c.expectedDb, 1) + " dB");
        // Copied out now, because the click on render below closes the box and the pointer to it
        // must not be used afterwards.
        renderedPath = box->getFilePath().toCString();

        auto* render = dynamic_cast<ButtonPropertyComponent*>(box->getPanel()->findRow("render"));
        input.click(*render->getButton(), 10, 10);
        return true;
    });
    // the probe starts while the menu is up, so that it runs inside the box's loop
    menus.chooseText("create an audio file...", [&] { inside.start(); });
    auto* exportButton = mainWindow->getCommandList().findButton("export<p>");
    ASSERT_NE(exportButton, nullptr);
    // as a click on it does, without a mouse button held under the box
    exportButton->triggerClick();
    // The checks below rely on the menu, the box and the render being over when this returns.
    pump.dispatchPending();

    EXPECT_FALSE(bound.reached());
    EXPECT_EQ(fault, "");
    // An empty path means that the probe did not get as far as the render button, so there is no
    // file to read.
    ASSERT_FALSE(renderedPath.empty());
    const auto samples = rendertest::readSamples(File(renderedPath.c_str()));
    // Asks for more than one second at the default 44100 out of a two-second edit, so that a stub
    // of a file cannot pass on its level alone.
    ASSERT_GT(samples.numFrames(), 44100);
    // 0.2 dB allows a deviation of roughly 2.3 percent in amplitude.
    EXPECT_NEAR(rmsDb(samples), c.expectedDb, 0.2);
}

INSTANTIATE_TEST_SUITE_P(TallAndSmallWindows, RenderBoxInTheApp,
                         ::testing::Values(RmsCase { 1600, 1000, "-20", -20.0 }, RmsCase { 1024, 768, "-15.5", -15.5 }),
                         [](const ::testing::TestParamInfo<RmsCase>& info) {
                             // Names the cases 1600x1000 and 1024x768; googletest accepts only
                             // letters, digits and underscores here.
                             return std::to_string(info.param.windowWidth) + "x"
                                    + std::to_string(info.param.windowHeight);
                         });
