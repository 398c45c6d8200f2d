/*
 * Builds and drives the box that stands for one filter in the rack editor. The constructor makes
 * the pins and the filter's own component as children; the size follows the parent editor, and
 * resized places the children from it. Drags on the filter's component arrive through the listener
 * methods as down, drag, up: they move the box, store its position in the rack and refresh the
 * wires, or hand over to drag and drop. The pins vector only points at children, which the
 * destructor deletes with the rest.
 */
#include "filters/RackFilterWrapper.h"

#include "filters/RackConnectorComponent.h"
#include "filters/RackFilterConnectionNodule.h"
#include "library/gui/DragAndDropContainer.h"
#include "library/gui/ModifierKeys.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
constexpr int sideMargin = 24;
constexpr int dragOutDistance = 70;
} // namespace

RackFilterWrapper::RackFilterWrapper(const AudioFilterPtr& f, const RackFilterTypePtr& r)
    : Component("rack filter box"), filter(f), rack(r)
{
    filter->getChannelNames(&inputNames, &outputNames);
    // MIDI goes in at position 0 on both sides, so pin index 0 is MIDI and audio channels count
    // from 1, which is why RackNode subtracts 1 from a pin to get a channel.
    inputNames.insert(0, "midi input");
    outputNames.insert(0, "midi output");
    verticalMargin = marginFor(inputNames.size(), outputNames.size());

    const Colour midiColour = Colour(0xffffff00).darker(1.0f);
    const Colour audioColour = filter->getColour().darker(0.4f);
    for (int side = 0; side < 2; ++side)
    {
        const bool input = side == 0;
        const auto& names = input ? inputNames : outputNames;
        for (int i = 0; i < names.size(); ++i)
        {
            auto* pin = new RackFilterConnectionNodule(names[i], filter, rack.get(), i == 0 ? midiColour : audioColour,
                                                       i, input, i == 0);
            addVisibleChild(pin);
            pins.push_back(pin);
        }
    }

    filterBox = filter->createFilterComponent();
    if (filterBox != nullptr)
    {
        addVisibleChild(filterBox);
        if (auto* box = dynamic_cast<FilterComponent*>(filterBox))
            box->setMouseDragListener(this);
    }
    updateSize();
}

RackFilterWrapper::~RackFilterWrapper() { deleteAllChildren(); }

int RackFilterWrapper::marginFor(int numInputNames, int numOutputNames) noexcept
{
    // Up to three names a side the margin is 4, and each further name on the longer side adds 6: 5
    // inputs and 3 outputs give 2 * 6 + 4 = 16.
    return std::max({ 0, numInputNames - 3, numOutputNames - 3 }) * 6 + 4;
}

int RackFilterWrapper::widthFor(int editorWidth) noexcept { return std::clamp(editorWidth / 6, 40, 128); }

int RackFilterWrapper::heightFor(int editorHeight, int m) noexcept
{
    // An editor 400 high with a margin of 4 asks for 100, which the range 10 to 68 cuts to 68.
    return std::clamp(editorHeight / 4, 2 * m + 2, 2 * m + 60);
}

RackFilterConnectionNodule* RackFilterWrapper::findPin(bool input, int index) const
{
    for (auto* pin : pins)
        if (pin->isInputPin() == input && pin->getPinIndex() == index)
            return pin;
    return nullptr;
}

void RackFilterWrapper::updateSize()
{
    const int editorW = getParentWidth(), editorH = getParentHeight();
    setSize(widthFor(editorW), heightFor(editorH, verticalMargin));
}

void RackFilterWrapper::ancestorsChanged() { updateSize(); }

void RackFilterWrapper::parentSizeChanged() { updateSize(); }

void RackFilterWrapper::resized()
{
    const int w = getWidth(), h = getHeight();
    if (filterBox != nullptr)
    {
        const int bw = std::max(30, w - 2 * sideMargin);
        const int bh = std::max((int) std::lround(0.7 * h), h - 2 * verticalMargin);
        filterBox->setBounds((w - bw) / 2, (h - bh) / 2, bw, bh);
    }

    const int r = RackFilterConnectionNodule::radius;
    for (int i = (int) pins.size(); --i >= 0;)
    {
        auto* pin = pins[(size_t) i];
        const int n = (pin->isInputPin() ? inputNames : outputNames).size();
        const int cx = pin->isInputPin() ? r + 5 : w - r - 5;
        // Pins divide the height evenly: three names sit at a quarter, a half and three quarters
        // of h - 2 * r, then move down by r.
        const double share = (double) (pin->getPinIndex() + 1) / (double) (n + 1) * (double) (h - 2 * r);
        const int cy = r + (int) std::nearbyint(share);
        pin->setCentreAndAnchor(cx, cy, w / 2, h / 2);
    }
}

bool RackFilterWrapper::hitTest(int x, int y)
{
    // Only visible children count as hits, so the gaps between the pins and the filter's box do
    // not catch the mouse.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* c = getChildComponent(i);
        if (c->isVisible() && c->getBounds().contains(x, y) && c->hitTest(x - c->getX(), y - c->getY()))
            return true;
    }
    return false;
}

void RackFilterWrapper::mouseDown(FilterComponent*, int x, int y)
{
    downX = x;
    downY = y;
    draggedOut = false;
    toFront(false);
}

void RackFilterWrapper::mouseDrag(FilterComponent* box, int x, int y)
{
    auto* editor = getParentComponent();
    // After the hand-over, further drag events are ignored until the next mouseDown clears the
    // flag.
    if (draggedOut || editor == nullptr || box == nullptr)
        return;

    // x and y are relative to the filter's box, so both offsets are added to reach editor
    // coordinates.
    const int ex = x + box->getX() + getX(), ey = y + box->getY() + getY();
    if (ex < -dragOutDistance || ey < -dragOutDistance || ex > editor->getWidth() + dragOutDistance
        || ey > editor->getHeight() + dragOutDistance)
    {
        draggedOut = true;
        if (auto* container = DragAndDropContainer::findParentDragContainerFor(this))
            container->startDragging(ModifierKeys::getCurrentModifiers().isCommandDown()
                                             || ModifierKeys::getCurrentModifiers().isCtrlDown()
                                         ? "copy filter"
                                         : "move filter",
                                     box);
        return;
    }

    const int freeW = editor->getWidth() - getWidth(), freeH = editor->getHeight() - getHeight();
    // The box moves along with the mouse, so x - downX is the step still to make, not the whole
    // distance dragged. The inner max keeps the upper limit from falling below 0 when this box is
    // larger than the editor.
    const int nx = std::clamp(getX() + x - downX, 0, std::max(0, freeW));
    const int ny = std::clamp(getY() + y - downY, 0, std::max(0, freeH));
    setTopLeftPosition(nx, ny);

    // with no free space on an axis the stored fraction is 0
    const float fx = freeW > 0 ? (float) nx / (float) freeW : 0.0f;
    const float fy = freeH > 0 ? (float) ny / (float) freeH : 0.0f;
    // The rack keeps the position as a fraction of the free space: x at 150 with 300 free is
    // stored as 0.5.
    for (int i = 0; i < rack->getNumFilters(); ++i)
        if (rack->getFilter(i) == filter)
            rack->setFilterPosition(i, fx, fy, false);

    for (int i = 0; i < editor->getNumChildComponents(); ++i)
        if (auto* wire = dynamic_cast<RackConnectorComponent*>(editor->getChildComponent(i)))
            wire->updatePosition(true);
}

void RackFilterWrapper::mouseUp(FilterComponent*, int, int) { rack->markChanged(false); }
