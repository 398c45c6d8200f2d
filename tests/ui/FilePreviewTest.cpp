// The file chooser's preview panel: what it says about a file, what it plays
// and when, the auto-play setting, the transport it holds, and the choosers
// that show it.

#include "library/gui/FileChooserDialog.h"
#include "misc/UserSettings.h"
#include "model/Clip.h"
#include "platform/filechooser/FileChooserService.h"
#include "playback/audionodes/ClickNode.h"
#include "tests/support/EventSynthesiser.h"
#include "library/graphics/GraphicsContext.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/WaveEditFixtures.h"
#include "tests/ui/PreviewTestSupport.h"
#include "ui/FilePreviewComponent.h"
#include "ui/StandardButton.h"

#include <functional>
#include <memory>

using namespace previewtest;
using VOKA::String;

namespace
{
// At 44.1 kHz the half second matters: the description test expects the panel to show "length = 1
// sec", so the length text drops the fraction instead of rounding 1.5 up.
constexpr int patternFrames = 66150; // 1.5 s

// Auto-play is a stored user setting that outlives a panel, so the fixture turns it on before each
// test and again afterwards; a test that wants silence on selection turns it off before it picks a
// file.
class FilePreviewTest : public PreviewTest
{
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so that everything below runs while the
        // base fixture is up.
        PreviewTest::SetUp();
        UserSettings::getInstance()->setBool("audioPreviewAutoPlay", true);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test starts
        // without its sample file.
        ASSERT_TRUE(writePatternWav(homeFile("drums.wav"), 2, rate, patternFrames));
        loadWholeFile(AudioFile(homeFile("drums.wav"), 0));
    }

    void TearDown() override
    {
        // Destroying the panel gives back its hold on the transport and stops the play head, so it
        // has to happen before the base is torn down.
        panel.reset();
        UserSettings::getInstance()->setBool("audioPreviewAutoPlay", true);
        PreviewTest::TearDown();
    }

    // The reference stays good until panel is reset or replaced. The assignment builds the new
    // panel before it destroys the old one, so a test that wants one strictly after the other
    // resets panel first.
    FilePreviewComponent& makePanel()
    {
        panel = std::make_unique<FilePreviewComponent>();
        panel->setBounds(40, 40, FilePreviewComponent::panelWidth, 300);
        panel->setVisible(true);
        panel->addToDesktop(0);
        pump.dispatchPending();
        return *panel;
    }

    /** Pumps until the play head's lead-in is over; answers what followed. */
    std::vector<float> heardAfterLeadIn(int blocks, int channel, int& lead)
    {
        // The leading zeros are counted into lead and cut off, so element 0 of the result is the
        // first non-zero sample played. If all was silence, lead is the whole length and the
        // result is empty, which is why callers assert a minimum size before they compare.
        const auto heard = playBlocks(blocks, channel);
        const auto first = std::find_if(heard.begin(), heard.end(), [](float v) { return v != 0.0f; });
        lead = (int) (first - heard.begin());
        return std::vector<float>(first, heard.end());
    }

    testsupport::EventSynthesiser input { pump };
    std::unique_ptr<FilePreviewComponent> panel;
};
} // namespace

TEST_F(FilePreviewTest, AnAudioFileIsDescribedByNameFormatBitsChannelsRateAndLength)
{
    // With auto-play off, a selection should only describe the file, so the play head must still
    // be idle at the end of each case.
    UserSettings::getInstance()->setBool("audioPreviewAutoPlay", false);
    // 22050 frames a second for 75 seconds, to get a length with both a minute and a seconds part.
    ASSERT_TRUE(writePatternWav(homeFile("voice.wav"), 1, 22050.0, 22050 * 75));
    ASSERT_TRUE(wavetests::writeAudio(homeFile("pad.aiff"), AudioFormatManager::getInstance()->getAiffFormat(), 24,
                                      48000.0, wavetests::sine(2, 4800, 24)));
    struct Case
    {
        const char* file;
        const char* text;
    };
    // The lengths cover three forms of the text: 66150 / 44100 = 1.5 s gives "1 sec", 75 s gives
    // "1 min 15 secs", and 4800 / 48000 = 0.1 s gives "100 ms".
    const Case cases[] = {
        { "drums.wav", "drums.wav\n\nWAV file\n16 bit stereo, 44.1 KHz\nlength = 1 sec" },
        { "voice.wav", "voice.wav\n\nWAV file\n16 bit mono, 22.05 KHz\nlength = 1 min 15 secs" },
        { "pad.aiff", "pad.aiff\n\nAIFF file\n24 bit stereo, 48 KHz\nlength = 100 ms" },
    };
    auto& p = makePanel();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        p.selectedFileChanged(homeFile(c.file));
        EXPECT_EQ(p.getInfoText(), String(c.text));
        EXPECT_GT(p.getLength(), 0.0);
        EXPECT_TRUE(p.getPlayButton()->isVisible());
        EXPECT_TRUE(p.getAutoPlayButton()->isVisible());
        EXPECT_FALSE(playHead().isPlaying()) << "auto-play is off";
    }
}

