#pragma once

#include "library/core/Types.h"

namespace VOKA
{

/** Reading and writing fixed-size integers in a stated byte order, whatever
    the machine's own: file formats name their order, the processor doesn't. */
namespace ByteOrder
{

inline uint32 littleEndian32(const uint8* p) noexcept
{
    return (uint32) p[0] | ((uint32) p[1] << 8) | ((uint32) p[2] << 16) | ((uint32) p[3] << 24);
}

inline int littleEndian16(const uint8* p) noexcept { return p[0] | (p[1] << 8); }

inline uint32 bigEndian32(const uint8* p) noexcept
{
    return ((uint32) p[0] << 24) | ((uint32) p[1] << 16) | ((uint32) p[2] << 8) | (uint32) p[3];
}

inline int bigEndian16(const uint8* p) noexcept { return (p[0] << 8) | p[1]; }

inline void writeLittleEndian32(uint8* p, uint32 v) noexcept
{
    p[0] = (uint8) v;
    p[1] = (uint8) (v >> 8);
    p[2] = (uint8) (v >> 16);
    p[3] = (uint8) (v >> 24);
}

inline void writeLittleEndian16(uint8* p, int v) noexcept
{
    p[0] = (uint8) v;
    p[1] = (uint8) (v >> 8);
}

inline void writeBigEndian32(uint8* p, uint32 v) noexcept
{
    p[0] = (uint8) (v >> 24);
    p[1] = (uint8) (v >> 16);
    p[2] = (uint8) (v >> 8);
    p[3] = (uint8) v;
}

inline void writeBigEndian16(uint8* p, int v) noexcept
{
    p[0] = (uint8) (v >> 8);
    p[1] = (uint8) v;
}

} // namespace ByteOrder
} // namespace VOKA
