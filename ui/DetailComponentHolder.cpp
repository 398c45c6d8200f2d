#include "ui/DetailComponentHolder.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/graphics/PathStroke.h"
#include "library/graphics/AffineTransform.h"
#include "library/graphics/Font.h"
#include "misc/ColourScheme.h"
#include "model/Edit.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertySet.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
// Two small padlock outlines in the path byte form: a body and a shackle,
// shut or swung open to the right.
const unsigned char closedPadlockData[] = {
    110, 109, 0,   0,   0,   64,  0,   0,   32,  65, 108, 0,   0,   144, 65,  0,  0,   32,  65,  108, 0,  0,   144, 65,
    0,   0,   176, 65,  108, 0,   0,   0,   64,  0,  0,   176, 65,  99,  109, 0,  0,   128, 64,  0,   0,  32,  65,  108,
    0,   0,   128, 64,  0,   0,   192, 64,  113, 0,  0,   128, 64,  0,   0,   0,  0,   0,   0,   32,  65, 0,   0,   0,
    0,   113, 0,   0,   128, 65,  0,   0,   0,   0,  0,   0,   128, 65,  0,   0,  192, 64,  108, 0,   0,  128, 65,  0,
    0,   32,  65,  108, 0,   0,   80,  65,  0,   0,  32,  65,  108, 0,   0,   80, 65,  0,   0,   192, 64, 113, 0,   0,
    80,  65,  0,   0,   64,  64,  0,   0,   32,  65, 0,   0,   64,  64,  113, 0,  0,   224, 64,  0,   0,  64,  64,  0,
    0,   224, 64,  0,   0,   192, 64,  108, 0,   0,  224, 64,  0,   0,   32,  65, 99,  101
};
const unsigned char openPadlockData[] = {
    110, 109, 0,   0,   0,   64,  0,   0,   32,  65,  108, 0,   0,   144, 65,  0,   0,   32,  65,  108, 0,
    0,   144, 65,  0,   0,   176, 65,  108, 0,   0,   0,   64,  0,   0,   176, 65,  99,  109, 0,   0,   64,
    65,  0,   0,   32,  65,  108, 0,   0,   64,  65,  0,   0,   128, 63,  113, 0,   0,   64,  65,  0,   0,
    160, 192, 0,   0,   144, 65,  0,   0,   160, 192, 113, 0,   0,   192, 65,  0,   0,   160, 192, 0,   0,
    192, 65,  0,   0,   128, 63,  108, 0,   0,   192, 65,  0,   0,   160, 64,  108, 0,   0,   168, 65,  0,
    0,   160, 64,  108, 0,   0,   168, 65,  0,   0,   128, 63,  113, 0,   0,   168, 65,  0,   0,   0,   192,
    0,   0,   144, 65,  0,   0,   0,   192, 113, 0,   0,   112, 65,  0,   0,   0,   192, 0,   0,   112, 65,
    0,   0,   128, 63,  108, 0,   0,   112, 65,  0,   0,   32,  65,  99,  101
};

const char* const lockCommand = "lock/unlock the properties panel";

// How often a rebuild held back for a press looks whether the press is over.
constexpr int pressPollMs = 20;

bool sameObjects(const Array<Selectable*>& a, const Array<Selectable*>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a.getUnchecked(i) != b.getUnchecked(i))
            return false;
    return true;
}
} // namespace

LockButton::LockButton(DetailComponentHolder* owner_)
    : Button("padlock"), current(&openPadlock), normalColour(SchemeColours::propertyPanelText.withAlpha(0.6f)),
      highlightColour(SchemeColours::propertyPanelText), owner(owner_)
{
    closedPadlock.readFromData(closedPadlockData, (int) sizeof(closedPadlockData));
    openPadlock.readFromData(openPadlockData, (int) sizeof(openPadlockData));
}

String LockButton::getTipText()
{
    // the key bound to the command takes the place of its name between the marks
    String keys;
    if (auto* table = AcceleratorTable::getInstance())
        keys = table->getKeyTextsForCommand(lockCommand);

    String tip = "locks the properties panel to keep showing its current contents";
    if (keys.isNotEmpty())
        tip += " (" + keys + ")";
    return tip;
}

void LockButton::clicked()
{
    if (owner == nullptr)
        return;

    owner->locked = owner->locked != 0 ? 0 : 1;
    if (owner->locked == 0)
        owner->changeCallback(nullptr);
    repaint();
}

void LockButton::paintButton(GraphicsContext& g, bool isMouseOverButton, bool isButtonDown)
{
    const bool isLocked = owner != nullptr && owner->isLocked();
    current = isLocked ? &closedPadlock : &openPadlock;

    Path p(*current);
    p.scaleToFit(0.0f, 0.0f, (float) getWidth(), 0.8f * (float) getHeight(), true);

    if (isLocked)
        g.setColour(Colour(0xffff0000));
    else
        g.setColour(isMouseOverButton || isButtonDown ? highlightColour : normalColour);

    g.fillPath(p, AffineTransform::identity);
}

