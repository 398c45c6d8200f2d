/*
 * Makes reads of one chosen file fail from a byte offset on. The constructor records the file's
 * identity and installs limitRead, which answers how many bytes each read may take; the target
 * sits in file-level variables, hence one object at a time.
 */
#include "tests/support/FailingReads.h"

#include "platform/posix/FileCalls.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace testsupport
{
namespace
{
// Read by the hook on whatever thread reads the file.
std::atomic<bool> armed { false };
dev_t device = 0;
ino_t inode = 0;
std::int64_t failAt = 0;
std::atomic<int> faults { 0 };

int limitRead(std::FILE* handle, int count)
{
    struct stat st;
    // Device and inode identify the file whatever path it was opened by.
    if (!armed.load() || fstat(fileno(handle), &st) != 0 || st.st_dev != device || st.st_ino != inode)
        return count;
    const std::int64_t position = ftello(handle);
    if (position < 0 || position + count <= failAt)
        return count;
    ++faults;
    // With failAt 100, a read of 50 at 80 is cut to 20, and the next, at 100, gets -1.
    return position >= failAt ? -1 : static_cast<int>(failAt - position);
}
} // namespace

FailingReads::FailingReads(const std::string& path, std::int64_t failAtOffset)
{
    struct stat st;
    // Checked before arming: a constructor that throws runs no destructor to disarm.
    if (stat(path.c_str(), &st) != 0)
        throw std::runtime_error("no file to fail: " + path);
    if (armed.exchange(true))
        throw std::logic_error("one FailingReads at a time");
    device = st.st_dev;
    inode = st.st_ino;
    failAt = failAtOffset;
    faults = 0;
    platform::posix::setReadFaultHook(limitRead);
}

FailingReads::~FailingReads()
{
    platform::posix::setReadFaultHook(nullptr);
    armed = false;
}

int FailingReads::faultsMade() const { return faults.load(); }

} // namespace testsupport
