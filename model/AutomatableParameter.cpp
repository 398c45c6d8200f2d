/*
 * Holds the current value of one filter parameter together with its automation curve. A change by
 * the user passes through setValue, which feeds the automation recording or moves a one-point
 * curve before it stores the value. Edits from the property panel change the curve through the
 * edit's undo manager, and curveChanged asks the owning filter for an update. For playback,
 * addTimedChanges turns the curve into a list of timed values. The selectable class at the end
 * handles several chosen curves at once, including clipboard and slider drags. The displacement,
 * the scale and the marked-region switch are static, so all parameters share them.
 */
#include "model/AutomatableParameter.h"

#include "filters/AudioFilter.h"
#include "library/gui/Component.h"
#include "library/gui/PopupMenu.h"
#include "misc/AppSettings.h"
#include "model/AutomationRecordManager.h"
#include "model/Clipboard.h"
#include "playback/TransportControl.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/PlayHead.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

using namespace VOKA;

int AutomatableParameter::onlyMarkedRegion = 0;
float AutomatableParameter::lastDisplacement = 0.0f;
float AutomatableParameter::lastScale = 1.0f;

namespace
{
void showMessageInPropertyArea(const String& text)
{
    if (mainWindow != nullptr)
        mainWindow->showPropertyAreaMessage(text);
}
} // namespace

AutomatableParameter::AutomatableParameter(const String& n, AudioFilter* owner, float minValue, float maxValue)
    : name(n), ownerFilter(owner), minimum(minValue), maximum(maxValue)
{
    curve.setOwner(this);
}

// The curve is destroyed only after this body has run, so its pointer back to the parameter is
// cleared first.
AutomatableParameter::~AutomatableParameter() { curve.setOwner(nullptr); }

String AutomatableParameter::getFullName()
{
    if (auto* f = getOwnerFilter())
        return f->getName() + " >> " + name;
    return name;
}

// Track "Drums", filter "Reverb" and parameter "Mix" give "Drums >> Reverb >> Mix"; a missing
// track or filter just drops out of the front.
String AutomatableParameter::getFullNameWithTrack()
{
    if (auto* f = getOwnerFilter())
        if (auto* t = f->getTrack())
            return t->getName() + " >> " + getFullName();
    return getFullName();
}

void AutomatableParameter::setValue(float newValue, bool isUserChange)
{
    // An unchanged value leaves at once, so it neither marks the edit as changed nor adds a
    // recording event.
    if (newValue == getCurrentValue())
        return;

    if (auto* f = getOwnerFilter())
    {
        // automation playback and restoring leave the edit as saved
        if (isUserChange)
            f->parameterChangedByUser();
        f->triggerDeferredUpdate();
    }

    auto* playHead = PlayHead::getInstance();
    // Only the user's own moves may write automation. Values set by playback or while the play
    // head is dragged would otherwise be written back into the curve they came from.
    if (isUserChange && !playHead->isUserDragging())
    {
        auto* manager = AutomationRecordManager::getInstance();
        if (playHead->isPlaying() && manager->isWritingAutomation())
        {
            const double t = playHead->getPosition();
            // The first move of a recording hands over the value from before the move. That works
            // only because currentValue is not stored until the end of this method.
            if (isRecording == 0)
            {
                isRecording = 1;
                manager->startRecording(this, getCurrentValue());
            }
            manager->addEvent(this, t, newValue);
        }
        else if (curve.getNumPoints() == 1)
        {
            // A single point makes the curve one constant value, so it can simply go along with
            // the control. With two or more points the curve has a shape, and a move outside
            // recording leaves it alone.
            curve.followControl(newValue);
        }

        if (curve.getNumPoints() == 0)
            curve.curveChanged(false);
    }

    // Stored last, since startRecording above needs the old value. Relaxed order is enough for the
    // number itself, but it publishes no other data to a reading thread.
    currentValue.store(newValue, std::memory_order_relaxed);
}

String AutomatableParameter::getTextForValue(float value)
{
    // two decimals, cut rather than rounded
    const double cut = std::trunc((double) value * 100.0) / 100.0;
    // 0.999 gives "0.99" and -0.999 gives "-0.99", as trunc goes towards zero on both sides.
    return String::format("%.2f", cut);
}