//==============================================================================
DetailComponentHolder::DetailComponentHolder() : Component("detail holder")
{
    lockButton = std::make_unique<LockButton>(this);
    addChildComponent(lockButton.get());
    clear();
}

DetailComponentHolder::~DetailComponentHolder()
{
    stopTimer();
    if (mainWindow != nullptr)
        mainWindow->removeListener(this);
    clear();
    removeChildComponent(lockButton.get());
}

String DetailComponentHolder::getTipText()
{
    return "contains details about any currently selected objects$propertiespanel";
}

void DetailComponentHolder::clear()
{
    if (clearing != 0)
        return;

    clearing = 1;
    locked = 0;
    panel.reset();
    stopDescribing();
    shownEdit = SelectableHandle();
    shownOfEdit.clear();
    description = "(nothing currently selected)";
    if (lockButton != nullptr)
    {
        lockButton->setVisible(false);
        lockButton->repaint();
    }
    repaint();
    clearing = 0;
}

void DetailComponentHolder::clearIfShowing(Selectable* object)
{
    if (checking != 0 || panel == nullptr || object == nullptr)
        return;

    checking = 1;
    if (panel->getProperties().getItems().contains(object))
        clearShownObjects();
    checking = 0;
}

void DetailComponentHolder::clearShownObjects()
{
    clear();
    // The held button has gone with its rows: nothing to wait for.
    if (rebuildAfterPress)
    {
        rebuildAfterPress = false;
        stopTimer();
        changeCallback(nullptr);
    }
}

void DetailComponentHolder::checkStillInEdit(Edit& edit)
{
    // Looked at once the change's messages are through: an object taken out
    // and put back within one action (a clip moved to another track, a filter
    // dragged to another chain) has not left.
    if (isShowingObjectsOf(edit))
        postUpdate();
}

bool DetailComponentHolder::isShowingObjectsOf(const Edit& edit) const noexcept
{
    return panel != nullptr && !shownOfEdit.isEmpty()
           && shownEdit.getPointer() == static_cast<const Selectable*>(&edit);
}

void DetailComponentHolder::asyncUpdateCallback()
{
    if (panel == nullptr || shownOfEdit.isEmpty() || checking != 0)
        return;

    auto* edit = dynamic_cast<Edit*>(shownEdit.get());
    for (auto& handle : shownOfEdit)
    {
        auto* object = handle.get();
        if (edit == nullptr || object == nullptr || !edit->holdsSelectable(object))
        {
            checking = 1;
            clearShownObjects();
            checking = 0;
            return;
        }
    }
}

void DetailComponentHolder::setLocked(bool shouldBeLocked)
{
    locked = shouldBeLocked ? 1 : 0;
    if (locked == 0)
        changeCallback(nullptr);
    if (lockButton != nullptr)
        lockButton->repaint();
}

void DetailComponentHolder::changeCallback(void*)
{
    if (locked != 0)
    {
        lockButton->repaint();
        return;
    }

    Array<Selectable*> items;
    if (mainWindow != nullptr)
        for (auto* s : mainWindow->getSelectedItems())
            if (s != nullptr)
                items.add(s);

    // A selection change announced while the user holds a button of these
    // rows (a note picked just before pressing "transpose", say) would delete
    // the button under the press and lose the click. When the rows stand for
    // the same objects, the click acts on what the user sees: the rebuild
    // waits for the press to end. Rows of other objects go at once, as a
    // click on them would act on objects no longer selected.
    if (panel != nullptr && items.size() > 0 && sameObjects(items, panel->getProperties().getItems())
        && isPressInPanel())
    {
        rebuildAfterPress = true;
        startTimer(pressPollMs);
        return;
    }

    rebuildAfterPress = false;
    stopTimer();

    // The old rows may hold the last references to objects still listed as
    // selected (a tempo change undone while its panel showed): releasing them
    // destroys those objects, so only what outlives the release is shown.
    Array<SelectableHandle> handles;
    for (auto* s : items)
        handles.add(SelectableHandle(s));

    clear();

    items.clear();
    for (auto& handle : handles)
        if (auto* s = handle.get())
            items.add(s);

    if (items.size() == 0)
        return;

    SelectableClass* cls = items.size() > 0 ? items[0]->getSelectableClass() : nullptr;
    if (cls == nullptr)
        return;

    if (auto* edit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr)
        for (auto* s : items)
            if (edit->holdsSelectable(s))
            {
                shownEdit = SelectableHandle(edit);
                shownOfEdit.add(SelectableHandle(s));
            }

    description = cls->getDescriptionOfSelectedItems(items);
    described = items;
    for (int i = described.size(); --i >= 0;)
        described.getUnchecked(i)->addListener(this);
    const PropertySet set = cls->getPropertyList(items);

    panel = std::make_unique<PropertyPanel>(set, 32, std::max(numRows, set.getNumRows()));
    addChildComponent(panel.get());
    panel->setVisible(true);
    lockButton->setVisible(true);
    lockButton->toFront(false);
    resized();
    repaint();
}

