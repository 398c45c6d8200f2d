/*
 * Holds one rack's filters, channels and connections, and renders them as a graph shared by the
 * rack filters that play it. An edit builds changed copies, swaps them in under the lock and calls
 * markChanged, which prepares new filters and rebuilds the graph if needed. processBlock holds the
 * same lock while rendering and does nothing until initialise has registered a user. Pin 0 is MIDI
 * on either side, and pin k carries audio channel k - 1. A connection end with an empty MediaId
 * means the rack itself.
 */
#include "filters/RackFilterType.h"

#include "filters/FilterSelectableClass.h"
#include "filters/PatchBayFilter.h"
#include "filters/RackCommands.h"
#include "filters/RackFilter.h"
#include "filters/RackFilterTypeClass.h"
#include "filters/RackNode.h"
#include "library/core/Logger.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/AudioElement.h"
#include "model/Edit.h"
#include "ui/MainWindow.h"
#include "playback/PlayHead.h"
#include "playback/SampleBuffer.h"
#include "playback/TransportControl.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <unordered_map>

using namespace VOKA;

namespace
{
// One count of render blocks for all racks. Each rack compares it with its lastBlock to tell
// whether its graph has already run in the present block.
std::atomic<VOKA::int64> renderBlockCounter { 0 };

const char* const presetsSetting = "RackPresets";

/** True when the first non-blank character is one of 1, T, t, Y, y. */
bool readFlag(const XmlElement& e, const char* attribute)
{
    const String text = e.getAttribute(attribute).trimStart();
    const char c = text.isEmpty() ? 0 : text.toCString()[0];
    return c == '1' || c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

/** Coordinates from a file: anything that is no finite float reads as 0. */
float readPosition(const XmlElement& e, const char* attribute)
{
    const double v = e.getAttribute(attribute).toDouble();
    return std::isfinite(v) && std::fabs(v) <= (double) FLT_MAX ? (float) v : 0.0f;
}

// "Drums (2)" passes and "Drums (b)" doesn't; makeNameUnique uses this to replace a number instead
// of adding a second one.
bool endsInNumber(const String& text)
{
    const int open = text.lastIndexOfChar('(');
    return open >= 0 && text.substring(open + 1).containsOnly(" 0123456789)");
}

/** The element children of an element, text nodes left out. */
std::vector<XmlElement*> elementChildren(const XmlElement* e)
{
    std::vector<XmlElement*> out;
    if (e != nullptr)
        for (auto* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling())
            if (!c->isTextNode())
                out.push_back(c);
    return out;
}

// A negative index gives the first preset, one past the end gives null, and text nodes don't
// count.
XmlElement* presetAt(const XmlElement* presets, int index)
{
    const auto children = elementChildren(presets);
    if (children.empty())
        return nullptr;
    if (index < 0)
        return children.front();
    return index < (int) children.size() ? children[(size_t) index] : nullptr;
}

XmlElement* channelXml(const char* tag, const String& channelName, bool midi)
{
    auto* c = new XmlElement(tag);
    c->setAttribute("name", channelName);
    c->setAttribute("midi", midi ? 1 : 0);
    return c;
}

int countChannelNames(AudioFilter& f, bool inputs)
{
    StringArray ins, outs;
    f.getChannelNames(&ins, &outs);
    return inputs ? ins.size() : outs.size();
}
} // namespace

// Recounts the rack filters on every edit change. That count decides in processPiece whether the
// rack runs on this block's input or on the input gathered before.
struct RackFilterType::EditWatcher : public EditListener
{
    explicit EditWatcher(RackFilterType& r) : rack(r) {}
    void editChanged() override { rack.countInstances(); }
    RackFilterType& rack;
};

/** What the audio thread renders: the nodes (one per filter, the rack side
    last), the walk's stack and the rack's own input and output audio. */
struct RackFilterType::RenderGraph
{
    std::vector<std::unique_ptr<RackNode>> nodes;
    std::vector<RackNode::Frame> stack;
    SampleBuffer rackInput { 1, 64 }, rackOutput { 1, 64 };
};

//==============================================================================
int RackFilterType::parseId(const String& text) noexcept
{
    // Reads base 16 in either case: 'a' - 87 and 'A' - 55 are both 10, so "1F" becomes 1 * 16 + 15
    // = 31. The sum is unsigned, so an overlong text loses its top bits without signed overflow.
    uint32_t value = 0;
    for (const char* c = text.toCString(); *c != 0; ++c)
    {
        const int ch = (unsigned char) *c;
        int digit;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (ch >= 'a' && ch <= 'z')
            digit = ch - 87;
        else
            digit = ch - 55;
        value = (value << 4) + (uint32_t) digit;
    }
    return (int) value;
}

RackFilterType::RackFilterType(const XmlElement* rackXml, Edit* owner)
    : edit(owner), id(getNextUID()), colour(SchemeColours::rackFilterColour)
{
    // Room is reserved ahead because the audio thread appends to both arrays.
    midiIn.ensureStorageAllocated(256);
    midiOut.ensureStorageAllocated(256);

    // Null or another tag gives the default rack: MIDI and a stereo pair on each side.
    // createWrapperRack depends on exactly these three channels when it strips the audio ones.
    if (rackXml == nullptr || !rackXml->matchesTag("RACKFILTER"))
    {
        inputNames.add("midi input");
        inputNames.add("input 1 (left)");
        inputNames.add("input 2 (right)");
        outputNames.add("midi output");
        outputNames.add("output 1 (left)");
        outputNames.add("output 2 (right)");
        inputMidiFlags.assign(3, false);
        outputMidiFlags.assign(3, false);
    }
    else
    {
        readFrom(*rackXml);
    }
    // Runs after either branch, since channel ids are handed out according to the final number of
    // names.
    identifyNewChannels();

    if (edit != nullptr)
    {
        // Registered at the very end, so no edit change reaches a rack that is still being read.
        editWatcher = std::make_unique<EditWatcher>(*this);
        edit->addEditListener(editWatcher.get(), false);
    }
}

RackFilterType::~RackFilterType()
{
    // a rack held elsewhere may outlive its edit
    if (edit != nullptr && editWatcher != nullptr
        && AudioElement::getAllLiveElements().contains(static_cast<AudioElement*>(edit)))
        edit->removeEditListener(editWatcher.get());

    // Pairs with initialiseForPlayback in prepareNewFilters, for filters that release has not
    // already let go.
    for (auto& f : preparedFilters)
        f->releaseFromPlayback();
    midiIn.clear(true);
    midiOut.clear(true);
}

// Tries the stored name, then numbers from 2 upwards. If "Drums" is taken the result is "Drums
// (2)"; if the stored name is "Drums (2)" and that is taken, the number is cut off and "Drums (3)"
// follows. Without an edit there is nothing to clash with and the name is kept.
void RackFilterType::makeNameUnique(const String& storedName)
{
    auto taken = [this](const String& candidate) {
        if (edit == nullptr)
            return false;
        for (int i = edit->getNumRackTypes(); --i >= 0;)
        {
            auto r = edit->getRackType(i);
            if (r != nullptr && r.get() != this && r->getName() == candidate)
                return true;
        }
        return false;
    };

    String candidate = storedName;
    for (int n = 2; taken(candidate); ++n)
    {
        String base = storedName;
        if (endsInNumber(base))
            base = base.substring(0, base.lastIndexOfChar('(')).trim();
        candidate = base + " (" + String(n) + ")";
    }
    name = candidate;
}

void RackFilterType::readFrom(const XmlElement& e)
{
    makeNameUnique(e.getAttribute("name"));
    if (e.hasAttribute("id"))
        id = parseId(e.getAttribute("id"));

    for (auto* c = e.getFirstChild(); c != nullptr; c = c->getNextSibling())
    {
        if (c->matchesTag("FILTERINSTANCE"))
        {
            auto* filterXml = c->getFirstChild();
            if (filterXml == nullptr)
                continue;
            auto f = FilterManager::createFilterFromXml(*filterXml, edit);
            // Drops null filters, types a rack may not hold, and a filter that is already in the
            // list.
            if (canContainFilter(f) && std::find(filters.begin(), filters.end(), f) == filters.end())
                appendFilter(f, readPosition(*c, "x"), readPosition(*c, "y"));
        }
        else if (c->matchesTag("FILTERCONNECTION"))
        {
            // Connections are stored as read, because the filters and channels they name may come
            // later in the file. They can only be checked once the whole element is through.
            FilterConnection fc;
            fc.source = MediaId(c->getAttribute("src"));
            fc.destination = MediaId(c->getAttribute("dst"));
            fc.sourcePin = c->getAttributeInt("srcPin", 0);
            fc.destPin = c->getAttributeInt("dstPin", 0);
            connections.push_back(fc);
        }
        else if (c->matchesTag("INPUT") || c->matchesTag("OUTPUT"))
        {
            const bool input = c->matchesTag("INPUT");
            auto& names = input ? inputNames : outputNames;
            auto& flags = input ? inputMidiFlags : outputMidiFlags;
            names.add(c->getAttribute("name"));
            flags.resize((size_t) names.size(), false);
            // The flag list is grown to the number of names first, so the last name and its flag
            // share an index.
            flags[(size_t) names.size() - 1] = readFlag(*c, "midi");
        }
    }

    // the flags stay where they were: they belong to the stored positions
    if (inputNames.isEmpty() || !inputNames[0].contains("midi"))
        inputNames.insert(0, "midi input");
    if (outputNames.isEmpty() || !outputNames[0].contains("midi"))
        outputNames.insert(0, "midi output");

    // Has to follow the insertion of the MIDI names, since rack-side pins are tested against the
    // final number of names.
    removeInvalidConnections();
}

XmlElement* RackFilterType::createXml() const
{
    auto* e = new XmlElement("RACKFILTER");
    e->setAttribute("name", name);
    e->setAttribute("id", String::toHex(id));

    // gathered first and put in from the last: appending walks the whole
    // list each time, and a file may hold any number of channels
    std::vector<XmlElement*> children;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        auto* instance = new XmlElement("FILTERINSTANCE");
        // Nine significant digits are enough for a float to be read back to the same value.
        instance->setAttribute("x", String::format("%.9g", (double) filterX[i]));
        instance->setAttribute("y", String::format("%.9g", (double) filterY[i]));
        // A filter that gives no XML leaves an instance without a child, which readFrom skips.
        if (auto* filterXml = filters[i]->createXmlWithId())
            instance->appendChild(filterXml);
        children.push_back(instance);
    }

