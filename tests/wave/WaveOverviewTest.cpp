/*
 * Checks how waveform overviews are built, cached as thumb files and drawn. A test writes a
 * generated WAV, has built() fetch the overview and wait for its background job, then inspects the
 * points, the thumb's bytes or the pixels that draw() leaves on a white image. The counter of
 * audio reads tells a thumb loaded from disk apart from one rebuilt from the audio. File times
 * matter too: the audio is backdated so that a thumb written now counts as newer. Drawing is
 * checked in both modes, from stored points when zoomed out and from the file's samples when
 * zoomed in.
 */
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/WaitLimit.h"
#include "tests/wave/CacheTestHelpers.h"
#include "wave/WaveOverview.h"

#include <sys/stat.h>

using namespace wavetests;

namespace
{

class WaveOverviewTest : public CacheTest
{
protected:
    void TearDown() override
    {
        // Removed before the base class tears down, so that no overview job outlives its test and
        // the next one starts with a fresh thread.
        OverviewThread::deleteInstanceForTesting();
        CacheTest::TearDown();
    }

    /** A stereo file: a full-scale sine on the left (or silence), a half-scale one on the right. */
    VOKA::File writeStereo(const std::string& name, int numFrames, double leftAmplitude = 0.99,
                           double rightAmplitude = 0.5)
    {
        // Supplies only the two channels at the right length; the loop below overwrites every
        // sample in them.
        Channels ch = sine16(2, numFrames, 200.0, 44100.0, 1.0);
        for (int i = 0; i < numFrames; ++i)
        {
            const double s = std::sin(2.0 * M_PI * 200.0 * i / 44100.0);
            // A 16-bit sample sits in the upper half of the int. The shift goes through unsigned
            // because shifting a negative signed value left was undefined before C++20.
            ch[0][(size_t) i] = (int) ((unsigned) (int) std::lround(leftAmplitude * 32767.0 * s) << 16);
            ch[1][(size_t) i] = (int) ((unsigned) (int) std::lround(rightAmplitude * 32767.0 * s) << 16);
        }
        const VOKA::File f = file(name);
        EXPECT_TRUE(writeAudio(f, formats().getWavFormat(), 16, 44100.0, ch));
        // the audio is older than any thumb made from it
        f.setLastModificationTime(VOKA::Time(VOKA::Time::getCurrentTime().toMilliseconds() - 60000));
        return f;
    }

    static VOKA::ReferencePtr<WaveOverview> built(const AudioFile& f)
    {
        VOKA::ReferencePtr<WaveOverview> o = WaveOverview::getOrCreateOverviewFor(f);
        // Asks without creating, as an overview that needs no background job may not have started
        // the thread. With no thread there is nothing to wait for.
        if (OverviewThread* t = OverviewThread::getInstanceWithoutCreating())
        {
            EXPECT_TRUE(t->waitForTask(o.get(), testsupport::waitLimitMs));
        }
        return o;
    }

    /** Draws into a white image in black; answers it. */
    static std::unique_ptr<VOKA::Image> draw(WaveOverview& o, int w, int h, double start, double secondsPerPixel,
                                             bool useLeft = true, bool useRight = true, float gain = 1.0f)
    {
        auto image = std::make_unique<VOKA::Image>(w, h, false);
        VOKA::GraphicsContext g(*image);
        g.fillAll(VOKA::Colour(0xffffffffu));
        g.setColour(VOKA::Colour(0xff000000u));
        o.drawChannels(g, 0, 0, w, h, start, secondsPerPixel, gain, gain, useLeft, useRight);
        return image;
    }

    // Anything not pure white counts, including faint antialiased edges; alpha is ignored.
    static bool isInk(const VOKA::Image& image, int x, int y)
    {
        return (image.getPixelAt(x, y).getARGB() & 0xffffff) != 0xffffff;
    }

    static int inkInColumn(const VOKA::Image& image, int x, int yFrom, int yTo)
    {
        int n = 0;
        for (int y = yFrom; y < yTo; ++y)
            n += isInk(image, x, y) ? 1 : 0;
        return n;
    }