TEST_F(FilePreviewTest, AFileThatIsNotAudioClearsTheTextHidesTheButtonsAndPlaysNothing)
{
    ASSERT_TRUE(homeFile("readme.txt").replaceWithText("just words", false, false));
    // This one has the right extension but no wave data, so a panel that judged by the name alone
    // would fail here. missing.wav, in the list below, is not written by this test.
    ASSERT_TRUE(homeFile("fake.wav").replaceWithText("not a wave", false, false));
    auto& p = makePanel();
    for (const char* name : { "readme.txt", "fake.wav", "missing.wav" })
    {
        SCOPED_TRACE(name);
        // Each round starts from a good file that is playing with its details shown; otherwise the
        // empty text and hidden buttons could just be left over from the round before.
        p.selectedFileChanged(homeFile("drums.wav"));
        ASSERT_TRUE(playHead().isPlaying());

        p.selectedFileChanged(homeFile(name));
        EXPECT_EQ(p.getInfoText(), String());
        EXPECT_EQ(p.getLength(), 0.0);
        EXPECT_FALSE(playHead().isPlaying());
        EXPECT_FALSE(p.getPlayButton()->isVisible());
        EXPECT_FALSE(p.getAutoPlayButton()->isVisible());
    }
}

TEST_F(FilePreviewTest, WithAutoPlayMovingToAnotherFileStopsTheFirstAndPlaysTheSecondFromItsStart)
{
    // the second file holds the pattern from frame 20000 on
    auto shifted = wavetests::pattern(2, patternFrames + 20000);
    // The pattern is made 20000 frames too long and each channel loses its front, which leaves
    // patternFrames frames whose first one is pattern frame 20000. The two files thus differ at
    // the same position, and a mix-up shows as mismatches.
    for (auto& ch : shifted)
        ch.erase(ch.begin(), ch.begin() + 20000);
    ASSERT_TRUE(wavetests::writeAudio(homeFile("bass.wav"), AudioFormatManager::getInstance()->getWavFormat(), 16, rate,
                                      shifted));
    loadWholeFile(AudioFile(homeFile("bass.wav"), 0));
    headless.captureOutput(deviceId, 44100 * 4);

    auto& p = makePanel();
    p.selectedFileChanged(homeFile("drums.wav"));
    int lead = 0;
    auto heard = heardAfterLeadIn(20, 0, lead);
    // Guards the comparison against passing on an empty or very short recording. With 512-frame
    // blocks, for example, 20 blocks are 10240 samples, and a lead-in of 8820 leaves 1420.
    ASSERT_GT(heard.size(), (size_t) 1000);
    EXPECT_EQ(mismatchesFrom(heard, 0, 0, patternFrames), 0);
    EXPECT_EQ(playHead().getPlayRangeEnd(), p.getLength());

    p.selectedFileChanged(homeFile("bass.wav"));
    EXPECT_TRUE(playHead().isPlaying());
    heard = heardAfterLeadIn(20, 0, lead);
    // The second file gets a lead-in of its own: 0.2 s, or 8820 samples at 44.1 kHz, give or take
    // one device block.
    EXPECT_NEAR(lead, 0.2 * rate, DeviceManager::getInstance()->getBlockSize());
    ASSERT_GT(heard.size(), (size_t) 1000);
    int mismatches = 0;
    // heard[i] has to equal pattern frame i + 20000 exactly, so heard[64] is frame 20064. A start
    // anywhere but the beginning of the second file would shift the whole run and fail.
    for (size_t i = 64; i < heard.size(); ++i)
        mismatches += heard[i] != wavetests::patternSample(0, (int) i + 20000) ? 1 : 0;
    EXPECT_EQ(mismatches, 0);
}

