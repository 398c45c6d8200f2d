#include "platform/launch/Launcher.h"

#include <gtest/gtest.h>

using namespace platform::launch;

namespace
{

/** Puts a recording backend in place for one test. */
struct Recording
{
    Recording() { setBackend(&recorder); }
    ~Recording() { setBackend(nullptr); }
    RecordingBackend recorder;
};

} // namespace

TEST(Launcher, OpensThroughXdgOpenWithOneArgument)
{
    Recording r;
    const std::string tricky = "/home/u/my song; rm -rf ~ $(reboot).wav";
    EXPECT_TRUE(openWithDefaultApplication(tricky));
    ASSERT_EQ(r.recorder.starts.size(), 1u);
    EXPECT_EQ(r.recorder.starts[0], (std::vector<std::string> { "xdg-open", tricky }));

    r.recorder.result = false;
    EXPECT_FALSE(openWithDefaultApplication("https://example.org/"));
    EXPECT_EQ(r.recorder.starts.size(), 2u);
}

TEST(Launcher, RefusesTargetsTheOpenerWouldReadAsOptions)
{
    Recording r;
    EXPECT_FALSE(openWithDefaultApplication(""));
    EXPECT_FALSE(openWithDefaultApplication("--manual"));
    EXPECT_TRUE(r.recorder.starts.empty());
}

TEST(Launcher, StartsOnlyProgramsGivenByAbsolutePath)
{
    Recording r;
    EXPECT_FALSE(startProgram("editor", { "/a.wav" }));
    EXPECT_TRUE(startProgram("/opt/editor/bin/editor", { "/a b.wav" }));
    ASSERT_EQ(r.recorder.starts.size(), 1u);
    EXPECT_EQ(r.recorder.starts[0], (std::vector<std::string> { "/opt/editor/bin/editor", "/a b.wav" }));
}

TEST(Launcher, SpawnBackendStartsRealProgramsAndReportsMissingOnes)
{
    SpawnBackend spawner;
    EXPECT_TRUE(spawner.start({ "true" }));
    EXPECT_FALSE(spawner.start({ "/nonexistent/program-xq" }));
    EXPECT_FALSE(spawner.start({}));
}

TEST(Launcher, HeadlessRunsRecordInsteadOfStarting)
{
    const char* old = std::getenv("BREVALUNE_PLATFORM");
    const std::string saved = old != nullptr ? old : "";
    setenv("BREVALUNE_PLATFORM", "headless", 1);
    setBackend(nullptr);
    EXPECT_NE(dynamic_cast<RecordingBackend*>(&backend()), nullptr);
    setenv("BREVALUNE_PLATFORM", "x11", 1);
    EXPECT_NE(dynamic_cast<SpawnBackend*>(&backend()), nullptr);
    if (old != nullptr)
        setenv("BREVALUNE_PLATFORM", saved.c_str(), 1);
    else
        unsetenv("BREVALUNE_PLATFORM");
}
