#include "filters/RackFilterType.h"

#include "misc/Utilities.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

using namespace VOKA;

namespace
{
String toHex(int value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x", (unsigned int) value);
    return String(text);
}

void addChannel(XmlElement& rack, const char* tag, const char* channelName)
{
    auto* c = new XmlElement(tag);
    c->setAttribute("name", channelName);
    c->setAttribute("midi", 0);
    rack.appendChild(c);
}
} // namespace

int RackFilterType::parseId(const String& text) noexcept
{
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

RackFilterType::RackFilterType(const XmlElement* rackXml, Edit* owner) : edit(owner), id(getNextUID())
{
    if (rackXml == nullptr || !rackXml->matchesTag("RACKFILTER"))
    {
        state = std::make_unique<XmlElement>("RACKFILTER");
        state->setAttribute("name", String());
        state->setAttribute("id", toHex(id));
        addChannel(*state, "INPUT", "midi input");
        addChannel(*state, "INPUT", "input 1 (left)");
        addChannel(*state, "INPUT", "input 2 (right)");
        addChannel(*state, "OUTPUT", "midi output");
        addChannel(*state, "OUTPUT", "output 1 (left)");
        addChannel(*state, "OUTPUT", "output 2 (right)");
        return;
    }

    state = std::make_unique<XmlElement>(*rackXml);
    name = rackXml->getAttribute("name");
    if (rackXml->hasAttribute("id"))
        id = parseId(rackXml->getAttribute("id"));
}

RackFilterType::~RackFilterType() = default;

XmlElement* RackFilterType::createXml() const { return new XmlElement(*state); }

namespace
{
std::atomic<VOKA::int64> renderBlockCounter { 0 };
}

void RackFilterType::nextRenderBlock() noexcept { renderBlockCounter.fetch_add(1, std::memory_order_relaxed); }

VOKA::int64 RackFilterType::getRenderBlockNumber() noexcept
{
    return renderBlockCounter.load(std::memory_order_relaxed);
}