    for (auto& c : connections)
    {
        auto* ce = new XmlElement("FILTERCONNECTION");
        ce->setAttribute("src", c.source.toString());
        ce->setAttribute("srcPin", c.sourcePin);
        ce->setAttribute("dst", c.destination.toString());
        ce->setAttribute("dstPin", c.destPin);
        children.push_back(ce);
    }

    for (int i = 0; i < inputNames.size(); ++i)
        children.push_back(channelXml("INPUT", inputNames[i], getInputMidiFlag(i)));
    for (int i = 0; i < outputNames.size(); ++i)
        children.push_back(channelXml("OUTPUT", outputNames[i], getOutputMidiFlag(i)));
    for (size_t i = children.size(); i-- > 0;)
        e->prependChild(children[i]);
    return e;
}

//==============================================================================
SelectableClass* RackFilterType::getSelectableClass() { return RackFilterTypeClass::getInstance(); }

void RackFilterType::setName(const String& newName)
{
    // Setting the same name again must not mark the edit as changed.
    if (newName == name)
        return;
    name = newName;
    markChanged(false);
}

void RackFilterType::setColour(Colour newColour)
{
    if (newColour == colour)
        return;
    // createXml doesn't write the colour, so listeners are told but the edit isn't marked as
    // changed.
    colour = newColour;
    changed();
}

// Pass false for names and positions, which don't affect the sound, and true for filters, wires
// and channels, which do. New filters are prepared before the graph is rebuilt, because the audio
// thread can reach them as soon as the new graph is swapped in.
void RackFilterType::markChanged(bool rebuildRenderOrder)
{
    changed();
    if (edit != nullptr)
    {
        edit->setChanged(true);
        if (rebuildRenderOrder)
            edit->markAsChanged(true, true);
    }
    if (rebuildRenderOrder)
    {
        needsRebuild.store(1);
        prepareNewFilters();
        rebuildGraph();
    }
}

//==============================================================================
bool RackFilterType::canContainFilter(const AudioFilterPtr& filter)
{
    // Refusing rack filters rules out racks inside racks, and so a rack that would contain itself.
    return filter != nullptr && dynamic_cast<RackFilter*>(filter.get()) == nullptr
           && dynamic_cast<PatchBayFilter*>(filter.get()) == nullptr;
}

void RackFilterType::appendFilter(const AudioFilterPtr& filter, float x, float y)
{
    // The copies grow outside the lock, so the audio thread waits only for three swaps. They are
    // declared outside the locked block, so the old storage is freed after the lock is let go. The
    // three lists must keep the same length, as one index serves them all.
    auto newFilters = filters;
    auto newX = filterX, newY = filterY;
    newFilters.push_back(filter);
    newX.push_back(x);
    newY.push_back(y);
    filter->setOwner(edit, nullptr, nullptr);
    {
        const ScopedLock sl(lock);
        filters.swap(newFilters);
        filterX.swap(newX);
        filterY.swap(newY);
    }
}

void RackFilterType::addFilter(const AudioFilterPtr& filter, float x, float y, bool wireIfFirst)
{
    if (!canContainFilter(filter))
        return;

    // A filter that is already here isn't added twice, yet the rack is still marked as changed and
    // playback stopped.
    if (std::find(filters.begin(), filters.end(), filter) == filters.end())
    {
        TransportControl::getInstance()->stopRecording();
        // Has to be read before appendFilter, after which the list is no longer empty.
        const bool wire = wireIfFirst && filters.empty();
        appendFilter(filter, x, y);

        if (wire)
        {
            StringArray ins, outs;
            filter->getChannelNames(&ins, &outs);
            // Wires equal pin numbers on both sides and leaves the limits to addConnection: a
            // filter with six inputs in a default rack gets wires to pins 1 and 2 only, because
            // the rack has no input pin 3.
            for (int k = 1; k <= ins.size(); ++k)
                addConnection(nullptr, k, filter, k);
            for (int k = 1; k <= outs.size(); ++k)
                addConnection(filter, k, nullptr, k);
            addConnection(nullptr, 0, filter, 0);
            addConnection(filter, 0, nullptr, 0);
        }
    }

    markChanged(true);
    TransportControl::getInstance()->stop(false, true);
}

void RackFilterType::addFilter(const AudioFilterPtr& filter, float x, float y, bool wireIfFirst, bool undoable)
{
    if (!canContainFilter(filter) || containsFilter(filter.get()))
        return;
    // The undoable path needs a rack that can be found again by its id; otherwise the change is
    // made directly.
    if (undoable && isInEdit())
        edit->getUndoManager().perform(RackFilterCommand::forAdding(*this, filter, x, y, wireIfFirst));
    else
        addFilter(filter, x, y, wireIfFirst);
}

void RackFilterType::removeFilter(const AudioFilterPtr& filter, bool undoable)
{
    if (!containsFilter(filter.get()))
        return;
    if (undoable && isInEdit())
        edit->getUndoManager().perform(RackFilterCommand::forRemoving(*this, filter));
    else
        removeFilter(filter);
}

// Puts a filter at a given index together with given wires, where addFilter can only append. The
// filter must be in the list before the wires are looked at, because their ends are found by id
// among the rack's filters.
void RackFilterType::insertFilter(const AudioFilterPtr& filter, int index, float x, float y,
                                  const std::vector<FilterConnection>& wires)
{
    if (!canContainFilter(filter) || containsFilter(filter.get()))
        return;

    TransportControl::getInstance()->stopRecording();
    appendFilter(filter, x, y);
    const int last = (int) filters.size() - 1;
    // A negative index or one past the end means the last place.
    const int at = index < 0 || index > last ? last : index;
    if (at != last)
    {
        auto newFilters = filters;
        auto newX = filterX, newY = filterY;
        // Moves the appended filter to its place and shifts the others up: A B C N with at = 1
        // becomes A N B C. The coordinates are turned the same way to stay with their filters.
        std::rotate(newFilters.begin() + at, newFilters.end() - 1, newFilters.end());
        std::rotate(newX.begin() + at, newX.end() - 1, newX.end());
        std::rotate(newY.begin() + at, newY.end() - 1, newY.end());
        const ScopedLock sl(lock);
        filters.swap(newFilters);
        filterX.swap(newX);
        filterY.swap(newY);
    }

    // a wire whose other end has gone meanwhile, or that would now close a loop, stays out
    for (const auto& c : wires)
    {
        // A null filter is right only for an empty id, which means the rack side. Null for any
        // other id means that this filter isn't in the rack, and the test below catches the
        // difference.
        const AudioFilterPtr source(c.source == MediaId() ? nullptr : findFilterInRack(c.source));
        const AudioFilterPtr dest(c.destination == MediaId() ? nullptr : findFilterInRack(c.destination));
        if ((source == nullptr) != (c.source == MediaId()) || (dest == nullptr) != (c.destination == MediaId())
            || containsConnection(c) || !isConnectionAllowed(source, c.sourcePin, dest, c.destPin))
            continue;
        // Wires go in one at a time, so the loop check for the next one already sees those before
        // it. markChanged waits until after the loop, which saves a rebuild per wire.
        auto newConnections = connections;
        newConnections.push_back(c);
        setConnections(std::move(newConnections));
    }

    markChanged(true);
    TransportControl::getInstance()->stop(false, true);
}

