// A tree's saved openness comes back from settings files: whatever XML is
// read, restoring it must hold, and what it keeps must write and read back
// the same.
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "library/gui/TreeViewNode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;

    VOKA::XmlParser parser(VOKA::String::fromRawBytes(data, static_cast<int>(size)));
    std::unique_ptr<VOKA::XmlElement> xml(parser.getDocumentElement());

    VOKA::TreeOpennessState state(true);
    state.restoreFromXml(xml.get());
    for (const auto& path : state.exceptions)
        for (const VOKA::int32 id : path)
            if (id == 0)
                std::abort(); // 0 ends a path and is never a node id

    std::unique_ptr<VOKA::XmlElement> written(state.createXml());
    VOKA::TreeOpennessState again(!state.defaultOpen);
    again.restoreFromXml(written.get());
    if (again.defaultOpen != state.defaultOpen || again.exceptions != state.exceptions)
        std::abort();
    return 0;
}
