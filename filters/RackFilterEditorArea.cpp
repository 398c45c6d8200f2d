#include "filters/RackFilterEditorArea.h"

using namespace VOKA;

RackFilterEditorArea::RackFilterEditorArea(Edit* e) : edit(e) {}

RackFilterEditorArea::~RackFilterEditorArea() = default;

void RackFilterEditorArea::showRack(const RackFilterTypePtr&) {}

RackFilterEditorArea* RackFilterEditorArea::findIn(Component* parent)
{
    if (parent == nullptr)
        return nullptr;
    if (auto* area = dynamic_cast<RackFilterEditorArea*>(parent))
        return area;
    for (int i = 0; i < parent->getNumChildComponents(); ++i)
        if (auto* area = findIn(parent->getChildComponent(i)))
            return area;
    return nullptr;
}
