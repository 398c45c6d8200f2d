/*
 * Presents a connection as an input stream. The constructor opens it and keeps the resulting
 * status, which read() checks before asking for bytes. The position advances by what reads
 * deliver, and setPosition() falls back on reopening and skipping when the connection cannot move.
 */
#include "library/core/WebInputStream.h"

namespace VOKA
{

namespace
{

// The connection layer. None is needed on this system: open succeeds, reads
// deliver nothing, a move reaches position 0 and closing does nothing.
int connectionOpen(const String&, const String&, void*& connection)
{
    connection = nullptr;
    return 0;
}

int connectionRead(void*, void*, int) { return 0; }

int64 connectionMoveTo(void*, int64) { return 0; }

void connectionClose(void*) {}

} // namespace

WebInputStream::WebInputStream(const String& addressToOpen, const String& parametersToUse)
    : address(addressToOpen), parameters(parametersToUse)
{
    connectionStatus = connectionOpen(address, parameters, connection);
}

WebInputStream::~WebInputStream() { connectionClose(connection); }

int64 WebInputStream::getTotalLength() { return -1; }

bool WebInputStream::isExhausted() { return finished; }

int WebInputStream::read(void* destBuffer, int maxBytesToRead)
{
    if (finished || connectionStatus != 0 || destBuffer == nullptr || maxBytesToRead <= 0)
        return 0;
    const int got = connectionRead(connection, destBuffer, maxBytesToRead);
    if (got <= 0)
    {
        // Remembered, so that further reads return 0 without asking the connection again until a
        // move clears the flag.
        finished = true;
        return 0;
    }
    position += got;
    return got;
}

int64 WebInputStream::getPosition() { return position; }

bool WebInputStream::setPosition(int64 newPosition)
{
    if (newPosition == position)
        return true;

    finished = false;
    if (connectionMoveTo(connection, newPosition) == newPosition)
    {
        position = newPosition;
        return true;
    }

    if (newPosition < position)
    {
        connectionClose(connection);
        position = 0;
        connectionStatus = connectionOpen(address, parameters, connection);
    }
    // Going from 500 back to 200 reopens at 0 and skips 200 bytes; going from 200 to 500 keeps the
    // connection and skips 300.
    skipNextBytes(newPosition - position);
    return true;
}

} // namespace VOKA
