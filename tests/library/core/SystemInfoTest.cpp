/*
 * Checks the library's view of the machine against direct calls to the C library and the kernel:
 * system name, page size, memory, open-file limit, tick rate, standard output and shared
 * libraries. Expected values are mostly worked out again from the same system sources, so the
 * tests hold on different Linux machines. The open-file limit and the tick rate belong to the
 * whole process, so that test saves both before it disturbs them.
 */
#include "library/core/CodeLibrary.h"
#include "library/core/DebugOutput.h"
#include "library/core/SystemInfo.h"
#include "library/core/Time.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <string>

using namespace VOKA;

TEST(SystemInfo, MachineFacts)
{
    utsname names {};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(SystemInfo::operatingSystemName(), String((std::string(names.sysname) + " " + names.release).c_str()));
    EXPECT_TRUE(SystemInfo::operatingSystemName().startsWith("Linux"));

    EXPECT_EQ(SystemInfo::memoryPageSize(), static_cast<int>(sysconf(_SC_PAGESIZE)));

    // The cast makes the product 64-bit. The shift by 20 divides by 1048576 and drops the
    // remainder, so 4096 bytes short of 2048 MB gives 2047.
    const int64 bytes = static_cast<int64>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    EXPECT_EQ(SystemInfo::physicalMemoryMegabytes(), static_cast<int>(bytes >> 20));
    EXPECT_GT(SystemInfo::physicalMemoryMegabytes(), 64);
}

TEST(SystemInfo, InitialisePlatformRaisesTheOpenFileLimitAndRecordsTheTickRate)
{
    rlimit original {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    // Lowering the soft limit first gives the call something to raise. With a hard limit under 64,
    // setrlimit would refuse a soft limit of 64.
    if (original.rlim_max > 64)
    {
        rlimit lowered = original;
        lowered.rlim_cur = 64;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }

    const int64 rate = Time::getHighResolutionTicksPerSecond();
    // A false rate is stored so that the later match with the saved one proves
    // initialisePlatform() recorded it again.
    Time::recordHighResolutionTicksPerSecond(12345);
    EXPECT_EQ(Time::getHighResolutionTicksPerSecond(), 12345);

    SystemInfo::initialisePlatform();

    rlimit now {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, original.rlim_max) << "soft limit raised to the hard limit";
    EXPECT_EQ(now.rlim_max, original.rlim_max);
    EXPECT_EQ(Time::getHighResolutionTicksPerSecond(), rate);
    EXPECT_EQ(rate, 1000000000);

    setrlimit(RLIMIT_NOFILE, &original);
}

TEST(DebugOutput, WritesLinesVerbatim)
{
    testing::internal::CaptureStdout();
    DebugOutput::writeLine("100%d done");
    DebugOutput::writeLine(String());
    // 2.25 is exact in binary, so "%.1f" meets a true tie and rounds to the even digit, 2.2.
    DebugOutput::writeFormattedLine("%d-%s-%.1f", 3, "x", 2.25);
    DebugOutput::writeFormattedLine("%s", std::string(300, 'a').c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100%d done\n\n3-x-2.2\n" + std::string(300, 'a') + "\n");
}

TEST(CodeLibrary, LoadsALibraryAndFindsItsSymbols)
{
    // Find where the system keeps the maths library.
    void* probe = dlopen("libm.so.6", RTLD_NOW);
    ASSERT_NE(probe, nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(probe, RTLD_DI_LINKMAP, &map), 0);
    // The link map belongs to the loaded library, so its name is read before dlclose().
    const String path(map->l_name);
    dlclose(probe);
    ASSERT_TRUE(path.startsWithChar('/')) << path.toCString();

    const int32 handle = CodeLibrary::open(path);
    ASSERT_NE(handle, 0);
    // Opening the same path twice must give two separate handles, so that closing one leaves the
    // other usable.
    const int32 second = CodeLibrary::open(path);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, handle);

    using Cosine = double (*)(double);
    const auto cosine = reinterpret_cast<Cosine>(CodeLibrary::findSymbol(handle, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(CodeLibrary::findSymbol(handle, "noSuchSymbolAnywhere"), nullptr);
    EXPECT_EQ(CodeLibrary::findSymbol(handle, ""), nullptr);

    CodeLibrary::close(handle);
    EXPECT_EQ(CodeLibrary::findSymbol(handle, "cos"), nullptr) << "a closed handle finds nothing";
    EXPECT_NE(CodeLibrary::findSymbol(second, "cos"), nullptr);
    CodeLibrary::close(second);
    CodeLibrary::close(second);
    CodeLibrary::close(0);
}

TEST(CodeLibrary, FailuresGiveZero)
{
    testsupport::TempHome home;
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // open() reads it.
    std::ofstream(home.file("garbage.so")) << "not a shared object";

    EXPECT_EQ(CodeLibrary::open(""), 0);
    EXPECT_EQ(CodeLibrary::open("/nonexistent/library.so"), 0);
    EXPECT_EQ(CodeLibrary::open(home.file("garbage.so").c_str()), 0);
    // dlopen() itself would find this name on its search path, as the test above relies on.
    EXPECT_EQ(CodeLibrary::open("libm.so.6"), 0) << "a bare name is a file here, not a search";
    EXPECT_EQ(CodeLibrary::findSymbol(0, "cos"), nullptr);
    EXPECT_EQ(CodeLibrary::findSymbol(12345, "cos"), nullptr);
}
