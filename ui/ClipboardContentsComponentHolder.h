#pragma once

#include "library/core/String.h"
#include "library/gui/Component.h"

#include <memory>

class ClipboardContentsComponent;

/** The clipboard contents view at the bottom right of the projects screen:
    a titled panel around the list of what the clipboard holds. */
class ClipboardContentsComponentHolder : public VOKA::Component
{
public:
    ClipboardContentsComponentHolder();
    ~ClipboardContentsComponentHolder() override;

    ClipboardContentsComponent* getList() const noexcept { return list.get(); }
    /** "Clipboard (" + the number of entries + " item)" or " items)". */
    VOKA::String getTitle() const;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    std::unique_ptr<ClipboardContentsComponent> list;
};
