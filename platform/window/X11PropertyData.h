#pragma once

// The byte handling of the X11 window properties that other programs write
// (the window manager, clipboard owners, drag sources), apart from the
// server calls so that it can be checked without a display. Values come as
// XGetWindowProperty hands them over: items of format 8, 16 or 32, the
// 32-bit ones each in a long.

#include "platform/window/WindowSystem.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform::window
{

/** Clips each area to the window manager's work area (_NET_WORKAREA: x, y,
    width, height). A value of another shape, or a work area that is empty or
    does not lie inside the screen, changes nothing; an area the work area
    does not meet is kept whole. */
void applyWorkArea(std::vector<Bounds>& areas, const Bounds& screen, int format, unsigned long items,
                   const long* values);

/** The desktop number of _NET_CURRENT_DESKTOP; 0 for a value of another shape
    or out of range. */
long readCurrentDesktop(int format, unsigned long items, const long* values);

/** Whether WM_STATE says iconic; stays as it was for a value of another shape. */
bool readIconicState(int format, unsigned long items, const long* values, long iconicState, bool wasIconic);

/** Whether an atom list value (format 32: XdndTypeList, _NET_WM_STATE) holds the wanted atom. */
bool typeListOffers(bool isAtomList, int format, unsigned long items, const long* atoms, long wanted);

/** Checked before a text value is fetched: it must be 8-bit text and its
    bytes must fit under the cap after what was received so far. */
bool textValueFits(int format, unsigned long bytes, size_t received, size_t cap);

/** Appends a fetched text value; false (and nothing appended) when it is not
    8-bit text, not whole, or would pass the cap. */
bool appendTextValue(std::string& into, size_t cap, int format, unsigned long bytesAfter, const unsigned char* data,
                     unsigned long items);

/** One step of an incremental (INCR) transfer, after a new value was taken. */
enum class TransferStep
{
    more,     // a piece came: wait for the next
    complete, // an empty piece ends the transfer
    failed    // the value could not be taken, or another INCR came
};

TransferStep incrementalStep(bool taken, bool isIncr, size_t sizeBefore, size_t sizeAfter);

} // namespace platform::window
