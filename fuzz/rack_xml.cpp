// Fuzzes reading racks: the bytes are read as XML; a RACKFILTERS element
// (the root, or a child of it) becomes the rack list of a small edit, and a
// RACKPRESETS element (likewise) the user's rack presets, from each of which
// a rack is made into the edit. The edit is written, read into a second edit
// and written again (the same XML), each rack is asked for its latency, and
// four blocks of noise with MIDI go through a rack filter on each rack (the
// first rack has two, so it also runs on the previous block's input): every
// sample must stay finite.
#include "filters/RackFilter.h"
#include "filters/RackFilterType.h"
#include "fuzz/FuzzHome.h"
#include "library/core/MessageManager.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "misc/UserSettings.h"
#include "model/Edit.h"
#include "model/SelectableUpdateTimer.h"
#include "model/Track.h"
#include "playback/MidiMessageArray.h"
#include "playback/SampleBuffer.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using fuzzsupport::check;

namespace
{
constexpr int maxRacksPlayed = 8;

void setUpOnce()
{
    static const bool done = [] {
        fuzzsupport::useScratchHome("rack-xml");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        return true;
    }();
    (void) done;
}

std::unique_ptr<XmlElement> parse(const std::string& text)
{
    XmlParser parser { String(text.c_str(), (int) text.size()) };
    return std::unique_ptr<XmlElement>(parser.getDocumentElement());
}

std::string textOf(const XmlElement& e) { return e.toDocumentText(String(), true, false, "UTF-8").toCString(); }

const XmlElement* find(const XmlElement& root, const char* tag)
{
    if (root.matchesTag(tag))
        return &root;
    return root.findChildWithTag(tag);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    // The change notices and timer callbacks the last input posted, its edit
    // going among them: left queued, they pile up from input to input, and
    // memory that grows with every input makes libFuzzer stop for a whole
    // leak scan after each.
    MessageManager::getInstance()->dispatchPendingMessages();

    auto root = parse(std::string(reinterpret_cast<const char*>(data), size));
    if (root == nullptr)
        return 0;

    auto* settings = UserSettings::getInstance();
    check(settings != nullptr);
    if (auto* presets = find(*root, "RACKPRESETS"))
        settings->setXml("RackPresets", *presets);
    else
        settings->setXml("RackPresets", XmlElement("RACKPRESETS"));

    // the racks, and tracks for their rack filters
    std::string editText = "<EDIT>";
    if (auto* racks = find(*root, "RACKFILTERS"))
        editText += textOf(*racks);
    for (int i = 0; i <= maxRacksPlayed; ++i)
        editText += "<TRACK name=\"t" + std::to_string(i) + "\"/>";
    editText += "</EDIT>";
    auto editXml = parse(editText);
    check(editXml != nullptr);

    Edit edit { MediaObjectPtr() };
    edit.restoreFromXml(*editXml);
    for (int i = 0; i < std::min(RackFilterType::getNumPresets(), 4); ++i)
        if (auto rack = RackFilterType::createFromPreset(i, &edit))
            edit.addRackType(rack);

    std::vector<ReferencePtr<RackFilter>> users;
    const int numPlayed = std::min(edit.getNumRackTypes(), maxRacksPlayed);
    for (int i = 0; i < numPlayed; ++i)
    {
        users.push_back(new RackFilter(edit.getRackType(i)));
        edit.getTrack(i)->getFilterList().insertFilter(users.back().get(), -1);
    }
    if (numPlayed > 0)
    {
        users.push_back(new RackFilter(edit.getRackType(0)));
        edit.getTrack(maxRacksPlayed)->getFilterList().insertFilter(users.back().get(), -1);
    }

    // written, read into another edit and written again: the same XML
    {
        std::unique_ptr<XmlElement> first(edit.createXml());
        Edit again { MediaObjectPtr() };
        again.restoreFromXml(*first);
        std::unique_ptr<XmlElement> second(again.createXml());
        check(textOf(*first) == textOf(*second));
    }

    for (int i = 0; i < edit.getNumRackTypes(); ++i)
    {
        auto rack = edit.getRackType(i);
        rack->countInstances();
        check(std::isfinite(rack->getLatencySeconds()));
    }

    for (auto& u : users)
        u->initialiseForPlayback(0.0, 44100.0, 512);
    std::vector<std::unique_ptr<SampleBuffer>> buffers;
    for (size_t i = 0; i < users.size(); ++i)
        buffers.push_back(std::make_unique<SampleBuffer>(2, 512));
    MidiMessageArray midi;
    uint32_t seed = 1;
    for (int block = 0; block < 4; ++block)
    {
        RackFilterType::advanceBlockCounter();
        for (size_t i = 0; i < users.size(); ++i)
        {
            auto& b = *buffers[i];
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 512; ++s)
                {
                    seed = seed * 1664525u + 1013904223u;
                    b.getWritePointer(c)[s] = (float) (seed >> 8) / (float) (1u << 24) * 2.0f - 1.0f;
                }
            midi.clear(true);
            midi.addCopy(MidiMessage::noteOn(1, 60, (uint8) 100), 0.0);
            midi.addCopy(MidiMessage::noteOff(1, 60), 0.005);
            users[i]->processNextBlock(&b, 0, 512, &midi, 0.0, block * 512 / 44100.0);
            for (int c = 0; c < b.getNumChannels(); ++c)
                for (int s = 0; s < 512; ++s)
                    check(std::isfinite(b.getReadPointer(c)[s]));
        }
    }
    for (auto& u : users)
        u->releaseFromPlayback();
    return 0;
}
