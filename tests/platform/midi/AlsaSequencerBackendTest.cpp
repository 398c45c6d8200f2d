#include "platform/midi/AlsaSequencerBackend.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform::midi;

namespace
{
std::vector<std::string> logged;
void keepLine(const char* line) { logged.emplace_back(line); }
} // namespace

// Without /dev/snd/seq (containers, build machines) the backend must list
// nothing and say why, rather than fail later.
TEST(AlsaSequencerBackend, WithoutTheSequencerThereAreNoPortsAndTheLogSaysSo)
{
    struct stat st;
    const bool haveSequencer = ::stat("/dev/snd/seq", &st) == 0;

    logged.clear();
    setLogSink(&keepLine);
    {
        AlsaSequencerBackend backend;
        if (haveSequencer)
        {
            EXPECT_TRUE(backend.isAvailable());
            EXPECT_GE(backend.getNumberOfSources(), 0);
        }
        else
        {
            EXPECT_EQ(backend.getNumberOfSources(), 0);
            EXPECT_EQ(backend.getNumberOfDestinations(), 0);
            EXPECT_EQ(backend.getSource(0), 0u);
            EXPECT_FALSE(backend.isAvailable());
            ClientRef client = 0;
            EXPECT_EQ(backend.createClient("x", client), status::serverStartFailed);
            ASSERT_EQ(logged.size(), 1u); // said once, not at every call
            EXPECT_NE(logged[0].find("ALSA sequencer unavailable"), std::string::npos);
        }
    }
    setLogSink(nullptr);
}