SelectableClass* AutomatableParameter::getSelectableClass()
{
    return AutomatableParameterSelectableClass::getInstance();
}

// Null when there is no filter or the filter has no edit; the curve methods are then handed a null
// undo manager.
UndoManager* AutomatableParameter::getUndoManager() const
{
    if (auto* f = getOwnerFilter())
        if (auto* e = f->getEdit())
            return &e->getUndoManager();
    return nullptr;
}

// Gives the whole curve as 0 to 1e10 seconds unless the marked region is asked for, by forceMarked
// or by the shared switch. It fails only when that region is wanted and there is no edit. The
// outputs then still hold the whole curve, so callers must check the result before they use them.
bool AutomatableParameter::getCurveRegion(double& start, double& end, bool forceMarked) const
{
    start = 0.0;
    end = 1e10;
    if (!(forceMarked || onlyMarkedRegion != 0))
        return true;
    auto* f = getOwnerFilter();
    auto* e = f != nullptr ? f->getEdit() : nullptr;
    if (e == nullptr)
        return false;
    start = e->getMarkedRegionStart();
    end = e->getMarkedRegionEnd();
    return true;
}

void AutomatableParameter::showRegionHasNoPoints(double start, double end)
{
    // The bubble is placed by the mouse position, so it is shown only while a button is held, as
    // in a slider drag.
    if (curve.countPointsInRange(start, end) == 0 && mainWindow != nullptr && Component::isMouseButtonDownAnywhere())
        mainWindow->showBubbleOverComponentUnderMouse("this region of the curve doesn't contain any points to move");
}

void AutomatableParameter::setPropertyValue(const String& property, const String& value)
{
    auto* um = getUndoManager();

    if (property == "delete points from curve<p>")
    {
        // A parameter without an edit of its own falls back to the main window's current one. This
        // is a function rather than a value because it has to be asked again once the menu has
        // closed.
        auto findEdit = [this]() -> Edit* {
            auto* f = getOwnerFilter();
            Edit* e = f != nullptr ? f->getEdit() : nullptr;
            return e == nullptr && mainWindow != nullptr ? mainWindow->getCurrentEdit() : e;
        };
        if (findEdit() == nullptr)
            return;
        PopupMenu m;
        m.addItem(1, "delete all points from the curve");
        m.addItem(2, "delete points within the marked region");
        const SelectableHandle self(this);
        const int r = m.show();
        // an undo while the menu was up may have deleted this parameter's filter
        Edit* e = self.isValid() ? findEdit() : nullptr;
        if (e == nullptr)
            return;
        if (r == 1)
        {
            curve.removePointsInRange(0.0, 1e10, &e->getUndoManager());
        }
        else if (r == 2)
        {
            const double s = e->getMarkedRegionStart(), en = e->getMarkedRegionEnd();
            if (curve.countPointsInRange(s, en) == 0)
                showMessageInPropertyArea("couldn't find any points inside the marked region");
            else
                curve.removePointsInRange(s, en, &e->getUndoManager());
        }
    }
    else if (property == "displace curve" || property == "scale curve")
    {
        // the successive values of one slider drag replace each other
        if (um != nullptr)
            um->undoLastTransactionOnly();
        // The slider sends its total displacement, not a step. Going from 0.1 to 0.2 first takes
        // the 0.1 back, so the points end 0.2 away from where they began and not 0.3.
        moveCurveValues(property, value);
    }
    else if (property == "only displace/scale the marked region")
    {
        onlyMarkedRegion = value.toInt() != 0 ? 1 : 0;
    }
    else if (property == "simplify<p>")
    {
        PopupMenu marked, whole, m;
        const char* names[] = { "light", "medium", "strong" };
        for (int i = 0; i < 3; ++i)
        {
            // Ids 1 to 3 mean the marked region and 4 to 6 the whole curve, each from light to
            // strong; the decoding below relies on this layout.
            marked.addItem(i + 1, names[i]);
            whole.addItem(i + 4, names[i]);
        }
        m.addSubMenu("simplify only in marked region", marked);
        m.addSubMenu("simplify the entire curve", whole);
        const SelectableHandle self(this);
        const int r = m.show();
        if (!self.isValid() || r < 1 || r > 6)
            return;
        // Fetched again, because the pointer taken at the top dates from before the menu ran.
        um = getUndoManager();
        static const double timeTolerances[] = { 0.03, 0.05, 0.08 };
        static const double valueTolerances[] = { 0.004, 0.03, 0.06 };
        // Id 5 gives (5 - 1) % 3 = 1, medium, and being above 3 it keeps the range of the whole
        // curve.
        const int level = (r - 1) % 3;
        double s = 0.0, e = 1e10;
        // The region is forced here, since the menu choice counts and not the switch for
        // displacing and scaling.
        if (r <= 3 && !getCurveRegion(s, e, true))
            return;
        // The value tolerance is a share of the parameter's range: medium on a range of 0 to 2
        // allows 0.03 * 2 = 0.06.
        const int removed =
            curve.simplify(s, e, timeTolerances[level], (float) (valueTolerances[level] * (maximum - minimum)), um);
        showMessageInPropertyArea(String(removed) + " point" + (removed == 1 ? "" : "s") + " removed");
    }
}

