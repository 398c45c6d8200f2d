/*
 * Feeds a track's audio and MIDI through a rack shared by the edit, with its own routing, levels
 * and wet/dry mix. The rack is found by id on loading, and its id is kept even if no such rack
 * exists, so that saving does not lose it. initialise prepares the rack and then sizes a delay
 * line for the dry signal from the rack's latency; applyToBuffer hands that line to the rack under
 * the same lock that guards its replacement. Pins and levels are atomics changed by name through
 * the property methods, whose strings must match those used to build the property list.
 */
#include "filters/RackFilter.h"

#include "filters/RackFilterEditorArea.h"
#include "filters/WetDryLevelRackComp.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "playback/SampleBuffer.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"
#include "ui/edit/StripWindow.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
/** A value from a file or a property row: no finite number gives the fallback. */
double readFinite(const String& text, double fallback)
{
    // Blank text is caught first so that it gives the fallback and is not parsed as a number; text
    // that parses to infinity or NaN gives the fallback too.
    if (text.trim().isEmpty())
        return fallback;
    const double v = text.toDouble();
    return std::isfinite(v) ? v : fallback;
}

double readFinite(const XmlElement& e, const char* attribute, double fallback)
{
    return e.hasAttribute(attribute) ? readFinite(e.getAttribute(attribute), fallback) : fallback;
}

float limitLevel(double db) noexcept
{
    // Clamped as a double and narrowed afterwards, so a huge value from a file ends at the limit
    // before it becomes a float.
    return (float) std::clamp(db, (double) RackFilter::minLevelDb, (double) RackFilter::maxLevelDb);
}

/** Pins count from 1; anything below is "not connected", kept as -1. */
int storedPin(int pin) noexcept { return pin >= 1 ? pin : -1; }

/** Two boxes in a frame joined by a wire: the rack's mark behind its name. */
Path* makeRackIcon()
{
    auto* p = new Path();
    p->addRoundedRectangle(0.0f, 0.0f, 100.0f, 60.0f, 6.0f);
    p->addRectangle(6.0f, 6.0f, 88.0f, 48.0f);
    p->addRoundedRectangle(14.0f, 14.0f, 26.0f, 32.0f, 4.0f);
    p->addRoundedRectangle(60.0f, 14.0f, 26.0f, 32.0f, 4.0f);
    p->addLineSegment(40.0f, 30.0f, 60.0f, 30.0f, 4.0f);
    // With even-odd filling, nested shapes alternate: the inner rectangle cuts a hole that leaves
    // a border 6 units wide, and the two boxes inside it are solid again. The wire runs from x 40,
    // the right edge of the first box (14 + 26), to x 60, where the second begins.
    p->setNonZeroWinding(false);
    return p;
}

// Guards the pointer below, both when the instance is made and when it is destroyed.
Mutex rackClassLock;
RackFilterClass* rackClassInstance = nullptr;
} // namespace

// The parameter holds a linear gain, which is turned into decibels only for display.
String RackWetDryAutomatableParameter::getTextForValue(float value) { return gainToDbString(value, -96.0f, 1); }

//==============================================================================
RackFilter::RackFilter(const XmlElement* state, Edit* edit) : AudioFilter(String("rack"))
{
    makeParameters();
    if (state != nullptr && state->hasAttribute("rackType"))
    {
        // Remembered before the search, so that createXml can write the id back even when no rack
        // in the edit has it.
        hasStoredRackId = true;
        // The id is stored as the hex of its 32 bits, so a negative one has to go through an
        // unsigned type: "ffffffff" becomes -1.
        storedRackId = (int) (uint32) (state->getAttribute("rackType").parseHex64() & 0xffffffff);
        // the first match in the edit's order
        if (edit != nullptr)
            for (int i = edit->getNumRackTypes(); --i >= 0;)
                if (auto r = edit->getRackType(i))
                    if (r->getId() == storedRackId)
                        rackType = r;
    }
    if (rackType != nullptr)
        rackType->addListener(this);
}

RackFilter::RackFilter(const RackFilterTypePtr& rack) : AudioFilter(String("rack")), rackType(rack)
{
    makeParameters();
    if (rackType != nullptr)
        rackType->addListener(this);
}

// The rack is shared and can outlive this filter, so the registration made in either constructor
// has to be undone here.
RackFilter::~RackFilter()
{
    if (rackType != nullptr)
        rackType->removeListener(this);
}

