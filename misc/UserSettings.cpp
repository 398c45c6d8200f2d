/*
 * Keeps the user's settings as one XML tree, from reading it off disk to writing it back. The
 * constructor loads the settings file or falls back to the built-in text, and leaves root
 * non-null, which the lookups rely on. Reads go through findSetting() and findXml(); single
 * settings change through setXml(), which marks the document changed and renews the two cached
 * flags. save() writes only a changed document, and the destructor calls it before freeing the
 * tree. A lock guards the making of the one instance, not the tree.
 */
#include "misc/UserSettings.h"

#include "ui/AcceleratorTable.h"

#include "library/core/Logger.h"
#include "library/core/Mutex.h"
#include "library/core/TemporaryFile.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/FileChooser.h"
#include "misc/AppSettings.h"
#include "misc/Utilities.h"
#include "model/GrooveTemplateManager.h"

#include <atomic>

using namespace VOKA;

namespace
{
// Made with the program's static objects, before anything can ask for the
// settings.
Mutex instanceLock;
std::atomic<UserSettings*> instance { nullptr };
// Stays true once shut-down has deleted the object, which is how getInstance() knows to answer
// null rather than load the file again.
bool instanceMade = false;
// True while the constructor runs. instance is still null then, so without it a call arriving from
// inside the constructor would start a second construction.
bool beingMade = false;

const char* const settingsFileName = "CurrentUserSettings.bvxsettings";

/** The value element of a SETTING: its first child that is an element. */
XmlElement* firstElementChild(const XmlElement& e)
{
    for (auto* c = e.getFirstChild(); c != nullptr; c = c->getNextSibling())
        if (!c->isTextNode())
            return c;
    return nullptr;
}

// The caller owns the result. A text node at the top counts as no document and is freed here, so
// null is the one failure the callers test for.
XmlElement* parseRoot(XmlParser& parser)
{
    XmlElement* e = parser.getDocumentElement();
    if (e != nullptr && e->isTextNode())
    {
        delete e;
        e = nullptr;
    }
    return e;
}

// The constructor parses this when the settings file yields no root. The SETTING names are the
// keys that findSetting() compares. In each groove template numberOfNotes equals the number of
// SHIFT elements: 8 in swing, 16 in the two random ones.
const char* const defaultDocument = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<USERSETTINGS>
  <SETTING name="presets_Brevalune Compressor">
    <PRESETS>
      <PRESET name="Default"><FILTER type="compressor" enabled="1" threshold="0.5011872" ratio="0.5" attack="100" release="100" outputDb="0"/></PRESET>
      <PRESET name="Full Mix"><FILTER type="compressor" enabled="1" threshold="0.3682857" ratio="0.335" attack="0.3" release="10" outputDb="0"/></PRESET>
      <PRESET name="Drums"><FILTER type="compressor" enabled="1" threshold="0.175" ratio="0.1234202" attack="4.986469" release="10" outputDb="0"/></PRESET>
      <PRESET name="Synthetic Bass"><FILTER type="compressor" enabled="1" threshold="0.4908572" ratio="0.249864" attack="5.024305" release="10" outputDb="0"/></PRESET>
      <PRESET name="Real Bass"><FILTER type="compressor" enabled="1" threshold="0.3447143" ratio="0.125053" attack="5.024305" release="10" outputDb="0"/></PRESET>
      <PRESET name="Vocal"><FILTER type="compressor" enabled="1" threshold="0.4625714" ratio="0.125053" attack="0.3" release="10" outputDb="0"/></PRESET>
      <PRESET name="Brass/Guitar"><FILTER type="compressor" enabled="1" threshold="0.208" ratio="0.125053" attack="0.3" release="10" outputDb="0"/></PRESET>
    </PRESETS>
  </SETTING>
  <SETTING name="presets_Brevalune EQ Filter">
    <PRESETS>
      <PRESET name="Vocal-Telephone"><FILTER type="4bandEq" enabled="1" phaseInvert="0" loGain="-15.8209" loFreq="165.1627" loQ="0.2257828" hiGain="-9.253732" hiFreq="2827.56" hiQ="4" midGain1="9.850746" midFreq1="1330.287" midQ1="2.512008" midGain2="-13.73134" midFreq2="11606.77" midQ2="3"/></PRESET>
    </PRESETS>
  </SETTING>
  <SETTING name="presets_Brevalune Reverb">
    <PRESETS>
      <PRESET name="Default"><FILTER type="reverb" enabled="1" roomSize="0.3" damp="0.5" wet="0.09389672" dry="0.5" width="1" mode="0"/></PRESET>
      <PRESET name="Plate"><FILTER type="reverb" enabled="1" roomSize="0.06572774" damp="1" wet="1" dry="0" width="1" mode="0"/></PRESET>
      <PRESET name="Light Reverb"><FILTER type="reverb" enabled="1" roomSize="0.3" damp="0.5" wet="0.1267606" dry="0.5" width="1" mode="0"/></PRESET>
    </PRESETS>
  </SETTING>
  <SETTING name="GrooveTemplates">
    <GROOVETEMPLATES>
      <GROOVETEMPLATE name="swing" numberOfNotes="8" notesPerBeat="2">
        <SHIFT delta="0"/><SHIFT delta="0.661"/><SHIFT delta="0"/><SHIFT delta="0.668"/>
        <SHIFT delta="0"/><SHIFT delta="0.673"/><SHIFT delta="0"/><SHIFT delta="0.68"/>
      </GROOVETEMPLATE>
      <GROOVETEMPLATE name="slightly random" numberOfNotes="16" notesPerBeat="2">
        <SHIFT delta="0.046"/><SHIFT delta="-0.033"/><SHIFT delta="-0.026"/><SHIFT delta="0.039"/>
        <SHIFT delta="-0.039"/><SHIFT delta="0"/><SHIFT delta="0.026"/><SHIFT delta="-0.046"/>
        <SHIFT delta="0.033"/><SHIFT delta="-0.053"/><SHIFT delta="0.039"/><SHIFT delta="-0.046"/>
        <SHIFT delta="-0.033"/><SHIFT delta="0.039"/><SHIFT delta="0.053"/><SHIFT delta="-0.046"/>
      </GROOVETEMPLATE>
      <GROOVETEMPLATE name="more random" numberOfNotes="16" notesPerBeat="2">
        <SHIFT delta="0.145"/><SHIFT delta="0.026"/><SHIFT delta="-0.112"/><SHIFT delta="0.046"/>
        <SHIFT delta="-0.092"/><SHIFT delta="0.151"/><SHIFT delta="0.079"/><SHIFT delta="-0.086"/>
        <SHIFT delta="0.046"/><SHIFT delta="-0.138"/><SHIFT delta="-0.092"/><SHIFT delta="0.026"/>
        <SHIFT delta="-0.053"/><SHIFT delta="0.105"/><SHIFT delta="0.026"/><SHIFT delta="-0.105"/>
      </GROOVETEMPLATE>
    </GROOVETEMPLATES>
  </SETTING>
</USERSETTINGS>
)XML";
} // namespace

