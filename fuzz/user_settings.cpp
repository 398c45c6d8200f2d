// Fuzzes the per-user settings document read from outside bytes: the file is
// adopted at start-up whatever it holds, so every getter must cope with any
// element tree, and what the settings write must read back.
#include "fuzz/FuzzHome.h"
#include "library/core/File.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "ui/AcceleratorTable.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
/** A private HOME for the whole run, so the settings file lives in a scratch folder. */
const std::string& scratchHome()
{
    static const std::string path = [] {
        const std::string folder = fuzzsupport::makeScratchFolder("/tmp/fuzz-user-settings-XXXXXX");
        setenv("HOME", folder.c_str(), 1);
        // saving the key mappings rewrites the shortcut page, which must exist
        const std::string docs = std::string(folder) + "/docs";
        mkdir(docs.c_str(), 0700);
        if (FILE* page = std::fopen((docs + "/shortcutkeys.html").c_str(), "wb"))
        {
            std::fputs("<table>\n</table>\n", page);
            std::fclose(page);
        }
        setHelpFolderForTesting(File(docs.c_str()));
        return folder;
    }();
    return path;
}

void writeSettingsFile(const uint8_t* data, size_t size)
{
    const File file(UserSettings::getSettingsFile()); // makes the cache folder
    FILE* f = std::fopen(file.fullPath.toCString(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void runEveryGetter(UserSettings& settings, const String& name)
{
    settings.getValue(name, "default");
    settings.getBool(name, true);
    std::unique_ptr<XmlElement> copy(settings.getXml(name));
    const XmlElement* inside = settings.findXml(name);
    if ((copy == nullptr) != (inside == nullptr))
        std::abort();
    if (copy != nullptr && !copy->isSameAs(inside, false))
        std::abort();
}

const XmlElement* nextElement(const XmlElement* e)
{
    while (e != nullptr && e->isTextNode())
        e = e->getNextSibling();
    return e;
}

/** The same tags and attributes, in the same order, all the way down; text
    nodes are not compared. */
bool sameElements(const XmlElement& a, const XmlElement& b, int depth = 0)
{
    if (depth > 4000 || a.getTagName() != b.getTagName())
        return false;

    const XmlAttribute* x = a.getFirstAttribute();
    const XmlAttribute* y = b.getFirstAttribute();
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next)
        if (x->name != y->name || x->value != y->value)
            return false;
    if (x != nullptr || y != nullptr)
        return false;

    const XmlElement* c = nextElement(a.getFirstChild());
    const XmlElement* d = nextElement(b.getFirstChild());
    for (; c != nullptr && d != nullptr; c = nextElement(c->getNextSibling()), d = nextElement(d->getNextSibling()))
        if (!sameElements(*c, *d, depth + 1))
            return false;
    return c == nullptr && d == nullptr;
}

/** The scheme as it is now must survive its own document, written as text
    and read back: every colour comes back exactly. */
void checkSchemeRoundTrip()
{
    const int numColours = getNumSchemeColours();
    std::unique_ptr<Colour[]> before(new Colour[(size_t) numColours]);
    for (int i = 0; i < numColours; ++i)
        before[i] = *getSchemeColour(i);

    std::unique_ptr<XmlElement> scheme(createColourSchemeXml());
    if (scheme == nullptr || scheme->countChildren() != numColours)
        std::abort();

    XmlParser parser(scheme->toDocumentText(String(), false, true, "UTF-8"));
    std::unique_ptr<XmlElement> reread(parser.getDocumentElement());
    if (reread == nullptr)
        std::abort();

    restoreDefaultColours();
    applyColourSchemeXml(reread.get());

    for (int i = 0; i < numColours; ++i)
        if (*getSchemeColour(i) != before[i])
            std::abort();
}

/** The key mappings as text: each key and its command, sorted (a default key
    unbound and bound again comes back in its default place, and a letter
    stored in the other case comes back as the default's letter). Keys whose name
    does not read back as the same key (insert, the unnamed codes) cannot be
    stored, so they are left out. */
std::string describeKeyMappings(const AcceleratorTable& table)
{
    std::vector<std::string> lines;
    for (int i = 0; i < table.getNumKeyMappings(); ++i)
    {
        const auto* m = table.getKeyMapping(i);
        if (!(KeyPress::fromDescription(m->keyPress.getTextDescription()) == m->keyPress))
            continue;
        // letters compare without case, as key presses do
        int code = m->keyPress.getKeyCode();
        if (code >= 0 && code <= 255)
            code = std::toupper(code);
        lines.push_back(std::to_string(code) + "/" + std::to_string(m->keyPress.getModifiers().getRawFlags()) + "="
                        + m->commandDescription.toCString());
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

/** The stored key mappings, loaded as at start-up, saved and loaded again,
    give the same mappings. */
void checkKeyMappingsRoundTrip()
{
    auto* table = AcceleratorTable::getInstance();
    if (table == nullptr)
        std::abort();
    table->loadKeyMappings();
    const std::string loaded = describeKeyMappings(*table);
    table->saveKeyMappings();
    table->loadKeyMappings();
    if (describeKeyMappings(*table) != loaded)
    {
        std::fprintf(stderr, "BEFORE\n%s\nAFTER\n%s\n", loaded.c_str(), describeKeyMappings(*table).c_str());

        std::abort();
    }
}

/** The bytes as a scheme file the user loads in the colour editor. */
void applySchemeFile(const uint8_t* data, size_t size)
{
    const std::string path = scratchHome() + "/fuzz.brevalunescheme";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    XmlParser parser(File(path.c_str()));
    std::unique_ptr<XmlElement> scheme(parser.getDocumentElement());
    applyColourSchemeXml(scheme.get());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    scratchHome();

    // A new start of the program with these bytes as the settings file.
    UserSettings::resetInstanceForTesting();
    resetUtilitiesForTesting();
    writeSettingsFile(data, size);

    UserSettings* settings = UserSettings::getInstance();
    if (settings == nullptr)
        std::abort();

    static const char* const knownNames[] = {
        "userName",
        "waveformsVisible",
        "middleC_Octave",
        "snapCursor",
        "snapToNeighbouringClips",
        "GrooveTemplates",
        "keyMappings",
        "colours",
        "presets_Brevalune Compressor",
        "",
    };
    for (const char* name : knownNames)
        runEveryGetter(*settings, name);

    // Every name the document itself carries.
    int count = 0;
    for (auto* e = settings->getDocument().getFirstChild(); e != nullptr && count < 256;
         e = e->getNextSibling(), ++count)
        runEveryGetter(*settings, e->getAttribute("name"));

    settings->getSnapCursor();
    settings->getSnapToNeighbouringClips();
    getUserName();
    areWaveformsVisible();
    getMiddleCOctave();

    // What the settings write must read back as the same document: the same
    // elements and attributes (adjacent text nodes may merge into one), and
    // written again, the same text.
    const String written(settings->getDocument().toDocumentText(String(), false, true, "UTF-8"));
    XmlParser parser(written);
    std::unique_ptr<XmlElement> reread(parser.getDocumentElement());
    if (reread == nullptr || !sameElements(*reread, settings->getDocument())
        || reread->toDocumentText(String(), false, true, "UTF-8") != written)
        std::abort();

    // A simple value stored into whatever document was adopted reads back,
    // under any spelling of its name.
    settings->setValue("userName", "fuzz");
    settings->setSnapCursor(true);
    if (settings->getValue("USERNAME") != "fuzz" || !settings->getSnapCursor() || !settings->hasChanged())
        std::abort();

    // The key mappings these settings hold.
    checkKeyMappingsRoundTrip();

    // The colour scheme these settings hold, applied as at start-up.
    restoreDefaultColours();
    loadColourScheme();
    checkSchemeRoundTrip();

    // The same bytes as a colour scheme file.
    restoreDefaultColours();
    applySchemeFile(data, size);
    checkSchemeRoundTrip();
    restoreDefaultColours();

    return 0;
}