int RackFilterType::indexOfFilter(const AudioFilter* filter) const noexcept
{
    for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i].get() == filter && filter != nullptr)
            return (int) i;
    return -1;
}

bool RackFilterType::isInEdit() const
{
    // an undo step finds the rack by id, so a rack sharing its id with an
    // earlier one (from a file) changes directly
    return findRackWithId(edit, id).get() == this;
}

RackFilterTypePtr RackFilterType::findRackWithId(Edit* edit, int rackId)
{
    if (edit != nullptr)
        for (int i = 0; i < edit->getNumRackTypes(); ++i)
            if (auto rack = edit->getRackType(i))
                if (rack->getId() == rackId)
                    return rack;
    return nullptr;
}

void RackFilterType::removeFilter(const AudioFilterPtr& filter)
{
    const auto it = filter == nullptr ? filters.end() : std::find(filters.begin(), filters.end(), filter);
    if (it == filters.end())
        return;
    const size_t index = (size_t) (it - filters.begin());
    const MediaId filterId = getMediaIdOf(*filter);

    TransportControl::getInstance()->stopRecording();

    std::vector<FilterConnection> keptConnections;
    keptConnections.reserve(connections.size());
    for (auto& c : connections)
        if (c.source != filterId && c.destination != filterId)
            keptConnections.push_back(c);

    auto newFilters = filters;
    auto newX = filterX, newY = filterY;
    newFilters.erase(newFilters.begin() + (long) index);
    newX.erase(newX.begin() + (long) index);
    newY.erase(newY.begin() + (long) index);
    {
        // The filter and its wires go in one locked step, so a reader that takes the lock, such as
        // getPathLatency, doesn't see wires to a filter that has left.
        const ScopedLock sl(lock);
        filters.swap(newFilters);
        filterX.swap(newX);
        filterY.swap(newY);
        connections.swap(keptConnections);
    }

    // Must come before the release below: until the rebuild swaps the graph, the audio thread can
    // still render the removed filter.
    markChanged(true);

    // the graph that ran it is gone: the rack stops being one of its users
    const auto prepared = std::find(preparedFilters.begin(), preparedFilters.end(), filter);
    if (prepared != preparedFilters.end())
    {
        preparedFilters.erase(prepared);
        filter->releaseFromPlayback();
    }

    TransportControl::getInstance()->stop(false, true);
}

AudioFilterPtr RackFilterType::getFilter(int index) const
{
    return index >= 0 && index < (int) filters.size() ? filters[(size_t) index] : AudioFilterPtr();
}

float RackFilterType::getFilterX(int index) const noexcept
{
    return index >= 0 && index < (int) filterX.size() ? filterX[(size_t) index] : 0.0f;
}

float RackFilterType::getFilterY(int index) const noexcept
{
    return index >= 0 && index < (int) filterY.size() ? filterY[(size_t) index] : 0.0f;
}

void RackFilterType::setFilterPosition(int index, float x, float y, bool notify)
{
    if (index < 0 || index >= (int) filters.size())
        return;
    // 1.3 becomes 1 and -0.2 becomes 0; NaN and infinities, which clamp couldn't order sensibly,
    // become 0.
    auto limit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    {
        const ScopedLock sl(lock);
        filterX[(size_t) index] = limit(x);
        filterY[(size_t) index] = limit(y);
    }
    if (notify)
        markChanged(false);
}

AudioFilter* RackFilterType::findFilterInRack(const MediaId& filterId) const
{
    if (filterId == MediaId())
        return nullptr;
    // Searched from the end, so that of several filters with one id the last is found, the same
    // one buildGraph wires up.
    for (size_t i = filters.size(); i-- > 0;)
        if (getMediaIdOf(*filters[i]) == filterId)
            return filters[i].get();
    return nullptr;
}

//==============================================================================
bool RackFilterType::pinExistsOnSource(const AudioFilter* source, int pin) const
{
    if (pin < 0)
        return false;
    // The two limits differ because the rack's names include the MIDI channel, while a filter's
    // channel names cover audio only. Three rack names allow pins 0 to 2, and so do two filter
    // channels.
    if (source == nullptr)
        return pin < inputNames.size();
    return pin <= countChannelNames(*const_cast<AudioFilter*>(source), false);
}

bool RackFilterType::pinExistsOnDest(const AudioFilter* dest, int pin) const
{
    if (pin < 0)
        return false;
    if (dest == nullptr)
        return pin < outputNames.size();
    // Pin 0 is accepted even when the filter has no audio channels, since it stands for MIDI.
    return pin <= countChannelNames(*const_cast<AudioFilter*>(dest), true);
}

bool RackFilterType::isConnectionAllowed(const AudioFilterPtr& source, int sourcePin, const AudioFilterPtr& dest,
                                         int destPin) const
{
    if (!pinExistsOnSource(source.get(), sourcePin) || !pinExistsOnDest(dest.get(), destPin))
        return false;
    // A straight wire from a rack input to a rack output can't close a loop, so the existing pins
    // are enough.
    if (source == nullptr && dest == nullptr)
        return true;
    if (source == dest)
        return false;
    // A wire closes a loop when its destination already feeds its source: with A wired to B,
    // asking for B to A finds that path and is refused. Rendering and the latency sum both follow
    // wires backwards or forwards and need them free of loops.
    return !feedsInto(dest, source, 0);
}

void RackFilterType::setConnections(std::vector<FilterConnection> newConnections)
{
    const ScopedLock sl(lock);
    // After the swap the parameter holds the old list, which is freed once the lock is released.
    connections.swap(newConnections);
}

void RackFilterType::addConnection(const AudioFilterPtr& source, int sourcePin, const AudioFilterPtr& dest, int destPin)
{
    if (!isConnectionAllowed(source, sourcePin, dest, destPin))
        return;
    FilterConnection c;
    c.source = source != nullptr ? getMediaIdOf(*source) : MediaId();
    c.destination = dest != nullptr ? getMediaIdOf(*dest) : MediaId();
    c.sourcePin = sourcePin;
    c.destPin = destPin;
    if (std::find(connections.begin(), connections.end(), c) != connections.end())
        return;

    auto newConnections = connections;
    newConnections.push_back(c);
    setConnections(std::move(newConnections));
    // Reached only when the wire was really added; a refused or duplicate one leaves the graph
    // alone.
    markChanged(true);
}

FilterConnection RackFilterType::makeConnection(const AudioFilter* source, int sourcePin, const AudioFilter* dest,
                                                int destPin) noexcept
{
    FilterConnection c;
    c.source = source != nullptr ? getMediaIdOf(*source) : MediaId();
    c.destination = dest != nullptr ? getMediaIdOf(*dest) : MediaId();
    c.sourcePin = sourcePin;
    c.destPin = destPin;
    return c;
}

bool RackFilterType::containsConnection(const FilterConnection& c) const
{
    return std::find(connections.begin(), connections.end(), c) != connections.end();
}

std::vector<FilterConnection> RackFilterType::getConnectionsOf(const AudioFilter& filter) const
{
    const MediaId filterId = getMediaIdOf(filter);
    std::vector<FilterConnection> result;
    for (const auto& c : connections)
        if (c.source == filterId || c.destination == filterId)
            result.push_back(c);
    return result;
}

bool RackFilterType::addConnection(const FilterConnection& c)
{
    // As in insertFilter, null for a non-empty id means a missing filter, and such a wire is
    // refused instead of being taken for one to the rack side.
    AudioFilterPtr source(c.source == MediaId() ? nullptr : findFilterInRack(c.source));
    AudioFilterPtr dest(c.destination == MediaId() ? nullptr : findFilterInRack(c.destination));
    if ((source == nullptr) != (c.source == MediaId()) || (dest == nullptr) != (c.destination == MediaId())
        || containsConnection(c))
        return false;
    addConnection(source, c.sourcePin, dest, c.destPin);
    // The check inside addConnection may still turn the wire down, so the answer comes from
    // looking for it afterwards. A wire that was there beforehand gives false.
    return containsConnection(c);
}

bool RackFilterType::removeConnection(const FilterConnection& c)
{
    if (!containsConnection(c))
        return false;
    for (size_t i = connections.size(); i-- > 0;)
        if (connections[i] == c)
        {
            auto newConnections = connections;
            newConnections.erase(newConnections.begin() + (long) i);
            setConnections(std::move(newConnections));
            break;
        }
    markChanged(true);
    return true;
}

void RackFilterType::addConnection(const AudioFilterPtr& source, int sourcePin, const AudioFilterPtr& dest, int destPin,
                                   bool undoable)
{
    const auto c = makeConnection(source.get(), sourcePin, dest.get(), destPin);
    // Checked before the command is made, so a wire that can't be added leaves no empty step in
    // the undo history.
    if (!isConnectionAllowed(source, sourcePin, dest, destPin) || containsConnection(c))
        return;
    if (undoable && isInEdit())
        edit->getUndoManager().perform(new RackConnectionCommand(*this, c, true));
    else
        addConnection(source, sourcePin, dest, destPin);
}