void RackFilter::makeParameters()
{
    // A small placeholder, so that dryDelay is never null for the getters that read its size
    // before the first reinitialise.
    dryDelay = std::make_unique<SampleBuffer>(1, 64);
    dryLevel = new RackWetDryAutomatableParameter("dry level", this);
    wetLevel = new RackWetDryAutomatableParameter("wet level", this);
    addAutomatableParameter(dryLevel.get());
    addAutomatableParameter(wetLevel.get());
    // A new filter is fully wet: no dry signal and the rack's output at unity gain.
    dryLevel->setValue(0.0f, false);
    wetLevel->setValue(1.0f, false);
    // Drops any update that setting up the parameters may have queued during construction.
    cancelDeferredUpdate();
}

//==============================================================================
String RackFilter::getName() const { return rackType != nullptr ? rackType->getName() : String("rack type missing!"); }

Colour RackFilter::getColour() const
{
    return rackType != nullptr ? rackType->getColour() : SchemeColours::rackFilterColour;
}

SelectableClass* RackFilter::getSelectableClass() { return RackFilterClass::getInstance(); }

Component* RackFilter::createFilterComponent() { return new RackFilterComponent(*this); }

double RackFilter::getLatencySeconds() const { return rackType != nullptr ? rackType->getLatencySeconds() : 0.0; }

void RackFilter::updateParametersFromAutomation(double editTime)
{
    AudioFilter::updateParametersFromAutomation(editTime);
    if (rackType != nullptr)
        rackType->updateParametersFromAutomation(editTime);
}

//==============================================================================
void RackFilter::initialise(double sampleRate, int blockSize)
{
    // The rack is prepared first because reinitialise sizes the dry delay from the latency the
    // rack then reports. The filter passes itself, and deinitialise releases the rack with the
    // same pointer.
    if (rackType != nullptr)
        rackType->initialise(this, sampleRate, blockSize);
    reinitialise();
}

// Rebuilds the dry signal's delay so that it lines up with the rack's delayed output. A latency of
// 0.01 s at 44100 Hz gives 441 samples; below half a sample, or when the figure is not finite, no
// delay is used. Calling it again discards what the old line held and starts from silence.
void RackFilter::reinitialise()
{
    const double latency = getLatencySeconds();
    const double samples = latency * getSampleRate();
    int length = 0;
    std::unique_ptr<SampleBuffer> line;
    if (std::isfinite(samples) && samples >= 0.5)
    {
        // a line the buffer refuses to allocate leaves the dry path undelayed
        length = (int) std::min(std::round(samples), (double) (SampleBuffer::maxAllocationBytes / 8));
        line = std::make_unique<SampleBuffer>(2, length);
        // The buffer's real size is the only sign of a failed allocation, and a length of 0 then
        // leads to the placeholder below.
        if (line->getNumChannels() != 2 || line->getNumSamples() != length)
            length = 0;
        line->clear();
    }
    if (length == 0)
        line = std::make_unique<SampleBuffer>(1, 64);

    {
        // The new line is allocated and cleared before the lock is taken, so audio waits only for
        // the swap. The old buffer ends up in the local pointer and is freed after the lock is
        // released.
        const ScopedLock sl(lock);
        dryDelay.swap(line);
        delaySamples = length;
        delayPosition = 0;
    }
}

void RackFilter::deinitialise()
{
    if (rackType != nullptr)
        rackType->release(this);
}

int RackFilter::getDryDelayChannels() const
{
    const ScopedLock sl(lock);
    return dryDelay->getNumChannels();
}

int RackFilter::getDryDelayLength() const
{
    const ScopedLock sl(lock);
    return dryDelay->getNumSamples();
}

void RackFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                               double midiTimeOffset, double editTime)
{
    // The wet level is multiplied into both output gains, so a wet level of 0.5 with an output at
    // 0 dB gives a gain of 0.5. The dry level goes to the rack separately, to be used with the
    // delay line. Without a rack the buffer is left as it came.
    const float wet = wetLevel->getCurrentValue();
    if (rackType == nullptr)
        return;

    // Held for the whole block, so reinitialise cannot replace the delay line or reset its
    // position while the rack is using them.
    const ScopedLock sl(lock);
    const float inLeft = dbToGain(getLeftInDb()), inRight = dbToGain(getRightInDb());
    const float outLeft = wet * dbToGain(getLeftOutDb()), outRight = wet * dbToGain(getRightOutDb());
    const float dry = dryLevel->getCurrentValue();
    rackType->processBlock(editTime, buffer, startSample, numSamples, getLeftTo(), inLeft, getRightTo(), inRight,
                           getLeftFrom(), outLeft, getRightFrom(), outRight, midi, midiTimeOffset, dry,
                           delaySamples > 0 ? dryDelay.get() : nullptr, &delayPosition);
}

