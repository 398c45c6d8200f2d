// Key texts for help: the keys of a command filled into a help text, and the
// installed page that lists every shortcut, rewritten when the mappings are
// saved or reset.

#include "ui/AcceleratorTable.h"

#include "library/core/File.h"
#include "library/core/Logger.h"
#include "library/core/MessageManager.h"
#include "library/gui/AlertWindow.h"
#include "misc/Log.h"
#include "misc/Utilities.h"
#include "ui/MainWindow.h"

using namespace VOKA;

namespace
{
const char* const placeholderMark = "%%";

/** A modal box while the application closes down could keep it from ending. */
bool isClosingDown()
{
    if (auto* manager = MessageManager::getInstanceIfExists())
        if (manager->isQuitPosted() || manager->hasStopMessageBeenReceived())
            return true;
    return mainWindow != nullptr && mainWindow->isClosingDown();
}

/** The stored mappings come from a settings file anyone can hand over, and
    the page is opened in a browser: no text of them may become markup. */
String escapeForHtml(const String& text)
{
    return text.replaceAll("&", "&amp;", true)
        .replaceAll("<", "&lt;", true)
        .replaceAll(">", "&gt;", true)
        .replaceAll("\"", "&quot;", true);
}

/** CR, LF and CR LF each end a line; the breaks are dropped. */
StringArray splitIntoLines(const String& text)
{
    StringArray lines;
    const char* const s = text.toCString();
    const int length = text.length();
    int lineStart = 0;

    for (int i = 0; i < length; ++i)
    {
        if (s[i] != '\r' && s[i] != '\n')
            continue;

        lines.add(text.substring(lineStart, i));
        if (s[i] == '\r' && i + 1 < length && s[i + 1] == '\n')
            ++i;
        lineStart = i + 1;
    }

    if (lineStart < length)
        lines.add(text.substring(lineStart));
    return lines;
}

void insertRow(StringArray& lines, int& insertionPoint, const String& keyText, const String& description)
{
    lines.insert(insertionPoint++, "  <tr>");
    lines.insert(insertionPoint++, "    <td width=\"20%\">" + escapeForHtml(keyText) + "</td>");
    lines.insert(insertionPoint++, "    <td width=\"80%\">" + escapeForHtml(description) + "</td>");
    lines.insert(insertionPoint++, "  </tr>");
}
} // namespace

String AcceleratorTable::replaceShortcutPlaceholder(const String& text) const
{
    const int start = text.indexOf(placeholderMark);
    if (start < 0)
        return text;

    const int end = text.indexOf(start + 2, placeholderMark);
    if (end < 0)
        return text; // an unclosed mark is plain text

    String keys(getKeyTextsForCommand(text.substring(start + 2, end)));
    if (keys.length() == 1)
        keys = "[shortcut: '" + keys + "']";
    else if (keys.isNotEmpty())
        keys = "[" + keys + "]";

    return text.substring(0, start) + keys + text.substring(end + 2);
}

File AcceleratorTable::writeShortcutKeysPage() const
{
    const File page(getHelpIndexFile().getSiblingFile("shortcutkeys.html"));

    try
    {
        if (!page.existsAsFile())
        {
            if (isClosingDown())
                Logger::writeToLog("! Key shortcut table missing: " + page.fullPath);
            else
                AlertWindow::showMessageBox(2, "Key shortcut table",
                                            "A required file is missing from the Brevalune install directory", "ok");
            return page;
        }

        StringArray lines(splitIntoLines(page.readAsString()));

        // Every table is emptied; the rows go into the last one.
        int insertionPoint = -1;
        for (int i = 0; i < lines.size(); ++i)
        {
            if (!lines[i].containsIgnoreCase("<table"))
                continue;

            // A table left open would take the rest of the page with it.
            int closing = i + 1;
            while (closing < lines.size() && !lines[closing].containsIgnoreCase("</table"))
                ++closing;
            if (closing >= lines.size())
            {
                Logger::writeToLog("!shortcut key page has a table that is never closed, left unchanged: "
                                   + page.fullPath);
                return page;
            }

            insertionPoint = i + 1;
            for (; closing > insertionPoint; --closing)
                lines.remove(insertionPoint);
        }

        if (insertionPoint < 0)
            return page;

        int digitMappings = 0;
        for (int i = 0; i < keyMappings.size(); ++i)
        {
            const KeyMapping& mapping = *keyMappings[i];
            const int code = mapping.keyPress.getKeyCode();

            // Thirty digit keys read as two rows.
            if (code >= '0' && code <= '9')
            {
                ++digitMappings;
                if (digitMappings == 1)
                    insertRow(lines, insertionPoint, "0 - 9", "jump to marker");
                else if (digitMappings == 2)
                    insertRow(lines, insertionPoint, "ctrl + 0 - 9", "set marker");
                continue;
            }

            insertRow(lines, insertionPoint, mapping.keyPress.getDisplayText(), mapping.commandDescription);
        }

        String text;
        for (int i = 0; i < lines.size(); ++i)
        {
            if (i > 0)
                text += "\n";
            text += lines[i].trimEnd();
        }

        // Replaced, never deleted first: a full disk or a read-only install
        // keeps the page it had.
        if (!page.replaceWithData(text.toCString(), text.length()))
            Logger::writeToLog("!couldn't rewrite the shortcut key page: " + page.fullPath);
    }
    catch (...)
    {
        logException("ui/AcceleratorTable", 515);
    }

    return page;
}
