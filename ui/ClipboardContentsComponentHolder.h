#pragma once

#include "library/gui/Component.h"

#include <memory>

class ClipboardContentsComponent;

/** The clipboard contents view at the bottom right of the projects screen:
    a title over the list of what the clipboard holds. */
class ClipboardContentsComponentHolder : public VOKA::Component
{
public:
    ClipboardContentsComponentHolder();
    ~ClipboardContentsComponentHolder() override;

    ClipboardContentsComponent* getList() const noexcept { return list.get(); }

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    std::unique_ptr<ClipboardContentsComponent> list;
};
