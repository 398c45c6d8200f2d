/*
 * Checks the system query functions against independent sources: the kernel's own calls for the
 * file limit, the clocks and page residency, and fixed bounds for facts that differ between
 * machines. Failure paths are covered too, such as libraries that cannot be opened and a request
 * for zero bytes. One test covers the TempHome helper itself, because the library test relies on
 * it for a scratch file.
 */
#include "platform/posix/SystemQueries.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <ctime>

#include <cstdlib>
#include <fstream>
#include <vector>

using namespace platform::posix;

TEST(SystemQueries, MachineFactsAreSane)
{
    EXPECT_GT(physicalMemoryBytes(), 64LL * 1024 * 1024);
    EXPECT_GE(pageSize(), 512);
    // A power of two has a single set bit, which n & (n - 1) clears: 4096 & 4095 is 0, while 4097
    // & 4096 leaves 4096.
    EXPECT_EQ(pageSize() & (pageSize() - 1), 0) << "page size is a power of two";
    EXPECT_EQ(operatingSystemName().rfind("Linux", 0), 0u);
    EXPECT_GE(numberOfProcessors(), 1);
}

TEST(SystemQueries, OpenFileLimitReachesTheHardLimit)
{
    ASSERT_TRUE(raiseOpenFileLimit());
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
}

TEST(SystemQueries, ClocksAgreeWithTheSystem)
{
    timespec boot {};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double bootUs = static_cast<double>(boot.tv_sec) * 1e6 + static_cast<double>(boot.tv_nsec) / 1e3;
    EXPECT_NEAR(static_cast<double>(uptimeMicroseconds()), bootUs, 1e6) << "counts time spent suspended";

    // std::time drops the fraction of a second, so the two may differ by almost 1000 ms even when
    // both are right.
    EXPECT_NEAR(static_cast<double>(wallClockMillis()), static_cast<double>(std::time(nullptr)) * 1000.0, 2000.0);

    EXPECT_EQ(highResolutionTicksPerSecond(), 1000000000);
    const int64_t a = highResolutionTicks();
    const uint64_t u = uptimeMicroseconds();
    sleepMilliseconds(0);
    yieldProcessor();
    EXPECT_GE(highResolutionTicks(), a);
    EXPECT_GE(uptimeMicroseconds(), u);
}

TEST(SystemQueries, CodeLibrariesFailCleanly)
{
    EXPECT_EQ(openCodeLibrary(""), nullptr);
    EXPECT_EQ(openCodeLibrary("/nonexistent/library.so"), nullptr);
    EXPECT_EQ(findCodeSymbol(nullptr, "malloc"), nullptr);
    closeCodeLibrary(nullptr);

    testsupport::TempHome home;
    std::ofstream(home.file("garbage.so")) << "not a shared object";
    EXPECT_EQ(openCodeLibrary(home.file("garbage.so")), nullptr);
}

TEST(TempHome, PointsHomeIntoAFreshFolderAndRestoresIt)
{
    // An unset HOME and an empty one both become "", so the comparison at the end does not tell
    // them apart.
    const std::string before = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    std::string inside;
    {
        testsupport::TempHome home;
        inside = home.path();
        EXPECT_EQ(std::string(std::getenv("HOME")), inside);
        std::ofstream(home.file("x.txt")) << "x";
    }
    EXPECT_EQ(std::string(std::getenv("HOME") != nullptr ? std::getenv("HOME") : ""), before);
    EXPECT_NE(access(inside.c_str(), F_OK), 0) << "folder removed";
}

TEST(SystemQueries, APreciseSleepNeverEndsBeforeItsMoment)
{
    // a moment already past returns at once; a moment ahead is never cut short
    sleepUntilUptimeMicroseconds(0);
    for (uint64_t ahead : { 1u, 300u, 1500u })
    {
        const uint64_t target = uptimeMicroseconds() + ahead;
        sleepUntilUptimeMicroseconds(target);
        EXPECT_GE(uptimeMicroseconds(), target) << ahead;
    }
}

TEST(SystemQueries, ResidentMemoryIsInPlaceBeforeUseAndZeroed)
{
    EXPECT_EQ(allocateResidentMemory(0), nullptr);

    // not a whole number of pages, so that the last part page counts too
    const size_t bytes = 4 * 1024 * 1024 + 100;
    auto* memory = static_cast<unsigned char*>(allocateResidentMemory(bytes));
    ASSERT_NE(memory, nullptr);

    // every page present before anything has touched it
    const size_t page = (size_t) pageSize();
    // Rounded up to whole pages: with 4096-byte pages, 4 MiB + 100 bytes need 1024 + 1 = 1025
    // entries.
    std::vector<unsigned char> present((bytes + page - 1) / page);
    // Has to come before the first read or write below, since touching a page would itself bring
    // it in.
    ASSERT_EQ(mincore(memory, bytes, present.data()), 0);
    size_t missing = 0;
    for (auto p : present)
        missing += (p & 1) == 0 ? 1 : 0;
    EXPECT_EQ(missing, 0u) << "of " << present.size() << " pages";

    size_t nonZero = 0;
    for (size_t i = 0; i < bytes; i += 64)
    {
        nonZero += memory[i] != 0 ? 1 : 0;
        memory[i] = 0x5A;
    }
    // The loop's steps of 64 miss the last byte, which lies in the part page.
    nonZero += memory[bytes - 1] != 0 ? 1 : 0;
    memory[bytes - 1] = 0x5A;
    EXPECT_EQ(nonZero, 0u);
    releaseResidentMemory(memory, bytes);
}