//==============================================================================
UserSettings* UserSettings::getInstance()
{
    if (instance != nullptr)
        return instance;

    const ScopedLock sl(instanceLock);

    // Tested again under the lock: another thread may have made the object between the first test
    // and here.
    if (instance == nullptr && !instanceMade && !beingMade)
    {
        beingMade = true;
        auto* made = new UserSettings();
        beingMade = false;
        instanceMade = true;
        // Published last, so a thread that skips the lock can't get a half-built object.
        instance = made;
    }

    return instance;
}

void UserSettings::resetInstanceForTesting()
{
    const ScopedLock sl(instanceLock);
    // exchange() clears the pointer before the destructor runs, so the destructor's own attempt to
    // clear it finds null and changes nothing.
    delete instance.exchange(nullptr);
    // Cleared after the delete: until then getInstance() refuses to make a new object while the
    // old one is still saving.
    instanceMade = false;
}

const char* UserSettings::getDefaultDocumentText() { return defaultDocument; }

File UserSettings::getSettingsFile() { return getCacheDirectory(true).getChildFile(settingsFileName); }

UserSettings::UserSettings()
{
    // Whatever element the file holds is adopted, whatever its tag: only the
    // import insists on a settings document.
    const File file(getSettingsFile());

    // the temporary files of saves that died mid-write, which nothing else removes
    TemporaryFile::removeStaleTemporaryFilesIn(file.getParentDirectory());

    if (file.existsAsFile())
    {
        const String text(file.readAsString());
        // Text that is empty although the file has bytes means the read failed. A file of zero
        // bytes isn't treated so: it goes to the parser, and fileUnreadable stays false, so save()
        // may write it later.
        if (text.isEmpty() && file.getSize() > 0)
        {
            // The user's file is whole on disk but could not be read: the
            // defaults serve this session and are never written over it.
            fileUnreadable = true;
            Logger::writeToLog("!couldn't read the user settings file " + file.fullPath
                               + ": it is left as it is, and changed settings are not saved to it");
        }
        else
        {
            XmlParser parser(text);
            root = parseRoot(parser);
        }
    }

    if (root == nullptr)
    {
        XmlParser parser { String(defaultDocument) };
        root = parseRoot(parser);
    }

    // findSetting(), save() and getDocument() use root without a null check, so an empty document
    // is the last resort.
    if (root == nullptr)
        root = new XmlElement("USERSETTINGS");

    refreshCachedFlags();
}

UserSettings::~UserSettings()
{
    save();
    delete root;

    // Shut-down deletes it under no lock of ours; a test reset holds it.
    UserSettings* self = this;
    // Clears the pointer only if it still names this object; after a test reset it is already
    // null.
    instance.compare_exchange_strong(self, nullptr);
}

//==============================================================================
XmlElement* UserSettings::findSetting(const String& name, bool needsContent) const
{
    // The first match wins. needsContent skips a SETTING without an element: if an empty one
    // stands ahead of a filled one of the same name, reads use the filled one, but setXml() passes
    // false and fills the empty one, which reads then find first.
    for (auto* e = root->getFirstChild(); e != nullptr; e = e->getNextSibling())
        if (e->attributeEquals("name", name, true) && (!needsContent || firstElementChild(*e) != nullptr))
            return e;

    return nullptr;
}

