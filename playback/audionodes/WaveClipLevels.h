#pragma once

#include "library/core/ReferenceCountedObject.h"

#include <atomic>

/** The gain and pan a wave clip plays at. The clip writes them on the message
    thread and its nodes read them at each block; every holder counts, so a
    node of a graph not yet swapped out reads valid levels after its clip was
    deleted. */
class WaveClipLevels : public VOKA::ReferenceCountedObject
{
public:
    std::atomic<float> gain { 1.0f };
    std::atomic<float> pan { 0.0f };
};
