/*
 * Shows one rack as child components and turns clicks and drops into selections and changes of the
 * rack. The rack is the model: updateComponents derives boxes, pins and wires from it, and the
 * find methods search the children instead of keeping lists. A drop runs from itemDropped through
 * placeInRack, which changes the rack and then calls updateComponents. Questions and choosers can
 * outlast the editor, so a ComponentHandle is checked before members are used again.
 */
#include "filters/RackFilterEditor.h"

#include "filters/RackConnectorComponent.h"
#include "filters/RackFilterConnectionNodule.h"
#include "filters/RackFilterWrapper.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"
#include "ui/edit/FilterDragSource.h"
#include "ui/edit/NewFilterGenerator.h"

#include <cmath>

using namespace VOKA;

namespace
{
const char* const refusal = "This type of filter isn't allowed inside a rack!";
}

RackFilterEditor::RackFilterEditor(const RackFilterTypePtr& r)
    : Component("rack filter editor"), SelectableComponent(r.get()), rack(r)
{}

// Boxes, pins and wires are made with new and owned through the child list alone.
RackFilterEditor::~RackFilterEditor() { deleteAllChildren(); }

void RackFilterEditor::paint(GraphicsContext& g)
{
    if (dragOver == 1)
    {
        g.setColour(SchemeColours::selectedFilterOutline.withAlpha(0.3f));
        g.fillRect(0, 0, getWidth(), getHeight());
    }
}

void RackFilterEditor::resized() { updateComponents(); }

void RackFilterEditor::mouseUp(const MouseEvent& e)
{
    // The mouse-up that ends a drag is ignored; only a real click selects the rack.
    if (!e.mouseWasClicked() || mainWindow == nullptr)
        return;
    mainWindow->deselectAll();
    mainWindow->select(rack.get(), false);
}

void RackFilterEditor::selectedObjectChanged()
{
    if (!isShowing())
        return;
    if (auto* p = getParentComponent())
        if (auto* pp = p->getParentComponent())
            pp->repaint();
    updateComponents();
}

RackFilterWrapper* RackFilterEditor::findWrapper(const AudioFilter* filter) const
{
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* w = dynamic_cast<RackFilterWrapper*>(getChildComponent(i)))
            if (w->getFilter().get() == filter)
                return w;
    return nullptr;
}

RackFilterConnectionNodule* RackFilterEditor::findRackPin(bool input, int index) const
{
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* p = dynamic_cast<RackFilterConnectionNodule*>(getChildComponent(i)))
            if (p->isInputPin() == input && p->getPinIndex() == index)
                return p;
    return nullptr;
}

int RackFilterEditor::getNumWires() const
{
    int n = 0;
    for (int i = 0; i < getNumChildComponents(); ++i)
        n += dynamic_cast<RackConnectorComponent*>(getChildComponent(i)) != nullptr ? 1 : 0;
    return n;
}

// Counts the index down over the wires in child order. Since updateComponents sends new wires to
// the back, this order need not match the rack's connection indices. An index that is negative or
// too large gives null.
RackConnectorComponent* RackFilterEditor::getWire(int index) const
{
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* w = dynamic_cast<RackConnectorComponent*>(getChildComponent(i)))
            if (index-- == 0)
                return w;
    return nullptr;
}

void RackFilterEditor::addRackPins(bool outputs)
{
    // the rack's inputs give wires (output side); its outputs take them
    const auto& names = outputs ? rack->getOutputNames() : rack->getInputNames();
    const int w = getWidth(), h = getHeight();
    for (int pin = names.size(); --pin >= 0;)
    {
        const Colour colour = pin == 0 ? Colour(0xffffff00).darker(1.0f) : Colour::greyLevel(0.3f);
        auto* nodule =
            new RackFilterConnectionNodule(names[pin], AudioFilterPtr(), rack.get(), colour, pin, outputs, pin == 0);
        addVisibleChild(nodule);
        // Spreads the pins evenly with a gap at both ends: three names in a height of 400 put them
        // at 100, 200 and 300.
        const int y = (pin + 1) * h / (names.size() + 1);
        if (outputs)
            nodule->setCentreAndAnchor(w - 20, y, w + 2, y);
        else
            nodule->setCentreAndAnchor(20, y, -2, y);
    }
}

