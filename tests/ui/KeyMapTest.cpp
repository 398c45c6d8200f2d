#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "midi/MidiPopoutToolbar.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "tests/misc/ShellTestFixture.h"
#include "ui/AcceleratorTable.h"

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

const int shift = ModifierKeys::shiftModifier;
const int alt = ModifierKeys::altModifier;
const int command = ModifierKeys::commandModifier;

std::vector<std::string>& calls()
{
    static std::vector<std::string> log;
    return log;
}

void record(const String& d) { calls().emplace_back(d.toCString()); }
void recordOther(const String& d) { calls().push_back("other:" + std::string(d.toCString())); }
void recordState(const String& d, bool down, int ms)
{
    calls().push_back(std::string(d.toCString()) + (down ? " down " : " up ") + std::to_string(ms));
}

/** A fresh home, so the table reads no one's stored mappings; the table is
    rebuilt from its defaults for every test. */
class KeyMapTest : public shelltest::ShellTest
{
protected:
    AcceleratorTable& table = *AcceleratorTable::getInstance();

    void SetUp() override
    {
        // saving rewrites the shortcut page, which lives beside the help index
        (void) File(home.file("docs").c_str()).createDirectory();
        writeFile(home.file("docs/shortcutkeys.html"), "<table>\n</table>\n");
        setHelpFolderForTesting(File(home.file("docs").c_str()));
        calls().clear();
        UserSettings::getInstance()->setValue("keyMappings", String());
        table.loadKeyMappings();
    }

    void TearDown() override
    {
        setHelpFolderForTesting(File());
        ShellTest::TearDown();
    }

    String bound(int modifiers, int key) { return table.getCommandForKeyPress(KeyPress(key, modifiers), false); }

    /** The stored element as "key=action" lines. */
    std::vector<std::string> stored()
    {
        std::vector<std::string> result;
        std::unique_ptr<XmlElement> xml(UserSettings::getInstance()->getXml("keyMappings"));
        if (xml == nullptr)
            return result;
        EXPECT_EQ(xml->getTagName(), String("KEYSHORTCUTS"));
        for (auto* e = xml->getFirstChild(); e != nullptr; e = e->getNextSibling())
            result.push_back(std::string(e->getAttribute("key", "").toCString()) + "="
                             + e->getAttribute("action", "").toCString());
        return result;
    }

    void storeXml(const char* text)
    {
        UserSettings::getInstance()->setValue("keyMappings", String());
        std::unique_ptr<XmlElement> xml(XmlParser(String(text)).getDocumentElement());
        ASSERT_NE(xml, nullptr);
        UserSettings::getInstance()->setXml("keyMappings", *xml);
    }
};

} // namespace

