#include "ui/PopupHelp.h"

#include "library/core/Mutex.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "ui/AcceleratorTable.h"

using namespace VOKA;

namespace
{
Mutex creationLock;
PopupHelp* helpInstance = nullptr;
bool helpMade = false;
} // namespace

PopupHelp* PopupHelp::getInstance()
{
    const ScopedLock sl(creationLock);
    if (helpInstance == nullptr && !helpMade)
    {
        helpMade = true;
        helpInstance = new PopupHelp();
    }
    return helpInstance;
}

PopupHelp::PopupHelp() = default;

PopupHelp::~PopupHelp()
{
    const ScopedLock sl(creationLock);
    if (helpInstance == this)
        helpInstance = nullptr;
}

bool PopupHelp::isEnabled() const { return UserSettings::getInstance()->getBool("popupHelpEnabled", true); }

void PopupHelp::setEnabled(bool shouldBeEnabled)
{
    UserSettings::getInstance()->setBool("popupHelpEnabled", shouldBeEnabled);
    if (!shouldBeEnabled)
        showHelp(String());
}

bool PopupHelp::isLongDelay() const { return getAppSettingBool("longPopupDelay", false); }

void PopupHelp::setLongDelay(bool useLongDelay) { setAppSettingBool("longPopupDelay", useLongDelay); }

void PopupHelp::showHelp(const String& text)
{
    if (!isEnabled())
    {
        shownText = String();
        return;
    }

    // the keys in the text follow the user's mappings
    auto* table = AcceleratorTable::getInstance();
    shownText = table != nullptr ? table->replaceShortcutPlaceholder(text) : text;
}
