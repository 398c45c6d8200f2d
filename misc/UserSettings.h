#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/File.h"
#include "library/core/String.h"

namespace VOKA
{
class XmlElement;
}

/**
    The user's choices and taste (view options, key mappings, colours, presets,
    groove templates, the user name, snapping), held as one XML document:

        <USERSETTINGS>
          <SETTING name="userName"><STRING value="Jo"/></SETTING>
          <SETTING name="colours"><COLOURS> ... </COLOURS></SETTING>
        </USERSETTINGS>

    stored as "CurrentUserSettings.bvxsettings" in the cache folder. Setting
    names match ignoring case. Changes stay in memory until save(), which the
    main window and the settings panel call at their moments, and which runs
    at shut-down.

    The document has no lock of its own: use it from the message thread.
*/
class UserSettings : public VOKA::DeletedAtShutdown
{
public:
    /** Created on first use; null while it is being built and after shut-down
        has deleted it (it is never made twice). */
    static UserSettings* getInstance();

    ~UserSettings() override;

    //==============================================================================
    VOKA::String getValue(const VOKA::String& name, const VOKA::String& defaultValue = VOKA::String()) const;
    void setValue(const VOKA::String& name, const VOKA::String& value);

    /** True when the value reads as an integer greater than 0. */
    bool getBool(const VOKA::String& name, bool defaultValue) const;
    void setBool(const VOKA::String& name, bool value);

    /** A copy of the setting's element, owned by the caller, or null. */
    VOKA::XmlElement* getXml(const VOKA::String& name) const;
    /** The setting's element inside the document (valid until it changes), or null. */
    const VOKA::XmlElement* findXml(const VOKA::String& name) const;
    /** Stores a copy of value as the setting's only content. */
    void setXml(const VOKA::String& name, const VOKA::XmlElement& value);

    bool getSnapToNeighbouringClips() const noexcept { return snapToNeighbouringClips; }
    bool getSnapCursor() const noexcept { return snapCursor; }
    void setSnapToNeighbouringClips(bool shouldSnap);
    void setSnapCursor(bool shouldSnap);

    //==============================================================================
    /** Writes the document when it has changed. A failed write keeps the
        change pending, so the next save tries again. A settings file that
        could not be read when the settings were made is never written over. */
    void save();

    bool hasChanged() const noexcept { return changed; }

    /** Import: replaces the document with a settings file the user chooses. */
    void loadFromChosenFile();
    /** Export: writes the document to a ".bvxsettings" file the user chooses. */
    void saveToChosenFile();

    /** The document (its root element). */
    const VOKA::XmlElement& getDocument() const noexcept { return *root; }

    /** "CurrentUserSettings.bvxsettings" in the cache folder. */
    static VOKA::File getSettingsFile();

    /** The built-in document used when no settings file can be read. */
    static const char* getDefaultDocumentText();

    /** Tests only: deletes the instance (after saving) and allows a new one to
        be made, e.g. under another HOME. */
    static void resetInstanceForTesting();

private:
    VOKA::XmlElement* root = nullptr;
    bool changed = false;
    bool fileUnreadable = false;
    bool snapToNeighbouringClips = false;
    bool snapCursor = false;

    UserSettings();

    VOKA::XmlElement* findSetting(const VOKA::String& name, bool needsContent) const;
    void refreshCachedFlags();
    void replaceDocument(VOKA::XmlElement* newRoot);

    UserSettings(const UserSettings&) = delete;
    UserSettings& operator=(const UserSettings&) = delete;
};