//==============================================================================
XmlElement* RackFilter::createXml() const
{
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "rack");
    e->setAttribute("enabled", isEnabled() ? 1 : 0);
    if (rackType != nullptr)
        e->setAttribute("rackType", String::toHex(rackType->getId()));
    else if (hasStoredRackId)
        e->setAttribute("rackType", String::toHex(storedRackId));
    // Nine significant digits are enough for a float to come back exactly as it was saved.
    e->setAttribute("dry", String::format("%.9g", (double) dryLevel->getCurrentValue()));
    dryLevel->saveCurveToXml(*e);
    e->setAttribute("wet", String::format("%.9g", (double) wetLevel->getCurrentValue()));
    wetLevel->saveCurveToXml(*e);
    e->setAttribute("leftTo", getLeftTo());
    e->setAttribute("leftInDb", String::format("%.9g", (double) getLeftInDb()));
    e->setAttribute("rightTo", getRightTo());
    e->setAttribute("rightInDb", String::format("%.9g", (double) getRightInDb()));
    e->setAttribute("leftFrom", getLeftFrom());
    e->setAttribute("leftOutDb", String::format("%.9g", (double) getLeftOutDb()));
    e->setAttribute("rightFrom", getRightFrom());
    e->setAttribute("rightOutDb", String::format("%.9g", (double) getRightOutDb()));
    return e;
}

// Missing attributes give the defaults of a new filter: wet 1, dry 0, pins 1 and 2 on each side,
// and all levels at 0 dB. The rack is not read here, since the constructor has already looked it
// up. A null state leaves the values alone but still reports a change.
void RackFilter::restoreFromXml(const XmlElement* e)
{
    if (e != nullptr)
    {
        setEnabled(e->getAttributeBool("enabled", true));
        wetLevel->restoreCurveFromXml(e, nullptr);
        wetLevel->setValue((float) std::clamp(readFinite(*e, "wet", 1.0), 0.0, 1.0), false);
        dryLevel->restoreCurveFromXml(e, nullptr);
        dryLevel->setValue((float) std::clamp(readFinite(*e, "dry", 0.0), 0.0, 1.0), false);
        leftTo.store(e->getAttributeInt("leftTo", 1));
        rightTo.store(e->getAttributeInt("rightTo", 2));
        leftFrom.store(e->getAttributeInt("leftFrom", 1));
        rightFrom.store(e->getAttributeInt("rightFrom", 2));
        leftInDb.store(limitLevel(readFinite(*e, "leftInDb", 0.0)));
        rightInDb.store(limitLevel(readFinite(*e, "rightInDb", 0.0)));
        leftOutDb.store(limitLevel(readFinite(*e, "leftOutDb", 0.0)));
        rightOutDb.store(limitLevel(readFinite(*e, "rightOutDb", 0.0)));
    }
    changed();
}

//==============================================================================
String RackFilter::routingText(int pin, bool inputs) const
{
    if (rackType != nullptr && pin >= 0)
    {
        const auto& names = inputs ? rackType->getInputNames() : rackType->getOutputNames();
        if (pin < names.size() && names[pin].isNotEmpty())
            return String(pin) + ". " + names[pin];
    }
    return "<none>";
}

void RackFilter::setRouting(std::atomic<int>& pin, const String& value)
{
    // The choice text starts with its pin number, so "2. right" is stored as 2, and a value below
    // 1 becomes -1. An unchanged pin sends no change message.
    const int n = storedPin(value.toInt());
    if (n == pin.load())
        return;
    pin.store(n);
    changed();
}

void RackFilter::setLevel(std::atomic<float>& level, std::atomic<float>& other, bool linked, const String& value)
{
    // The current level is the fallback, so clearing the text box changes nothing.
    const double v = readFinite(value, level.load());
    const float db = limitLevel(v);
    if (db == level.load())
        return;
    // Linked sides get the same level, not the same offset: with left at -3 and right at -6,
    // setting the left to -4 puts both at -4.
    level.store(db);
    if (linked)
        other.store(db);
    changed();
}