TEST_F(FilePreviewTest, ThePlayButtonStartsAndStopsAndFollowsThePlayHead)
{
    UserSettings::getInstance()->setBool("audioPreviewAutoPlay", false);
    auto& p = makePanel();
    p.selectedFileChanged(homeFile("drums.wav"));
    ASSERT_FALSE(playHead().isPlaying());
    // The button's name serves as its state here: it names what the next click will do.
    EXPECT_EQ(p.getPlayButton()->getName(), String("play"));

    input.click(*p.getPlayButton(), 10, 10);
    pump.dispatchPending();
    EXPECT_TRUE(playHead().isPlaying());
    EXPECT_EQ(p.getPlayButton()->getName(), String("stop"));

    input.click(*p.getPlayButton(), 10, 10);
    pump.dispatchPending();
    EXPECT_FALSE(playHead().isPlaying());
    EXPECT_EQ(p.getPlayButton()->getName(), String("play"));

    // the end of the file stops the play head; the next tick shows it
    input.click(*p.getPlayButton(), 10, 10);
    pump.dispatchPending();
    // The blocks must outlast the 1.5 s file plus the lead-in, which the test above measures as
    // 0.2 s.
    playBlocks(150); // 1.7 s
    // The panel learns of the stop only on its refresh, so the clock moves just past one full
    // period before the name is read.
    pump.advance(FilePreviewComponent::refreshMs + 10);
    EXPECT_FALSE(playHead().isPlaying());
    EXPECT_EQ(p.getPlayButton()->getName(), String("play"));
}

TEST_F(FilePreviewTest, TurningAutoPlayOffIsStoredAtOnceAndTheNextPanelStartsWithIt)
{
    auto& p = makePanel();
    EXPECT_TRUE(p.isAutoPlayOn());
    p.selectedFileChanged(homeFile("drums.wav"));
    EXPECT_TRUE(p.getAutoPlayButton()->getToggleState());

    input.click(*p.getAutoPlayButton(), 10, 10);
    pump.dispatchPending();
    EXPECT_FALSE(p.isAutoPlayOn());
    // The fallback passed is true, so false can only come from a value that was really stored.
    EXPECT_FALSE(UserSettings::getInstance()->getBool("audioPreviewAutoPlay", true));

    // The first panel is gone before the second is built, so the second can know the choice only
    // from the settings.
    panel.reset();
    auto& next = makePanel();
    EXPECT_FALSE(next.isAutoPlayOn());
    EXPECT_FALSE(next.getAutoPlayButton()->getToggleState());
    next.selectedFileChanged(homeFile("drums.wav"));
    EXPECT_FALSE(playHead().isPlaying());
}

TEST_F(FilePreviewTest, TheTransportStaysSuspendedWhileThePanelLives)
{
    // The edit has to be running first, or its stopping when the panel opens would prove nothing.
    playAndStart();
    ASSERT_TRUE(transport().isPlaying());
    // Suspends are counted, so the checks compare with the count found here rather than with zero:
    // the panel adds exactly one and takes exactly that one back.
    const int before = transport().getSuspendCount();

    auto& p = makePanel();
    EXPECT_FALSE(transport().isPlaying()) << "the edit stops when the panel opens";
    EXPECT_EQ(transport().getSuspendCount(), before + 1);
    p.selectedFileChanged(homeFile("drums.wav"));
    // Time passing while a file previews must neither add a suspend nor release the one held.
    pump.advance(500);
    EXPECT_EQ(transport().getSuspendCount(), before + 1);

    panel.reset();
    EXPECT_EQ(transport().getSuspendCount(), before);
    // Auto-play had started the file, so the panel's end has to stop the preview as well as
    // release the transport.
    EXPECT_FALSE(playHead().isPlaying());
}

namespace
{
/** A chooser that looks at the preview panel it was handed while it runs. */
class InspectingChooser : public filechooser::FileChooserBackend
{
public:
    explicit InspectingChooser(VOKA::File f) : toSelect(std::move(f)) {}

