#pragma once

#include <atomic>

/**
    Off-line rendering of an edit to a file, driven block by block on the main
    window's task thread.

    While a render runs, isRendering is true: wave nodes and the other
    real-time parts switch to their off-line behaviour (waiting for the disk
    cache, the better interpolation). It is read on audio and render threads
    without a lock.
*/
class Renderer
{
public:
    static std::atomic<bool> isRendering;
};
