#pragma once

#include <cstdint>

/** What the host callback hands on for one plug-in instance: the object in
    the effect's resvd2 field (the plug-in filter that owns the instance)
    answers every request that is not host-wide. */
class VSTPluginHost
{
public:
    virtual ~VSTPluginHost() = default;

    /** The answer to one of the instance's own calls; pointer-sized, so that
        an address (the time information, the plug-in folder) survives whole. */
    virtual std::intptr_t handleHostCallback(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                             float opt) = 0;
};