void RackFilterType::removeConnection(const AudioFilterPtr& source, int sourcePin, const AudioFilterPtr& dest,
                                      int destPin, bool undoable)
{
    const auto c = makeConnection(source.get(), sourcePin, dest.get(), destPin);
    // An absent wire skips the undo history and takes the direct path, which still marks the rack
    // as changed.
    if (undoable && isInEdit() && containsConnection(c))
        edit->getUndoManager().perform(new RackConnectionCommand(*this, c, false));
    else
        removeConnection(source, sourcePin, dest, destPin);
}

void RackFilterType::removeConnection(const AudioFilterPtr& source, int sourcePin, const AudioFilterPtr& dest,
                                      int destPin)
{
    // Callers rely on the rack being marked changed even when there was no such wire.
    if (!removeConnection(makeConnection(source.get(), sourcePin, dest.get(), destPin)))
        markChanged(true);
}

FilterConnection RackFilterType::getConnection(int index) const
{
    return index >= 0 && index < (int) connections.size() ? connections[(size_t) index] : FilterConnection();
}

RefCountedArray<AudioFilter> RackFilterType::getFiltersFedBy(const AudioFilterPtr& filter) const
{
    RefCountedArray<AudioFilter> fed;
    if (filter == nullptr)
        return fed;
    const MediaId from = getMediaIdOf(*filter);
    for (size_t i = connections.size(); i-- > 0;)
    {
        const auto& c = connections[i];
        // Leaves out wires to the rack's outputs, whose item id is 0, and ids that belong to a
        // project. Several wires to one filter, such as left and right, give it only once.
        if (c.source != from || c.destination.getProjectId() != 0 || c.destination.getItemId() == 0)
            continue;
        if (auto* f = AudioFilter::findFilterWithId(c.destination.getItemId()))
            if (!fed.contains(f))
                fed.add(f);
    }
    return fed;
}

bool RackFilterType::feedsInto(const AudioFilterPtr& from, const AudioFilterPtr& to, int depth) const
{
    if (from == nullptr || to == nullptr)
        return false;
    // Breadth first with a visited set: the same answer as following every
    // path up to 100 levels deep, without the exponential cost of a wiring
    // in which many paths meet.
    std::vector<AudioFilterPtr> frontier { from }, visited { from };
    // Levels 0 to 99 are searched when depth is 0. The start counts as visited but isn't itself
    // compared with the target, so asking whether a filter feeds itself is true only when a path
    // leads back to it.
    for (int level = depth; level <= 99 && !frontier.empty(); ++level)
    {
        std::vector<AudioFilterPtr> next;
        for (auto& f : frontier)
        {
            const auto fed = getFiltersFedBy(f);
            for (auto* g : fed)
            {
                if (g == to.get())
                    return true;
                if (std::find(visited.begin(), visited.end(), g) == visited.end())
                {
                    visited.push_back(g);
                    next.push_back(g);
                }
            }
        }
        frontier.swap(next);
    }
    return false;
}

void RackFilterType::removeInvalidConnections()
{
    // Only ends on the rack's own side are tested, against the current channel names; ends on
    // filters are kept as they are. With three input names, a wire from rack input 3 goes and one
    // from input 2 stays.
    std::vector<FilterConnection> kept;
    kept.reserve(connections.size());
    for (auto& c : connections)
    {
        const bool badSource = c.source == MediaId() && (c.sourcePin < 0 || c.sourcePin >= inputNames.size());
        const bool badDest = c.destination == MediaId() && (c.destPin < 0 || c.destPin >= outputNames.size());
        if (!badSource && !badDest)
            kept.push_back(c);
    }
    if (kept.size() != connections.size())
        setConnections(std::move(kept));
}

//==============================================================================
bool RackFilterType::getInputMidiFlag(int index) const noexcept
{
    return index >= 0 && index < (int) inputMidiFlags.size() && inputMidiFlags[(size_t) index];
}

bool RackFilterType::getOutputMidiFlag(int index) const noexcept
{
    return index >= 0 && index < (int) outputMidiFlags.size() && outputMidiFlags[(size_t) index];
}

void RackFilterType::setChannels(bool inputs, StringArray names, std::vector<bool> flags)
{
    // Names and flags of a side change together under the lock. The old lists move into the
    // parameters and are freed after it.
    const ScopedLock sl(lock);
    if (inputs)
    {
        std::swap(inputNames, names);
        inputMidiFlags.swap(flags);
    }
    else
    {
        std::swap(outputNames, names);
        outputMidiFlags.swap(flags);
    }
}

// An id of 0 marks a channel that has none yet, and resize adds such entries for new names. Ids
// already given don't change, so a channel can be followed by its id while its pin number moves.
// The counter is shared by all racks and starts at 1; the ids aren't saved.
void RackFilterType::identifyNewChannels()
{
    static std::atomic<int> lastChannelId { 0 };
    inputChannelIds.resize((size_t) inputNames.size(), 0);
    outputChannelIds.resize((size_t) outputNames.size(), 0);
    for (auto* ids : { &inputChannelIds, &outputChannelIds })
        for (auto& channelId : *ids)
            if (channelId == 0)
                channelId = ++lastChannelId;
}

int RackFilterType::getChannelId(bool inputs, int pin) const noexcept
{
    const auto& ids = inputs ? inputChannelIds : outputChannelIds;
    return pin >= 0 && pin < (int) ids.size() ? ids[(size_t) pin] : 0;
}

int RackFilterType::findChannelPin(bool inputs, int channelId) const noexcept
{
    const auto& ids = inputs ? inputChannelIds : outputChannelIds;
    const auto found = std::find(ids.begin(), ids.end(), channelId);
    // An id of 0 belongs to no channel, so it gives -1 even if an entry were still unset.
    return channelId != 0 && found != ids.end() ? (int) (found - ids.begin()) : -1;
}

namespace
{
struct ChannelEdit
{
    // the new channel's identity is left 0, for identifyNewChannels
    static void insert(StringArray& names, std::vector<bool>& flags, std::vector<int>& ids, int index,
                       const String& channelName)
    {
        // -1, or any index out of range, appends the channel.
        if (index < 0 || index > names.size())
            index = names.size();
        names.insert(index, channelName);
        // Flags can be fewer than names, as readFrom puts in a missing MIDI name without a flag.
        // With two flags and index 3, the list is first padded to three; inserting past its end
        // would be undefined.
        if (flags.size() < (size_t) index)
            flags.resize((size_t) index, false);
        flags.insert(flags.begin() + index, false);
        ids.insert(ids.begin() + std::min(index, (int) ids.size()), 0);
    }

    static void remove(StringArray& names, std::vector<bool>& flags, std::vector<int>& ids, int index)
    {
        names.remove(index);
        // Each list is tested by its own length, because flags may be shorter than names.
        if ((size_t) index < flags.size())
            flags.erase(flags.begin() + index);
        if ((size_t) index < ids.size())
            ids.erase(ids.begin() + index);
    }

    static String cleaned(const String& channelName)
    {
        return channelName.trim().isEmpty() ? String("unnamed") : channelName;
    }
};
} // namespace

void RackFilterType::addInputChannel(int index, const String& channelName)
{
    if (inputNames.size() >= maxChannelNames)
        return;
    auto names = inputNames;
    auto flags = inputMidiFlags;
    // Names and flags are changed as copies and swapped in under the lock. The ids change in
    // place, since rendering doesn't read them.
    ChannelEdit::insert(names, flags, inputChannelIds, index, channelName);
    setChannels(true, std::move(names), std::move(flags));
    // Replaces the 0 that insert left for the new channel.
    identifyNewChannels();
    markChanged(true);
}

void RackFilterType::addOutputChannel(int index, const String& channelName)
{
    if (outputNames.size() >= maxChannelNames)
        return;
    auto names = outputNames;
    auto flags = outputMidiFlags;
    ChannelEdit::insert(names, flags, outputChannelIds, index, channelName);
    setChannels(false, std::move(names), std::move(flags));
    identifyNewChannels();
    markChanged(true);
}

void RackFilterType::removeInputChannel(int index)
{
    if (index < 0 || index >= inputNames.size())
        return;
    auto names = inputNames;
    auto flags = inputMidiFlags;
    ChannelEdit::remove(names, flags, inputChannelIds, index);
    setChannels(true, std::move(names), std::move(flags));
    // Must follow setChannels, because wires are tested against the shortened list of names.
    removeInvalidConnections();
    markChanged(true);
}

void RackFilterType::removeOutputChannel(int index)
{
    if (index < 0 || index >= outputNames.size())
        return;
    auto names = outputNames;
    auto flags = outputMidiFlags;
    ChannelEdit::remove(names, flags, outputChannelIds, index);
    setChannels(false, std::move(names), std::move(flags));
    removeInvalidConnections();
    markChanged(true);
}