// Applies one slider position without undoing the one before it. Callers take back the previous
// step first, which lets the selectable class do so once for many curves.
void AutomatableParameter::moveCurveValues(const String& property, const String& value)
{
    const bool displacing = property == "displace curve";
    if (displacing)
    {
        lastDisplacement = value.toFloat();
    }
    else
    {
        const float v = value.toFloat();
        // The slider is an exponent of ten: 0 leaves the values as they are, 1 multiplies by 10
        // and 0.3 by about 2. The lowest position, -1, is made a factor of 0 instead of 0.1.
        lastScale = v == -1.0f ? 0.0f : (float) std::pow(10.0, (double) v);
    }
    double s, e;
    if (!getCurveRegion(s, e, false))
        return;
    showRegionHasNoPoints(s, e);
    // each point is limited to the range by movePoint
    if (displacing)
        curve.offsetValues(lastDisplacement, s, e, getUndoManager());
    else
        curve.scaleValues(lastScale, s, e, getUndoManager());
}

String AutomatableParameter::getPropertyValue(const String& property)
{
    if (property == "curve")
        return getFullNameWithTrack();
    if (property == "only displace/scale the marked region")
        return onlyMarkedRegion != 0 ? "1" : "0";
    // The exact number comes first and the text to show follows in quotes: 0.25 gives 0.25"+0.25".
    // Nine significant digits are enough to bring a float back unchanged.
    if (property == "displace curve")
        return String::format("%.9g", lastDisplacement) + "\"" + String::format("%+.2f", lastDisplacement) + "\"";
    if (property == "scale curve")
        return String::format("%.9g", lastScale) + "\"" + String::format("x %.2f", lastScale) + "\"";
    return property;
}

void AutomatableParameter::curveChanged()
{
    if (auto* f = getOwnerFilter())
    {
        // Marked before the update is asked for, so that the update finds the mark already set.
        f->markRebuildPending();
        f->triggerDeferredUpdate();
    }
}

