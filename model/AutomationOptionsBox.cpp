/*
 * Links the fields of a modal options box to the settings behind them. Each property name is both
 * the name given to the box and the key that the set and get methods compare, so a text changed in
 * one place must change in all three. Values are stored as soon as they are set, so "ok" only ends
 * the box and there is nothing to take back.
 */
#include "model/AutomationOptionsBox.h"

#include "misc/AppSettings.h"
#include "model/AutomationRecordManager.h"
#include "model/Edit.h"
#include "playback/TransportControl.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace VOKA;

AutomationOptionsBox::AutomationOptionsBox() : StandardDialogueBox("Automation Options", 20, 5)
{
    const Colour buttonColour(0xff8899aa);
    addNumberProperty("glide",
                      "the time over which recorded automation events will be cross-faded into existing curves", 0, 0,
                      20, 1, 0.0, 2000.0, 5.0, 1, 0, 0.054, 0, AutomatableParameterPtr(), 0.3f, 1.0);
    addToggleButtonProperty("simplify newly-recorded automation",
                            "whether a piece of automation should be simplified when it has been recorded",
                            buttonColour, 0, 1, 20, 1);
    addToggleButtonProperty("shift automation timing to compensate for plugin delays",
                            "whether to shift automation data forward when there are delays in the output stream",
                            buttonColour, 0, 2, 20, 1);
    addButtonProperty("ok", "", buttonColour, 8, 4, 4, 1, 0, 0);
}

void AutomationOptionsBox::showOptions()
{
    auto box = std::make_unique<AutomationOptionsBox>();
    box->runModal(500, 220);
}

void AutomationOptionsBox::setPropertyValue(const String& property, const String& value)
{
    if (property == "glide")
    {
        // The box works in milliseconds and the manager in seconds: "250" becomes 0.25, while
        // "3000" becomes 3.0 and is held to 2.0.
        const double seconds = value.toDouble() * 0.001;
        auto* manager = AutomationRecordManager::getInstance();
        if (std::isfinite(seconds) && seconds != manager->getGlideLength())
            manager->setGlideLength(std::clamp(seconds, 0.0, 2.0));
    }
    else if (property == "simplify newly-recorded automation")
    {
        setAppSettingBool("simplifyAfterRecording", value.toInt() != 0);
    }
    else if (property == "shift automation timing to compensate for plugin delays")
    {
        setAppSettingBool("usePDCForAutomation", value.toInt() != 0);
        // The current edit, if there is one, is told at once; the simplify switch is instead read
        // afresh at each punch out.
        if (auto* edit = TransportControl::getInstance()->getEdit())
            edit->markAsChanged(false, true);
    }
    else if (property == "ok")
    {
        closed = true;
        exitModalState(1);
    }
}

String AutomationOptionsBox::getPropertyValue(const String& property)
{
    if (property == "glide")
    {
        // The number comes first, then the quoted text: 0.25 s gives 250"250 ms".
        const String ms((int) std::lround(AutomationRecordManager::getInstance()->getGlideLength() * 1000.0));
        return ms + "\"" + ms + " ms\"";
    }
    // Both switches count as on until a setting has been stored.
    if (property == "simplify newly-recorded automation")
        return getAppSettingBool("simplifyAfterRecording", true) ? "1" : "0";
    if (property == "shift automation timing to compensate for plugin delays")
        return getAppSettingBool("usePDCForAutomation", true) ? "1" : "0";
    return property;
}