const XmlElement* UserSettings::findXml(const String& name) const
{
    if (auto* setting = findSetting(name, true))
        return firstElementChild(*setting);

    return nullptr;
}

XmlElement* UserSettings::getXml(const String& name) const
{
    if (auto* e = findXml(name))
        return new XmlElement(*e);

    return nullptr;
}

String UserSettings::getValue(const String& name, const String& defaultValue) const
{
    // The default serves only when the setting has no element. One that has an element without a
    // value attribute, such as the PRESETS above, yields whatever getAttribute() gives for that.
    if (auto* e = findXml(name))
        return e->getAttribute("value");

    return defaultValue;
}

bool UserSettings::getBool(const String& name, bool defaultValue) const
{
    return getValue(name, defaultValue ? "1" : "0").toInt() > 0;
}

void UserSettings::setXml(const String& name, const XmlElement& value)
{
    if (auto* existing = findSetting(name, false))
    {
        // The copy first: value may live inside the setting being replaced.
        auto* copy = new XmlElement(value);
        existing->deleteChildren();
        existing->appendChild(copy);
    }
    else
    {
        auto* setting = new XmlElement("SETTING");
        setting->setAttribute("name", name);
        setting->appendChild(new XmlElement(value));
        root->appendChild(setting);
    }

    changed = true;
    // Any name may be that of one of the two flags, so they are read again after each change.
    refreshCachedFlags();
}

void UserSettings::setValue(const String& name, const String& value)
{
    XmlElement e("STRING");
    e.setAttribute("value", value);
    setXml(name, e);
}

void UserSettings::setBool(const String& name, bool value) { setValue(name, value ? "1" : "0"); }

void UserSettings::setSnapToNeighbouringClips(bool shouldSnap) { setBool("snapToNeighbouringClips", shouldSnap); }

void UserSettings::setSnapCursor(bool shouldSnap) { setBool("snapCursor", shouldSnap); }

void UserSettings::refreshCachedFlags()
{
    snapToNeighbouringClips = getValue("snapToNeighbouringClips", "0").toInt() != 0;
    snapCursor = getValue("snapCursor", "0").toInt() != 0;
}

//==============================================================================
void UserSettings::save()
{
    if (!changed || fileUnreadable)
        return;

    const File file(getSettingsFile());

    // Cleared only once the file is written: a failed write (a full disk)
    // keeps the change pending for the next save instead of losing it.
    if (root->saveToFile(file, String(), "UTF-8"))
    {
        changed = false;
    }
    else
    {
        const String message("Error writing to user-settings file: " + file.fullPath);
        Logger::writeToLog(message);
        // Its result is ignored: with no bubble handler set it shows nothing, and the log line
        // above is the only trace.
        showErrorBubbleInMainWindow(message);
    }
}

// Takes ownership of newRoot and frees the old tree, which ends the life of each element findXml()
// gave out. It leaves the cached flags alone; loadFromChosenFile() renews them afterwards.
void UserSettings::replaceDocument(XmlElement* newRoot)
{
    delete root;
    root = newRoot;
}

void UserSettings::loadFromChosenFile()
{
    FileChooser chooser("Load User Settings", getLastPath("userSettings"), "*.bvxsettings");
    if (!chooser.browseForFileToOpen())
        return;

    const File chosen(chooser.getResult());
    setLastPath("userSettings", chosen);

    XmlParser parser(chosen);
    XmlElement* loaded = parseRoot(parser);

    // Only now is the old tree given up: the new one is parsed and its tag checked first, ignoring
    // case, so a bad file leaves the current settings in place.
    if (loaded != nullptr && loaded->getTagName().equalsIgnoreCase("USERSETTINGS"))
    {
        replaceDocument(loaded);
    }
    else
    {
        delete loaded;
        AlertWindow::showMessageBox(2, "Load User Settings", "Couldn't load this file", "ok");
    }

    if (auto* table = AcceleratorTable::getInstance())
        table->loadKeyMappings();
    if (auto* grooves = GrooveTemplateManager::getInstance())
        grooves->reload();

    changed = false;
    refreshCachedFlags();
    // the values cached elsewhere (the middle-C octave...) belong to the old document
    forgetCachedUserSettings();
}

void UserSettings::saveToChosenFile()
{
    FileChooser chooser("Save User Settings", getLastPath("userSettings"), "*.bvxsettings");
    if (!chooser.browseForFileToSave())
        return;

    const File chosen(chooser.getResult());
    setLastPath("userSettings", chosen);

    // The extension is forced, so "mine.txt" is written as "mine.bvxsettings". An export leaves
    // changed as it is: the settings file still needs its own save().
    if (!root->saveToFile(chosen.withFileExtension(".bvxsettings"), String(), "UTF-8"))
        AlertWindow::showMessageBox(2, "Save User Settings", "Couldn't write to this file", "ok");
}
