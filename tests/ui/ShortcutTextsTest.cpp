// Keys shown in help texts, and the installed shortcut page rewritten from
// the key mappings.

#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "library/gui/AlertWindow.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "tests/misc/ShellTestFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSelectables.h"
#include "ui/AcceleratorTable.h"
#include "ui/PopupHelp.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

/** The default key map in a fresh home, with a help folder of the test's own. */
class ShortcutTexts : public shelltest::ShellTest
{
protected:
    // One table serves the whole process, so a key changed by one test would be seen by the next;
    // SetUp and TearDown therefore load the mappings again.
    AcceleratorTable& table = *AcceleratorTable::getInstance();
    std::string docs = home.file("docs");
    std::string page = home.file("docs/shortcutkeys.html");

    void SetUp() override
    {
        // The folder is made first, but no page is put in it: a test that needs one writes it, and
        // AMissingPageIsSaid relies on its absence.
        ASSERT_TRUE(File(docs.c_str()).createDirectory());
        setHelpFolderForTesting(File(docs.c_str()));
        // The stored mappings are cleared before the load, because the load reads them; the key
        // names expected in the tests are those of the default map.
        UserSettings::getInstance()->setValue("keyMappings", String());
        table.loadKeyMappings();
    }

    void TearDown() override
    {
        table.loadKeyMappings();
        // The help folder and the scripted alerts also outlive a test. They are put back here,
        // before the base class takes down its own part.
        setHelpFolderForTesting(File());
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        ShellTest::TearDown();
    }

    // Splits at each '\n' and keeps what follows the last one, so "a\n" gives "a" and "" while "a"
    // gives "a" alone. A last element that isn't empty thus shows that the text has no newline at
    // its end. A '\r' stays in its line.
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> result;
        size_t start = 0;
        for (;;)
        {
            const size_t end = text.find('\n', start);
            result.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                return result;
            start = end + 1;
        }
    }

    // The four lines of one table row, exactly as the page must hold them, indentation included.
    // Nothing is escaped here, so a caller passes markup characters in their escaped form.
    static std::vector<std::string> row(const std::string& key, const std::string& description)
    {
        return { "  <tr>", "    <td width=\"20%\">" + key + "</td>", "    <td width=\"80%\">" + description + "</td>",
                 "  </tr>" };
    }

    /** The rows between the first line holding "<table" after line `from` and its closing line. */
    static std::vector<std::vector<std::string>> rowsOf(const std::vector<std::string>& l, size_t from = 0)
    {
        std::vector<std::vector<std::string>> rows;
        // With no table line the index runs to the end, the loop below doesn't start and the
        // result is empty.
        size_t i = from;
        while (i < l.size() && l[i].find("<table") == std::string::npos && l[i].find("<TABLE") == std::string::npos)
            ++i;
        // Starts on the line after the table's and takes lines in fours, testing just the first of
        // each four. The bound i + 3 keeps a cut-off row at the end of the text from being read
        // past it.
        for (++i; i + 3 < l.size() && l[i] == "  <tr>"; i += 4)
            rows.push_back({ l[i], l[i + 1], l[i + 2], l[i + 3] });
        return rows;
    }
};

// Deliberately untidy: trailing blanks and tabs, one "\r\n", one '\r' that ends a line by itself,
// and an upper-case opening tag with a lower-case closing one. Its old row has one cell and three
// lines, so it can't be taken for a row made by row().
const char* const oldPage = "<html>   \n"
                            "<body>\r\n"
                            "<h1>Keys</h1>\t \r"
                            "<TABLE border=\"1\">  \n"
                            "  <tr>\n"
                            "    <td>old key</td>\n"
                            "  </tr>\n"
                            "</table>   \n"
                            "<p>after</p>\n"
                            "</body>\n"
                            "</html>\n";

} // namespace

//==============================================================================
TEST_F(ShortcutTexts, PlaceholdersAreReplacedByTheCommandsKeys)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // A key of one character gets the long form, as in [shortcut: 'R'], and other keys appear by
    // name, joined by commas. The name must match in case, an unknown one leaves nothing in its
    // place, and the first placeholder alone is replaced.
    const Case cases[] = {
        { "no placeholder here $help", "no placeholder here $help" },
        { "start recording %%record%%$recordbutton", "start recording [shortcut: 'R']$recordbutton" },
        { "%%delete%%", "[backspace, delete]" },
        { "show/hide rack filters %%show or hide the rack filters%%", "show/hide rack filters [ctrl + G]" },
        { "first %%undo%%, second %%redo%%", "first [ctrl + Z], second %%redo%%" },
        { "unbound %%no such command%%.", "unbound ." },
        { "spelled differently %%Record%%", "spelled differently " },
        { "an unclosed %%undo", "an unclosed %%undo" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.replaceShortcutPlaceholder(c.text), String(c.expected)) << c.text;

    // a remapped key shows at once
    table.addKeyMapping(0, 'r', String(), false);
    // Plain R was first given to an empty command above, which takes it from "record"; otherwise
    // the text would list both keys instead of [alt + R] alone.
    table.addKeyMapping(ModifierKeys::altModifier, 'r', "record", false);
    EXPECT_EQ(table.replaceShortcutPlaceholder("%%record%%"), String("[alt + R]"));
}