// Walks the curve from time 0 in steps of 10 ms and appends an entry when the value has moved far
// enough from the last one listed. Flat pieces and pieces outside the range are crossed in one
// leap. A curve without points adds nothing. The offset shifts only the listed times, not the
// place where the curve is read.
void AutomatableParameter::addTimedChanges(std::vector<TimedParameterChange>& list, double timeOffset) const
{
    const int n = curve.getNumPoints();
    if (n == 0)
        return;
    // a day is the longest an edit plays; a point far beyond it in a damaged
    // file must not make the sampling run for ever
    const double endTime = std::min(curve.getLength() + 1.0, 86400.0);
    // The list entries hold a non-const pointer; nothing in this method changes the parameter
    // through it.
    auto* self = const_cast<AutomatableParameter*>(this);

    // segment k runs from point k - 1 to point k; segment 0 from time 0 at the
    // value there, and segment n after the last point is flat up to endTime
    int segment = 0;
    auto segmentStart = [&](int k, double& t, double& v) {
        if (k == 0)
        {
            t = 0.0;
            v = curve.getValueAt(0.0);
        }
        else
        {
            t = curve.getPointTime(k - 1);
            v = curve.getPointValue(k - 1);
        }
    };
    auto segmentEnd = [&](int k, double& t, double& v) {
        if (k >= n)
        {
            t = endTime;
            v = curve.getPointValue(n - 1);
        }
        else
        {
            t = curve.getPointTime(k);
            v = curve.getPointValue(k);
        }
    };

    // values beyond the range (a damaged file) play as the range's ends; a
    // ramp that lies wholly beyond them is flat and not sampled step by step
    const double lo = minimum, hi = maximum;
    auto limit = [lo, hi](double v) { return v < lo ? lo : (v > hi ? hi : v); };

    // Far outside any ordinary range, so the first sample makes an entry and playback starts from
    // a known value.
    double lastValue = 1e10;
    double t = 0.0;
    double st, sv, et, ev;
    segmentStart(segment, st, sv);
    segmentEnd(segment, et, ev);
    while (t < endTime)
    {
        // A loop and not a single step, because points can share a time. With points of value 0
        // and 1 both at 1 s, arriving at 1 s passes the empty segment between them and goes on
        // from 1.
        while (t >= et && segment < n)
        {
            ++segment;
            segmentStart(segment, st, sv);
            segmentEnd(segment, et, ev);
        }
        // A segment without length takes its start value, which also avoids dividing by zero.
        const double raw = et > st ? sv + (ev - sv) * (t - st) / (et - st) : sv;
        const double value = limit(raw);
        // Compared with the last listed value, not the last sample, so a slow ramp still adds up
        // to an entry. Rising from 0 to 1 in 2 s moves 0.005 a step, below 1/128 (about 0.0078),
        // so every second step is listed.
        if (std::abs(value - lastValue) >= 1.0 / 128.0)
        {
            list.push_back(TimedParameterChange { t + timeOffset, (float) value, self });
            lastValue = value;
        }
        // Both ends play as the same value, so one sample covers the segment; a completely flat
        // curve ends up as a single entry.
        if (limit(sv) == limit(ev) || !(et > st))
        {
            if (et <= t)
                break; // a last flat piece that ends before t: nothing more to sample
            t = et;
        }
        else if ((raw <= lo && ev <= raw) || (raw >= hi && ev >= raw))
        {
            t = et; // held at the end it has reached for the rest of the piece
        }
        else if (raw < lo || raw > hi)
        {
            // beyond the range and heading back: on to the last step before it enters
            const double enter = st + ((raw < lo ? lo : hi) - sv) * (et - st) / (ev - sv);
            // With a range of 0 to 1, a ramp from 3 to 0 over 4 s enters the range at about 2.667
            // s, so from 0 the time leaps 266 steps to 2.66. The minimum of one step keeps the
            // loop moving when the entry is less than 10 ms away.
            t += std::max(1.0, std::floor((enter - t) / 0.01)) * 0.01;
        }
        else
        {
            t += 0.01;
        }
    }
}

XmlElement* AutomatableParameter::createCurveXml(bool evenIfEmpty) const
{
    if (curve.getNumPoints() == 0 && !evenIfEmpty)
        return nullptr;
    auto* e = curve.createXml();
    e->setAttribute("name", name);
    e->setAttribute("colour", String::toHex((int) curveColour.getARGB()));
    // Written only from 0 upwards; reading takes a missing attribute as -1, so the unset state
    // survives saving and loading.
    if (shownOn >= 0)
        e->setAttribute("shownOn", shownOn);
    return e;
}

void AutomatableParameter::saveCurveToXml(XmlElement& parent) const
{
    // An empty curve leaves no element behind, so a later restore finds no match and changes
    // nothing.
    if (auto* e = createCurveXml(false))
        parent.appendChild(e);
}

