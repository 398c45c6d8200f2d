#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/File.h"
#include "library/core/String.h"
#include "library/core/Timer.h"
#include "library/graphics/TextLayout.h"
#include "library/gui/BubbleComponent.h"
#include "library/gui/MouseListener.h"

#include <memory>

namespace VOKA
{
class Component;
}

/** The speech bubble of the pop-up help: the laid-out explanation, placed on
    the side of its target with the most room and pointing at its centre. It
    never takes the mouse. */
class PopupHelpComponent : public VOKA::BubbleComponent
{
public:
    /** Adds itself as a visible child of window and places itself next to
        target (both given in or below window). */
    PopupHelpComponent(const VOKA::TextLayout& layout, VOKA::Component& target, VOKA::Component& window);
    ~PopupHelpComponent() override;

    enum ArrowSide
    {
        arrowBelowTarget = 0,
        arrowLeftOfTarget = 1,
        arrowAboveTarget = 2,
        arrowRightOfTarget = 3
    };
    int getArrowSide() const noexcept { return arrowSide; }
    int getArrowTipX() const noexcept { return arrowTipX; }
    int getArrowTipY() const noexcept { return arrowTipY; }
    const VOKA::TextLayout& getLayout() const noexcept { return layout; }

    void paint(VOKA::GraphicsContext& g) override;
    bool hitTest(int x, int y) override;

private:
    VOKA::TextLayout layout;
    int arrowSide = arrowBelowTarget;
    int arrowTipX = 0, arrowTipY = 0;
};

/** Keeps the "<pc>" sections of a help text, whose words name the keys and
    buttons of this desktop, and drops the "<mac>" ones, after putting the
    user's keys in for "%%command%%". */
VOKA::String applyPlatformSections(const VOKA::String& text);

/** Appends text to the layout in runs, the tags b, /b, i, /i and size N
    changing the font of what follows them; other tags vanish. */
void appendMarkedUpText(VOKA::TextLayout& layout, const VOKA::String& text, const VOKA::Font& font);

/** The pop-up help: told which help id the mouse rests on, it waits, looks
    the id up in the help file beside the program and shows a bubble. Any
    click in the window hides it. Message thread only. */
class PopupHelp : public VOKA::DeletedAtShutdown, public VOKA::MouseListener, public VOKA::Timer
{
public:
    /** Made on first use under a lock; never made again once deleted. */
    static PopupHelp* getInstance();
    ~PopupHelp() override;

    bool isEnabled() const noexcept { return enabled; }
    void setEnabled(bool shouldBeEnabled);

    bool isLongDelay() const;
    void setLongDelay(bool useLongDelay);

    /** An empty id (or one without text) hides the help. */
    void showHelpFor(const VOKA::String& helpId, VOKA::Component* target);
    /** The entry of that id in the help file, keys put in; empty when the
        file, the entry or its end marker is missing. */
    VOKA::String getHelpText(const VOKA::String& helpId) const;
    void hideBubble();

    /** The file the texts come from: "popuphelp.dat" beside the help pages. */
    static VOKA::File getHelpFile();
    /** A larger help file is refused (and logged). */
    static constexpr VOKA::int64 maxHelpFileBytes = 4 * 1024 * 1024;

    int getDelayMs() const noexcept { return delayMs; }
    VOKA::String getCurrentText() const { return currentText; }
    PopupHelpComponent* getBubble() const noexcept { return bubble.get(); }

    /** Tests show bubbles over a window of their own instead of the main window. */
    static void setWindowForTesting(VOKA::Component* window);

    void mouseDown(const VOKA::MouseEvent& e) override;
    void timerTick() override;

    static constexpr const char* footerText =
        "*** To get rid of this pop-up help, click on the 'help' button at the bottom-left of the screen.";

private:
    PopupHelp();

    bool enabled = true;
    std::unique_ptr<PopupHelpComponent> bubble;
    // Kept across timer ticks, while the screens under them are rebuilt.
    VOKA::ComponentHandle<> target;
    VOKA::ComponentHandle<> listenedWindow;
    VOKA::String currentText;
    int delayMs = 100;

    VOKA::Component* getWindow() const;
    void listenToWindow();
    void resetDelay();
};
