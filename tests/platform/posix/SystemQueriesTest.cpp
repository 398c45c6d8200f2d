#include "platform/posix/SystemQueries.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>

using namespace platform::posix;

TEST(SystemQueries, MachineFactsAreSane)
{
    EXPECT_GT(physicalMemoryBytes(), 64LL * 1024 * 1024);
    EXPECT_GE(pageSize(), 512);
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
