/*
 * Exercises the user settings store from start to quit: values set and read in memory, saved to an
 * XML file, read back, imported and exported through a file chooser, and kept intact when the disk
 * fails. The store is a singleton, so a test acts out a new run by calling dropSettings() and then
 * settings(), which reads the file again. File choosers and alert boxes are answered from queues
 * that have to be filled before the call that opens them. A key count of zero afterwards is the
 * proof that a box really came up.
 */
#include "misc/Log.h"
#include "model/GrooveTemplateManager.h"
#include "tests/misc/ShellTestFixture.h"

#include "library/core/File.h"
#include "library/core/XmlElement.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/support/FailingReads.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PeerTools.h"

#include <spawn.h>
#include <sys/wait.h>

#include <ctime>
#include <memory>

// POSIX leaves it to the program to declare this variable. It is handed to posix_spawnp so that
// the child runs with the same environment as the test.
extern char** environ;

using namespace VOKA;

namespace
{
class UserSettingsTest : public shelltest::ShellTest
{
protected:
    // Shared with the chooser service while installed. The fixture keeps its own pointer so that
    // tests can queue answers and look at the requests afterwards.
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;

    // setBackend() returns the backend it replaces, which TearDown() needs in order to put it
    // back.
    void SetUp() override { previousChooser = filechooser::setBackend(chooser); }

    // The backend is global and the scripted keys are static, so both are reset here. A key left
    // over would answer a box in some later test and hide a failure there.
    void TearDown() override
    {
        filechooser::setBackend(previousChooser);
        AlertWindow::clearScriptedKeys();
        ShellTest::TearDown();
    }

    // Asks for the singleton at every call. A reference kept across dropSettings() would point at
    // an instance that is gone.
    static UserSettings& settings()
    {
        auto* s = UserSettings::getInstance();
        EXPECT_NE(s, nullptr);
        return *s;
    }

    // Puts a settings file in place by hand, making its folder first. Call it before the first
    // settings() of a test, because the document is taken from the file when the instance starts.
    void writeSettingsFile(const std::string& text)
    {
        EXPECT_TRUE(File(userSettingsPath().c_str()).getParentDirectory().createDirectory());
        writeFile(userSettingsPath(), text);
    }

