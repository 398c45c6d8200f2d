#pragma once

#include "library/gui/Component.h"

#include <memory>

namespace VOKA
{
class XmlElement;
}

class ClipboardContentsComponent;

/** One row of the clipboard view: an entry's name. A row of a clip set is
    dragged onto a track to paste the whole set there; its menu removes the
    entry or clears the clipboard. */
class ClipboardListRowComponent : public VOKA::Component
{
public:
    ClipboardListRowComponent();
    ~ClipboardListRowComponent() override;

    int rowIndex = -1;
    bool selected = false;
    bool dragging = false;

    /** The clipboard item the row's entry belongs to, when it is a clip set;
        null for any other item and for a row without an entry. */
    static const VOKA::XmlElement* findClipSetForEntry(int entryIndex);

    /** Pastes the row's clip set into the track under that point of the
        screen, at the time under it, as one undo step. False when there is
        no track there or nothing to paste. */
    bool pasteAtScreenPosition(int screenX, int screenY) const;

    void paint(VOKA::GraphicsContext& g) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    bool dragTriedThisPress = false;
    // What the drag picked up: a key mid-drag (a copy, a cut) may replace
    // the clipboard, and the row's entry would then hold something else.
    std::unique_ptr<VOKA::XmlElement> grabbedClipSet;
};
