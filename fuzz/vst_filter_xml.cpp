// Fuzzes the saved plug-in filter: the bytes are read as XML and the root
// restored, as a FILTER element of type "vst" (VSTDATA, CHUNKDATA, PARAM,
// levels and curves), into a filter on an in-process plug-in that checks
// every index it is handed. The element it then writes must read back, and
// the levels must stay finite and within 0 .. 1. Inputs beyond 64 KB are
// passed over.
#include "filters/vst/VSTPlugin.h"
#include "fuzz/FakeVstEffect.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlParser.h"

#include <cmath>
#include <memory>
#include <string>

using namespace VOKA;

namespace
{
void checkLevels(VSTPlugin& f)
{
    for (auto* p : { f.getDryLevel(), f.getWetLevel() })
    {
        const float v = p->getCurrentValue();
        fuzzsupport::check(std::isfinite(v) && v >= 0.0f && v <= 1.0f);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        fuzzsupport::useScratchHome("vst-filter-xml");
        MessageManager::getInstance();
        return true;
    }();
    (void) ready;
    if (size > 65536)
        return 0;

    XmlParser parser { String(reinterpret_cast<const char*>(data), (int) size) };
    const std::unique_ptr<XmlElement> e(parser.getDocumentElement());
    if (e == nullptr)
        return 0;

    for (bool chunks : { false, true })
    {
        fuzzsupport::FakeVstEffect fake(chunks);
        ReferencePtr<VSTPlugin> filter(new VSTPlugin(&fake.effect, "Fake"));
        filter->restoreFromXml(e.get());
        checkLevels(*filter);
        const std::unique_ptr<XmlElement> written(filter->createXml());
        fuzzsupport::check(written != nullptr);

        fuzzsupport::FakeVstEffect fake2(chunks);
        ReferencePtr<VSTPlugin> again(new VSTPlugin(&fake2.effect, "Fake"));
        again->restoreFromXml(written.get());
        checkLevels(*again);
        fuzzsupport::check(again->getCurrentProgram() == filter->getCurrentProgram());
    }
    return 0;
}