void AutomatableParameter::restoreCurveFromXml(const XmlElement* parent, UndoManager* um)
{
    if (parent == nullptr)
        return;
    // The first curve element carrying this parameter's name wins. Without one, the curve, colour
    // and name stay as they are.
    for (auto* c = parent->getFirstChild(); c != nullptr; c = c->getNextSibling())
        if (c->matchesTag("AUTOMATIONCURVE") && c->getAttribute("name") == name)
        {
            restoreFromCurveElement(*c, um);
            return;
        }
}

void AutomatableParameter::restoreFromCurveElement(const XmlElement& e, UndoManager* um)
{
    name = e.getAttribute("name", name.toCString());
    // Parsed with 64 bits and then cut to 32, since an opaque colour has its top bit set and would
    // not fit a signed 32-bit number.
    if (e.hasAttribute("colour"))
        curveColour = Colour((uint32) e.getAttribute("colour").parseHex64());
    shownOn = e.getAttributeInt("shownOn", -1);
    curve.restoreFromXml(e, um);
}

//==============================================================================
namespace
{
std::atomic<AutomatableParameterSelectableClass*> parameterClass { nullptr };
} // namespace

AutomatableParameterSelectableClass* AutomatableParameterSelectableClass::getInstance()
{
    static std::mutex m;
    // The usual path takes no lock; the acquire load makes sure that a thread seeing the pointer
    // also sees the finished object.
    if (auto* c = parameterClass.load(std::memory_order_acquire))
        return c;
    const std::lock_guard<std::mutex> guard(m);
    // Checked again under the lock, because two threads may both have found null above; without
    // this each would create an instance.
    if (parameterClass.load() == nullptr)
        parameterClass.store(new AutomatableParameterSelectableClass());
    return parameterClass.load();
}

//==============================================================================
namespace
{
void repaintAsComponent(AutomationDragDropTarget& target)
{
    // The target type need not be a component itself, so this casts across to the component side
    // of the object and does nothing if there is none.
    if (auto* c = dynamic_cast<VOKA::Component*>(&target))
        c->repaint();
}

// a plug-in may rebuild its parameters while a menu is up
bool isStillOneOfItsFiltersParameters(AutomatableParameter& p)
{
    // A parameter without a filter belongs to no list it could have been dropped from, so it
    // counts as present. Otherwise only the address is compared.
    auto* filter = p.getOwnerFilter();
    if (filter == nullptr)
        return true;
    for (int i = filter->getNumParameters(); --i >= 0;)
        if (filter->getParameter(i) == &p)
            return true;
    return false;
}
} // namespace

void AutomationDragDropTarget::itemDragEnter(const String& description, VOKA::Component*, int, int)
{
    if (description == "automatableParamDrag")
    {
        // A target that declines the drag stays at 0, so dragOver tells both that a drag is above
        // and that it is welcome.
        dragOver = isInterestedInAutomationDrag() ? 1 : 0;
        repaintAsComponent(*this);
    }
}

void AutomationDragDropTarget::itemDragExit(const String& description, VOKA::Component*)
{
    if (description == "automatableParamDrag")
    {
        dragOver = 0;
        repaintAsComponent(*this);
    }
}

