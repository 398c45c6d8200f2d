/*
 * Translates between numbered opcodes and virtual calls. Host calls are range checked, then a
 * switch passes them to the driver's overrides with the generic arguments converted to what each
 * one takes. Driver requests travel the other way as a message to the stored callback, so they are
 * dropped until setHostCallback has run. Exceptions are stopped only on that outgoing path; one
 * thrown by an override reaches the caller of handleHostCall.
 */
#include "external/BrevaluneControlSurface.h"

#include <cmath>

namespace
{
/** Toward zero; a value no int can hold (or NaN) gives 0 rather than undefined behaviour. */
int truncateToInt(float v) noexcept { return std::isfinite(v) && std::fabs(v) < 2147483520.0f ? (int) v : 0; }
} // namespace

void BrevaluneControlSurface::setHostCallback(SurfaceCallback callback, void* data) noexcept
{
    hostCallback = callback;
    hostData = data;
}

void BrevaluneControlSurface::sendToHost(int opcode, int arg1, int arg2, int arg3, float value1, float value2,
                                         void* data) noexcept
{
    if (hostCallback == nullptr)
        return;

    SurfaceMessage message { 1, hostData, opcode, arg1, arg2, arg3, value1, value2, data };
    try
    {
        hostCallback(&message);
    }
    catch (...)
    {
        // the driver is foreign code: whatever went wrong on our side stays here
    }
}

void BrevaluneControlSurface::handleHostCall(int opcode, int arg1, int arg2, int arg3, float value1, float value2,
                                             void* data)
{
    // The cast lets one comparison reject both ends: -1 becomes 4294967295, which is not below 20.
    if ((unsigned int) opcode >= (unsigned int) numHostOpcodes)
        return;

    switch (opcode)
    {
        case 1: initialise(); break;
        case 2: shutDown(); break;
        case 3: acceptMidiMessage(static_cast<const std::uint8_t*>(data), arg1); break;
        case 4: moveFader(arg1, value1); break;
        case 5: moveMasterLevelFaders(value1, value2); break;
        case 6: movePanPot(arg1, value1); break;
        case 7: soloChanged(arg1, arg2 != 0); break;
        case 8: muteChanged(arg1, arg2 != 0); break;
        case 9: playStateChanged(arg1 != 0); break;
        case 10: recordStateChanged(arg1 != 0); break;
        case 11: automationReadModeChanged(arg1 != 0); break;
        case 12: automationWriteModeChanged(arg1 != 0); break;
        case 13: trackNamesChanged(arg1, static_cast<char**>(data)); break;
        case 14: trackLevelChanged(arg1, value1); break;
        case 15: extraValuesChanged(value1, value2); break;
        // Only three integer arguments exist, so the fourth time field travels in value1 and loses
        // its fraction (12.9 gives 12), while value2 serves as the flag.
        case 16: timecodeChanged(arg1, arg2, arg3, truncateToInt(value1), value2 != 0.0f); break;
        case 17: clickChanged(arg1 != 0); break;
        case 18: loopChanged(arg1 != 0); break;
        case 19: snapChanged(arg1 != 0); break;
        default: break; // 0: nothing
    }
}