TEST_F(KeyMapTest, TheDefaultsAreThe119BindingsInOrder)
{
    ASSERT_EQ(table.getNumKeyMappings(), 119);
    struct Case
    {
        int index, modifiers, key;
        const char* description;
    };
    const Case cases[] = {
        { 0, command, 'x', "cut" },
        { 5, 0, KeyPress::deleteKey, "delete" },
        { 6, 0, KeyPress::backspaceKey, "delete" },
        { 13, 0, 0x11A, "enable/disable the popup help" },
        { 22, 0, ' ', "start/stop playing" },
        { 23, 0, 0x30000, "start/stop playing" },
        { 57, 0, 'k', "move end of selected clips to the cursor position" },
        { 58, command, '0', "set marker (0)" },
        { 59, 0, '0', "jump to marker (0)" },
        { 60, shift, '0', "jump to marker (0)" },
        { 87, shift, '9', "jump to marker (9)" },
        { 88, command, KeyPress::leftKey, "nudge selected clips left" },
        { 93, alt, KeyPress::rightKey, "select the item to the right of the current selection" },
        { 118, 0, 'f', "enable/disable selected filters" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        const auto* m = table.getKeyMapping(c.index);
        EXPECT_TRUE(m->keyPress == KeyPress(c.key, c.modifiers));
        EXPECT_EQ(m->commandDescription, String(c.description));
        EXPECT_EQ(m->defaultCommandDescription, String(c.description));
    }

    // letters with and without command are different keys
    EXPECT_EQ(bound(command, 'X'), String("cut"));
    EXPECT_EQ(bound(0, 'X'), String("auto-crossfade selected clips"));
}

TEST_F(KeyMapTest, OnlyWhatDiffersFromTheDefaultsIsSaved)
{
    table.saveKeyMappings();
    EXPECT_TRUE(stored().empty());

    table.addKeyMapping(0, 0x119, "undo", false); // F10 has no default
    table.addKeyMapping(0, ' ', "record", false);
    table.saveKeyMappings();
    EXPECT_EQ(stored(), (std::vector<std::string> { "spacebar=record", "F10=undo" }));

    table.addKeyMapping(0, ' ', "start/stop playing", false);
    table.saveKeyMappings();
    EXPECT_EQ(stored(), (std::vector<std::string> { "F10=undo" }));
}

TEST_F(KeyMapTest, AnUnboundDefaultKeyStaysUnboundAfterARestart)
{
    table.addKeyMapping(0, ' ', String(), false);
    table.addKeyMapping(command, 'z', String(), false);
    EXPECT_EQ(bound(0, ' '), String());
    table.saveKeyMappings();
    EXPECT_EQ(stored(), (std::vector<std::string> { "command + Z=", "spacebar=" }));

    table.loadKeyMappings(); // as the next start does
    EXPECT_EQ(bound(0, ' '), String());
    EXPECT_EQ(bound(command, 'z'), String());
    EXPECT_EQ(bound(0, 0x30000), String("start/stop playing")); // the other keys of the command stay
    EXPECT_EQ(table.getNumKeyMappings(), 117);

    // and saving again writes the same
    table.saveKeyMappings();
    EXPECT_EQ(stored(), (std::vector<std::string> { "command + Z=", "spacebar=" }));
}

TEST_F(KeyMapTest, StoredMappingsAreReadForgivingly)
{
    storeXml("<KEYSHORTCUTS><shortcut key=\"command + z\" action=\"redo\"/>"
             "<SHORTCUT key=\"F10\" action=\"no such command\"/>"
             "<OTHER key=\"F9\" action=\"undo\"/>"
             "<SHORTCUT key=\"\" action=\"undo\"/></KEYSHORTCUTS>");
    table.loadKeyMappings();

    EXPECT_EQ(bound(command, 'Z'), String("redo"));
    EXPECT_EQ(bound(0, 0x119), String("no such command"));
    EXPECT_EQ(bound(0, 0x118), String("set all tracks to the default track height"));
    EXPECT_EQ(table.getNumKeyMappings(), 120);
    EXPECT_FALSE(table.invokeCommandForKeyPress(KeyPress(0x119, 0)));

    table.saveKeyMappings();
    EXPECT_EQ(stored(), (std::vector<std::string> { "command + Z=redo", "F10=no such command" }));
}

// A key map stored before the texts named the keys of this desktop still
// binds the same keys: "command" is the Control key, "ctrl" the Super key.
// The user reads the keys as pressed; the file keeps its own words.
TEST_F(KeyMapTest, AnOldStoredKeyMapKeepsItsKeysAndShowsThemByTheirNamesHere)
{
    const int ctrl = ModifierKeys::ctrlModifier;
    storeXml("<KEYSHORTCUTS><SHORTCUT key=\"command + z\" action=\"redo\"/>"
             "<SHORTCUT key=\"ctrl + q\" action=\"undo\"/>"
             "<SHORTCUT key=\"shift + cmd + F5\" action=\"record\"/></KEYSHORTCUTS>");
    table.loadKeyMappings();

    struct Case
    {
        int modifiers, key;
        const char *command, *shown;
    };
    const Case cases[] = {
        { command, 'z', "redo", "ctrl + Z" },
        { ctrl, 'q', "undo", "super + Q" },
        { shift | command, KeyPress::F1Key + 4, "record", "shift + ctrl + F5" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(bound(c.modifiers, c.key), String(c.command)) << c.shown;
        EXPECT_EQ(KeyPress(c.key, c.modifiers).getDisplayText(), String(c.shown));
    }
    EXPECT_EQ(table.getKeyTextsForCommand("redo"), String("ctrl + Y, ctrl + Z"));

    // written back in the stored words, so it reads the same again
    table.saveKeyMappings();
    EXPECT_EQ(stored(),
              (std::vector<std::string> { "command + Z=redo", "ctrl + Q=undo", "shift + command + F5=record" }));
    table.loadKeyMappings();
    for (const auto& c : cases)
        EXPECT_EQ(bound(c.modifiers, c.key), String(c.command)) << c.shown;
}

TEST_F(KeyMapTest, TheCommandTableDispatchesKeysAndDescriptions)
{
    table.addCommand("zoom in", record, 0);
    table.addCommand("Zoom In", recordOther, 0);
    const int count = table.getNumCommands();
    table.addCommand("  ", record, 0);
    table.addCommand("nothing", nullptr, 0);
    EXPECT_EQ(table.getNumCommands(), count);
    EXPECT_EQ(table.findCommand("ZOOM IN")->description, String("Zoom In"));

    table.addCommand("set marker", record, 1);
    table.addCommand("start/stop playing", record, 0);
    table.addCommand("record", recordOther, 0);
    table.addKeyStateCommand("hold", recordState, 0);

    struct Case
    {
        const char* invoked;
        bool ran;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        { "set marker (4)", true, { "set marker (4)" } },
        { "Zoom In (x)", true, { "other:Zoom In (x)" } },
        { "  start/stop playing ", true, { "  start/stop playing " } },
        { "", false, {} },
        { "no such command", false, {} },
        { "hold", true, { "hold down 0", "hold up 50" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.invoked);
        calls().clear();
        EXPECT_EQ(table.invokeCommand(c.invoked), c.ran);
        EXPECT_EQ(calls(), c.calls);
    }

    // keys: shift + spacebar falls back to spacebar unless bound itself
    calls().clear();
    table.keyPressed(KeyPress(' ', shift), nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string> { "start/stop playing" }));
    table.addKeyMapping(shift, ' ', "record", false);
    table.keyPressed(KeyPress(' ', shift), nullptr);
    EXPECT_EQ(calls().back(), std::string("other:record"));

    // a key bound to a key-state command runs nothing on the press itself
    table.addKeyMapping(0, 0x119, "hold", false);
    calls().clear();
    table.keyPressed(KeyPress(0x119, 0), nullptr);
    EXPECT_TRUE(calls().empty());

    // a letter's mapping is replaced whatever its case
    const int mappings = table.getNumKeyMappings();
    table.addKeyMapping(command, 'X', "copy", false);
    EXPECT_EQ(table.getNumKeyMappings(), mappings);
    EXPECT_EQ(bound(command, 'x'), String("copy"));

    table.addKeyMapping(0, ' ', String(), false);
    EXPECT_EQ(bound(0, ' '), String());
}

TEST_F(KeyMapTest, WhileAMouseButtonIsHeldOnlyKeysOfViewCommandsRun)
{
    table.addCommand("paste", record, 0);
    table.addCommand("zoom in", record, 0, AcceleratorTable::Reach::viewOnly);
    table.addKeyMapping(command, 'v', "paste", false);
    table.addKeyMapping(0, KeyPress::upKey, "zoom in", false);

    ModifierKeys::setCurrentModifiers(ModifierKeys::leftButtonModifier);
    table.keyPressed(KeyPress('v', command), nullptr);
    table.keyPressed(KeyPress(KeyPress::upKey, 0), nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string> { "zoom in" }));
    // a menu or a control surface still runs it by its description
    table.invokeCommand("paste");
    EXPECT_EQ(calls().back(), "paste");

    ModifierKeys::setCurrentModifiers(0);
    calls().clear();
    table.keyPressed(KeyPress('v', command), nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string> { "paste" }));
}