void AutomationDragDropTarget::itemDropped(const String& description, VOKA::Component* sourceComponent, int, int)
{
    // A new transaction is started before the drop and another after it, so that its changes share
    // an undo step with neither earlier nor later actions.
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
    if (description == "automatableParamDrag")
    {
        dragOver = 0;
        repaintAsComponent(*this);
        if (auto* source = dynamic_cast<ParameterisableDragDropSource*>(sourceComponent))
        {
            // The target's parameter menu runs a loop in which the target, the
            // track row holding the source (the "A" button) or the chosen
            // parameter's filter may go: nothing of this is read after it.
            const VOKA::ComponentHandle<> self(dynamic_cast<VOKA::Component*>(this));
            // A target that is no component leaves the handle empty from the start. Remembering
            // this keeps the check after the menu from taking such a target for a deleted one.
            const bool selfHeld = self.isAlive();
            const VOKA::ComponentHandle<> sourceHandle(sourceComponent);
            source->dropHappened();
            const auto p = getDropTarget();
            if (p != nullptr && (!selfHeld || self.isAlive()) && sourceHandle.isAlive()
                && isStillOneOfItsFiltersParameters(*p))
                source->setParameter(p);
        }
    }
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

//==============================================================================
namespace
{
// Picks the one curve a paste goes into: the first selected parameter whose filter belongs to an
// edit.
AutomatableParameter* firstParameterOfAnEdit(const Array<Selectable*>& items)
{
    for (auto* s : items)
        if (auto* p = dynamic_cast<AutomatableParameter*>(s))
            if (p->getOwnerFilter() != nullptr && p->getOwnerFilter()->getEdit() != nullptr)
                return p;
    return nullptr;
}

bool clipboardHasCurveSection()
{
    auto* clipboard = Clipboard::getInstance();
    for (int i = 0; i < clipboard->getNumItems(); ++i)
        if (clipboard->getItem(i)->matchesTag("CURVESECTION"))
            return true;
    return false;
}

void showErrorBubble(const String& text)
{
    if (mainWindow != nullptr)
        mainWindow->showErrorBubble(text);
}
} // namespace

String AutomatableParameterSelectableClass::getDescriptionOfSelectedItems(const Array<Selectable*>& items)
{
    if (items.size() == 1)
        return "automation curve";
    return String(items.size()) + " automation curves";
}

PropertySet AutomatableParameterSelectableClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set("automation curves", items);
    float lowest = 0.0f, highest = 0.0f;
    bool first = true;
    for (auto* s : items)
        if (auto* p = dynamic_cast<AutomatableParameter*>(s))
        {
            lowest = first ? p->getMinimum() : std::min(lowest, p->getMinimum());
            highest = first ? p->getMaximum() : std::max(highest, p->getMaximum());
            first = false;
        }
    // The slider must reach across the widest span of all chosen curves: ranges 0 to 1 and -2 to 3
    // give limits of -5 and 5.
    const double range = std::abs((double) highest - lowest);
    const Colour buttonColour(0xff8899aa);

    // The property names double as keys: the setPropertyValue and getPropertyValue methods compare
    // these very strings, so a name must be changed in all places together.
    addTextProperty(set, "curve", "", 0, 0, 20, 1, 1, Colour(), Colour(0xff000000));
    addSliderProperty(set, "displace curve", "adds/subtracts from the values of points in the curve", 0, 2, 12, 1,
                      -range, AutomatableParameterPtr(), range, 1.0);
    addSliderProperty(set, "scale curve", "scales the values of points in the curve by using a multiplication factor",
                      0, 3, 12, 1, -1.0, AutomatableParameterPtr(), 1.0, 1.0);
    addToggleButtonProperty(set, "only displace/scale the marked region", "", buttonColour, 0, 4, 12, 1, 0, nullptr,
                            Colour(0xff000000), 1.0);
    addButtonProperty(set, "simplify<p>", "removes unneccessary points from the curve", buttonColour, 24, 0, 8, 1, 0,
                      0);
    addButtonProperty(set, "delete points from curve<p>", "deletes all the points from the curve, or just a subset",
                      buttonColour, 24, 1, 8, 1, 0, 0);
    addButtonProperty(set, "copy marked region to clipboard",
                      "copy the marked section of the curve to the clipboard %%copy%%", buttonColour, 24, 3, 8, 1, 0,
                      0);
    addButtonProperty(set, "paste from clipboard<p>", "paste any curves on the clipboard in at the cursor position",
                      buttonColour, 24, 4, 8, 1, 0, 0);
    return set;
}