    // Does its checks inside the call, while the chooser counts as open, and keeps the results in
    // the fields for the test to read later. It answers with no path, as if nothing had been
    // chosen.
    std::string run(const filechooser::Request& request) override
    {
        ++runs;
        auto* base = static_cast<VOKA::FileBrowserInfoComponent*>(request.preview);
        // Without a preview, or with another kind of info panel, the cast gives null and described
        // and suspended keep their starting values, which the test then reports.
        if (auto* p = dynamic_cast<FilePreviewComponent*>(base))
        {
            p->selectedFileChanged(toSelect);
            described = p->getInfoText();
            suspended = TransportControl::getInstance()->isSuspended();
        }
        return {};
    }

    VOKA::File toSelect;
    int runs = 0;
    String described;
    bool suspended = false;
};
} // namespace

TEST_F(FilePreviewTest, TheChoosersOfAudioFilesShowThePanel)
{
    UserSettings::getInstance()->setBool("audioPreviewAutoPlay", false);
    auto item = testsupport::addTestItem(*project, 1, "wave", "drums", home.file("drums.wav").c_str());
    replaceEdit(edittest::makeEdit(testsupport::makeWaveEditText(1, 1.0, projectId, 1).c_str()));
    ASSERT_EQ(edit->getNumTracks(), 1);
    Clip* clip = edit->getTrack(0)->getClip(0);
    ASSERT_NE(clip, nullptr);

    struct Case
    {
        const char* name;
        std::function<void()> open;
    };
    // Each entry reaches a file chooser by a different route through the application; the checks
    // after the call are the same for all four.
    const Case cases[] = {
        { "click sound", [] { ClickNode::chooseClickSample(false); } },
        { "import",
          [this] {
              VOKA::RefCountedArray<MediaObject> results;
              project->importFileWithChooser(results);
          } },
        { "item's file", [&item] { item->findMissingFile(); } },
        { "clip's source", [clip] { clip->searchForMissingSource(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto chooser = std::make_shared<InspectingChooser>(homeFile("drums.wav"));
        auto previous = filechooser::setBackend(chooser);
        c.open();
        // The earlier backend goes back straight after the call, before any check.
        filechooser::setBackend(previous);

        // Shows that the route really opened a chooser, and opened it once.
        EXPECT_EQ(chooser->runs, 1);
        EXPECT_TRUE(chooser->described.startsWith("drums.wav\n\nWAV file\n"));
        EXPECT_TRUE(chooser->suspended);
        EXPECT_FALSE(transport().isSuspended()) << "resumed when the chooser is gone";
    }
}

TEST_F(FilePreviewTest, PictureOfAFileChooserWithThePreview)
{
    UserSettings::getInstance()->setBool("audioPreviewAutoPlay", false);
    ASSERT_TRUE(homeFile("sounds").createDirectory());
    for (const char* name : { "kick.wav", "snare.wav", "hat.wav" })
        ASSERT_TRUE(writePatternWav(homeFile((std::string("sounds/") + name).c_str()), 2, rate, 44100));

    auto& p = makePanel();
    // The fixture still owns the panel. The dialog is a local, so it is destroyed before TearDown
    // resets the panel it points to.
    VOKA::FileChooserDialog dialog("Choose a new click sound", homeFile("sounds/snare.wav"), "*.wav",
                                   VOKA::FileChooserDialog::openMode, &p);
    pump.dispatchPending();
    // Nothing was clicked: the dialog itself passed its starting file on to the panel.
    EXPECT_EQ(p.getFile().getFileName(), String("snare.wav"));
    EXPECT_TRUE(p.getPlayButton()->isVisible());
    EXPECT_FALSE(testsupport::writeComponentToPng(dialog, "file-chooser-with-preview").empty());

    // the preview beside the file list writes the chosen file's details
    auto image = testsupport::paintComponent(dialog);
    ASSERT_NE(image, nullptr);
    const auto at = testsupport::boundsWithin(p, dialog);
    ASSERT_TRUE(p.getInfoText().startsWith("snare.wav")) << p.getInfoText().toCString();
    // Draws the same text at the expected place and measures how well the painted dialog agrees.
    // The offsets 10 and 30 and the width less 20 repeat the panel's own text layout, so a change
    // there has to be made here too.
    EXPECT_GT(testsupport::inkMatch(
                  *image,
                  [&](VOKA::GraphicsContext& g) {
                      g.setFont(13.0f, VOKA::Font::plain);
                      g.drawMultiLineText(p.getInfoText(), at.getX() + 10, at.getY() + 30, p.getWidth() - 20);
                  },
                  VOKA::Colour(0xff000000u)),
              0.9);
}
