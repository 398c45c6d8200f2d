#pragma once

#include "library/core/InputStream.h"

namespace VOKA
{

/**
    Reads the body behind a web address through a connection layer. The layer
    here is empty (nothing in the system reads from the web), so the stream
    opens, delivers no bytes and is then exhausted.
*/
class WebInputStream : public InputStream
{
public:
    /** Opens the connection for the address; parameters go to the connection
        layer unchanged. */
    WebInputStream(const String& address, const String& parameters);
    ~WebInputStream() override;

    /** What the connection layer's open answered; 0 means usable. */
    int getConnectionStatus() const noexcept { return connectionStatus; }

    /** -1: the length is not known. */
    int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    int64 getPosition() override;

    /** Moves by the connection when it can, else by reopening and reading
        forward; always true. */
    bool setPosition(int64 newPosition) override;

private:
    String address;
    String parameters;
    int64 position = 0;
    bool finished = false;
    int connectionStatus = 0;
    void* connection = nullptr;
};

} // namespace VOKA
