/*
 * Tests the two parts that keep a program to one running instance: a named lock that shuts out a
 * second holder, and a channel that carries messages to the instance already running. Each test
 * declares a RuntimeFolder first, which points XDG_RUNTIME_DIR at a fresh private folder. As the
 * first local it is destroyed last, so the locks and the server are gone before the variable is
 * put back and the folder's owner goes away.
 */
#include "library/core/Application.h"
#include "library/native/NativeInstanceChannel.h"
#include "tests/support/TempHome.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace VOKA;

namespace
{

/** A private runtime folder inside a fresh home, for the test's lifetime. */
class RuntimeFolder
{
public:
    RuntimeFolder()
    {
        // The old value is copied into a string because setenv may invalidate the pointer getenv
        // returned. hadOld keeps an unset variable apart from one set to empty text, so the
        // destructor can restore either state.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadOld = old != nullptr;
        if (hadOld)
            oldValue = old;
        folder = home.file("run");
        // Mode 0700 matters: with 0755 the channel picks another folder, as
        // TheChannelLivesInAPrivateFolder shows.
        mkdir(folder.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~RuntimeFolder()
    {
        if (hadOld)
            setenv("XDG_RUNTIME_DIR", oldValue.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    testsupport::TempHome home;
    std::string folder;

private:
    bool hadOld = false;
    std::string oldValue;
};

} // namespace

TEST(SingleInstance, TheLockKeepsASecondHolderOutUntilReleased)
{
    RuntimeFolder runtime;
    SystemWideLock first("vokaAppLock_Test"), second("vokaAppLock_Test"), other("vokaAppLock_Other");

    EXPECT_TRUE(first.enter(0));
    EXPECT_TRUE(first.enter(0)); // a holder may enter again
    EXPECT_FALSE(second.enter(0));
    EXPECT_FALSE(second.enter(30)); // and waiting a little does not help
    EXPECT_TRUE(other.enter(0));

    // Entries are counted. Two enters need two exits, so the lock is still taken after the first
    // one.
    first.exit();
    EXPECT_FALSE(second.enter(0)); // still held once
    first.exit();
    EXPECT_TRUE(second.enter(0));
}

TEST(SingleInstance, TheChannelLivesInAPrivateFolder)
{
    RuntimeFolder runtime;
    EXPECT_EQ(native::instanceFolder(), runtime.folder);

    // a runtime folder others may enter is not used
    chmod(runtime.folder.c_str(), 0755);
    const std::string fallback = native::instanceFolder();
    EXPECT_NE(fallback, runtime.folder);
    struct stat info
    {};
    // lstat does not follow a symbolic link, so the mode and owner checked are those of the path
    // itself.
    ASSERT_EQ(lstat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());

    // names cannot climb out of it
    EXPECT_EQ(native::safeInstanceName("../../etc/x y"), std::string("etcxy"));
}

TEST(SingleInstance, AMessageArrivesWholeAndOversizedOnesNever)
{
    RuntimeFolder runtime;
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::string> received;

    // The callback uses the mutex, the condition and the vector by reference, so they are declared
    // ahead of the server and outlive it.
    auto server = native::InstanceServer::start("vokaAppLock_Test", [&](const std::string& message) {
        const std::lock_guard<std::mutex> l(lock);
        received.push_back(message);
        arrived.notify_all();
    });
    ASSERT_NE(server, nullptr);

    // One byte over the limit is enough for the send to report failure.
    const std::string big(native::maxInstanceMessageBytes + 1, 'x');
    EXPECT_FALSE(native::sendToRunningInstance("vokaAppLock_Test", big));
    EXPECT_TRUE(native::sendToRunningInstance("vokaAppLock_Test", "Test/\"My Song.bvxedit\""));

    std::unique_lock<std::mutex> l(lock);
    // The predicate covers a message that arrived before the wait began, when its notification has
    // already passed.
    ASSERT_TRUE(
        arrived.wait_for(l, std::chrono::milliseconds(testsupport::waitLimitMs), [&] { return !received.empty(); }));
    // Comparing the whole vector also proves that nothing of the oversized message was delivered.
    EXPECT_EQ(received, std::vector<std::string> { "Test/\"My Song.bvxedit\"" });
    // The mutex is let go before the server is destroyed, so a callback still in progress can take
    // it and finish.
    l.unlock();

    server.reset();
    EXPECT_FALSE(native::sendToRunningInstance("vokaAppLock_Test", "nobody listens"));
}