// Applies one row of the property list. The names are the exact strings given to the list in
// getPropertyList, so a renamed row has to be renamed here and in getPropertyValue as well; a name
// not handled here is ignored.
void RackFilter::setPropertyValue(const String& property, const String& value)
{
    if (property == "enabled")
        setEnabled(value.toInt() != 0);
    else if (property == "show rack contents...")
        showEditor();
    else if (property == "left input goes to:")
        setRouting(leftTo, value);
    else if (property == "right input goes to:")
        setRouting(rightTo, value);
    else if (property == "left output comes from:")
        setRouting(leftFrom, value);
    else if (property == "right output comes from:")
        setRouting(rightFrom, value);
    else if (property == "left input level")
        setLevel(leftInDb, rightInDb, linkInputs.load(), value);
    else if (property == "right input level")
        setLevel(rightInDb, leftInDb, linkInputs.load(), value);
    else if (property == "left output level")
        setLevel(leftOutDb, rightOutDb, linkOutputs.load(), value);
    else if (property == "right output level")
        setLevel(rightOutDb, leftOutDb, linkOutputs.load(), value);
    else if (property == "link inputs" || property == "link outputs")
    {
        (property == "link inputs" ? linkInputs : linkOutputs).store(value.toInt() != 0);
        changed();
    }
}

String RackFilter::getPropertyValue(const String& property)
{
    // The plain number comes first and the text to show follows in quotes, so the exact level is
    // kept beside its rounded display.
    auto levelText = [](float db) {
        return String::format("%.9g", (double) db) + "\"" + dbToString(db, -96.0f, 2) + "\"";
    };
    if (property == "enabled")
        return isEnabled() ? "1" : "0";
    if (property == "rack")
        return getName();
    if (property == "left input goes to:")
        return routingText(getLeftTo(), true);
    if (property == "right input goes to:")
        return routingText(getRightTo(), true);
    if (property == "left output comes from:")
        return routingText(getLeftFrom(), false);
    if (property == "right output comes from:")
        return routingText(getRightFrom(), false);
    if (property == "left input level")
        return levelText(getLeftInDb());
    if (property == "right input level")
        return levelText(getRightInDb());
    if (property == "left output level")
        return levelText(getLeftOutDb());
    if (property == "right output level")
        return levelText(getRightOutDb());
    if (property == "link inputs")
        return linkInputs.load() ? "1" : "0";
    if (property == "link outputs")
        return linkOutputs.load() ? "1" : "0";
    // A name without a value of its own is returned as it is, which is what the "show rack
    // contents..." button gets.
    return property;
}

//==============================================================================
void RackFilter::showEditor()
{
    // Needs a rack, a main window and a strip window with a rack area; when one is lacking,
    // nothing happens.
    if (rackType == nullptr || mainWindow == nullptr)
        return;
    auto* strip = mainWindow->getStripWindow();
    if (strip == nullptr || strip->getRackArea() == nullptr)
        return;
    strip->showRacks(true);
    strip->getRackArea()->showRack(rackType);
    // the rack's panel comes up even when its tab was already showing
    mainWindow->deselectAll();
    mainWindow->select(rackType.get(), false);
}

//==============================================================================
RackFilterComponent::RackFilterComponent(RackFilter& f) : TextOnlyFilterComponent(&f, makeRackIcon(), 0.12f, true) {}

RackFilterComponent::~RackFilterComponent() = default;

void RackFilterComponent::addMenuItems(PopupMenu& menu)
{
    FilterComponent::addMenuItems(menu);

    auto* rack = dynamic_cast<RackFilter*>(filter.get());
    if (rack == nullptr || rack->getRackType() == nullptr)
        return;
    const auto rackType = rack->getRackType();

    menu.addSeparator();
    menu.addItem(editRackItem, "edit this rack type");
    PopupMenu sub;
    // The item id carries the filter's index in the rack, so a null filter is skipped without
    // shifting the ids after it. The cap keeps the ids inside the range that menuItemChosen
    // accepts.
    for (int i = 0; i < std::min(rackType->getNumFilters(), (int) maxListedFilters); ++i)
        if (auto f = rackType->getFilter(i))
            sub.addItem(firstFilterItem + i, f->getName());
    menu.addSubMenu("select one of the filters in this rack", sub);
}