void DetailComponentHolder::stopDescribing()
{
    // every object still listed is live: a dying one has left the list
    for (int i = described.size(); --i >= 0;)
        described.getUnchecked(i)->removeListener(this);
    described.clear();
}

void DetailComponentHolder::selectableObjectChanged(Selectable*)
{
    // A rename made in the rows (or anywhere else) shows in the tab at once,
    // locked or not, as it does in the rows.
    Selectable* first = described[0];
    SelectableClass* cls = first != nullptr ? first->getSelectableClass() : nullptr;
    if (cls == nullptr)
        return;

    const String newDescription = cls->getDescriptionOfSelectedItems(described);
    if (newDescription != description)
    {
        description = newDescription;
        repaint();
    }
}

void DetailComponentHolder::selectableObjectAboutToBeDeleted(Selectable* object)
{
    while (described.contains(object))
        described.removeValue(object);

    // An object shown here may go without a change of its edit (the events
    // picked in a strip go with the strip): the same look follows.
    for (auto& handle : shownOfEdit)
        if (handle.getPointer() == object)
        {
            postUpdate();
            break;
        }
}

bool DetailComponentHolder::isPressInPanel() const
{
    if (panel == nullptr || !Component::isMouseButtonDownAnywhere())
        return false;
    const Component* under = Component::getComponentUnderMouse();
    return under != nullptr && (under == panel.get() || panel->isParentOf(under));
}

void DetailComponentHolder::timerTick()
{
    if (Component::isMouseButtonDownAnywhere())
        return;

    stopTimer();
    if (rebuildAfterPress)
    {
        rebuildAfterPress = false;
        changeCallback(nullptr);
    }
}

void DetailComponentHolder::resized()
{
    const int w = getWidth(), h = getHeight();
    const int inset = (int) std::lround(0.085 * h);

    if (panel != nullptr)
        panel->setBounds(inset / 2, inset, w - inset, (int) std::lround(0.89 * h));

    numRows = ((int) std::lround(0.9 * h)) / 8 > 24 ? 8 : 7;

    if (lockButton != nullptr)
        lockButton->setBounds(12, 0, inset, inset);
}

void DetailComponentHolder::paint(GraphicsContext& g)
{
    const float k = 0.07f * (float) getHeight();
    paintTitledPanel(g, getWidth(), getHeight(), description,
                     lockButton != nullptr && lockButton->isVisible() ? k : 0.0f);
}

void DetailComponentHolder::paintTitledPanel(GraphicsContext& g, int width, int height, const String& title,
                                             float indent)
{
    const float w = (float) width, h = (float) height;
    const float k = 0.07f * h, r = 0.6f * k;

    const Font font(0.8f * k, Font::plain);
    const float tabWidth = std::min(0.9f * w, (float) font.getStringWidth(title) + 18.0f + indent);

    const float left = 0.1f * k, right = w - 0.1f * k, top = 0.65f * k, bottom = h - 0.05f * k;

    Path p;
    p.startNewSubPath(left, top);
    p.quadraticTo(left, 0.0f, left + r, 1.0f);
    p.lineTo(tabWidth + 10.0f - r, 1.0f);
    p.quadraticTo(tabWidth + 7.0f, 1.0f, tabWidth + 10.0f, 0.325f * k);
    p.quadraticTo(tabWidth + 13.0f, 0.65f * k, tabWidth + 10.0f + r, top);
    p.lineTo(right - r, top);
    p.quadraticTo(right, top, right, top + r);
    p.lineTo(right, bottom - r);
    p.quadraticTo(right, bottom, right - r, bottom);
    p.lineTo(left + r, bottom);
    p.quadraticTo(left, bottom, left, bottom - r);
    p.closeSubPath();

    g.setColour(SchemeColours::propertyPanelBackground);
    g.fillPath(p, AffineTransform::identity);
    g.setColour(SchemeColours::propertyPanelOutline);
    g.strokePath(p, PathStroke(1.0f, PathStroke::mitered, PathStroke::butt), AffineTransform::identity);

    const int textX = (int) (indent + 10.0f) + 5;
    g.setColour(SchemeColours::propertyPanelText);
    g.setFont(font);
    g.drawText(title, textX, 1, (int) tabWidth - (int) (indent + 10.0f) + 5, (int) k, Justification::centredLeft, true);
}
