// The whole time line as a person sees it: a four-track edit painted into a PNG.

#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/ui/edit/TimeLineFixture.h"
#include "tests/ui/edit/TimeLineScene.h"

#include "ui/edit/AutomationCurveEditor.h"
#include "ui/edit/CursorComponent.h"
#include "ui/edit/FrozenTrackCover.h"
#include "ui/edit/StripComponent.h"
#include "model/Clip.h"
#include "model/Track.h"
#include "wave/WaveAudioStrip.h"

#include "library/graphics/Colours.h"
#include "library/graphics/Font.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
class PictureTest : public timeline::TimeLineTest
{
protected:
    timeline::TimeLineScene scene { home };

    void SetUp() override
    {
        showTimeLine(scene.makeEdit(), 1280, 800, 40.0);
        scene.fill(*edit, *strip, window, [this] { settle(); });
    }

    void TearDown() override
    {
        scene.clear();
        TimeLineTest::TearDown();
        DeviceManager::resetForTesting();
    }
};
} // namespace

TEST_F(PictureTest, AFourTrackEditAt1280By800)
{
    // what the picture should show, checked before it is written
    EXPECT_GE(clipArea(0).getNumClipsWithoutStrip(), 1);
    EXPECT_TRUE(row(2).getFrozenCover()->isVisible());
    EXPECT_TRUE(clipArea(3).getAutomationEditor()->isVisible());
    EXPECT_TRUE(holder().isLassoActive());
    EXPECT_TRUE(strip->getCursorLine()->isVisible());

    const std::string path = testsupport::writeComponentToPng(*strip, "time_line_1280x800");
    EXPECT_FALSE(path.empty());

    auto picture = testsupport::paintComponent(*strip);
    ASSERT_NE(picture, nullptr);
    // every track writes its name beside its clips
    for (int i = 0; i < 4; ++i)
    {
        const auto at = testsupport::boundsWithin(row(i), *strip);
        auto* warning = row(i).getWarning();
        const int nameWidth = (int) std::lround(0.95 * (warning->isVisible() ? warning->getX() : clipArea(i).getX()));
        const Font font(std::min(16.0f, 0.8f * (float) at.getHeight()), Font::plain);
        EXPECT_GT(testsupport::fittedTextMatch(*picture, (const char*) track(i).getName(), font, Colours::black,
                                               Rectangle(at.getX(), at.getY(), nameWidth, at.getHeight()),
                                               Justification::centredRight, 3, 0.7f),
                  0.8)
            << "track " << i;
    }
    // every clip in sight draws its content: a wave clip wide enough for a
    // strip its waveform (in its own colour), any other not a bare block
    int clipsSeen = 0;
    for (auto* shown : StripManager::getInstance()->getStrips())
    {
        if (!shown->isShowing() || !shown->hasClip()) // the recording strip has none
            continue;
        const auto at = testsupport::boundsWithin(*shown, *strip);
        Clip& clip = shown->getClip();
        SCOPED_TRACE((const char*) clip.getName());
        if (dynamic_cast<WaveAudioStrip*>(shown) != nullptr && shown->getWidth() > 16 && !clip.getTrack()->isFrozen())
        {
            const Colour wave(clip.getColour().getHue(), 0.9f, 0.5f, 1.0f);
            EXPECT_GT(testsupport::countPixelsNear(*picture, at, wave, 40), at.getWidth() * at.getHeight() / 10)
                << testsupport::describeRegion(*picture, at);
        }
        else
        {
            EXPECT_GE(testsupport::countDistinctColours(*picture, at), 8) << testsupport::describeRegion(*picture, at);
        }
        ++clipsSeen;
    }
    EXPECT_GE(clipsSeen, 5); // all but the narrow block and the frozen track's
}