void RackFilterComponent::menuItemChosen(int itemId)
{
    auto* rack = dynamic_cast<RackFilter*>(filter.get());
    if (itemId == editRackItem)
    {
        if (rack != nullptr)
            rack->showEditor();
        return;
    }
    // The index is looked up again in the rack as it is now, and the selection is skipped if no
    // filter is found there. Ids outside both ranges go to the base class.
    if (itemId >= firstFilterItem && itemId < (int) firstFilterItem + (int) maxListedFilters)
    {
        if (rack != nullptr && rack->getRackType() != nullptr && mainWindow != nullptr)
            if (auto f = rack->getRackType()->getFilter(itemId - firstFilterItem))
                mainWindow->select(f.get(), false);
        return;
    }
    FilterComponent::menuItemChosen(itemId);
}

//==============================================================================

RackFilterClass* RackFilterClass::getInstance()
{
    // Made on first use. The lock covers both the test and the creation, so two threads cannot
    // each make one.
    const ScopedLock sl(rackClassLock);
    if (rackClassInstance == nullptr)
        rackClassInstance = new RackFilterClass();
    return rackClassInstance;
}

RackFilterClass::~RackFilterClass()
{
    const ScopedLock sl(rackClassLock);
    // Clearing the pointer lets a later getInstance make a new object and not return a destroyed
    // one.
    if (rackClassInstance == this)
        rackClassInstance = nullptr;
}

// Builds the list in stages: deleting and enabling for any selection, the rack's name and its
// editor button when all items are of one type, and the mix, routing and levels only for a single
// filter whose rack exists, since the choices are that rack's own pin names.
PropertySet RackFilterClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set(getDescriptionOfSelectedItems(items), items);

    addButtonProperty(set, "delete", "deletes the selected filters", SchemeColours::deleteButton, 28, 0, 4, 1, 0, 0);
    addToggleButtonProperty(set, "enabled", "bypasses the selected filters %%enable/disable selected filters%%",
                            SchemeColours::actionButton, 24, 0, 4, 1, 0, nullptr, Colour(0xff000000), 0.4);
    if (!allItemsOfSameType(items))
        return set;

    addTextProperty(set, "rack", "the rack that this filter is feeding into", 0, 0, 8, 1, 1,
                    SchemeColours::valueEntryBoxBackground, SchemeColours::valueEntryBoxText);
    addButtonProperty(set, "show rack contents...", "shows the editor for this rack filter",
                      SchemeColours::actionButton, 8, 0, 6, 1, 0, 0);

    auto* rack = items.size() == 1 ? dynamic_cast<RackFilter*>(items.getFirst()) : nullptr;
    if (rack == nullptr || rack->getRackType() == nullptr)
        return set;
    const auto rackType = rack->getRackType();

    set.addProperty(PropertyComponentPtr(new WetDryLevelRackComp(*rack, items)), 15, 0, 8, 1);

    auto choicesOf = [](const StringArray& names) {
        StringArray choices;
        choices.add("<none>");
        for (int i = 1; i < names.size(); ++i)
            choices.add(String(i) + ". " + names[i]);
        return choices;
    };
    const StringArray inputs = choicesOf(rackType->getInputNames());
    const StringArray outputs = choicesOf(rackType->getOutputNames());

    // The range is the one limitLevel enforces, so the row and the setter agree on the limits.
    auto level = [&set](const char* name, const char* help, int y) {
        addNumberProperty(set, name, help, 12, y, 16, 1, RackFilter::minLevelDb, RackFilter::maxLevelDb, 0.01, 1, 0,
                          0.108, 0, nullptr, 0.4f, 1.0);
    };
    auto link = [&set](const char* name, const char* help, int y) {
        addToggleButtonProperty(set, name, help, Colour(0x00000000), 28, y, 4, 1, 1, nullptr, Colour(0xff000000), 0.4);
    };

    addChoiceProperty(set, "left input goes to:", inputs,
                      "shows which of the rack's inputs the left input channel should go to", 0, 2, 12, 1, 0.108);
    level("left input level", "attenuation on the left input", 2);
    link("link inputs", "links the left and right input levels together", 2);
    addChoiceProperty(set, "right input goes to:", inputs,
                      "shows which of the rack's inputs the right input channel should go to", 0, 3, 12, 1, 0.108);
    level("right input level", "attenuation on the right input", 3);
    addChoiceProperty(set, "left output comes from:", outputs,
                      "shows which of the rack's outputs comes out this filter's left channel", 0, 4, 12, 1, 0.108);
    level("left output level", "attenuation on the left output", 4);
    link("link outputs", "links the left and right output levels together", 4);
    addChoiceProperty(set, "right output comes from:", outputs,
                      "shows which of the rack's outputs comes out this filter's right channel", 0, 5, 12, 1, 0.108);
    level("right output level", "attenuation on the right output", 5);
    return set;
}
