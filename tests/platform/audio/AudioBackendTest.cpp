#include "platform/audio/AudioBackend.h"

#include "platform/audio/HeadlessAudioBackend.h"

#include <gtest/gtest.h>

using namespace platform::audio;

// Callers keep per-backend state (a MIDI client, a listed-devices flag) keyed
// by the generation: a new backend at an old one's address must still count as new.
TEST(AudioBackendChoice, EveryInstallIsANewGenerationAndTheReplacedOneIsAnswered)
{
    HeadlessBackend first, second;
    Backend* original = setBackend(&first);
    const uint64_t withFirst = getBackendGeneration();
    EXPECT_EQ(&getBackend(), &first);

    EXPECT_EQ(setBackend(&second), &first);
    EXPECT_EQ(&getBackend(), &second);
    EXPECT_NE(getBackendGeneration(), withFirst);

    const uint64_t withSecond = getBackendGeneration();
    EXPECT_EQ(setBackend(&second), &second); // the same one again
    EXPECT_NE(getBackendGeneration(), withSecond);

    setBackend(original);
    EXPECT_NE(&getBackend(), &second);
}
