#pragma once

#include "library/core/Types.h"

namespace VOKA
{

class MessageListener;

/** A message posted to a MessageListener. Once posted it belongs to the
    message system, which deletes it after delivery, when it is dropped or
    when posting fails. */
class Message
{
public:
    Message() noexcept = default;
    Message(int intParameter1, int intParameter2, int intParameter3, void* pointerParameter) noexcept
        : intParameter1(intParameter1), intParameter2(intParameter2), intParameter3(intParameter3),
          pointerParameter(pointerParameter)
    {}
    virtual ~Message() = default;

    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    int intParameter1 = 0;
    int intParameter2 = 0;
    int intParameter3 = 0;
    void* pointerParameter = nullptr;
    MessageListener* recipient = nullptr;
    /** The recipient's serial when it was posted: a listener made later at the
        same address has another, and the message is dropped rather than
        delivered to it. */
    uint64 recipientSerial = 0;
};

} // namespace VOKA