// Boxes are kept and matched to their filters, while pins and wires are thrown away and made anew.
// The order matters: boxes and rack pins must be children before the wires are built, because each
// wire looks up its two ends among them.
void RackFilterEditor::updateComponents()
{
    if (getWidth() <= 0 || getHeight() <= 0 || rack == nullptr)
        return;

    // Runs backwards, since removing a child moves the ones after it down by one.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* c = getChildComponent(i);
        if (auto* w = dynamic_cast<RackFilterWrapper*>(c))
        {
            bool stillThere = false;
            for (int f = 0; f < rack->getNumFilters(); ++f)
                stillThere = stillThere || rack->getFilter(f) == w->getFilter();
            if (stillThere)
                continue;
        }
        removeChildComponent(c);
        delete c;
    }

    for (int f = 0; f < rack->getNumFilters(); ++f)
    {
        auto filter = rack->getFilter(f);
        auto* w = findWrapper(filter.get());
        if (w == nullptr)
        {
            w = new RackFilterWrapper(filter, rack);
            addVisibleChild(w);
        }
        else
            w->parentSizeChanged();
        // Stored positions are fractions of the free space, not of the whole width: in an editor
        // 500 wide, a box of 100 at x = 0.5 lands at 200, and at x = 1 its right edge touches the
        // editor's.
        w->setTopLeftPosition((int) std::lround((getWidth() - w->getWidth()) * rack->getFilterX(f)),
                              (int) std::lround((getHeight() - w->getHeight()) * rack->getFilterY(f)));
    }

    addRackPins(false);
    addRackPins(true);

    for (int i = rack->getNumConnections(); --i >= 0;)
    {
        const auto c = rack->getConnection(i);
        // An empty MediaId stands for the rack itself. A rack input gives its signal out, so it is
        // looked up as a pin with input false, and a rack output with input true.
        RackFilterConnectionNodule *start = nullptr, *end = nullptr;
        if (c.source == MediaId())
            start = findRackPin(false, c.sourcePin);
        else if (auto* f = rack->findFilterInRack(c.source))
            if (auto* w = findWrapper(f))
                start = w->findPin(false, c.sourcePin);
        if (c.destination == MediaId())
            end = findRackPin(true, c.destPin);
        else if (auto* f = rack->findFilterInRack(c.destination))
            if (auto* w = findWrapper(f))
                end = w->findPin(true, c.destPin);

        // A connection whose pin can't be found is not drawn, but it stays in the rack.
        if (start == nullptr || end == nullptr)
            continue;
        auto* wire = new RackConnectorComponent();
        wire->setPins(start, end);
        addVisibleChild(wire);
        // Wires go behind the boxes and pins, which would otherwise be covered by them.
        wire->toBack();
        wire->updatePosition(true);
    }
}

void RackFilterEditor::itemDragEnter(const String& description, Component*, int, int)
{
    const int now = description == "move filter" || description == "copy filter" || description == "new filter";
    if (now != dragOver)
    {
        dragOver = now;
        repaint();
    }
}

void RackFilterEditor::itemDragExit(const String&, Component*)
{
    if (dragOver == 1)
    {
        dragOver = 0;
        repaint();
    }
}

void RackFilterEditor::showRefusal()
{
    if (mainWindow != nullptr)
        mainWindow->showBubbleMessageAtCentre(this, refusal);
}

void RackFilterEditor::itemDropped(const String& description, Component* source, int x, int y)
{
    // A transaction is started both before and after the drop, so the drop's changes form an undo
    // step apart from what precedes and follows.
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();

    // dragOver is set only for the three descriptions accepted in itemDragEnter, so other drops
    // change nothing.
    if (dragOver != 0)
    {
        dragOver = 0;
        repaint();

        auto* dragSource = dynamic_cast<FilterDragSource*>(source);
        if (description == "copy filter" && dragSource != nullptr)
        {
            if (auto* f = dragSource->getDraggedFilter())
                if (auto copy = AudioFilter::createCopy(*f))
                    addFilterToRack(copy, x, y);
        }
        else if (description == "move filter" && dragSource != nullptr)
        {
            // The source returns a raw pointer; this reference keeps the filter alive while
            // placeInRack takes it out of its old place. A filter that is already in this rack is
            // left alone.
            const AudioFilterPtr f(dragSource->getDraggedFilter());
            if (f != nullptr && rack->findFilterInRack(RackFilterType::getMediaIdOf(*f)) != f.get())
            {
                if (!RackFilterType::canContainFilter(f))
                    showRefusal();
                else
                    placeInRack(f, x, y, true);
            }
        }
        else if (description == "new filter")
        {
            // the filter chooser runs a loop of its own, during which this editor may go
            const ComponentHandle<> self(this);
            if (auto* generator = dynamic_cast<NewFilterGenerator*>(source))
                if (auto f = generator->createNewFilter(rack->getEdit()))
                    if (self.isAlive())
                        addFilterToRack(f, x, y);
        }
    }

    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

void RackFilterEditor::addFilterToRack(const AudioFilterPtr& filter, int x, int y) { placeInRack(filter, x, y, false); }

// The common end of each kind of drop and of addFilterToRack. The checks and the question come
// first, so a refusal leaves both the rack and the filter's old place as they were.
void RackFilterEditor::placeInRack(const AudioFilterPtr& filter, int x, int y, bool takeFromItsPlace)
{
    if (!RackFilterType::canContainFilter(filter))
    {
        showRefusal();
        return;
    }
    // Stays false for a second or later filter, which is added without wires and without a
    // question.
    bool autoConnect = false;
    if (rack->getNumFilters() == 0)
    {
        const ComponentHandle<> self(this);
        autoConnect = AlertWindow::showOkCancelBox(1, "Add filter to rack", "Do you want to auto-connect this filter?",
                                                   "yes", "no");
        if (!self.isAlive())
            return;
    }
    // A moved filter leaves its place only once the question is over: should
    // this editor go meanwhile, the filter stays where it was.
    if (takeFromItsPlace)
        filter->removeFromEdit();
    // The drop point becomes a fraction of the editor's size: (250, 100) in 500 by 400 is stored
    // as 0.5 and 0.25. The last argument asks for an undoable change.
    rack->addFilter(filter, getWidth() > 0 ? (float) x / (float) getWidth() : 0.0f,
                    getHeight() > 0 ? (float) y / (float) getHeight() : 0.0f, autoConnect, true);
    updateComponents();
}
