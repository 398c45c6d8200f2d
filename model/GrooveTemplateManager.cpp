/*
 * Keeps the user's list of groove templates, loaded from the settings or, if that gives none, from
 * the default settings text. Changes go through store() or deleteTemplate and end in
 * afterChange(), which writes the whole list back and marks the current edit as changed. store()
 * also gives each template a name no other in the list has, since findTemplate looks them up by
 * name.
 */
#include "model/GrooveTemplateManager.h"

#include "library/core/Mutex.h"
#include "library/core/Utf8.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "misc/UserSettings.h"
#include "ui/MainWindow.h"

#include <memory>

using namespace VOKA;

namespace
{
const char* const settingName = "GrooveTemplates";
constexpr int maxNameLength = 32;

// Exists for the whole run, so that creation is guarded from the start.
Mutex creationLock;
GrooveTemplateManager* instance = nullptr;
// True while the constructor runs, so that getInstance() does not start a second instance
// meanwhile.
bool beingMade = false;

/** The part before a trailing "(digits)", so that "swing (3)" clashes as "swing". */
String baseNameOf(const String& name)
{
    const String trimmed(name.trim());
    if (!trimmed.endsWithChar(')'))
        return name;

    const int open = trimmed.lastIndexOfChar('(');
    const int close = trimmed.lastIndexOfChar(')');
    // Text has to stand before the bracket: "(3)" alone is kept as a name, and so is "swing (a)",
    // which has no number.
    if (open > 0 && open < close && trimmed.substring(open + 1, close).containsOnly("0123456789"))
        return trimmed.substring(0, open).trim();
    return name;
}
} // namespace

GrooveTemplateManager* GrooveTemplateManager::getInstance()
{
    if (instance != nullptr)
        return instance;

    const ScopedLock sl(creationLock);
    if (instance == nullptr && !beingMade)
    {
        beingMade = true;
        auto* made = new GrooveTemplateManager();
        instance = made;
        beingMade = false;
    }
    return instance;
}

GrooveTemplateManager::GrooveTemplateManager()
{
    reload();

    // The built-in templates reach the settings with the first change.
    if (templates.isEmpty())
    {
        // Also reached when the user has deleted every template: the empty list is what was saved,
        // so the built-in ones return the next time the manager is made.
        XmlParser parser { String(UserSettings::getDefaultDocumentText()) };
        std::unique_ptr<XmlElement> defaults(parser.getDocumentElement());
        if (defaults != nullptr)
            for (auto* s = defaults->getFirstChild(); s != nullptr; s = s->getNextSibling())
                if (s->matchesTag("SETTING") && s->getAttribute("name") == settingName)
                {
                    loadFrom(s->getFirstChild());
                    break;
                }
    }
}

GrooveTemplateManager::~GrooveTemplateManager()
{
    // Only the shared instance clears the pointer; destroying another object leaves it alone.
    if (instance == this)
        instance = nullptr;
    templates.clear(true);
}

String GrooveTemplateManager::getTemplateName(int index) const
{
    if (auto* t = getTemplate(index))
        return t->getName();
    return {};
}

GrooveTemplate* GrooveTemplateManager::findTemplate(const String& name) const
{
    // The list owns the result, so the pointer is good only until that template is replaced or
    // deleted or the list is reloaded.
    for (auto* t : templates)
        if (t->getName() == name)
            return t;
    return nullptr;
}

void GrooveTemplateManager::setTemplate(int index, const GrooveTemplate& t)
{
    store(index, t);
    afterChange();
}

void GrooveTemplateManager::addTemplates(const std::vector<GrooveTemplate>& added)
{
    if (added.empty())
        return;
    // Stores them all before the single afterChange(), so the settings are written once and not
    // per template.
    for (const auto& t : added)
        store(-1, t);
    afterChange();
}

void GrooveTemplateManager::store(int index, const GrooveTemplate& t)
{
    String name(t.getName().trim());
    if (name.isEmpty())
        name = "unnamed";
    else
        name = utf8::cutToBytes(name, maxNameLength);

    const String base(baseNameOf(name));

    // An index outside the list, such as the -1 from addTemplates, adds a template. When
    // replacing, the old one goes first, or its own name would count as taken and the new one
    // would be renumbered.
    const bool replacing = index >= 0 && index < templates.size();
    if (replacing)
        templates.remove(index, true);

    // Numbering starts at 2 on the base name: if "swing (3)" is taken, "swing (2)" is tried, then
    // "swing (3)", then "swing (4)". A name that is free is kept, number and all.
    for (int n = 2; findTemplate(name) != nullptr; ++n)
        name = base + " (" + String(n) + ")";

    auto* copy = new GrooveTemplate(t);
    copy->setName(name);
    templates.insert(replacing ? index : -1, copy);
}

void GrooveTemplateManager::deleteTemplate(int index)
{
    if (index < 0 || index >= templates.size())
        return;
    templates.remove(index, true);
    afterChange();
}

void GrooveTemplateManager::reload()
{
    std::unique_ptr<XmlElement> stored;
    if (auto* settings = UserSettings::getInstance())
        stored.reset(settings->getXml(settingName));
    // With nothing stored this passes null, which leaves the list empty; only the constructor
    // falls back to the built-in templates.
    loadFrom(stored.get());
}

void GrooveTemplateManager::loadFrom(const XmlElement* element)
{
    // Cleared before the element is checked, so a null or wrong element empties the list and does
    // not keep the old one.
    templates.clear(true);

    if (element == nullptr || !element->getTagName().equalsIgnoreCase("GROOVETEMPLATES"))
        return;

    for (auto* c = element->getFirstChild(); c != nullptr; c = c->getNextSibling())
        if (c->getTagName().equalsIgnoreCase("GROOVETEMPLATE"))
            templates.add(new GrooveTemplate(c));
}

void GrooveTemplateManager::save()
{
    XmlElement list("GROOVETEMPLATES");
    // built from the end: appending walks the list each time
    for (int i = templates.size(); --i >= 0;)
        list.prependChild(templates[i]->createXml());

    if (auto* settings = UserSettings::getInstance())
        settings->setXml(settingName, list);
}

void GrooveTemplateManager::afterChange()
{
    // The settings are written even when there is no main window to mark.
    save();
    if (mainWindow != nullptr)
        mainWindow->markCurrentEditChanged();
}