TEST_F(ShortcutTexts, PopupHelpShowsItsTextsWithTheirKeys)
{
    // Goes in through the popup help's own function, which must give the same text as the table
    // does directly.
    EXPECT_EQ(applyPlatformSections("start recording %%record%%$recordbutton"),
              String("start recording [shortcut: 'R']$recordbutton"));
}

TEST_F(ShortcutTexts, ThePlayButtonsHelpNamesItsKeysAndLeavesOutKeysWithoutAName)
{
    // the command also has two keys of codes no keyboard here gives
    ASSERT_EQ(table.getCommandForKeyPress(KeyPress(0x30000, 0), false), String("start/stop playing"));
    // Asserting both bindings first proves that the text below leaves these keys out, rather than
    // that they were not bound.
    ASSERT_EQ(table.getCommandForKeyPress(KeyPress(0x30001, 0), false), String("start/stop playing"));
    EXPECT_EQ(table.getKeyTextsForCommand("start/stop playing"), String("spacebar"));
    EXPECT_EQ(applyPlatformSections("start playing %%start/stop playing%%$playbutton"),
              String("start playing [spacebar]$playbutton"));
}

//==============================================================================
TEST_F(ShortcutTexts, ThePageGetsOneRowPerMappingWithTheDigitsAsTwoRows)
{
    writeFile(page, oldPage);
    EXPECT_EQ(table.writeShortcutKeysPage().fullPath, String(page.c_str()));

    const std::string text = readFile(page);
    // The old page has both kinds of '\r' and ends with a newline; the written one has neither.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');

    const auto l = lines(text);
    // Four lines before the rows and four after them; with fewer, the iterator ranges below would
    // leave the vector.
    ASSERT_GE(l.size(), 8u);
    // the text around the table, line for line, without trailing blanks
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 4),
              (std::vector<std::string> { "<html>", "<body>", "<h1>Keys</h1>", "<TABLE border=\"1\">" }));
    EXPECT_EQ(std::vector<std::string>(l.end() - 4, l.end()),
              (std::vector<std::string> { "</table>", "<p>after</p>", "</body>", "</html>" }));

    const auto rows = rowsOf(l);
    // Thirty of the default mappings are for digits and shrink to the two "0 - 9" rows, so the
    // page has 28 rows fewer than the table has mappings.
    const int digitMappings = 30;
    ASSERT_EQ((int) rows.size(), table.getNumKeyMappings() - digitMappings + 2);
    EXPECT_EQ(l.size(), 8 + rows.size() * 4) << "nothing but rows inside the table";
    EXPECT_EQ(rows.front(), row("ctrl + X", "cut"));

    // Looks for a known row and checks the three after it, which shows that the digit rows stand
    // among the others in the table's order and not at its end.
    const auto k = std::find(rows.begin(), rows.end(), row("K", "move end of selected clips to the cursor position"));
    ASSERT_NE(k, rows.end());
    ASSERT_LT(k + 3, rows.end());
    EXPECT_EQ(*(k + 1), row("0 - 9", "jump to marker"));
    EXPECT_EQ(*(k + 2), row("ctrl + 0 - 9", "set marker"));
    EXPECT_EQ(*(k + 3), row("ctrl + cursor left", "nudge selected clips left"));
    // Cell r[2] is the description; an opening bracket after "jump to marker" would mean that a
    // single digit had kept a row of its own.
    for (const auto& r : rows)
        EXPECT_EQ(r[2].find("jump to marker ("), std::string::npos) << r[1];
}

TEST_F(ShortcutTexts, SavingTheMappingsRewritesThePage)
{
    writeFile(page, oldPage);
    // F1Key + 9 is F10. The new mapping comes last in the table and so becomes the last row, and
    // saving alone has to bring it to the page.
    table.addKeyMapping(0, KeyPress::F1Key + 9, "undo", false);
    table.saveKeyMappings();

    const auto rows = rowsOf(lines(readFile(page)));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), row("F10", "undo"));
}

