/*
 * Mixes the channels of a buffer into two outputs by walking a list of connections, and keeps that
 * list in XML. One lock guards the list and the work buffers, so connections can be edited while
 * blocks are processed. Edits alter the list under the lock and call changed() after letting go of
 * it, except for detachConnection(), which stays silent. initialise() sizes the work buffers;
 * before it, or after deinitialise(), a block comes out as silence. The overlay's handlers at the
 * end pass the mouse on to the editor it lies in.
 */
#include "filters/PatchBayFilter.h"

#include "filters/TimeDomainEffectClasses.h"

#include "filters/FilterList.h"
#include "filters/PatchBayFilterEditorComp.h"
#include "library/gui/MouseEvent.h"
#include "misc/Utilities.h"

#include <cmath>
#include <cstdio>

using namespace VOKA;

namespace
{
// A gain from a damaged file is kept as read but applied at most at +24 dB,
// so no stored value can make the output overflow.
float gainFor(float gainDb) noexcept { return dbToGain(gainDb < 24.0f ? gainDb : 24.0f); }
} // namespace

PatchBayFilter::PatchBayFilter() : AudioFilter(String("patchbay"))
{
    // The null element selects the default wiring, 0 to 0 and 1 to 1 at 0 dB, which is thus
    // defined in one place.
    restoreFromXml(nullptr);
    cancelDeferredUpdate();
}

PatchBayFilter::~PatchBayFilter() = default;

void PatchBayFilter::addConnection(int srcChan, int dstChan, float gainDb)
{
    {
        const ScopedLock sl(lock);
        // A pair already in the list returns without changed(), as nothing has been altered.
        for (auto& c : connections)
            if (c.srcChan == srcChan && c.dstChan == dstChan)
                return;
        connections.push_back({ srcChan, dstChan, gainDb });
    }
    changed();
}

void PatchBayFilter::removeConnection(int srcChan, int dstChan)
{
    {
        const ScopedLock sl(lock);
        auto found = connections.end();
        // The scan runs to the end to find the last match. restoreFromXml() takes duplicates as
        // they come, so a pair may occur twice, and one call removes one of them.
        for (auto c = connections.begin(); c != connections.end(); ++c)
            if (c->srcChan == srcChan && c->dstChan == dstChan)
                found = c;
        if (found == connections.end())
            return;
        connections.erase(found);
    }
    changed();
}

void PatchBayFilter::setConnectionGain(int index, float gainDb)
{
    {
        const ScopedLock sl(lock);
        if (index < 0 || index >= (int) connections.size())
            return;
        connections[(size_t) index].gainDb = gainDb;
    }
    changed();
}

void PatchBayFilter::detachConnection(int index)
{
    const ScopedLock sl(lock);
    if (index >= 0 && index < (int) connections.size())
        connections.erase(connections.begin() + index);
}

int PatchBayFilter::getNumConnections() const
{
    const ScopedLock sl(lock);
    return (int) connections.size();
}

// Returns a copy, which stays valid when the list changes. A bad index gives a default Connection,
// 0 to 0 at 0 dB, which looks like a real one, so callers check the index first.
PatchBayFilter::Connection PatchBayFilter::getConnection(int index) const
{
    const ScopedLock sl(lock);
    return index >= 0 && index < (int) connections.size() ? connections[(size_t) index] : Connection();
}

// Gives null at either end of the chain, outside a list, or when the list does not hold this
// filter. Without that last check an index of -1 plus an offset of 1 would name filter 0.
AudioFilter* PatchBayFilter::neighbour(int offset) const
{
    auto* list = getOwningList();
    if (list == nullptr)
        return nullptr;
    const int index = list->indexOf(this) + offset;
    return list->indexOf(this) >= 0 && index >= 0 && index < list->size() ? list->getFilter(index) : nullptr;
}

void PatchBayFilter::getChannelNames(StringArray* inputNames, StringArray* outputNames)
{
    const auto fill = [this](StringArray* names, int offset) {
        if (names == nullptr)
            return;
        // A neighbour that asks back (another patch bay) finds this one
        // already asking and answers "Left" and "Right" instead of asking on.
        AudioFilterPtr other(neighbour(offset));
        if (other != nullptr && askingNeighbours == 0)
        {
            StringArray neighbourNames;
            askingNeighbours = 1;
            // What enters here is what the previous filter puts out, so that one is asked for its
            // output names and the next one for its input names.
            if (offset < 0)
                other->getChannelNames(nullptr, &neighbourNames);
            else
                other->getChannelNames(&neighbourNames, nullptr);
            askingNeighbours = 0;
            names->addRange(neighbourNames);
            return;
        }
        names->add("Left");
        names->add("Right");
    };
    fill(inputNames, -1);
    fill(outputNames, 1);
}

void PatchBayFilter::initialise(double, int blockSize)
{
    const ScopedLock sl(lock);
    // A missing block size falls back to 512, because a workSize of 0 means not prepared.
    workSize = blockSize > 0 ? blockSize : 512;
    work.setSize(2, workSize);
    stereoScratch.setSize(2, workSize);
}

void PatchBayFilter::deinitialise()
{
    const ScopedLock sl(lock);
    work.setSize(2, 0);
    stereoScratch.setSize(2, 0);
    workSize = 0;
}

