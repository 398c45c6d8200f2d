#include "ui/DetailComponentHolder.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertySet.h"

using namespace VOKA;

DetailComponentHolder::DetailComponentHolder() : Component("properties") {}

DetailComponentHolder::~DetailComponentHolder() = default;

int DetailComponentHolder::getNumRows() const { return getHeight() >= 222 ? 8 : 7; }

void DetailComponentHolder::clear()
{
    panel.reset();
    repaint();
}

void DetailComponentHolder::clearIfShowing(Selectable* object)
{
    if (clearing || panel == nullptr || object == nullptr)
        return;

    clearing = true;
    if (panel->getProperties().getItems().contains(object))
        clear();
    clearing = false;
}

void DetailComponentHolder::setLocked(bool shouldBeLocked)
{
    if (locked == shouldBeLocked)
        return;
    locked = shouldBeLocked;
    if (!locked)
        rebuild();
}

void DetailComponentHolder::rebuild()
{
    if (locked)
        return;

    panel.reset();

    if (mainWindow != nullptr && mainWindow->getNumSelected() > 0)
    {
        if (auto* cls = mainWindow->getSelected(0)->getSelectableClass())
        {
            Array<Selectable*> items;
            for (auto* s : mainWindow->getSelectedItems())
                if (s != nullptr && s->getSelectableClass() == cls)
                    items.add(s);

            panel = std::make_unique<PropertyPanel>(cls->getPropertyList(items), 8, getNumRows());
            addChildComponent(panel.get());
            panel->setVisible(true);
            panel->setBounds(0, 0, getWidth(), getHeight());
        }
    }
    repaint();
}

void DetailComponentHolder::changeCallback(void*) { rebuild(); }

void DetailComponentHolder::resized()
{
    if (panel != nullptr)
        panel->setBounds(0, 0, getWidth(), getHeight());
}

void DetailComponentHolder::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::propertyPanelBackground);
    g.fillRoundedRectangle(0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 6.0f);

    if (panel == nullptr)
    {
        g.setColour(SchemeColours::propertyPanelText.withAlpha(0.6f));
        g.setFont(14.0f, 0);
        g.drawText("(nothing currently selected)", 0, 0, getWidth(), getHeight(), Justification::centred, true);
    }
}
