/*
 * Checks how the shared AudioFormatManager picks a format from a path or from a name, and what
 * becomes of the manager at shutdown. The two lookups fail differently: an unknown extension gives
 * null, while an unknown name gives AIFF. The first tests use the process-wide instance, so the
 * test that deletes it runs in a child process.
 */
#include "tests/wave/WaveTestHelpers.h"

#include "library/core/DeletedAtShutdown.h"

#include <unistd.h>

using namespace VOKA;
using namespace wavetests;

TEST(AudioFormatManagerTest, FindsFormatsByExtensionInAnyCase)
{
    AudioFormatManager& m = *AudioFormatManager::getInstance();
    struct Case
    {
        const char* name;
        const char* format;
    };
    // Only the last extension counts, and it needs its dot: "/x/a.wav.txt" and "/x/wav" both find
    // nothing. Matching uses the path alone, so these files need not exist.
    const Case cases[] = {
        { "/x/a.aiff", "AIFF file" },
        { "/x/a.AIF", "AIFF file" },
        { "/x/a.wav", "WAV file" },
        { "/x/a.WaV", "WAV file" },
        { "/x/a.freeze", "Brevalune audio file" },
        { "/x/a.BVXAUDIO", "Brevalune audio file" },
        { "/x/a.ogg", "Ogg-Vorbis file" },
        { "/x/a.OGG", "Ogg-Vorbis file" },
        { "/x/a.mp3", nullptr },
        { "/x/a", nullptr },
        { "/x/wav", nullptr },
        { "/x/a.wav.txt", nullptr },
    };
    for (const auto& c : cases)
    {
        AudioFileFormat* f = m.findFormatForFile(File(c.name));
        if (c.format == nullptr)
            EXPECT_EQ(f, nullptr) << c.name;
        else
        {
            // ASSERT, because the next line dereferences f.
            ASSERT_NE(f, nullptr) << c.name;
            EXPECT_EQ(f->getFormatName(), String(c.format)) << c.name;
        }
    }
}

TEST(AudioFormatManagerTest, NamesFallBackToAiffAndBuiltInsAreReachable)
{
    AudioFormatManager& m = *AudioFormatManager::getInstance();
    EXPECT_EQ(m.findFormatByName("WAV file"), m.getWavFormat());
    EXPECT_EQ(m.findFormatByName("Brevalune audio file"), m.getFloatFormat());
    EXPECT_EQ(m.findFormatByName("Ogg-Vorbis file")->getFormatName(), String("Ogg-Vorbis file"));
    EXPECT_EQ(m.findFormatByName("wav file"), m.getAiffFormat()); // names are case-sensitive
    EXPECT_EQ(m.findFormatByName("MP3 file"), m.getAiffFormat());
    EXPECT_EQ(m.findFormatByName(""), m.getAiffFormat());

    // The order matters, AIFF before WAV. The float and Ogg formats can be found by name but are
    // not offered here.
    ASSERT_EQ(m.getWritableFormats().size(), 2);
    EXPECT_EQ(m.getWritableFormats()[0], m.getAiffFormat());
    EXPECT_EQ(m.getWritableFormats()[1], m.getWavFormat());
    EXPECT_TRUE(m.findFormatByName("Ogg-Vorbis file")->isCompressed());
    EXPECT_EQ(m.findFormatByName("Ogg-Vorbis file")->createWriterFor(nullptr, 44100.0, 2, 16), nullptr);
}

// The child first obtains the manager, so that deleteAll() has one to delete, then asks again and
// reports through its exit code: 0 if the answer is null. _exit skips static destructors and exit
// handlers, which would otherwise run after everything was already deleted.
TEST(AudioFormatManagerDeathTest, NotMadeAgainAfterShutDownDeletedIt)
{
    // in a child process, so the other tests keep their manager
    EXPECT_EXIT(
        {
            ASSERT_NE(AudioFormatManager::getInstance(), nullptr);
            DeletedAtShutdown::deleteAll();
            _exit(AudioFormatManager::getInstance() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