void PatchBayFilter::makeStereo(SampleBuffer& buffer) noexcept
{
    // Growing the caller's buffer would allocate on the audio thread: one
    // without room for a second channel trades blocks with the prepared one.
    const int length = buffer.getNumSamples();
    // With workSize at 0 there is no prepared scratch buffer to trade, so the buffer is resized
    // whether or not it has room.
    if (buffer.hasRoomFor(2, length) || workSize <= 0)
    {
        buffer.setSize(2, length, true);
        return;
    }
    stereoScratch.setSize(2, length);
    if (stereoScratch.getNumChannels() == 2 && stereoScratch.getNumSamples() == length)
    {
        // Cleared first, so that the added second channel is silent and a buffer with no channels
        // becomes two silent ones.
        stereoScratch.clear();
        if (buffer.getNumChannels() > 0)
            stereoScratch.copyFrom(buffer, 0, 0, 0, 0, length);
        buffer.swapWith(stereoScratch);
    }
}

void PatchBayFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray*, double,
                                   double)
{
    if (buffer == nullptr || numSamples <= 0)
        return;

    const ScopedLock sl(lock);
    // Taken before makeStereo() adds a channel: with a mono input, a connection from channel 1
    // then adds nothing.
    const int inputChannels = buffer->getNumChannels();
    if (inputChannels < 2)
        makeStereo(*buffer);
    if (workSize <= 0)
    {
        // processed without being initialised: nothing routes
        buffer->clearRange(startSample, numSamples);
        return;
    }

    // Long blocks go through in pieces the size of the work buffer: 1200 samples with a workSize
    // of 512 run as 512, 512 and 176.
    for (int done = 0; done < numSamples; done += workSize)
    {
        const int n = numSamples - done < workSize ? numSamples - done : workSize;
        const int start = startSample + done;
        // All sources are summed in work before the buffer is overwritten, as the outputs are
        // sources too. With 0 to 1 and 1 to 0 wired, writing directly would spoil the second read.
        work.clear();
        for (auto c = connections.rbegin(); c != connections.rend(); ++c)
            // a source outside the buffer, negative ones from a damaged file included, adds nothing
            if (c->dstChan >= 0 && c->dstChan <= 1 && c->srcChan >= 0 && c->srcChan < inputChannels)
                work.addFrom(*buffer, c->dstChan, 0, c->srcChan, start, n, gainFor(c->gainDb));
        buffer->copyFrom(work, 0, start, 0, 0, n);
        buffer->copyFrom(work, 1, start, 1, 0, n);
    }

    // The extra channels go only now, because connections may read from them up to the last piece.
    if (inputChannels > 2)
        buffer->setSize(2, buffer->getNumSamples(), true);
}

XmlElement* PatchBayFilter::createXml() const
{
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "patchbay");
    const ScopedLock sl(lock);
    // built from the last: appending walks the children, which made a long
    // list of connections quadratic to write
    for (auto it = connections.rbegin(); it != connections.rend(); ++it)
    {
        const Connection& c = *it;
        auto* child = new XmlElement("CONNECTION");
        child->setAttribute("srcChan", c.srcChan);
        child->setAttribute("dstChan", c.dstChan);
        char text[64];
        std::snprintf(text, sizeof(text), "%.9g", (double) c.gainDb);
        child->setAttribute("gainDb", String(text));
        e->prependChild(child);
    }
    return e;
}

void PatchBayFilter::restoreFromXml(const XmlElement* e)
{
    {
        const ScopedLock sl(lock);
        connections.clear();
        if (e == nullptr)
        {
            connections.push_back({ 0, 0, 0.0f });
            connections.push_back({ 1, 1, 0.0f });
        }
        else
        {
            for (auto* child = e->getFirstChild(); child != nullptr; child = child->getNextSibling())
            {
                if (!child->getTagName().equalsIgnoreCase("CONNECTION"))
                    continue;
                // kept as read, whatever the channels: a later layout may have them
                double gain = child->getAttributeDouble("gainDb", 0.0);
                // NaN has to be caught here: it fails the comparison in gainFor() and would play
                // at the +24 dB ceiling.
                if (std::isnan(gain))
                    gain = 0.0;
                connections.push_back(
                    { child->getAttributeInt("srcChan", 0), child->getAttributeInt("dstChan", 0), (float) gain });
            }
        }
    }
    changed();
}

//==============================================================================
bool PatchBayEditorArrowOverlayComp::hitTest(int x, int y)
{
    // The question put to the editor below comes back to this method; the flag ends that round,
    // which would otherwise recurse without end.
    if (answering)
        return true;
    auto* editor = getParentComponent();
    if (editor == nullptr)
        return false;
    answering = true;
    // the editor asks its children, this one included, in its own coordinates
    Component* under = editor->getComponentAt(x + getX(), y + getY());
    answering = false;
    return under == editor || lookup.findConnectionAt(x, y) >= 0;
}

// Shifts the point from overlay to editor coordinates and hands the press on. Drag and release do
// the same, so the whole gesture runs in the editor's handlers.
void PatchBayEditorArrowOverlayComp::mouseDown(const MouseEvent& e)
{
    if (auto* editor = getParentComponent())
        editor->mouseDown(MouseEvent(e.x + getX(), e.y + getY(), e.mods, editor));
}

void PatchBayEditorArrowOverlayComp::mouseDrag(const MouseEvent& e)
{
    if (auto* editor = getParentComponent())
        editor->mouseDrag(MouseEvent(e.x + getX(), e.y + getY(), e.mods, editor));
}

void PatchBayEditorArrowOverlayComp::mouseUp(const MouseEvent& e)
{
    if (auto* editor = getParentComponent())
        editor->mouseUp(MouseEvent(e.x + getX(), e.y + getY(), e.mods, editor));
}

Component* PatchBayFilter::createFilterComponent() { return new PatchBayFilterComponent(*this); }

SelectableClass* PatchBayFilter::getSelectableClass() { return PatchBayFilterClass::getInstance(); }
