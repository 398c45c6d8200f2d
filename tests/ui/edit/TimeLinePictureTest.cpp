// The whole time line as a person sees it: a four-track edit painted into a PNG.

#include "tests/support/ImageWriter.h"
#include "tests/ui/edit/TimeLineFixture.h"
#include "tests/ui/edit/TimeLineScene.h"

#include "ui/edit/AutomationCurveEditor.h"
#include "ui/edit/CursorComponent.h"
#include "ui/edit/FrozenTrackCover.h"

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
}