void RackFilterType::renameInputChannel(int index, const String& channelName)
{
    if (index < 0 || index >= inputNames.size() || inputNames[index] == channelName)
        return;
    auto names = inputNames;
    // Blank text becomes "unnamed"; other text is stored as given, without trimming.
    names.set(index, ChannelEdit::cleaned(channelName));
    setChannels(true, std::move(names), inputMidiFlags);
    markChanged(false);
}

void RackFilterType::renameOutputChannel(int index, const String& channelName)
{
    if (index < 0 || index >= outputNames.size() || outputNames[index] == channelName)
        return;
    auto names = outputNames;
    names.set(index, ChannelEdit::cleaned(channelName));
    setChannels(false, std::move(names), outputMidiFlags);
    markChanged(false);
}

//==============================================================================
RackFilterTypePtr RackFilterType::createWrapperRack(const AudioFilterPtr& filter, Edit* edit)
{
    if (!canContainFilter(filter))
        return RackFilterTypePtr();

    RackFilterTypePtr rack(new RackFilterType(nullptr, edit));
    if (edit != nullptr)
        edit->addRackType(rack);
    rack->setName(filter->getName() + " wrapper");
    // Taken off from the highest pin down, so that removing pin 2 doesn't shift pin 1. Only the
    // MIDI channel is left on each side, and the filter's own channels are added after it.
    rack->removeInputChannel(2);
    rack->removeInputChannel(1);
    rack->removeOutputChannel(2);
    rack->removeOutputChannel(1);

    // The new id has to be given before any wire is made, because connections store the filter's
    // id.
    filter->giveNewId();
    rack->addFilter(filter, 0.5f, 0.5f, false);

    StringArray ins, outs;
    filter->getChannelNames(&ins, &outs);
    auto channelName = [](const String& given, int i, const char* left, const char* right, const char* other) {
        if (given.isNotEmpty() && !given.equalsIgnoreCase("unnamed"))
            return given;
        // Unnamed channels become "Left input", "Right input", then "Input 3" and so on.
        return i == 0 ? String(left) : (i == 1 ? String(right) : String(other) + String(i + 1));
    };
    // One place fewer than the limit, since the MIDI channel already takes one.
    for (int i = 0; i < std::min(ins.size(), maxChannelNames - 1); ++i)
    {
        rack->addInputChannel(-1, channelName(ins[i], i, "Left input", "Right input", "Input "));
        // The channel just appended sits at pin i + 1, after MIDI, and meets the filter's pin of
        // the same number.
        rack->addConnection(nullptr, i + 1, filter, i + 1);
    }
    for (int i = 0; i < std::min(outs.size(), maxChannelNames - 1); ++i)
    {
        rack->addOutputChannel(-1, channelName(outs[i], i, "Left output", "Right output", "Output "));
        rack->addConnection(filter, i + 1, nullptr, i + 1);
    }
    rack->addConnection(nullptr, 0, filter, 0);
    rack->addConnection(filter, 0, nullptr, 0);
    return rack;
}

void RackFilterType::countInstances()
{
    int count = 0;
    if (edit != nullptr)
    {
        RefCountedArray<AudioFilter> all;
        edit->getAllFilters(all, false);
        for (auto* f : all)
            if (auto* rf = dynamic_cast<RackFilter*>(f))
                if (rf->getRackType().get() == this)
                    ++count;
    }
    // Atomic because rendering and getLatencySeconds read it while it is set from elsewhere;
    // relaxed order is enough, as no other data is published through it.
    instanceCount.store(count, std::memory_order_relaxed);
}

//==============================================================================
void RackFilterType::prepareNewFilters()
{
    // Without a user there is no sample rate or block size to prepare for; initialise calls this
    // again once there is.
    if (users.empty() || blockSize <= 0)
        return;
    double startTime = 0.0;
    if (auto* playHead = PlayHead::getInstance())
        startTime = playHead->getPosition();
    // preparedFilters remembers what has been initialised, so adding one filter during playback
    // leaves the others undisturbed and the release calls can be matched later.
    for (auto& f : filters)
        if (std::find(preparedFilters.begin(), preparedFilters.end(), f) == preparedFilters.end())
        {
            f->initialiseForPlayback(startTime, sampleRate, blockSize);
            preparedFilters.push_back(f);
        }
}

std::unique_ptr<RackFilterType::RenderGraph> RackFilterType::buildGraph() const
{
    auto g = std::make_unique<RenderGraph>();
    const int numIn = std::min(inputNames.size(), maxRenderChannels);
    const int numOut = std::min(outputNames.size(), maxRenderChannels);
    // channel c carries pin c + 1: the MIDI channel's name leaves one spare
    g->rackInput.setSize(std::max(1, numIn), blockSize);
    g->rackOutput.setSize(std::max(1, numOut), blockSize);
    g->rackInput.clear();
    g->rackOutput.clear();

    std::unordered_map<int, size_t> nodeIndexOfId;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        g->nodes.push_back(std::make_unique<RackNode>(filters[i], 0, maxRenderChannels));
        nodeIndexOfId[filters[i]->getFilterId()] = i; // the last filter of an id wins
    }
    // The node without a filter stands for the rack itself. It comes last, so node i belongs to
    // filter i for all the others.
    g->nodes.push_back(std::make_unique<RackNode>(AudioFilterPtr(), std::max(numIn, numOut), maxRenderChannels));

    auto nodeFor = [&](const MediaId& filterId) -> RackNode* {
        if (filterId == MediaId() || filterId.getProjectId() != 0)
            return nullptr;
        const auto it = nodeIndexOfId.find(filterId.getItemId());
        return it != nodeIndexOfId.end() ? g->nodes[it->second].get() : nullptr;
    };

    for (size_t n = 0; n < g->nodes.size(); ++n)
    {
        RackNode& node = *g->nodes[n];
        node.prepare(blockSize);
        const bool rackSide = node.filter == nullptr;
        const MediaId ownId = rackSide ? MediaId() : getMediaIdOf(*node.filter);
        // Filled in reverse order. pullOutputs walks rackOutputs from the end, so a node's outputs
        // are rendered in the order of the connections.
        for (size_t i = connections.size(); i-- > 0;)
        {
            const auto& c = connections[i];
            if (c.destination == ownId)
            {
                RackNodeInput in;
                in.source = nodeFor(c.source);
                in.sourcePin = c.sourcePin;
                // the rack side holds each channel under its source pin, so
                // that a straight wire carries rack input k to its output pin
                in.destPin = rackSide ? c.sourcePin : c.destPin;
                in.isMidi = c.sourcePin == 0;
                node.inputs.push_back(in);
            }
            // A straight wire from rack input 1 to rack output 2 satisfies both tests on the
            // rack's node: it is held as input pin 1, and this record then sends source pin 1 to
            // output pin 2.
            if (c.source == ownId && c.destination == MediaId())
            {
                RackNodeOutput out;
                out.isMidi = c.destPin == 0;
                out.sourcePin = c.sourcePin;
                out.destPin = c.destPin;
                node.rackOutputs.push_back(out);
                node.hasRackOutputs = true;
            }
        }
    }
    // One frame per node, allocated here ahead of rendering.
    g->stack.resize(g->nodes.size());
    return g;
}

void RackFilterType::rebuildGraph()
{
    if (users.empty() || blockSize <= 0)
        return;

    // Logged once per rack, since a rebuild follows every change of a wire or channel.
    if ((inputNames.size() > maxRenderChannels || outputNames.size() > maxRenderChannels) && !loggedChannelLimit)
    {
        loggedChannelLimit = true;
        Logger::writeToLog("Rack \"" + name + "\" names more than " + String(maxRenderChannels)
                           + " channels a side: only the first " + String(maxRenderChannels) + " are rendered");
    }

    // Built before the lock is taken, because it allocates; the audio thread waits only for the
    // swap.
    auto fresh = buildGraph();
    ++graphBuilds;
    {
        const ScopedLock sl(lock);
        graph.swap(fresh);
        needsRebuild.store(0);
    }
    // the old graph, and any filter only it still held, goes here, outside the lock
}

void RackFilterType::initialise(RackFilter* user, double newSampleRate, int newBlockSize)
{
    // Counted first, because the first rendered block already chooses its way of running by this
    // number.
    countInstances();
    auto newUsers = users;
    if (std::find(newUsers.begin(), newUsers.end(), user) == newUsers.end())
        newUsers.push_back(user);
    {
        const ScopedLock sl(lock);
        needsRebuild.store(1);
        users.swap(newUsers);
        sampleRate = newSampleRate;
        // Never below 1: processBlock moves on by at most blockSize samples a turn and would not
        // get to the end with 0.
        blockSize = std::max(1, newBlockSize);
        midiOut.clear(true);
        midiIn.clear(true);
        // The counter starts at 0 and goes up, so -1 matches no block and the next call runs the
        // graph.
        lastBlock = -1;
    }
    // Filters are initialised before a graph that contains them is swapped in.
    prepareNewFilters();
    rebuildGraph();
}

