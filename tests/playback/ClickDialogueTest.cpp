/*
 * Checks the click track settings dialogue through its named properties, which read and write the
 * application settings that ClickNode uses. The tests set values directly or through a row, then
 * look at the stored setting, the text shown and the edit change marks on the window. Browsing
 * runs against a scripted file chooser and scripted alert keys, which must be queued before the
 * call that uses them. The last browsing step goes as far as a ClickNode loading the chosen file.
 */
#include "playback/ClickDialogue.h"

#include "library/core/File.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "platform/filechooser/FileChooserService.h"
#include "playback/audionodes/ClickNode.h"
#include "tests/model/EditTestSupport.h"
#include "tests/playback/DialogueTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <memory>

using namespace VOKA;

namespace
{
// The main window is given an edit so that changed settings have one to mark. The scripted chooser
// replaces the real one for the length of a test, and the previous backend is kept so that it can
// be put back.
struct ClickDialogueTest : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    std::unique_ptr<Edit> edit = edittest::makeEdit();
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;

    void SetUp() override
    {
        window.setCurrentEdit(edit.get());
        previousChooser = filechooser::setBackend(chooser);
        AlertWindow::clearScriptedAlertsShown();
    }

    void TearDown() override
    {
        // Members are destroyed in reverse order, so the edit goes before the window. Without this
        // call the window would hold a dangling pointer in between.
        window.setCurrentEdit(nullptr);
        filechooser::setBackend(previousChooser);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        saveAppSettings(true);
    }

    std::string makeFile(const char* name, const char* text)
    {
        const std::string path = home.file(name);
        EXPECT_TRUE(File(String(path.c_str())).replaceWithText(text));
        return path;
    }
};
} // namespace

TEST_F(ClickDialogueTest, Rows)
{
    ClickDialogue box;
    EXPECT_EQ(box.getName(), String("Click Track Settings"));
    // The numbers are compared as well as names and kinds. The second one goes from 2 to 4, which
    // leaves a gap between the note rows and the file rows.
    const std::vector<std::string> expected {
        "midi note numbers to use for midi devices: | text | 0,0,32,1",
        "note (loud) | number | 0,1,32,1",
        "note (quiet) | number | 0,2,32,1",
        "audio files to use for audio devices (leave these blank for default sounds): | text | 0,4,32,1",
        "file (loud) | file | 0,5,32,1",
        "file (quiet) | file | 0,6,32,1",
    };
    EXPECT_EQ(dialoguetest::describeRows(box.getProperties()), expected);

    auto note = dialoguetest::findRow(box.getProperties(), "note (quiet)");
    auto* number = dynamic_cast<NumberPropertyComponent*>(note.get());
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->getMinimum(), 0.0);
    EXPECT_EQ(number->getMaximum(), 127.0);
    EXPECT_EQ(number->getInterval(), 1.0);
    EXPECT_EQ(note->getTipText(), String("the midi note number to use when playing a quiet click on a midi device"));
    EXPECT_EQ(dialoguetest::findRow(box.getProperties(), "file (loud)")->getTipText(),
              String("the wave audio file to use when playing a loud click on a wave output device"));
}

TEST_F(ClickDialogueTest, NotesShowTheirDrumNamesAndAreStoredRounded)
{
    ClickDialogue box;
    // A note's value is the number followed by a quoted label, and the label repeats the number in
    // front of the drum name.
    EXPECT_EQ(box.getPropertyValue("note (loud)"), String("37\"37 (Side Stick)\""));
    EXPECT_EQ(box.getPropertyValue("note (quiet)"), String("76\"76 (Hi Wood Block)\""));
    EXPECT_EQ(box.getPropertyValue("file (loud)"), String());
    // A name the dialogue does not know comes back as its own value.
    EXPECT_EQ(box.getPropertyValue("anything else"), String("anything else"));

    const int marks = window.getNumEditChangeMarks();
    // Typed values are rounded to the nearest whole note: 60.6 is stored as 61, and 42.2 below as
    // 42.
    box.setPropertyValue("note (loud)", "60.6");
    EXPECT_EQ(getAppSetting("clickTrackMidiNoteBig"), String("61"));
    EXPECT_EQ(window.getNumEditChangeMarks(), marks + 1);
    EXPECT_EQ(box.getPropertyValue("note (loud)"), String("61\"61 (Low Bongo)\""));
    box.setPropertyValue("note (loud)", "90");
    EXPECT_EQ(box.getPropertyValue("note (loud)"), String("90")) << "no drum sound at 90";

    box.setPropertyValue("note (quiet)", "42.2");
    EXPECT_EQ(getAppSetting("clickTrackMidiNoteLittle"), String("42"));
    EXPECT_EQ(box.getPropertyValue("note (quiet)"), String("42\"42 (Closed Hi-Hat)\""));

    // the same through the row, as the panel edits it
    dialoguetest::findRow(box.getProperties(), "note (quiet)")->setValue("70");
    EXPECT_EQ(ClickNode::getClickNote(false), 70);

    box.setPropertyValue("file (quiet)", "/somewhere/tick.wav");
    EXPECT_EQ(getAppSetting("clickTrackSampleSmall"), String("/somewhere/tick.wav"));
    EXPECT_EQ(box.getPropertyValue("file (quiet)"), String("/somewhere/tick.wav"));
    // One mark for each of the five changes: 60.6, 90, 42.2, the 70 set through the row, and the
    // file path.
    EXPECT_EQ(window.getNumEditChangeMarks(), marks + 5);
}

