#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/String.h"

/** The pop-up help bubbles shown over the control under the mouse. So far it
    keeps its switches (the user setting "popupHelpEnabled" and the
    machine-wide "longPopupDelay") and the text it was last asked to show. */
class PopupHelp : public VOKA::DeletedAtShutdown
{
public:
    /** Made on first use under a lock; never made again once deleted. */
    static PopupHelp* getInstance();
    ~PopupHelp() override;

    bool isEnabled() const;
    void setEnabled(bool shouldBeEnabled);

    bool isLongDelay() const;
    void setLongDelay(bool useLongDelay);

    /** An empty text hides the bubble. */
    void showHelp(const VOKA::String& text);
    VOKA::String getShownText() const { return shownText; }

private:
    PopupHelp();
    VOKA::String shownText;
};