    // Runs a program found through PATH and waits for it. Returns its exit status from 0 to 255,
    // or -1 if it could not be started or did not exit normally, so -1 can't be confused with a
    // status. The arguments are taken by value because argv needs writable characters.
    static int runProgram(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which must not be changed or resized until
        // the child has been spawned.
        for (auto& a : args)
            argv.push_back(&a[0]);
        // The argument list is ended by a null pointer, as exec-style calls require.
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};
} // namespace

TEST_F(UserSettingsTest, NamesAreCaseBlindAndValuesLiveInMemoryUntilSaved)
{
    settings().setValue("userName", "Jo");
    EXPECT_EQ(settings().getValue("USERNAME", "x"), String("Jo"));
    EXPECT_EQ(settings().getValue("missing", "dflt"), String("dflt"));
    EXPECT_TRUE(settings().hasChanged());
    // Setting a value touches memory only. The file first appears with save().
    EXPECT_FALSE(File(userSettingsPath().c_str()).exists());

    settings().setValue("username", "Al"); // replaces the same setting
    EXPECT_EQ(settings().getValue("userName"), String("Al"));

    int count = 0;
    // Counts matches without regard to case. Had "username" been added beside "userName", the
    // count would be 2, although getValue() alone might still look right.
    for (auto* e = settings().getDocument().getFirstChild(); e != nullptr; e = e->getNextSibling())
        count += e->attributeEquals("name", "userName", true) ? 1 : 0;
    EXPECT_EQ(count, 1);

    settings().save();
    EXPECT_FALSE(settings().hasChanged());
    // Without this the value would come from memory and say nothing about the file.
    dropSettings();
    EXPECT_EQ(settings().getValue("userName"), String("Al"));
}

TEST_F(UserSettingsTest, StartingUpRemovesTheSettingsFoldersStaleTemporaryFiles)
{
    // The clean-up happens at start-up, so any running instance has to go before the files are
    // planted. The two getters further down then start the user store and the application store,
    // each cleaning its own folder.
    dropSettings();
    const File userFolder = File(userSettingsPath().c_str()).getParentDirectory();
    const File appFolder = File(settingsPath().c_str()).getParentDirectory();
    ASSERT_TRUE(userFolder.createDirectory());
    ASSERT_TRUE(appFolder.createDirectory());

    // saves killed mid-write, long ago and just now
    const Time longAgo((int64) std::time(nullptr) * 1000 - 3600 * 1000); // the file system's clock
    const File deadUser = userFolder.getChildFile(".CurrentUserSettings.bvxsettings.Ab3xYz.tmp");
    const File deadApp = appFolder.getChildFile(".BrevaluneSettings.Ab3xYz.tmp");
    const File recent = appFolder.getChildFile(".BrevaluneSettings.Rrrrrr.tmp");
    // All three files are written now and two of them are then set back by 3600 * 1000 ms, one
    // hour. In the application folder, age is thus what separates the file to delete from the one
    // to keep.
    for (const File* f : { &deadUser, &deadApp, &recent })
        ASSERT_TRUE(f->replaceWithText("half-written"));
    ASSERT_TRUE(deadUser.setLastModificationTime(longAgo));
    ASSERT_TRUE(deadApp.setLastModificationTime(longAgo));

    (void) settings().getValue("userName");
    (void) getAppSetting("anything");
    EXPECT_FALSE(deadUser.exists());
    EXPECT_FALSE(deadApp.exists());
    EXPECT_TRUE(recent.exists()) << "a save that may still be running keeps its file";
}

TEST_F(UserSettingsTest, BooleansAreIntegersAboveZero)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    const Case cases[] = { { "-1", false }, { "2", true }, { "abc", false }, { "1", true }, { "0", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        settings().setValue("flag", c.text);
        // The default passed in is the opposite of the expected answer, so falling back to it
        // fails the case. For "-1" the default is true and false must come back. "abc" is present
        // but not a number, and gives false instead of the default.
        EXPECT_EQ(settings().getBool("flag", !c.expected), c.expected);
    }
    EXPECT_TRUE(settings().getBool("missing", true));
    EXPECT_FALSE(settings().getBool("missing", false));
}

TEST_F(UserSettingsTest, WithoutAFileTheBuiltInDocumentHoldsFourSettings)
{
    const XmlElement& doc = settings().getDocument();
    EXPECT_EQ(doc.getTagName(), String("USERSETTINGS"));
    EXPECT_EQ(doc.countChildren(), 4);

    for (const char* name :
         { "presets_Brevalune Compressor", "presets_Brevalune EQ Filter", "presets_Brevalune Reverb" })
    {
        const XmlElement* presets = settings().findXml(name);
        // findXml() gives a pointer into the live document, which the caller must not delete.
        // getXml() below gives a copy that the caller owns.
        ASSERT_NE(presets, nullptr) << name;
        EXPECT_EQ(presets->getTagName(), String("PRESETS"));
    }
    EXPECT_EQ(settings().findXml("presets_Brevalune Compressor")->countChildren(), 7);

    std::unique_ptr<XmlElement> grooves(settings().getXml("GrooveTemplates"));
    ASSERT_NE(grooves, nullptr);
    EXPECT_EQ(grooves->getTagName(), String("GROOVETEMPLATES"));
    ASSERT_EQ(grooves->countChildren(), 3);
    EXPECT_EQ(grooves->getChild(0)->getAttribute("name"), String("swing"));
    EXPECT_EQ(grooves->getChild(0)->countChildren(), 8);
    // Index 15 is the sixteenth shift of the third template. The delta is compared as text, so its
    // written form counts, not just its number.
    EXPECT_EQ(grooves->getChild(2)->getChild(15)->getAttribute("delta"), String("-0.105"));

    // A copy: changing it leaves the document alone.
    grooves->deleteChildren();
    EXPECT_EQ(settings().findXml("grooveTemplates")->countChildren(), 3);
    // Falling back to the built-in document does not count as a change, although no file holds it
    // yet.
    EXPECT_FALSE(settings().hasChanged());
}

TEST_F(UserSettingsTest, GettersReadTheFirstSettingWithContentAndSetXmlReplacesTheFirstOfTheName)
{
    // The first "dup" has no content and the second differs in case. Getters pass over the empty
    // one and answer "second". "noValue" does have a STRING element, so it counts as content and
    // gives an empty text, not the default.
    writeSettingsFile("<USERSETTINGS>"
                      "<SETTING name=\"dup\"/>"
                      "<SETTING name=\"DUP\"><STRING value=\"second\"/></SETTING>"
                      "<SETTING name=\"dup\"><STRING value=\"third\"/></SETTING>"
                      "<SETTING name=\"noValue\"><STRING/></SETTING>"
                      "<SETTING name=\"snapCursor\"><STRING value=\"-1\"/></SETTING>"
                      "</USERSETTINGS>");

    EXPECT_EQ(settings().getValue("dup", "x"), String("second"));
    EXPECT_EQ(settings().getValue("noValue", "x"), String(""));
    // getSnapCursor() takes any non-zero number as true, so "-1" is true here while getBool()
    // would call it false.
    EXPECT_TRUE(settings().getSnapCursor()); // non-zero
    EXPECT_FALSE(settings().getSnapToNeighbouringClips());

    settings().setValue("dup", "new"); // goes into the first, empty one
    EXPECT_EQ(settings().getValue("dup"), String("new"));
    // Looks at the element itself: getValue() would also answer "new" if the second setting had
    // been changed and the first left empty.
    EXPECT_EQ(settings().getDocument().getChild(0)->getChild(0)->getAttribute("value"), String("new"));

    settings().setSnapToNeighbouringClips(true);
    settings().setSnapCursor(false);
    EXPECT_TRUE(settings().getSnapToNeighbouringClips());
    EXPECT_FALSE(settings().getSnapCursor());
    EXPECT_EQ(settings().getValue("snapCursor"), String("0"));

    // setXml with an element of the document itself.
    settings().setXml("dup", *settings().findXml("DUP"));
    // The first "dup" has content by now, so the element passed in is the very one being replaced.
    // Its value survives only if it is copied before the old content is removed.
    EXPECT_EQ(settings().getValue("dup"), String("new"));
}

TEST_F(UserSettingsTest, AForeignRootIsAdoptedAtStartButRefusedByTheImport)
{
    // At start-up any root tag is accepted as long as the XML can be read. The import is stricter
    // and checks the root.
    writeSettingsFile("<OTHER><SETTING name=\"userName\"><STRING value=\"Al\"/></SETTING></OTHER>");
    EXPECT_EQ(settings().getDocument().getTagName(), String("OTHER"));
    EXPECT_EQ(settings().getValue("userName"), String("Al"));

    const std::string foreign = home.file("foreign.bvxsettings");
    writeFile(foreign, "<OTHER><SETTING name=\"userName\"><STRING value=\"Bo\"/></SETTING></OTHER>");
    chooser->queuePath(foreign);
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    settings().loadFromChosenFile();

    // The return key was used up, which means the refusal opened its warning box. Zero is the
    // wanted result, and the text is printed if no box came.
    EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0) << "no warning box";
    EXPECT_EQ(settings().getValue("userName"), String("Al"));
    ASSERT_EQ(chooser->getRequests().size(), 1u);
    EXPECT_EQ(chooser->getRequests()[0].title, "Load User Settings");
    // The chosen path is remembered even though the file was refused.
    EXPECT_EQ(getLastPath("userSettings").fullPath, String(foreign.c_str()));
}

