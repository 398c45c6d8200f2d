#pragma once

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
};

} // namespace VOKA