    // Answers the number of inked pixels, not of rows; top and bottom receive the first and last
    // inked row. On an empty image it answers 0 with top at the height and bottom at -1, so check
    // the count before using them.
    static int inkRows(const VOKA::Image& image, int& top, int& bottom)
    {
        top = image.getHeight();
        bottom = -1;
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (isInk(image, x, y))
                {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    ++n;
                }
        return n;
    }
};

TEST_F(WaveOverviewTest, TenSecondsOfStereoMake1723PointsAndA6908ByteThumb)
{
    const AudioFile f(writeStereo("ten.wav", 441000), 0);
    VOKA::File thumb;
    {
        const auto o = built(f);
        EXPECT_TRUE(o->isFinished());
        // 441000 / 256 is 1722.66, so the last, partly filled point is counted as well.
        EXPECT_EQ(o->getNumPoints(), 1723);
        EXPECT_EQ(o->getSamplesPerPoint(), 256);
        thumb = o->getThumbnailFile();
        EXPECT_EQ(thumb, TempDirectory::getInstance()->getThumbnailFile(f));
        // 16 bytes of header plus 1723 points x 2 channels x 2 bytes, a minimum and a maximum
        // each: 16 + 6892 = 6908.
        EXPECT_EQ(thumb.getSize(), 6908);

        const auto bytes = bytesOf(thumb);
        EXPECT_EQ(audiotests::be32At(bytes, 0), 0xFF11FF22u);
        EXPECT_EQ(audiotests::be32At(bytes, 4), 2u);
        // point 10 of a full-scale left channel and a half-scale right one
        EXPECT_LE((signed char) bytes[16 + 20], -100);
        EXPECT_GE((signed char) bytes[16 + 21], 100);
        // The channels are stored one after the other, so the right one starts 1723 x 2 bytes
        // after the header, and its point 10 has its maximum at offset 21. Half of 127 is about
        // 63. A 200 Hz cycle lasts 220.5 samples, less than a point's 256, so each full point sees
        // both peaks.
        EXPECT_NEAR((signed char) bytes[16 + 1723 * 2 + 21], 63, 2);
    }

    // The first overview's reference ended with the block above, so the next request has to use
    // the thumb; an unchanged read count proves that the audio was not touched.
    const int reads = WaveOverview::getNumAudioReadsForTesting();
    const auto again = built(f);
    EXPECT_TRUE(again->isFinished());
    EXPECT_EQ(again->getNumPoints(), 1723);
    EXPECT_EQ(WaveOverview::getNumAudioReadsForTesting(), reads);
}

TEST_F(WaveOverviewTest, OneOverviewPerFile)
{
    const AudioFile f(writeStereo("a.wav", 44100), 0);
    const auto a = built(f);
    // A separate AudioFile object for the same path, so the match has to come from the file and
    // not from the object passed in.
    const auto b = WaveOverview::getOrCreateOverviewFor(AudioFile(f.getFile(), 0));
    EXPECT_EQ(a.get(), b.get());
}

TEST_F(WaveOverviewTest, UnusableThumbsAreRebuiltAndNeverReadOutOfBounds)
{
    const AudioFile f(writeStereo("ten.wav", 441000), 0);
    const VOKA::File thumb = TempDirectory::getInstance()->getThumbnailFile(f);

    // Builds a thumb of four big-endian words followed by filler. Ten points of two channels need
    // 10 x 2 x 2 = 40 extra bytes.
    auto header = [](unsigned magic, unsigned channels, unsigned perPoint, unsigned points, size_t extra) {
        audiotests::Bytes b;
        audiotests::appendBe32(b, magic);
        audiotests::appendBe32(b, channels);
        audiotests::appendBe32(b, perPoint);
        audiotests::appendBe32(b, points);
        b.resize(b.size() + extra, 0x7f);
        return b;
    };
    struct Case
    {
        const char* what;
        audiotests::Bytes bytes;
        bool older;
    };
    // Apart from the three-byte file, each case spoils one thing. 39 bytes is one too few, and 17
    // channels of one point need just 34 of the 40 bytes, so only the channel count is wrong. 16 x
    // 0x08000000 x 2 is 2^32, which wraps to 0 in 32 bits; 2 x 0x7FFFFFFF x 2 wraps to -4. Either
    // could pass a size check done in 32 bits.
    const Case cases[] = {
        { "older than its audio", header(0xFF11FF22u, 2, 256, 10, 40), true },
        { "wrong magic", header(0xFF11FF23u, 2, 256, 10, 40), false },
        { "short", header(0xFF11FF22u, 2, 256, 10, 39), false },
        { "header only", audiotests::Bytes { 0xFF, 0x11, 0xFF }, false },
        { "no channels", header(0xFF11FF22u, 0, 256, 10, 40), false },
        { "17 channels", header(0xFF11FF22u, 17, 256, 1, 40), false },
        { "negative channels", header(0xFF11FF22u, 0xFFFFFFFFu, 256, 10, 40), false },
        { "negative points", header(0xFF11FF22u, 2, 256, 0x80000000u, 40), false },
        { "no samples per point", header(0xFF11FF22u, 2, 0, 10, 40), false },
        { "size that wraps", header(0xFF11FF22u, 16, 256, 0x08000000u, 40), false },
        { "negative size", header(0xFF11FF22u, 2, 256, 0x7FFFFFFFu, 40), false },
    };

    for (const Case& c : cases)
    {
        audiotests::writeWholeFile((const char*) thumb.fullPath, c.bytes);
        // a second link keeps the old file: the rebuilt one must be a new file
        const VOKA::File link = file("old.thumb");
        (void) link.deleteFile();
        // link() fails if the new name already exists, hence the deletion of the previous round's
        // link.
        ASSERT_EQ(::link((const char*) thumb.fullPath, (const char*) link.fullPath), 0);
        const VOKA::int64 now = VOKA::Time::getCurrentTime().toMilliseconds();
        // The audio is dated 60 seconds back, so 120 seconds back makes the thumb older than it.
        // In the other cases the thumb is newer and only its contents can rule it out.
        thumb.setLastModificationTime(VOKA::Time(c.older ? now - 120000 : now));

        const auto o = built(f);
        EXPECT_TRUE(o->isFinished()) << c.what;
        EXPECT_EQ(o->getNumPoints(), 1723) << c.what;
        EXPECT_EQ(thumb.getSize(), 6908) << c.what;
        // The hard link still shows the old bytes, so the rebuild replaced the file instead of
        // writing into it.
        EXPECT_EQ(bytesOf(link), c.bytes) << c.what;
        const auto image = draw(*o, 200, 60, 0.0, 0.05);
        int top, bottom;
        EXPECT_GT(inkRows(*image, top, bottom), 0) << c.what;
    }
}

TEST_F(WaveOverviewTest, AChangedFileIsRebuilt)
{
    const AudioFile f(writeStereo("a.wav", 44100), 0);
    const auto o = built(f);
    const int reads = WaveOverview::getNumAudioReadsForTesting();

    WaveOverview::fileChanged(f);
    EXPECT_FALSE(o->getThumbnailFile().existsAsFile() && o->isFinished());
    OverviewThread::getInstance()->waitForTask(o.get(), testsupport::waitLimitMs);
    EXPECT_TRUE(o->isFinished());
    // More reads mean that the points came from the audio again and not from the old thumb.
    EXPECT_GT(WaveOverview::getNumAudioReadsForTesting(), reads);
}

TEST_F(WaveOverviewTest, AShortFileIsFinishedAtOnceAndDrawnOnlyInFileMode)
{
    const AudioFile f(writeStereo("short.wav", 4410), 0);
    // Fetched without built(), so nothing waits here: the overview must already be finished when
    // it is returned.
    const auto o = WaveOverview::getOrCreateOverviewFor(f);
    EXPECT_TRUE(o->isFinished());
    EXPECT_EQ(o->getNumPoints(), 0);
    EXPECT_EQ(o->getSamplesPerPoint(), 1024);

    int top, bottom;
    // 1024 / (4 x 44100) = 5.8 ms per pixel is the border
    EXPECT_EQ(inkRows(*draw(*o, 100, 40, 0.0, 0.01), top, bottom), 0);
    EXPECT_GT(inkRows(*draw(*o, 100, 40, 0.0, 0.001), top, bottom), 0);
}

TEST_F(WaveOverviewTest, OnlyTheRightChannelFillsTheHeight)
{
    // left silent, right full scale
    const AudioFile f(writeStereo("right.wav", 44100, 0.0, 0.99), 0);
    const auto o = built(f);

    int top, bottom;
    // 200 pixels at 5 ms cover the whole second of audio.
    const auto right = draw(*o, 200, 100, 0.0, 0.005, false, true);
    ASSERT_GT(inkRows(*right, top, bottom), 0);
    // full scale at combined gain 2 reaches half the height from the middle
    EXPECT_LE(top, 2);
    EXPECT_GE(bottom, 97);

    // both channels: the right one lives in the lower half only
    const auto both = draw(*o, 200, 100, 0.0, 0.005);
    ASSERT_GT(inkRows(*both, top, bottom), 0);
    // With both channels shown each gets half the height, so ink from row 50 down belongs to the
    // right one.
    EXPECT_GE(top, 50);

    // only the left: silence, nothing above the threshold
    EXPECT_EQ(inkRows(*draw(*o, 200, 100, 0.0, 0.005, true, false), top, bottom), 0);
}

TEST_F(WaveOverviewTest, TinyColumnsAreSkippedInOverviewModeButNotInFileMode)
{
    const AudioFile f(writeStereo("quiet.wav", 44100, 0.0, 0.0), 0);
    const auto o = built(f);
    int top, bottom;
    // Both channels are silent, so every column falls below the height worth drawing.
    EXPECT_EQ(inkRows(*draw(*o, 100, 40, 0.0, 0.01), top, bottom), 0);

    const auto fileMode = draw(*o, 100, 40, 0.0, 0.0001);
    // Zoomed in to about 4.4 samples per pixel, silence still shows as a line, so every column
    // needs ink in the upper (left) and the lower (right) half.
    for (int x = 0; x < 100; ++x)
    {
        EXPECT_GE(inkInColumn(*fileMode, x, 0, 20), 1) << x;
        EXPECT_GE(inkInColumn(*fileMode, x, 20, 40), 1) << x;
    }
}

TEST_F(WaveOverviewTest, DrawingOutsideTheFileStaysInside)
{
    const AudioFile f(writeStereo("a.wav", 44100), 0);
    const auto o = built(f);
    // Nothing is asserted; reaching the end is the test. The file lasts one second, so -0.01 and
    // 0.99 straddle its ends at the wider zooms, and 1e12 seconds gives sample positions far
    // beyond a 32-bit int.
    for (double start : { -5.0, -0.01, 0.99, 3.0, 1.0e12 })
        for (double spp : { 1.0e-6, 0.001, 0.05, 10.0 })
            draw(*o, 50, 30, start, spp);
}

TEST_F(WaveOverviewTest, APictureAtSeveralZooms)
{
    const AudioFile f(writeStereo("ten.wav", 441000, 0.9, 0.4), 0);
    const auto o = built(f);
    // Each strip is 600 pixels wide and shows 10 s, 1 s, 0.1 s and 5 ms. The last is exactly one
    // cycle at 200 Hz.
    const double zooms[] = { 10.0 / 600, 1.0 / 600, 0.1 / 600, 0.005 / 600 };
    VOKA::Image sheet(600, 4 * 80, false);
    {
        VOKA::GraphicsContext g(sheet);
        g.fillAll(VOKA::Colour(0xffffffffu));
        g.setColour(VOKA::Colour(0xff204080u));
        // Strips start 80 rows apart but are 78 high, 39 for each channel, which leaves a gap of
        // two rows between them.
        for (int i = 0; i < 4; ++i)
            o->drawChannels(g, 0, i * 80, 600, 78, 0.0, zooms[i], 1.0f, 1.0f, true, true);
    }
    EXPECT_FALSE(testsupport::writeImageToPng(sheet, "wave_overview_zooms").empty());

    // Zoomed out, each channel is a solid band as tall as its level: the
    // louder left one far taller than the right.
    for (int band : { 0, 1 })
        for (int x : { 5, 300, 590 })
        {
            const int left = inkInColumn(sheet, x, band * 80, band * 80 + 39);
            const int right = inkInColumn(sheet, x, band * 80 + 39, band * 80 + 78);
            EXPECT_GT(left, 25) << band << "," << x;
            EXPECT_GT(right, 8) << band << "," << x;
            // The levels are 0.9 and 0.4, a ratio of 2.25, so asking for more than 1.5 leaves room
            // for rounding.
            EXPECT_GT(left, right * 3 / 2) << band << "," << x;
        }

    // Zoomed in, a line: thin in each column, and at one cycle over the width
    // above the middle on the way up and below it on the way down.
    const VOKA::Colour wave(0xff204080u);
    for (int x : { 37, 150, 333 })
        EXPECT_LT(testsupport::countPixelsNear(sheet, { x, 160, 1, 39 }, wave, 80), 12) << x;
    // The fourth strip starts at row 240 and its left channel is 39 high, so the centre line is
    // row 259. The checks leave a margin of two rows around it for the line's thickness.
    const int middle = 240 + 39 / 2;
    // Column 150 is a quarter of the 600-pixel cycle, the sine's peak; column 450 is three
    // quarters, its trough.
    EXPECT_TRUE(testsupport::regionContainsColour(sheet, { 150, 240, 1, middle - 2 - 240 }, wave, 80));
    EXPECT_FALSE(testsupport::regionContainsColour(sheet, { 150, middle + 2, 1, 240 + 39 - middle - 2 }, wave, 80));
    EXPECT_TRUE(testsupport::regionContainsColour(sheet, { 450, middle + 2, 1, 240 + 39 - middle - 2 }, wave, 80));
    EXPECT_FALSE(testsupport::regionContainsColour(sheet, { 450, 240, 1, middle - 2 - 240 }, wave, 80));
}

} // namespace