void RackFilterType::release(RackFilter* user)
{
    auto newUsers = users;
    newUsers.erase(std::remove(newUsers.begin(), newUsers.end(), user), newUsers.end());
    // Takes the graph over from inside the lock so that it can be destroyed outside it. From then
    // on processBlock finds no graph and returns.
    std::unique_ptr<RenderGraph> old;
    {
        const ScopedLock sl(lock);
        needsRebuild.store(1);
        users.swap(newUsers);
        if (users.empty())
            graph.swap(old);
        midiOut.clear(true);
        midiIn.clear(true);
        lastBlock = -1;
    }
    old.reset();

    if (users.empty())
    {
        // Filters are released only when the last user has gone and the graph can no longer run
        // them. While other users remain, they stay prepared.
        auto prepared = std::move(preparedFilters);
        preparedFilters.clear();
        for (auto& f : prepared)
            f->releaseFromPlayback();
    }
    else
    {
        rebuildGraph();
    }
}

int RackFilterType::getNumUsers() const
{
    const ScopedLock sl(lock);
    return (int) users.size();
}

int RackFilterType::getNumRackInputBufferChannels() const
{
    const ScopedLock sl(lock);
    return graph != nullptr ? graph->rackInput.getNumChannels() : 0;
}

int RackFilterType::getNumRackOutputBufferChannels() const
{
    const ScopedLock sl(lock);
    return graph != nullptr ? graph->rackOutput.getNumChannels() : 0;
}

//==============================================================================
void RackFilterType::advanceBlockCounter() noexcept { renderBlockCounter.fetch_add(1, std::memory_order_relaxed); }

VOKA::int64 RackFilterType::getRenderBlockNumber() noexcept
{
    return renderBlockCounter.load(std::memory_order_relaxed);
}

void RackFilterType::delayDryPath(SampleBuffer& buffer, int startSample, int numSamples, SampleBuffer* delayLine,
                                  int* position) noexcept
{
    if (delayLine == nullptr || position == nullptr || numSamples <= 0)
        return;
    const int length = delayLine->getNumSamples();
    if (length <= 0 || delayLine->getNumChannels() <= 0)
        return;
    int start = *position;
    // A position that no longer fits the delay line's length starts again at the front.
    if (start < 0 || start >= length)
        start = 0;

    for (int ch = 0; ch < 2; ++ch)
    {
        float* d = ch < buffer.getNumChannels() ? buffer.getWritePointer(ch, startSample) : nullptr;
        float* line = ch < delayLine->getNumChannels() ? delayLine->getWritePointer(ch) : nullptr;
        if (d == nullptr || line == nullptr)
            continue;
        // Both channels start from the same position, which is moved on only once, after the loop.
        int p = start;
        for (int i = 0; i < numSamples; ++i)
        {
            // Swapping writes the new sample and takes out the one stored a full length ago. With
            // a cleared line of length 3, the input 1 2 3 4 5 comes out as 0 0 0 1 2, and the next
            // position is 5 % 3 = 2.
            std::swap(d[i], line[p]);
            if (++p >= length)
                p = 0;
        }
    }
    *position = (int) ((start + (VOKA::int64) numSamples) % length);
}

void RackFilterType::processBlock(double editTime, SampleBuffer* buffer, int startSample, int numSamples, int leftInPin,
                                  float leftInGain, int rightInPin, float rightInGain, int leftOutPin,
                                  float leftOutGain, int rightOutPin, float rightOutGain, MidiMessageArray* midi,
                                  double, float dryGain, SampleBuffer* dryDelay, int* dryDelayPosition)
{
    // Held for the whole block, so no edit can swap the graph or the users while they are in use.
    const ScopedLock sl(lock);
    if (graph == nullptr || users.empty())
        return;

    if (buffer != nullptr)
    {
        // The start is limited first, because the room left for the count depends on it.
        startSample = std::clamp(startSample, 0, buffer->getNumSamples());
        numSamples = std::clamp(numSamples, 0, buffer->getNumSamples() - startSample);
    }

    // A caller may send more than the prepared block: the rest is processed
    // in pieces of the prepared size, each running the graph again when
    // this call ran it, so every piece is heard in its own time.
    const VOKA::int64 counter = getRenderBlockNumber();
    bool ranGraph = false;
    int done = 0;
    do
    {
        // With a prepared size of 512, 1200 samples go in pieces of 512, 512 and 176. Without a
        // buffer there is one turn with n = 0, which handles the MIDI alone.
        const int n = buffer != nullptr ? std::min(blockSize, numSamples - done) : 0;
        // The first piece runs the graph only if no other rack filter has done so in this block.
        // Later pieces follow that decision; lastBlock alone would stop them, as it equals the
        // counter after the first piece.
        const bool run = lastBlock != counter || (ranGraph && done > 0);
        if (run)
        {
            lastBlock = counter;
            ranGraph = true;
        }
        // the block's MIDI goes with its first piece
        processPiece(run, editTime, buffer, startSample + done, n, leftInPin, leftInGain, rightInPin, rightInGain,
                     leftOutPin, leftOutGain, rightOutPin, rightOutGain, done == 0 ? midi : nullptr, dryGain, dryDelay,
                     dryDelayPosition);
        done += n;
    } while (buffer != nullptr && done < numSamples);
}

void RackFilterType::processPiece(bool runGraph, double editTime, SampleBuffer* buffer, int startSample, int numSamples,
                                  int leftInPin, float leftInGain, int rightInPin, float rightInGain, int leftOutPin,
                                  float leftOutGain, int rightOutPin, float rightOutGain, MidiMessageArray* midi,
                                  float dryGain, SampleBuffer* dryDelay, int* dryDelayPosition)
{
    auto& g = *graph;
    auto appendMidi = [this](const MidiMessageArray& from) {
        for (int i = 0; i < from.size(); ++i)
            if (auto* m = from.getUnchecked(i))
                midiIn.addCopy(*m, m->getTimeStamp());
    };

    if (!runGraph)
    {
        // another rack filter ran the rack in this block: this input joins
        // what it sent, to be heard next block, and the output is the one computed
        if (buffer != nullptr)
        {
            // Input must be taken before trackSide, which overwrites the same buffer with the
            // output.
            takeInputs(*buffer, startSample, numSamples, leftInPin, leftInGain, rightInPin, rightInGain, true);
            trackSide(*buffer, startSample, numSamples, leftOutPin, leftOutGain, rightOutPin, rightOutGain, dryGain,
                      dryDelay, dryDelayPosition);
        }
        if (midi != nullptr)
        {
            // The caller's messages are copied before handBackMidi clears that array.
            appendMidi(*midi);
            handBackMidi(*midi);
        }
        return;
    }

    // Only a piece that runs the graph resets the nodes; otherwise they would count as rendered
    // from the piece before.
    for (auto& node : g.nodes)
        node->resetRendered();

    // With a single rack filter the input is complete at once: clear, take it in, render, and hand
    // the output back in the same block, with no added delay.
    if (instanceCount.load(std::memory_order_relaxed) <= 1)
    {
        midiIn.clear(true);
        midiOut.clear(true);
        g.rackInput.clear();
        g.rackOutput.clear();
        if (buffer != nullptr)
            takeInputs(*buffer, startSample, numSamples, leftInPin, leftInGain, rightInPin, rightInGain, false);
        if (midi != nullptr)
            appendMidi(*midi);
        pullOutputs(editTime);
        if (buffer != nullptr)
            trackSide(*buffer, startSample, numSamples, leftOutPin, leftOutGain, rightOutPin, rightOutGain, dryGain,
                      dryDelay, dryDelayPosition);
        if (midi != nullptr)
            handBackMidi(*midi);
    }
    else
    {
        // With several rack filters the graph runs on what they all sent since the last run,
        // because the inputs of those still to come in this block aren't known yet. This is the
        // extra block that getLatencySeconds adds.
        g.rackOutput.clear();
        midiOut.clear(true);
        pullOutputs(editTime);
        if (buffer != nullptr)
        {
            // Cleared only after rendering has used the gathered input. This caller's input then
            // opens the next collection, and the other rack filters add theirs to it.
            g.rackInput.clear();
            takeInputs(*buffer, startSample, numSamples, leftInPin, leftInGain, rightInPin, rightInGain, false);
            trackSide(*buffer, startSample, numSamples, leftOutPin, leftOutGain, rightOutPin, rightOutGain, dryGain,
                      dryDelay, dryDelayPosition);
        }
        if (midi != nullptr)
        {
            // The same order as for audio: the old messages have been rendered, and the new ones
            // wait for the next run.
            midiIn.clear(true);
            appendMidi(*midi);
            handBackMidi(*midi);
        }
    }
}

