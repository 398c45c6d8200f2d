#pragma once

#include <functional>
#include <memory>
#include <string>

namespace VOKA
{
namespace native
{

// One running copy of an application per user: a lock file that an flock
// keeps, and beside it a Unix-domain socket through which a second start hands
// its command line to the first. Both live in the user's runtime folder
// (XDG_RUNTIME_DIR), else in a private 0700 folder of the temporary folder.

/** The folder the lock and socket live in, created when missing; empty when
    no private folder can be had (another user owns it, it is a link, or its
    mode lets others in). */
std::string instanceFolder();

/** Only letters, digits, '.', '-' and '_' are kept, so a name cannot climb
    out of the folder. */
std::string safeInstanceName(const std::string& name);

/** Opens (creating) the lock file for that name and takes an exclusive flock.
    timeOutMs 0 tries once, a negative value waits as long as it takes.
    Answers the descriptor holding the lock, or -1. */
int lockInstanceFile(const std::string& name, int timeOutMs);
void unlockInstanceFile(int descriptor);

/** The most a second start may send; longer messages are dropped whole. */
constexpr size_t maxInstanceMessageBytes = 65536;

/** Sends the message to the instance listening under that name; false when
    none listens or the message is too long. */
bool sendToRunningInstance(const std::string& name, const std::string& message);

/** Listens under that name on a thread of its own and hands each whole
    message from a process of the same user to the callback (on that thread).
    Stopped and its socket removed when the object is deleted. */
class InstanceServer
{
public:
    using Callback = std::function<void(const std::string&)>;

    /** Null when the socket cannot be made. */
    static std::unique_ptr<InstanceServer> start(const std::string& name, Callback callback);
    ~InstanceServer();

    struct State;

private:
    explicit InstanceServer(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};

} // namespace native
} // namespace VOKA