TEST_F(UserSettingsTest, AfterAnImportQuittingWithoutAChangeLeavesThePreviousFile)
{
    settings().setValue("userName", "Before");
    settings().save();
    const std::string before = readFile(userSettingsPath());
    ASSERT_FALSE(before.empty());

    const std::string imported = home.file("theirs.bvxsettings");
    // The root is in lower case on purpose: the import compares the tag without regard to case.
    writeFile(imported, "<usersettings><SETTING name=\"userName\"><STRING value=\"After\"/></SETTING></usersettings>");
    settings().setValue("userName", "Unsaved");
    chooser->queuePath(imported);
    settings().loadFromChosenFile();

    EXPECT_EQ(settings().getValue("userName"), String("After"));
    // An import replaces the whole document, including the unsaved value, and leaves it marked as
    // unchanged. Quitting therefore writes nothing, and the next start reads "Before" again.
    EXPECT_FALSE(settings().hasChanged());

    dropSettings(); // quit
    EXPECT_EQ(readFile(userSettingsPath()), before);

    // A cancelled chooser changes nothing.
    chooser->queueCancel();
    settings().loadFromChosenFile();
    EXPECT_EQ(settings().getValue("userName"), String("Before"));
}

TEST_F(UserSettingsTest, ExportGivesTheFileTheSettingsExtension)
{
    settings().setValue("userName", "Exported");
    chooser->queueSave(home.path(), "mine.xml");
    settings().saveToChosenFile();

    // The extension is replaced, not appended: "mine.xml" becomes "mine.bvxsettings" and no file
    // is made under the typed name.
    EXPECT_FALSE(File(home.file("mine.xml").c_str()).exists());
    const std::string written = readFile(home.file("mine.bvxsettings"));
    EXPECT_NE(written.find("Exported"), std::string::npos);
    EXPECT_EQ(chooser->getRequests().at(0).title, "Save User Settings");
    EXPECT_TRUE(settings().hasChanged()) << "an export is not the current settings file";

    // An unwritable target gives the warning box.
    chooser->queueSave(home.file("no/such/folder"), "x");
    // The target folder does not exist, so the write fails, and this key closes the box that
    // reports it.
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    settings().saveToChosenFile();
    EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0);
}