TEST_F(ShortcutTexts, WithTwoTablesTheRowsGoIntoTheSecond)
{
    // Both tables start with a row. The first must lose its row and stay empty, while the second
    // gets the new ones.
    writeFile(page, "<table id=\"a\">\n<tr><td>x</td></tr>\n</table>\n<p>between</p>\n<table id=\"b\">\n"
                    "<tr><td>y</td></tr>\n</table>");
    (void) table.writeShortcutKeysPage();
    const auto l = lines(readFile(page));
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(
        std::vector<std::string>(l.begin(), l.begin() + 5),
        (std::vector<std::string> { "<table id=\"a\">", "</table>", "<p>between</p>", "<table id=\"b\">", "  <tr>" }));
    EXPECT_EQ(l.back(), "</table>");
    EXPECT_EQ((int) rowsOf(l, 3).size(), table.getNumKeyMappings() - 28);
}

TEST_F(ShortcutTexts, APageWithoutATableIsLeftAlone)
{
    // The trailing blanks and "\r\n" would be lost in a rewrite, so equality shows that the page
    // wasn't even tidied.
    const std::string noTable = "<html>  \r\n<p>no rows here</p>\t\r\n</html>\r\n";
    writeFile(page, noTable);
    (void) table.writeShortcutKeysPage();
    EXPECT_EQ(readFile(page), noTable);
}

TEST_F(ShortcutTexts, APageWithAnUnclosedTableIsLeftWholeAndLogged)
{
    // the first table is fine; the second never closes, so the page is not the installed one
    const std::string unclosed = "<html>\n<table id=\"a\">\n<tr><td>x</td></tr>\n</table>\n<table id=\"b\">\n"
                                 "<tr><td>y</td></tr>\n<p>the rest of the page</p>\n</html>\n";
    writeFile(page, unclosed);
    // Made before the call, so that it is listening when the message is logged.
    testsupport::LogRecorder log;
    (void) table.writeShortcutKeysPage();
    // The first table could have been emptied by itself; the whole text staying equal rules out
    // such a half-done change.
    EXPECT_EQ(readFile(page), unclosed);
    EXPECT_TRUE(log.contains(page)) << "the log names the page";
}

TEST_F(ShortcutTexts, AMissingPageIsSaid)
{
    // The key that closes the alert is queued before the call that shows it.
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    (void) table.writeShortcutKeysPage();
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Key shortcut table"));
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message,
              String("A required file is missing from the Brevalune install directory"));
    EXPECT_FALSE(File(page.c_str()).exists());
}

TEST_F(ShortcutTexts, StoredTextsAreWrittenAsTextNotMarkup)
{
    // what an imported settings file may bind a key to
    writeFile(page, oldPage);
    // Parsing turns the entities back into characters, so the table holds <b>&x "y" as its
    // command, and the page has to escape it again.
    std::unique_ptr<XmlElement> stored(
        XmlParser(String("<KEYSHORTCUTS><SHORTCUT key=\"F10\" action=\"&lt;b&gt;&amp;x &quot;y&quot;\"/>"
                         "</KEYSHORTCUTS>"))
            .getDocumentElement());
    ASSERT_NE(stored, nullptr);
    UserSettings::getInstance()->setXml("keyMappings", *stored);
    table.loadKeyMappings();
    (void) table.writeShortcutKeysPage();

    const auto rows = rowsOf(lines(readFile(page)));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), row("F10", "&lt;b&gt;&amp;x &quot;y&quot;"));
    EXPECT_EQ(readFile(page).find("<b>"), std::string::npos);
}

TEST_F(ShortcutTexts, AFailedWriteKeepsTheOldPageAndIsLogged)
{
    writeFile(page, oldPage);
    testsupport::LogRecorder log;
    {
        // A row takes 67 bytes, newlines included, before its key and description, so sixteen rows
        // already pass 1024. The limit ends with this block, which gives the second call its room.
        testsupport::FileSizeLimit limit(1024); // the new page is far larger
        ASSERT_TRUE(limit.isActive());
        (void) table.writeShortcutKeysPage();
    }
    EXPECT_EQ(readFile(page), oldPage);
    EXPECT_TRUE(log.contains(page)) << "the log names the page";

    // and with room the same call writes it
    (void) table.writeShortcutKeysPage();
    // A failed write must leave nothing behind that stops a later one.
    EXPECT_NE(readFile(page), oldPage);
}
