/*
 * Keeps one running instance per user through an exclusive file lock, and passes a message from a
 * later start to the first one over a Unix-domain stream socket. Both paths are built from
 * instanceFolder and safeInstanceName, so the two processes meet only if they use the same name
 * and see the same environment. The lock has to be taken before InstanceServer::start, which
 * removes any socket file already at its path. The server then takes connections one after another
 * on its own thread until the destructor wakes it through a pipe and joins it.
 */
#include "library/native/NativeInstanceChannel.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace VOKA
{
namespace native
{
namespace
{

// lstat does not follow links, so a link to a folder fails the S_ISDIR test. Mode 0700 passes,
// while 0755 leaves 055 after the mask and is refused.
bool isPrivateFolder(const std::string& path)
{
    struct stat info
    {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::string pathFor(const std::string& name, const char* suffix)
{
    const std::string folder = instanceFolder();
    const std::string safe = safeInstanceName(name);
    if (folder.empty() || safe.empty())
        return {};
    return folder + "/" + safe + suffix;
}

bool fillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The terminating zero needs a byte as well, hence >=: with the 108 bytes Linux gives
    // sun_path, a path of 107 characters fits and one of 108 does not. An empty path is how
    // pathFor reports failure.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        // send may take only part of the data, so the loop moves on by what was accepted.
        // MSG_NOSIGNAL turns a receiver that has closed into an error return instead of a SIGPIPE,
        // which would end the process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string instanceFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
        if (runtime[0] == '/' && isPrivateFolder(runtime))
            return runtime;

    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    const std::string folder = base + "/brevalune-" + std::to_string(::getuid());
    // An existing folder is accepted here because an earlier run may have made it. Its owner and
    // mode are therefore checked afterwards in either case.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(folder) ? folder : std::string();
}

// "../My App" becomes "..MyApp" and then "MyApp". Names that differ only in dropped characters
// share one lock and socket, and a name with nothing left makes pathFor return an empty path.
std::string safeInstanceName(const std::string& name)
{
    std::string safe;
    for (char c : name)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
            || c == '_')
            safe += c;
    while (!safe.empty() && safe[0] == '.')
        safe.erase(0, 1);
    return safe.substr(0, 100);
}

int lockInstanceFile(const std::string& name, int timeOutMs)
{
    const std::string path = pathFor(name, ".lock");
    if (path.empty())
        return -1;

    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeOutMs);
    for (;;)
    {
        // flock has no timeout of its own, so a positive limit is polled without blocking every 5
        // ms. With 12 ms the tries fall at about 0, 5, 10 and 15 ms, and the last one gives up. A
        // negative limit drops LOCK_NB and blocks in the kernel.
        if (::flock(fd, LOCK_EX | (timeOutMs < 0 ? 0 : LOCK_NB)) == 0)
            return fd;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || timeOutMs == 0 || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    ::close(fd);
    return -1;
}

// The lock file stays on disk on purpose of the scheme: if it were removed, one process could hold
// the old file while another locks a new one of the same name.
void unlockInstanceFile(int descriptor)
{
    if (descriptor >= 0)
    {
        ::flock(descriptor, LOCK_UN);
        ::close(descriptor);
    }
}

bool sendToRunningInstance(const std::string& name, const std::string& message)
{
    if (message.size() > maxInstanceMessageBytes)
        return false;

    sockaddr_un address {};
    if (!fillAddress(pathFor(name, ".sock"), address))
        return false;

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;

    // Closing the socket is what marks the end of the message for serveOne. True means the bytes
    // were handed over, not that the callback has run.
    bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
                && writeAll(fd, message.data(), message.size());
    ::close(fd);
    return sent;
}

//==============================================================================
struct InstanceServer::State
{
    int listenFd = -1;
    int wakeFds[2] = { -1, -1 };
    std::string socketPath;
    Callback callback;
    std::thread thread;

    // Reads until the sender closes, with one two-second deadline for the whole message rather
    // than for each read. The wake pipe is not watched meanwhile, so the destructor may have to
    // wait for this and for the callback.
    void serveOne(int fd)
    {
        // Only the same user may hand us a command line.
        ucred peer {};
        socklen_t length = sizeof(peer);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
            return;

        std::string message;
        char buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0)
                return; // a sender that stalls gets nothing through

            pollfd p { fd, POLLIN, 0 };
            // A timeout and an interrupted wait both go round again, where the remaining time is
            // worked out afresh.
            if (::poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return;
            if (n == 0)
                break;
            message.append(buffer, static_cast<size_t>(n));
            if (message.size() > maxInstanceMessageBytes)
                return;
        }

        if (!message.empty() && callback)
            callback(message);
    }

    void run()
    {
        for (;;)
        {
            pollfd p[2] = { { listenFd, POLLIN, 0 }, { wakeFds[0], POLLIN, 0 } };
            if (::poll(p, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Tested before the listener, so a stop request wins over a connection that is still
            // waiting.
            if (p[1].revents != 0)
                return;
            if ((p[0].revents & POLLIN) == 0)
                continue;

            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
            {
                serveOne(fd);
                ::close(fd);
            }
        }
    }
};

std::unique_ptr<InstanceServer> InstanceServer::start(const std::string& name, Callback callback)
{
    auto state = std::make_unique<State>();
    state->socketPath = pathFor(name, ".sock");
    state->callback = std::move(callback);

    sockaddr_un address {};
    if (!fillAddress(state->socketPath, address))
        return nullptr;

    // A socket left by a run that crashed; we hold the lock, so it is ours.
    ::unlink(state->socketPath.c_str());

    state->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (state->listenFd < 0)
        return nullptr;

    // bind creates the socket file with the mode the umask allows, here the owner's bits only. The
    // umask belongs to the whole process, so it is put back at once.
    const mode_t oldMask = ::umask(077);
    const bool bound = ::bind(state->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(oldMask);

    if (!bound || ::listen(state->listenFd, 8) != 0 || ::pipe2(state->wakeFds, O_CLOEXEC) != 0)
    {
        ::close(state->listenFd);
        if (bound)
            ::unlink(state->socketPath.c_str());
        return nullptr;
    }

    // The thread keeps a plain pointer. Moving the unique_ptr leaves the State where it is on the
    // heap, and the destructor joins before it is freed.
    State* s = state.get();
    state->thread = std::thread([s] { s->run(); });
    return std::unique_ptr<InstanceServer>(new InstanceServer(std::move(state)));
}

InstanceServer::InstanceServer(std::unique_ptr<State> s) : state(std::move(s)) {}

// The thread must end before its descriptors are closed. Don't delete the server from inside the
// callback, as the thread would then join itself. Delete it before releasing the lock, or the
// unlink could remove the socket of the next instance.
InstanceServer::~InstanceServer()
{
    const char wake = 1;
    (void) !::write(state->wakeFds[1], &wake, 1);
    if (state->thread.joinable())
        state->thread.join();
    ::close(state->listenFd);
    ::close(state->wakeFds[0]);
    ::close(state->wakeFds[1]);
    ::unlink(state->socketPath.c_str());
}

} // namespace native
} // namespace VOKA
