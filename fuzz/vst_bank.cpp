// Fuzzes plug-in bank and program data (.fxb/.fxp, and the bank inside a
// saved plug-in filter): the bytes are loaded into a filter on a plug-in
// without chunks and one with chunks, which check every index and size they
// are handed; the filters must then still save their state.
#include "filters/vst/VSTPlugin.h"
#include "fuzz/FakeVstEffect.h"
#include "library/core/MessageManager.h"

using namespace VOKA;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        fuzzsupport::useScratchHome("vst-bank");
        MessageManager::getInstance();
        return true;
    }();
    (void) ready;
    if (size > (1 << 20))
        return 0;

    MemoryBlock block;
    block.append(data, (int) size);
    for (bool chunks : { false, true })
    {
        fuzzsupport::FakeVstEffect fake(chunks);
        ReferencePtr<VSTPlugin> filter(new VSTPlugin(&fake.effect, "Fake"));
        filter->loadFromFxbData(block);
        MemoryBlock saved;
        fuzzsupport::check(filter->saveToFxbData(saved, true, 12));
        fuzzsupport::check(filter->loadFromFxbData(saved));
        fuzzsupport::check(filter->getCurrentProgram() >= 0 && filter->getCurrentProgram() < 4);
    }
    return 0;
}