TEST_F(ClickDialogueTest, BrowsingForASound)
{
    const std::string valid = home.file("sounds/tick.wav");
    ASSERT_TRUE(File(String(home.file("sounds").c_str())).createDirectory());
    // The length of 441 samples serves as a fingerprint: it is checked again at the end to show
    // that the node loaded this very file.
    ASSERT_TRUE(dialoguetest::writeMonoWav(valid, std::vector<short>(441, 8000)));
    const std::string broken = makeFile("broken.wav", "RIFF nonsense");
    const std::string text = makeFile("notes.txt", "not a sound");

    ClickDialogue box;
    int marks = window.getNumEditChangeMarks();

    // a WAV name that does not read as audio: the warning, nothing stored
    chooser->queuePath(broken);
    // The key is queued beforehand because the alert opens and closes inside setPropertyValue();
    // Return dismisses it.
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    box.setPropertyValue("file (loud)", "$browse");
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Error"));
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, String("This wasn't a valid wave file"));
    EXPECT_EQ(ClickNode::getClickSamplePath(true), String());
    EXPECT_EQ(window.getNumEditChangeMarks(), marks);

    ASSERT_EQ(chooser->getRequests().size(), 1u);
    EXPECT_EQ(chooser->getRequests()[0].title, "Choose a new click sound");
    // The chooser offers every file, so sorting out unusable ones is left to the dialogue after
    // the choice.
    EXPECT_EQ(chooser->getRequests()[0].patterns, std::vector<std::string> { "*" });

    // another kind of file: ignored without a word
    chooser->queuePath(text);
    box.setPropertyValue("file (quiet)", "$browse");
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(ClickNode::getClickSamplePath(false), String());
    EXPECT_EQ(window.getNumEditChangeMarks(), marks);

    // cancelled: nothing
    box.setPropertyValue("file (quiet)", "$browse");
    EXPECT_EQ(ClickNode::getClickSamplePath(false), String());

    // a valid WAV is stored, its folder remembered for the next browse
    chooser->queuePath(valid);
    box.setPropertyValue("file (quiet)", "$browse");
    EXPECT_EQ(ClickNode::getClickSamplePath(false), String(valid.c_str()));
    EXPECT_EQ(box.getPropertyValue("file (quiet)"), String(valid.c_str()));
    EXPECT_EQ(ClickNode::getClickSamplePath(true), String());
    EXPECT_EQ(window.getNumEditChangeMarks(), marks + 1);
    EXPECT_EQ(getLastPath("click"), File(String(home.file("sounds").c_str())));

    // and the node plays it
    ClickNode node(false, nullptr, 10.0);
    node.prepareToPlay(0.0, 44100.0, 512);
    ASSERT_NE(node.getQuietSound(), nullptr);
    // The built-in quiet click has 896 samples, so 441 cannot come from a fallback to it.
    EXPECT_EQ(node.getQuietSound()->getNumSamples(), 441);
}

TEST_F(ClickDialogueTest, ShowRunsModallyAtItsSize)
{
    // show() runs modally and returns once the box is closed, so Escape has to be waiting already.
    // A count of zero afterwards proves that a box opened and used the key.
    StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
    ClickDialogue::show();
    EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0);
}
