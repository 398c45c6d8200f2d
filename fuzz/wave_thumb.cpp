// ".thumb" overview files lying beside audio files come from outside: the
// header check and every drawing zoom must stay inside the loaded points.
#include "fuzz/FuzzHome.h"
#include "library/core/File.h"
#include "library/graphics/Colour.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "wave/AudioFile.h"
#include "wave/AudioFormatManager.h"
#include "wave/WaveOverview.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

/** A short stereo file (finished at once, so no overview thread runs) in a
    folder of our own that also serves as HOME. */
WaveOverview* makeOverview()
{
    const std::string folder = fuzzsupport::makeScratchFolder("/tmp/wave_thumb_fuzz_XXXXXX");
    setenv("HOME", folder.c_str(), 1);

    const VOKA::File f((std::string(folder) + "/short.wav").c_str());
    {
        AudioFile out(f, 0);
        if (!out.openForWriting(AudioFormatManager::getInstance()->getWavFormat(), 2, 44100.0, 16))
            std::abort();
        static int left[8820], right[8820];
        for (int i = 0; i < 8820; ++i)
        {
            left[i] = (int) ((unsigned) (int) (20000.0 * std::sin(i * 0.03)) << 16);
            right[i] = (int) ((unsigned) (int) (9000.0 * std::sin(i * 0.011)) << 16);
        }
        const int* channels[2] = { left, right };
        if (!out.appendRaw(channels, 8820) || !out.finishWriting())
            std::abort();
    }

    auto* o = new WaveOverview(AudioFile(f, 0));
    o->incReferenceCount(); // kept for the whole run
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static WaveOverview* overview = makeOverview();
    static VOKA::Image image(64, 32, false);

    overview->loadThumbData(data, (VOKA::int64) size);

    VOKA::GraphicsContext g(image);
    g.fillAll(VOKA::Colour(0xffffffffu));
    g.setColour(VOKA::Colour(0xff000000u));
    const double zooms[] = { 1.0e-5, 0.0001, 0.004, 0.01, 0.1, 3.0 };
    const double starts[] = { -0.05, 0.0, 0.15 };
    int i = 0;
    for (double spp : zooms)
        for (double start : starts)
        {
            const bool useLeft = (i & 1) == 0, useRight = (i & 2) == 0;
            overview->drawChannels(g, 0, 0, 64, 32, start, spp, 1.0f, 0.5f, useLeft, useRight);
            ++i;
        }
    return 0;
}
