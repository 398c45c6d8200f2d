#include "ui/ClipboardContentsComponent.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "misc/ColourScheme.h"
#include "model/Clipboard.h"

#include <cmath>

using namespace VOKA;

namespace
{
/** One entry of the list. */
class ClipboardListRowComponent : public Component
{
public:
    int rowIndex = -1;
    bool selected = false;

    void paint(GraphicsContext& g) override
    {
        if (rowIndex < 0)
            return;

        g.setColour(Colours::white.withAlpha(selected ? 0.5f : 0.2f));
        g.fillRect(0, 0, getWidth(), getHeight());

        if (auto* clipboard = Clipboard::getInstance())
        {
            g.setColour(Colours::black);
            g.setFont(0.6f * (float) getHeight(), Font::plain);
            g.drawText(clipboard->getEntryName(rowIndex), 10, 0, getWidth() - 12, getHeight(),
                       Justification(Justification::centredLeft), true);
        }
    }
};
} // namespace

ClipboardContentsComponent::ClipboardContentsComponent() : ListBox(String())
{
    setBackgroundColour(Colour());
    setRowHeight(20);

    if (auto* clipboard = Clipboard::getInstance())
        clipboard->addChangeListener(this);
}

ClipboardContentsComponent::~ClipboardContentsComponent()
{
    if (auto* clipboard = Clipboard::getInstance())
        clipboard->removeChangeListener(this);
}

Component* ClipboardContentsComponent::createRowComponent() { return new ClipboardListRowComponent(); }

void ClipboardContentsComponent::updateRowComponent(Component* rowComponent, int row, bool isSelected)
{
    if (auto* r = dynamic_cast<ClipboardListRowComponent*>(rowComponent))
    {
        r->rowIndex = row < getNumRows() ? row : -1;
        r->selected = isSelected;
        r->repaint();
    }
}

int ClipboardContentsComponent::getNumRows()
{
    auto* clipboard = Clipboard::getInstance();
    return clipboard != nullptr ? clipboard->getNumEntries() : 0;
}

void ClipboardContentsComponent::changeCallback(void*)
{
    updateContent();

    if (auto* parent = getParentComponent())
        parent->repaint();
}

String ClipboardContentsComponent::getTipText() { return "Shows the current contents of the clipboard$clipboard"; }

StringArray ClipboardContentsComponent::getEntryTexts() const
{
    StringArray texts;

    if (auto* clipboard = Clipboard::getInstance())
        for (int i = 0; i < clipboard->getNumEntries(); ++i)
            texts.add(clipboard->getEntryName(i));

    return texts;
}

//==============================================================================
ClipboardContentsPropertyComponent::ClipboardContentsPropertyComponent()
    : PropertyComponent("Clipboard", "shows the current contents of the clipboard", Array<Selectable*>()),
      list(new ClipboardContentsComponent())
{
    addVisibleChild(list);
}

ClipboardContentsPropertyComponent::~ClipboardContentsPropertyComponent() { deleteAllChildren(); }

void ClipboardContentsPropertyComponent::paint(GraphicsContext& g)
{
    const int numEntries = list->getNumRows();
    const int labelWidth = (int) std::lround(0.3 * getWidth());

    g.setColour(Colours::black);
    g.setFont(14.0f, Font::plain);
    g.drawText("Clipboard contents: ", 0, 0, labelWidth, 8, Justification(Justification::top | Justification::right),
               false);
    g.drawText("(" + String(numEntries) + (numEntries == 1 ? " item)  " : " items)  "), 0, 20, labelWidth, 8,
               Justification(Justification::top | Justification::right), false);

    g.setColour(SchemeColours::mainBackground.brighter(0.3f));
    g.fillRect(list->getX(), list->getY(), list->getWidth(), list->getHeight());
}

void ClipboardContentsPropertyComponent::resized()
{
    list->setBounds((int) std::lround(0.3 * getWidth()), 0, (int) std::lround(0.68 * getWidth()), getHeight());
}