TEST_F(UserSettingsTest, AFailedWriteKeepsTheChangeAndThePreviousFileAndTheNextSaveSucceeds)
{
    settings().setValue("userName", "First");
    settings().save();
    const std::string before = readFile(userSettingsPath());

    settings().setValue("userName", "Second");
    {
        // The limit holds for this block only. Its size of 64 is far too small for the settings
        // document, so the first save fails and the one after the block can succeed.
        testsupport::FileSizeLimit fullDisk(64);
        // If the limit were not in force the save would succeed, and the checks below would fail
        // for the wrong reason.
        ASSERT_TRUE(fullDisk.isActive());
        settings().save();
    }
    // The changed mark has to outlive a failed save, or the second value would pass for stored
    // while the file still holds the first.
    EXPECT_TRUE(settings().hasChanged());
    EXPECT_EQ(readFile(userSettingsPath()), before);

    settings().save();
    EXPECT_FALSE(settings().hasChanged());
    EXPECT_NE(readFile(userSettingsPath()).find("Second"), std::string::npos);
}

TEST_F(UserSettingsTest, TheWrittenFileIsWellFormedXml)
{
    // Holds all five characters that XML escapes: ampersand, both angle brackets and both kinds of
    // quote.
    settings().setValue("userName", "A & B <\"quoted\"> 'x'");
    settings().save();
    const int result = runProgram({ "xmllint", "--noout", userSettingsPath() });
    // A result of -1 means that xmllint did not run, which says nothing about the file, so the
    // check is skipped.
    SKIP_UNLESS_PEER_TOOL(result != -1, "xmllint is not installed");
    EXPECT_EQ(result, 0);

    dropSettings();
    EXPECT_EQ(settings().getValue("userName"), String("A & B <\"quoted\"> 'x'"));
    // The four built-in settings plus userName: saving writes the whole document, not just what
    // was changed.
    EXPECT_EQ(settings().getDocument().countChildren(), 5);
}

TEST_F(UserSettingsTest, AMalformedFileGivesTheBuiltInDocument)
{
    writeSettingsFile("<USERSETTINGS><SETTING name=");
    EXPECT_EQ(settings().getDocument().countChildren(), 4);
    EXPECT_NE(settings().findXml("GrooveTemplates"), nullptr);
}

TEST_F(UserSettingsTest, AFileThatFailsToReadPartWayIsLeftWhole)
{
    // A document of the user's, long enough to be read in several pieces.
    settings().setValue("userName", "Kept");
    for (int i = 0; i < 2000; ++i)
        settings().setValue("setting" + String(i), "a value long enough to fill the file " + String(i));
    settings().save();
    dropSettings();
    const std::string before = readFile(userSettingsPath());
    // The read error is placed at half the size. Above 100000 bytes that is more than 50000 bytes
    // in, so a good part is read before the error strikes.
    ASSERT_GT(before.size(), 100000u);

    {
        testsupport::FailingReads diskError(userSettingsPath(), (std::int64_t) before.size() / 2);
        EXPECT_EQ(settings().getValue("userName", "default"), String("default")) << "nothing of the half read is used";
        // Makes sure the error really occurred. Otherwise a default could have come from some
        // other cause.
        EXPECT_GT(diskError.faultsMade(), 0);
    }
    // The disk works again, but this instance started while it did not, and its document is not
    // the user's. Neither save() nor the drop may write it, so "Changed" is lost and the file
    // stays as it was.
    settings().setValue("userName", "Changed");
    settings().save();
    dropSettings();
    EXPECT_EQ(readFile(userSettingsPath()), before) << "the defaults were saved over the user's file";
    EXPECT_EQ(settings().getValue("userName"), String("Kept"));
}

TEST_F(UserSettingsTest, AnImportReloadsTheGrooveTemplates)
{
    delete GrooveTemplateManager::getInstance(); // one an earlier import made
    // With the old manager deleted, a new one is built from the current settings, here the three
    // built-in templates.
    EXPECT_EQ(GrooveTemplateManager::getInstance()->getNumTemplates(), 3);

    const std::string imported = home.file("grooves.bvxsettings");
    writeFile(imported, "<USERSETTINGS><SETTING name=\"GrooveTemplates\"><GROOVETEMPLATES>"
                        "<GROOVETEMPLATE name=\"theirs\"><SHIFT delta=\"0.2\"/></GROOVETEMPLATE>"
                        "</GROOVETEMPLATES></SETTING></USERSETTINGS>");
    chooser->queuePath(imported);
    settings().loadFromChosenFile();

    auto* grooves = GrooveTemplateManager::getInstance();
    // One template, not four: the import replaces the groove templates and does not merge them.
    ASSERT_EQ(grooves->getNumTemplates(), 1);
    EXPECT_EQ(grooves->getTemplateName(0), String("theirs"));
    // The manager is a singleton holding "theirs", which later tests must not inherit.
    delete grooves;
}