void AutomatableParameterSelectableClass::setPropertyValue(const Array<Selectable*>& items, const String& name,
                                                           const String& value)
{
    if (name == "copy marked region to clipboard")
    {
        Array<XmlElement*> out;
        copyToClipboard(items, out);
        // The clipboard is cleared only once there is something to put on it, so a failed copy
        // keeps its old contents. The elements belong to this method, which deletes each one after
        // handing it over.
        if (out.size() > 0)
        {
            auto* clipboard = Clipboard::getInstance();
            clipboard->clear();
            for (auto* e : out)
            {
                clipboard->addItem(e);
                delete e;
            }
        }
        return;
    }

    if (name == "paste from clipboard<p>")
    {
        // Looked up once before the menu is built; both paste entries are greyed out without a
        // curve section.
        const bool hasSection = clipboardHasCurveSection();
        PopupMenu m;
        m.addItem(1, "paste curves in at cursor position", hasSection);
        m.addItem(2, "paste curves in to fit between in/out markers", hasSection);
        // Curves may be deleted while the menu is open, so the paste works on those still alive
        // and not on the list passed in.
        const SelectableHandles kept(items);
        const int r = m.show();
        if (r == 1)
            pasteCurveSections(kept.getLive(), false);
        else if (r == 2)
            pasteCurveSections(kept.getLive(), true);
        return;
    }

    if (name == "displace curve" || name == "scale curve")
    {
        // One step of the drag takes back the last one once for all the
        // curves: taken back per curve, each would undo the one before it.
        const SelectableHandles kept(items);
        // Curves of one edit share an undo manager, so each manager is collected once: three
        // curves from two edits give two undo calls.
        std::vector<UndoManager*> managers;
        for (auto* s : items)
            if (auto* p = dynamic_cast<AutomatableParameter*>(s))
                if (auto* um = p->getUndoManager(); um != nullptr)
                    if (std::find(managers.begin(), managers.end(), um) == managers.end())
                        managers.push_back(um);
        for (auto* um : managers)
            um->undoLastTransactionOnly();
        // Read after the undo calls, since undoing may itself remove some of the chosen
        // parameters.
        const auto live = kept.getLive();
        for (int i = live.size(); --i >= 0;)
            if (auto* p = dynamic_cast<AutomatableParameter*>(live[i]))
                p->moveCurveValues(name, value);
        return;
    }

    SelectableClass::setPropertyValue(items, name, value);
}

void AutomatableParameterSelectableClass::copyToClipboard(const Array<Selectable*>& items, Array<XmlElement*>& out)
{
    for (auto* s : items)
        if (auto* p = dynamic_cast<AutomatableParameter*>(s))
            if (auto* f = p->getOwnerFilter())
                if (auto* edit = f->getEdit())
                {
                    const double start = edit->getMarkedRegionStart(), end = edit->getMarkedRegionEnd();
                    // Each curve uses the marked region of its own edit, which must be at least 10
                    // ms long; one that ends before it starts fails here too. A failure stops the
                    // whole copy, but sections already added stay in the output for the caller.
                    if (end < start + 0.01)
                    {
                        showErrorBubble("the marked region of this curve was too short to copy to the clipboard");
                        return;
                    }
                    // The new element passes to the caller, who has to delete it.
                    out.add(p->getCurve().createSectionXml(start, end));
                }
}

bool AutomatableParameterSelectableClass::pasteInto(const Array<Selectable*>& items)
{
    return pasteCurveSections(items, false);
}

// Puts every curve section on the clipboard into the one curve chosen above, even when several are
// selected. The result is true once at least one section went in.
bool AutomatableParameterSelectableClass::pasteCurveSections(const Array<Selectable*>& items, bool fitToMarks)
{
    auto* p = firstParameterOfAnEdit(items);
    if (p == nullptr)
        return false;
    auto* edit = p->getOwnerFilter()->getEdit();
    auto* clipboard = Clipboard::getInstance();
    bool pasted = false;
    for (int i = 0; i < clipboard->getNumItems(); ++i)
    {
        auto* section = clipboard->getItem(i);
        if (!section->matchesTag("CURVESECTION"))
            continue;
        double start = 0.0, end = 0.0;
        if (fitToMarks)
        {
            start = edit->getMarkedRegionStart();
            end = edit->getMarkedRegionEnd();
            // Checked inside the loop, so the message appears only if there is a section to paste,
            // and it comes before the first one has changed the curve.
            if (start >= end - 0.01)
            {
                showErrorBubble("the marked region was too short to paste into");
                return false;
            }
        }
        // When not fitting to the marks, start and end are both still 0 and the cursor position
        // gives the place.
        p->getCurve().pasteSection(section, edit->getCursorPosition(), start, end, &edit->getUndoManager());
        pasted = true;
    }
    return pasted;
}