void RackFilterType::takeInputs(SampleBuffer& buffer, int startSample, int numSamples, int leftInPin, float leftInGain,
                                int rightInPin, float rightInGain, bool) noexcept
{
    auto& in = graph->rackInput;
    const int n = std::min(numSamples, in.getNumSamples());
    auto route = [&](int channel, int pin, float gain) {
        // Written as a negated test so that a NaN gain is refused as well as zero and negative
        // ones. Pin 1 is channel 0; pin 0 is MIDI and takes no audio.
        if (!(gain > 0.0f) || pin < 1 || pin - 1 >= in.getNumChannels() || channel >= buffer.getNumChannels())
            return;
        // copying is adding into the silence the caller cleared
        in.addFrom(buffer, pin - 1, 0, channel, startSample, n, gain);
    };
    route(0, leftInPin, leftInGain);
    route(1, rightInPin, rightInGain);
}

void RackFilterType::pullOutputs(double editTime)
{
    auto& g = *graph;
    for (size_t i = g.nodes.size(); i-- > 0;)
    {
        RackNode& node = *g.nodes[i];
        // Rendering is asked for only at nodes with a wire to the rack's outputs.
        if (!node.hasRackOutputs)
            continue;
        for (size_t o = node.rackOutputs.size(); o-- > 0;)
        {
            const auto& out = node.rackOutputs[o];
            node.render(editTime, &g.rackOutput, out.destPin, out.sourcePin, &midiOut, &g.rackInput, &midiIn, g.stack);
        }
    }

    // The nodes' messages go back to this thread's free list now: a graph
    // swapped out on the message thread would otherwise take them along, and
    // the next block here would have to allocate new ones.
    for (auto& node : g.nodes)
        node->midi.clear(true);
}

void RackFilterType::trackSide(SampleBuffer& buffer, int startSample, int numSamples, int leftOutPin, float leftOutGain,
                               int rightOutPin, float rightOutGain, float dryGain, SampleBuffer* dryDelay,
                               int* dryDelayPosition) noexcept
{
    if (numSamples <= 0)
        return;
    // The dry signal passes through the delay line before the gain, even when the gain is 0, so
    // the line holds current sound if the dry level is turned up later.
    delayDryPath(buffer, startSample, numSamples, dryDelay, dryDelayPosition);

    // From here the buffer no longer holds the input: it is scaled or silenced, and the rack's
    // output is added on top. The input must have been read with takeInputs by now.
    if (dryGain > 0.0f)
        buffer.applyGain(dryGain, startSample, numSamples);
    else
        buffer.clearRange(startSample, numSamples);

    const auto& out = graph->rackOutput;
    const int n = std::min(numSamples, out.getNumSamples());
    // Output pin 1 is channel 0 of the rack's output; pin 0, a pin past the rendered channels or a
    // gain that isn't positive adds nothing.
    if (leftOutGain > 0.0f && leftOutPin >= 1 && leftOutPin - 1 < out.getNumChannels())
        buffer.addFrom(out, 0, startSample, leftOutPin - 1, 0, n, leftOutGain);
    if (rightOutGain > 0.0f && rightOutPin >= 1 && rightOutPin - 1 < out.getNumChannels()
        && buffer.getNumChannels() > 1)
        buffer.addFrom(out, 1, startSample, rightOutPin - 1, 0, n, rightOutGain);
}

void RackFilterType::handBackMidi(MidiMessageArray& midi)
{
    // The caller's own messages are replaced, not added to. They are handed back as copies, since
    // midiOut has to stay whole for other rack filters in the same block.
    midi.clear(true);
    for (int i = 0; i < midiOut.size(); ++i)
        if (auto* m = midiOut.getUnchecked(i))
            midi.addCopy(*m, m->getTimeStamp());
}

//==============================================================================
double RackFilterType::getPathLatency() const
{
    // Gives a latency only when every path from the rack's inputs to its outputs has the same one.
    // Two parallel filters of 10 ms each give 10 ms; 10 ms beside 5 ms gives 0, as no single
    // figure fits both.
    const ScopedLock sl(lock);

    // Vertices: the rack's filters (by their index) and the rack's inputs
    // (the last). An edge to -1 reaches the rack's outputs.
    const int numFilters = (int) filters.size();
    const int inputsVertex = numFilters;
    std::unordered_map<int, int> indexOfId;
    for (int i = 0; i < numFilters; ++i)
        indexOfId[filters[(size_t) i]->getFilterId()] = i;
    // -1 is the rack's outputs and -2 an end that leads to no filter of the rack.
    auto vertexOf = [&](const MediaId& m) -> int {
        if (m == MediaId())
            return -1;
        if (m.getProjectId() != 0)
            return -2;
        const auto it = indexOfId.find(m.getItemId());
        return it != indexOfId.end() ? it->second : -2;
    };

    std::vector<std::vector<int>> edges((size_t) numFilters + 1);
    for (auto& c : connections)
    {
        // An empty id means the inputs on the source side but the outputs on the destination side,
        // so the source needs its own case. Edges with an unknown end are left out.
        const int from = c.source == MediaId() ? inputsVertex : vertexOf(c.source);
        const int to = vertexOf(c.destination);
        if (from >= 0 && to != -2)
            edges[(size_t) from].push_back(to);
    }

    // Each vertex's set of path sums to the outputs, memoised; the walk
    // stops at the second distinct sum (the answer is then 0) and at a
    // cycle (a cyclic wiring has no single path latency).
    enum State : char
    {
        unvisited,
        visiting,
        done
    };
    struct Sums
    {
        int count = 0;
        double value = 0.0;
        void add(double v) noexcept
        {
            // count goes from 0, no path yet, to 1, a single sum, to 2, sums that differ. Equal
            // sums keep it at 1, compared exactly.
            if (count == 0)
            {
                count = 1;
                value = v;
            }
            else if (count == 1 && !(v == value))
                count = 2;
        }
    };
    std::vector<State> state((size_t) numFilters + 1, unvisited);
    std::vector<Sums> sums((size_t) numFilters + 1);
    std::vector<double> own((size_t) numFilters + 1, 0.0);
    for (int i = 0; i < numFilters; ++i)
        own[(size_t) i] = filters[(size_t) i]->getLatencySeconds();

    struct Frame
    {
        int vertex;
        size_t nextEdge;
    };
    std::vector<Frame> stack;
    // The walk keeps its own stack instead of recursing, so a long chain of filters can't exhaust
    // the thread's stack.
    stack.push_back({ inputsVertex, 0 });
    state[(size_t) inputsVertex] = visiting;

    while (!stack.empty())
    {
        Frame& f = stack.back();
        const auto& out = edges[(size_t) f.vertex];
        // All edges have been followed, so the sums of this vertex are final and can be reused by
        // others that lead to it.
        if (f.nextEdge >= out.size())
        {
            state[(size_t) f.vertex] = done;
            stack.pop_back();
            continue;
        }
        const int to = out[f.nextEdge];
        Sums& mine = sums[(size_t) f.vertex];
        const double ownLatency = own[(size_t) f.vertex];
        if (to == -1)
        {
            mine.add(ownLatency);
            ++f.nextEdge;
        }
        else if (state[(size_t) to] == visiting)
        {
            // The vertex is still on the stack, so this edge closes a loop.
            return 0.0;
        }
        else if (state[(size_t) to] == unvisited)
        {
            // nextEdge isn't moved on here: when the new vertex is done, the same edge is looked
            // at again and its sum taken in the last branch. The push can move the stack's storage
            // and leave f dangling, so the loop has to start over at once.
            state[(size_t) to] = visiting;
            stack.push_back({ to, 0 });
            continue;
        }
        else
        {
            // A count of 0 means that no path from there reaches the outputs, so that branch adds
            // nothing.
            const Sums& theirs = sums[(size_t) to];
            if (theirs.count == 2)
                mine.count = 2;
            else if (theirs.count == 1)
                mine.add(ownLatency + theirs.value);
            ++f.nextEdge;
        }
        if (mine.count == 2)
            return 0.0;
    }

    // Also 0 when the inputs don't reach the outputs at all.
    const Sums& result = sums[(size_t) inputsVertex];
    return result.count == 1 ? result.value : 0.0;
}

double RackFilterType::getLatencySeconds() const
{
    double latency = getPathLatency();
    // With several rack filters the graph works on input gathered before, one block late: 512
    // samples at 44100 Hz add about 11.6 ms.
    if (instanceCount.load(std::memory_order_relaxed) > 1 && sampleRate > 0.0)
        latency += blockSize / sampleRate;
    return latency;
}

void RackFilterType::updateParametersFromAutomation(double editTime)
{
    const ScopedLock sl(lock);
    for (size_t i = filters.size(); i-- > 0;)
        filters[i]->updateParametersFromAutomation(editTime);
}

