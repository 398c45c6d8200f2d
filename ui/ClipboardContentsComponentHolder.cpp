/*
 * Frames the clipboard list in a panel whose title gives the number of entries, counted anew
 * whenever it is painted.
 */
#include "ui/ClipboardContentsComponentHolder.h"

#include "library/graphics/GraphicsContext.h"
#include "ui/ClipboardContentsComponent.h"
#include "ui/DetailComponentHolder.h"

using namespace VOKA;

ClipboardContentsComponentHolder::ClipboardContentsComponentHolder()
    : Component("clipboard contents"), list(std::make_unique<ClipboardContentsComponent>())
{
    addChildComponent(list.get());
    list->setVisible(true);
}

// Defined here because the header just declares the list's class, and unique_ptr needs the full
// type to delete it.
ClipboardContentsComponentHolder::~ClipboardContentsComponentHolder() = default;

String ClipboardContentsComponentHolder::getTitle() const
{
    const int n = list->getNumRows();
    return "Clipboard (" + String(n) + (n == 1 ? " item)" : " items)");
}

void ClipboardContentsComponentHolder::resized()
{
    // The margin follows the height on all sides: 250 high gives 17.
    const int m = (int) (0.07 * getHeight());
    list->setBounds(m, m, getWidth() - 2 * m, getHeight() - 2 * m);
}

void ClipboardContentsComponentHolder::paint(GraphicsContext& g)
{
    DetailComponentHolder::paintTitledPanel(g, getWidth(), getHeight(), getTitle(), 0.0f);
}