TEST_F(KeyMapTest, TheCatalogueRegistersEveryCommandInOrder)
{
    // what the main window registers, then the MIDI toolbar
    table.registerCommands();
    MidiPopoutToolbar::registerCommands();

    struct Row
    {
        const char* description;
        bool keyState, listed;
    };
    const Row rows[] = {
        { "cut", false, true },
        { "zoom out to fit the entire edit on-screen", true, true },
        { "zoom in to show a few seconds around the cursor", true, true },
        { "set marker", false, false },
        { "jump to marker", false, false },
        { "select the item at the bottom of the current selection", false, false },
        { "show or hide the rack filters", false, true },
        { "pick up midi selection tool", true, true },
        { "show/hide the midi pop-up toolbar", false, true },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.description);
        const auto* c = table.findCommand(r.description);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->keyStateFunction != nullptr, r.keyState);
        EXPECT_EQ(c->function != nullptr, !r.keyState);
        EXPECT_EQ(c->hiddenFromKeyEditor == 0, r.listed);
    }

    // the 83 catalogue commands, then the toolbar's 7, in registration order
    const int n = table.getNumCommands();
    ASSERT_GE(n, 90);
    EXPECT_EQ(table.getCommand(n - 90)->description, String("cut"));
    EXPECT_EQ(table.getCommand(n - 8)->description, String("show or hide the rack filters"));
    EXPECT_EQ(table.getCommand(n - 7)->description, String("pick up midi selection tool"));
    EXPECT_EQ(table.getCommand(n - 1)->description, String("show/hide the midi pop-up toolbar"));

    // every default key names a registered command
    for (int i = 0; i < table.getNumKeyMappings(); ++i)
        EXPECT_NE(table.findCommand(table.getKeyMapping(i)->commandDescription), nullptr)
            << table.getKeyMapping(i)->commandDescription.toCString();

    // the key page lists the last registered first, without the hidden ones
    const StringArray listed = table.getCommandDescriptions();
    EXPECT_EQ(listed[0], String("show/hide the midi pop-up toolbar"));
    EXPECT_EQ(listed.indexOf("set marker"), -1);
}
