#include "library/gui/TempBufferReleaser.h"

#include "library/gui/NativeWindowLayer.h"

namespace VOKA
{

namespace
{
TempBufferReleaser* instance = nullptr;
}

TempBufferReleaser::~TempBufferReleaser()
{
    stopTimer();
    NativeWindowLayer::releaseBlitBuffer();
    if (instance == this)
        instance = nullptr;
}

TempBufferReleaser* TempBufferReleaser::getInstance()
{
    if (instance == nullptr)
        instance = new TempBufferReleaser();
    return instance;
}

void TempBufferReleaser::lastWindowGone()
{
    if (instance != nullptr)
        instance->stopTimer();
    NativeWindowLayer::releaseBlitBuffer();
}

void TempBufferReleaser::timerTick()
{
    // Left running: each paint restarts it, so the image lives until half a
    // second after the last paint.
    NativeWindowLayer::releaseBlitBuffer();
}

} // namespace VOKA
