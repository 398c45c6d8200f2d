#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/OwningArray.h"
#include "model/GrooveTemplate.h"

#include <vector>

/** The application-wide list of named groove templates, kept in the user
    settings under "GrooveTemplates"; seeded with the built-in ones when the
    settings hold none. Message thread only. */
class GrooveTemplateManager : public VOKA::DeletedAtShutdown
{
public:
    /** Made on first use; null when asked from inside its own construction. */
    static GrooveTemplateManager* getInstance();
    ~GrooveTemplateManager() override;

    int getNumTemplates() const noexcept { return templates.size(); }
    /** Null outside the list. */
    GrooveTemplate* getTemplate(int index) const noexcept { return templates[index]; }
    /** Empty outside the list. */
    VOKA::String getTemplateName(int index) const;
    /** Exact match, letter case included; null when none. */
    GrooveTemplate* findTemplate(const VOKA::String& name) const;

    /** Stores a copy at the index (replacing the one there) or appends it
        when the index is outside the list; the name is cleaned and made
        unique. Saves and marks the current edit changed. */
    void setTemplate(int index, const GrooveTemplate& t);
    /** Appends copies of the templates as setTemplate would, one by one, but
        saves and marks the edit changed once: an import of many templates
        no longer writes the growing list once per template. */
    void addTemplates(const std::vector<GrooveTemplate>& added);
    void deleteTemplate(int index);

    /** Re-reads the list from the user settings. */
    void reload();
    void save();

private:
    VOKA::OwningArray<GrooveTemplate> templates { 8 };

    GrooveTemplateManager();
    void loadFrom(const VOKA::XmlElement* element);
    void store(int index, const GrooveTemplate& t);
    void afterChange();
};