//==============================================================================
int RackFilterType::getNumPresets()
{
    auto* settings = UserSettings::getInstance();
    return settings != nullptr ? (int) elementChildren(settings->findXml(presetsSetting)).size() : 0;
}

String RackFilterType::getPresetName(int index)
{
    auto* settings = UserSettings::getInstance();
    if (settings == nullptr)
        return {};
    auto* preset = presetAt(settings->findXml(presetsSetting), index);
    return preset != nullptr ? preset->getAttribute("name") : String();
}

RackFilterTypePtr RackFilterType::createFromPreset(int index, Edit* edit)
{
    auto* settings = UserSettings::getInstance();
    if (settings == nullptr)
        return {};
    auto* preset = presetAt(settings->findXml(presetsSetting), index);
    // Presets are read from the settings, so the tag is checked here; the constructor would turn a
    // wrong one into a default rack without a word.
    if (preset == nullptr || !preset->matchesTag("RACKFILTER"))
        return {};
    RackFilterTypePtr rack(new RackFilterType(preset, edit));
    // racks made from one preset never share an id
    rack->id = getNextUID();
    return rack;
}

void RackFilterType::addPreset(const RackFilterTypePtr& rack)
{
    auto* settings = UserSettings::getInstance();
    if (rack == nullptr || settings == nullptr)
        return;
    // This tree belongs to the function, so changes to it take effect only when setXml stores it
    // again.
    std::unique_ptr<XmlElement> presets(settings->getXml(presetsSetting));
    if (presets == nullptr)
        presets = std::make_unique<XmlElement>("RACKPRESETS");
    presets->appendChild(rack->createXml());
    settings->setXml(presetsSetting, *presets);
}

void RackFilterType::removePreset(int index)
{
    auto* settings = UserSettings::getInstance();
    if (settings == nullptr)
        return;
    std::unique_ptr<XmlElement> presets(settings->getXml(presetsSetting));
    if (presets == nullptr)
        return;
    // An index past the end finds no preset, and the list is stored as it was.
    if (auto* preset = presetAt(presets.get(), index))
        presets->removeChild(preset, true);
    settings->setXml(presetsSetting, *presets);
}

//==============================================================================
namespace
{
/** A modal name question with "ok" (return) and "cancel" (escape); the
    trimmed answer, "unnamed" for blanks, or nothing when cancelled. */
bool askForChannelName(const String& title, const String& message, const String& current, String& result)
{
    AlertWindow alert(title, message, 3);
    alert.addTextEditor("name", current);
    alert.addButton("ok", 1, KeyPress(KeyPress::returnKey, ModifierKeys()));
    alert.addButton("cancel", 0, KeyPress(KeyPress::escapeKey, ModifierKeys()));
    // Cancelling leaves result untouched, so callers must look at the return value first.
    if (alert.runModal() <= 0)
        return false;
    result = alert.getTextEditorContents("name").trim();
    if (result.isEmpty())
        result = "unnamed";
    return true;
}
} // namespace

String RackFilterType::getPropertyValue(const String& propertyName)
{
    // Other properties are commands, and each shows its own name as its value.
    return propertyName == "name" ? name : propertyName;
}

void RackFilterType::setPropertyValue(const String& propertyName, const String& value)
{
    // Apart from "name", the properties act like buttons: setting one starts its action and the
    // value is ignored.
    if (propertyName == "name")
        setName(value);
    else if (propertyName == "delete")
        deleteAfterAsking();
    else if (propertyName == "manage rack presets<p>")
        managePresets();
    else if (propertyName == "new input channel" || propertyName == "new output channel")
        askForNewChannel(propertyName == "new input channel");
    else if (propertyName == "rename input channel<p>" || propertyName == "rename output channel<p>")
    {
        const bool inputs = propertyName == "rename input channel<p>";
        // The menu and the question are modal, and the rack may be deleted while either is open,
        // so the handle is tested after each of them before members are used.
        const SelectableHandle self(this);
        const int index = chooseAudioChannel(inputs);
        if (!self.isValid())
            return;
        const auto& names = inputs ? inputNames : outputNames;
        String newName;
        // Index 0 is both the MIDI channel and the answer for a dismissed menu, so it is turned
        // away here. renameInputChannel and renameOutputChannel test the index again, as the
        // channels may change while the question is open.
        if (index > 0 && index < names.size()
            && askForChannelName(inputs ? "Rename input channel" : "Rename output channel",
                                 "please enter a new name for the channel:", names[index], newName)
            && self.isValid())
        {
            if (inputs)
                renameInputChannel(index, newName);
            else
                renameOutputChannel(index, newName);
        }
    }
    else if (propertyName == "delete input channel<p>" || propertyName == "delete output channel<p>")
    {
        const bool inputs = propertyName == "delete input channel<p>";
        const SelectableHandle self(this);
        const int index = chooseAudioChannel(inputs);
        if (self.isValid() && index > 0)
        {
            if (inputs)
                removeInputChannel(index);
            else
                removeOutputChannel(index);
        }
    }
}

void RackFilterType::deleteAfterAsking()
{
    const SelectableHandle self(this);
    const bool confirmed = AlertWindow::showOkCancelBox(
        1, "Delete Rack Filter",
        "Are you sure you want to delete this rack filter?\n\nThis can't be undone, and any instances of the filter "
        "will also be deleted from the edit.",
        "delete", "cancel");
    // self comes first, because edit is a member and can't be read once the rack has gone. The
    // edit is then tested too, as it may have closed during the question.
    if (!self.isValid() || !confirmed || edit == nullptr || !Selectable::isValid(edit))
        return;

    // The edit may hold the last other reference, and this method still needs the rack after the
    // removal.
    const RackFilterTypePtr keepAlive(this);
    edit->removeRackType(keepAlive);
    // As the question says: a rack filter left in a chain would go on playing
    // a rack the edit no longer holds, and load as a pass-through later.
    removeInstancesFromEdit();
}

void RackFilterType::removeInstancesFromEdit()
{
    if (edit == nullptr)
        return;
    // The filters are gathered first, because taking them out changes the very lists they come
    // from.
    RefCountedArray<AudioFilter> all;
    edit->getAllFilters(all, false);
    for (auto* f : all)
        if (auto* rf = dynamic_cast<RackFilter*>(f))
            if (rf->getRackType().get() == this)
            {
                const AudioFilterPtr keepAlive(rf);
                // Deselected before it is removed, so that the selection doesn't keep pointing at
                // a filter outside the edit.
                if (mainWindow != nullptr)
                    mainWindow->deselect(rf);
                if (auto* list = rf->getOwningList())
                    list->removeFilter(rf, false);
            }
    countInstances();
}

void RackFilterType::managePresets()
{
    StandardPopupMenu menu;
    addMenuItemWithShortcut(menu, "add this rack to the list of presets", 1, nullptr, true, nullptr, false);
    PopupMenu presets;
    // Item 1 is the add command and 0 means dismissed, so preset i gets item i + 2, and the 2 is
    // taken off again before removePreset.
    for (int i = 0; i < getNumPresets(); ++i)
        addMenuItemWithShortcut(presets, getPresetName(i).toCString(), i + 2, nullptr, true, nullptr, false);
    menu.addSubMenu("delete a preset rack type", presets);

    const SelectableHandle self(this);
    const int result = menu.show();
    if (!self.isValid())
        return;
    // Only a removal asks for confirmation. A dismissed menu gives 0 and matches neither branch.
    if (result == 1)
        addPreset(RackFilterTypePtr(this));
    else if (result >= 2
             && AlertWindow::showOkCancelBox(2, "Delete rack preset", "Are you sure you want to remove this preset?",
                                             "ok", "cancel"))
        removePreset(result - 2);
}

void RackFilterType::askForNewChannel(bool inputs)
{
    String channelName;
    const SelectableHandle self(this);
    // The question is asked first and the handle tested after it, so a rack that went meanwhile
    // isn't touched.
    if (!askForChannelName("Create new channel", "please enter a name for the channel:", String(), channelName)
        || !self.isValid())
        return;
    if (inputs)
        addInputChannel(-1, channelName);
    else
        addOutputChannel(-1, channelName);
}

int RackFilterType::chooseAudioChannel(bool inputs) const
{
    const auto& names = inputs ? inputNames : outputNames;
    StandardPopupMenu menu;
    // Starts at 1, so the MIDI channel can't be renamed or deleted from the menus. Channel 1 is
    // labelled "1." and has item id 2.
    for (int i = 1; i < names.size(); ++i)
        addMenuItemWithShortcut(menu, (String(i) + ". " + names[i]).toCString(), i + 1, nullptr, true, nullptr, false);
    const int result = menu.show();
    // Undoes the shift of one; 0 means that nothing was chosen. No member is read after the menu
    // closes, so callers can safely test their handle afterwards.
    return result > 0 ? result - 1 : 0;
}
