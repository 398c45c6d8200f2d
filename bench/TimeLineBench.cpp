// The edit window's time line under load: 128 tracks of 200 wave clips each in
// a 1920 x 1080 strip window painted into an image, timed against the 60 fps
// budget (16.67 ms a frame), with cairo filling and outlining the same clip
// rectangles and stroking the same waveform columns as the floor. Cairo draws
// no text and no shadows.

#include "bench/BenchTable.h"
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlParser.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/ModifierKeys.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/SelectableUpdateTimer.h"
#include "model/Track.h"
#include "playback/LevelMeasurer.h"
#include "playback/TransportControl.h"
#include "tests/support/WaveEditFixtures.h"
#include "ui/MainWindow.h"
#include "ui/edit/HorizontalLevelMeterComp.h"
#include "ui/edit/LevelMeterComponent.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"
#include "wave/AudioFile.h"
#include "wave/WaveOverview.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
// Times the VOKA strip window's painting, scrolling, zooming and lasso selection, and a column of
// level meters, and sets two of the repaints beside plain cairo drawing. main builds one Fixture,
// takes a Scene of the whole edit and of its first minute, and then runs the benchmarks, which
// reach the Fixture through a global pointer while the cairo ones read just the stored scenes.
// That Fixture is destroyed before lastMinuteStepMs builds two more, one after the other, because
// each works with the same singletons and deletes its scratch folder at the end. The exit code
// depends on whether both sides had the same clips to draw, not on the times.
constexpr int width = 1920, height = 1080;
constexpr int numFiles = 8;
constexpr double fileSeconds = 60.0, sampleRate = 44100.0;
constexpr int projectId = 0x3a;
constexpr double frameMs = 1000.0 / 60.0;

// the tenfold comparison sets fewer tracks and its own clip counts (a track
// holds at most 1500 clips)
int trackCountOverride = 0, clipCountOverride = 0;
// Read through functions because lastMinuteStepMs changes the overrides during the run. An
// override of 0 means the normal size.
int numTracks() { return trackCountOverride > 0 ? trackCountOverride : bench::sized(128, 16); }
int clipsPerTrack() { return clipCountOverride > 0 ? clipCountOverride : bench::sized(200, 40); }
// The distance from one clip's start to the next, not the clip's length. editText makes each clip
// 0.25 s shorter, which leaves a gap between neighbours.
constexpr double clipSeconds = 6.0;

/** A loud stereo file whose level swells, different for each file. */
std::vector<std::int16_t> fileSamples(int index, int frames)
{
    // Two interleaved samples per frame, so frame i is at 2i and 2i + 1. visibleScene relies on
    // this layout.
    std::vector<std::int16_t> s((size_t) frames * 2);
    const double hz = 60.0 + 35.0 * index, swell = 0.5 + 0.25 * index;
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / sampleRate;
        // The envelope moves between 0.24 and 0.8, so the left channel peaks near 25600 and cannot
        // overflow 16 bits. For index 0 it is a 60 Hz tone whose level rises and falls once every
        // 2 s.
        const double v = 0.8 * (0.3 + 0.7 * std::abs(std::sin(M_PI * swell * t))) * std::sin(2.0 * M_PI * hz * t);
        s[(size_t) i * 2] = (std::int16_t)(v * 32000.0);
        s[(size_t) i * 2 + 1] = (std::int16_t)(-v * 30000.0);
    }
    return s;
}

/** The scratch home, the files and their overviews, the project, the edit and its window. */
struct Fixture
{
    std::string folder = bench::scratchPath("time_line", "home");
    std::vector<std::string> paths;
    // Kept in memory after the files are written, since visibleScene works out the cairo columns
    // from these samples. The index here is the media item id less one.
    std::vector<std::vector<std::int16_t>> samples;
    ProjectPtr project;
    MediaObjectPtr editItem;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Edit> edit;
    std::unique_ptr<StripWindow> strip;
    // Holding references keeps the overviews alive for as long as the window is painted.
    std::vector<ReferencePtr<WaveOverview>> overviews;
    Image image { width, height, true };

    Fixture()
    {
        (void) File(String(folder.c_str())).createDirectory();
        // Set before the singletons and the project are created, so that a lookup of HOME from
        // here on finds the scratch folder.
        setenv("HOME", folder.c_str(), 1);
        MessageManager::getInstance();
        // The program builds several Fixtures in turn, so the timer is made only when there is
        // none yet.
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();

        const int frames = (int) (fileSeconds * sampleRate);
        project = new Project(File(String((folder + "/bench.brevalune").c_str())));
        project->setProjectId(projectId);
        for (int i = 0; i < numFiles; ++i)
        {
            samples.push_back(fileSamples(i, frames));
            paths.push_back(folder + "/source_" + std::to_string(i + 1) + ".wav");
            testsupport::writeWav16(paths.back(), samples.back(), sampleRate);
            // Files get item ids 1 to 8. editText adds one to a file index to name its source, and
            // visibleScene takes one off again, so the three places must change together.
            project->addItemWithFilePath(String(paths.back().c_str()), "wave", String("file ") + String(i + 1),
                                         String(), MediaId(1 + i, projectId));
        }
        // Id 0x100 lies well clear of the file ids that start at 1.
        editItem = project->addItemWithFilePath(String(), "edit", "Time line", String(), MediaId(0x100, projectId));

        // the overviews are built before anything is timed
        if (auto* thread = OverviewThread::getInstance())
            for (const auto& p : paths)
            {
                auto o = WaveOverview::getOrCreateOverviewFor(AudioFile(File(String(p.c_str())), 0));
                if (o != nullptr)
                {
                    thread->waitForTask(o.get(), 60000);
                    overviews.push_back(o);
                }
            }

        window = std::make_unique<MainWindow>();
        window->setBounds(0, 0, width, height);
        edit = std::make_unique<Edit>(editItem);
        // The edit goes through the XML restore path instead of being built clip by clip. Text
        // that gives no document element leaves the edit without the generated tracks.
        XmlParser parser { String(editText().c_str()) };
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        if (e != nullptr)
            edit->restoreFromXml(*e);
        edit->updateLength();
        edit->setSnapToTimecode(false);
        window->setCurrentEdit(edit.get());
        window->setEditScreenShowing(true);
        TransportControl::getInstance()->setEdit(edit.get());

        // Built after the edit is restored and handed to the window and the transport, as it works
        // on that edit by reference.
        strip = std::make_unique<StripWindow>(*edit);
        strip->setBounds(0, 0, width, height);
        strip->setVisible(true);
        settle();
    }

    // Takes things down roughly in reverse: the strip goes before the edit it refers to, and the
    // transport and the window let go of the edit before it is deleted. The files are closed
    // before their folder is removed.
    ~Fixture()
    {
        window->deselectAll();
        strip.reset();
        TransportControl::getInstance()->setEdit(nullptr);
        // Ticks the manager by hand once the strip is gone, without creating a manager just for
        // that.
        if (auto* m = StripManager::getInstanceWithoutCreating())
            m->timerTick();
        window->setEditScreenShowing(false);
        window->setCurrentEdit(nullptr);
        edit.reset();
        window.reset();
        overviews.clear();
        editItem = nullptr;
        project = nullptr;
        AudioFile::closeAllFiles();
        (void) File(String(folder.c_str())).deleteRecursively();
    }

    static std::string editText()
    {
        std::string text = "<EDIT>";
        for (int t = 0; t < numTracks(); ++t)
        {
            text += "<TRACK>";
            for (int c = 0; c < clipsPerTrack(); ++c)
            {
                // Steps through the files along a track and from track to track. Track 1, clip 2
                // uses file index 3 (item id 4), starts at 12 s and has offset 14.6 + 3.1 = 17.7
                // s.
                const int file = (t + c) % numFiles;
                // The remainder stays below 54 s, so a clip of 5.75 s always ends inside its 60 s
                // file.
                const double offset = std::fmod(7.3 * c + 3.1 * t, fileSeconds - clipSeconds);
                text += "<CLIP type=\"wave\" name=\"c\" source=\""
                        + std::string(MediaId(1 + file, projectId).toString().toCString()) + "\" start=\""
                        + std::to_string(c * clipSeconds) + "\" length=\"" + std::to_string(clipSeconds - 0.25)
                        + "\" offset=\"" + std::to_string(offset) + "\"/>";
            }
            text += "</TRACK>";
        }
        return text + "</EDIT>";
    }

    // Flushes, delivers the waiting messages, then flushes again for updates that those messages
    // may have caused. Call it after changing heights or the view and before reading the layout.
    void settle()
    {
        edit->flushPendingUpdates();
        MessageManager::getInstance()->dispatchPendingMessages();
        edit->flushPendingUpdates();
    }

    void setHeights(double h)
    {
        for (int t = 0; t < edit->getNumTracks(); ++t)
            edit->setTrackHeight(t, h);
        // Puts the first track at the top, so each scene starts from the same rows.
        edit->setTrackViewTop(0, 0.0, false);
        settle();
    }

    void paint()
    {
        // Pending updates are flushed here, so the timed loops pay for the layout work their
        // changes cause as well as for the drawing.
        edit->flushPendingUpdates();
        GraphicsContext g(image);
        strip->paintEntireComponent(g);
    }

    TrackComponentHolder& holder() { return *strip->getTrackComponentHolder(); }

    /** Rectangles of the clips that the rows show, in window pixels, and the
        columns of their waveforms (x, low, high of each channel) where a strip shows them. */
    struct Scene
    {
        // Each entry is x, y, width, height.
        std::vector<std::array<double, 4>> rects;
        // Each entry is the x of the pixel's centre, the y of the highest sample and the y of the
        // lowest. Only the first channel is read.
        std::vector<std::array<double, 3>> columns;
        // The rows' own tally, kept apart from rects so that main can compare the two.
        int clipsInView = 0;
    };

    // Walks the tracks and clips of the model itself and takes only positions from the components.
    // Its number of rectangles is therefore a separate check on the count that the rows report.
    Scene visibleScene()
    {
        Scene s;
        auto& h = holder();
        const double viewLeft = edit->getViewStart(), viewRight = edit->getViewEnd();
        for (int t = 0; t < edit->getNumTracks(); ++t)
        {
            auto* row = h.getTrackComponent(t);
            // Rows without a component, or wholly above or below the holder, add neither
            // rectangles nor counts.
            if (row == nullptr || row->getBottom() < 0 || row->getY() >= h.getHeight())
                continue;
            auto& area = *row->getClipHolder();
            s.clipsInView += area.getNumClipsInView();
            // Adds up the offsets of holder, row and clip area, because the positions from timeToX
            // are relative to the clip area.
            const int ox = h.getX() + row->getX() + area.getX(), oy = h.getY() + row->getY() + area.getY();
            // showWholeEdit's height of 14 falls below this limit and gives blocks only, while
            // showMinute's 40 gives waveforms.
            const bool strips = row->getHeight() > 15;
            auto& track = *edit->getTrack(t);
            for (int c = 0; c < track.getNumClips(); ++c)
            {
                auto* clip = track.getClip(c);
                // A clip that merely touches an edge of the view is left out.
                if (clip->getEnd() <= viewLeft || clip->getStart() >= viewRight)
                    continue;
                const int x0 = area.timeToX(clip->getStart()), x1 = area.timeToX(clip->getEnd());
                // One pixel is left free on the right, with a minimum width of 2: x from 100 to
                // 109 gives width 8, and from 5 to 6 gives 2.
                s.rects.push_back(
                    { (double) ox + x0, (double) oy, (double) std::max(2, x1 - x0 - 1), (double) area.getHeight() });
                if (!strips || x1 <= x0 + 16)
                    continue;
                // the waveform's columns from the source samples under each pixel
                const int file = (int) (clip->getSourceId().getItemId() - 1);
                const auto& src = samples[(size_t) file];
                // Seconds of the edit under one pixel. In an area 1800 pixels wide, a 60 s view
                // gives 1/30 s, or 1470 frames per column.
                const double spp = edit->getViewLength() / area.getWidth();
                for (int x = std::max(0, x0); x < std::min(area.getWidth(), x1); ++x)
                {
                    // Turns a pixel into a time in the source file. At 13 s in a clip that starts
                    // at 12 s with offset 17.7 s, it is 18.7 s.
                    const double t0 = area.xToTime(x) - clip->getStart() + clip->getOffset();
                    // The first pixel can begin slightly before the clip does, so the start is
                    // held at 0. The loop's size test guards the far end of the file.
                    const int a = std::max(0, (int) (t0 * sampleRate)), b = (int) ((t0 + spp) * sampleRate);
                    // Starting both at 0 makes each column reach the centre line, even where all
                    // its samples have one sign.
                    int lo = 0, hi = 0;
                    for (int i = a; i < b && (size_t) i * 2 < src.size(); ++i)
                    {
                        lo = std::min<int>(lo, src[(size_t) i * 2]);
                        hi = std::max<int>(hi, src[(size_t) i * 2]);
                    }
                    // The waveform takes the upper half of the area, centred a quarter of the way
                    // down. With a height of 40, the centre is 10 pixels down and a sample of
                    // 16384 reaches 5 pixels above it.
                    const double mid = oy + area.getHeight() * 0.25, scale = area.getHeight() * 0.25 / 32768.0;
                    s.columns.push_back({ (double) ox + x + 0.5, mid - hi * scale, mid - lo * scale });
                }
            }
        }
        return s;
    }
};

// Does not own the Fixture. The benchmarks use it without a test, so it must be set before they
// run.
Fixture* fixture = nullptr;
// Plain values taken before the benchmarks start, so they stay usable after the Fixture is gone.
Fixture::Scene wholeScene, viewScene;
int oursClipsWhole = 0, oursClipsView = 0;

void showWholeEdit()
{
    fixture->setHeights(14.0); // clips as blocks
    fixture->edit->setViewRange(0.0, clipsPerTrack() * clipSeconds, false);
    fixture->settle();
}

void showMinute()
{
    fixture->setHeights(40.0); // strips with waveforms
    fixture->edit->setViewRange(0.0, 60.0, false);
    fixture->settle();
}

void BM_WholeEdit_Ours(benchmark::State& state)
{
    showWholeEdit();
    for (auto _ : state)
    {
        // Asks for a repaint on each pass, so this time includes that request as well as the
        // painting. BM_Minute_Ours paints without it.
        fixture->strip->repaint();
        fixture->paint();
    }
}

void BM_Minute_Ours(benchmark::State& state)
{
    showMinute();
    for (auto _ : state)
        fixture->paint();
}

void BM_ScrollStep_Ours(benchmark::State& state)
{
    showMinute();
    for (auto _ : state)
    {
        auto& e = *fixture->edit;
        // A tenth of a 60 s view moves it by 6 s, exactly one clip slot.
        e.scrollViewBy(e.getViewLength() / 10.0);
        if (e.getViewEnd() > clipsPerTrack() * clipSeconds)
            e.setViewRange(0.0, 60.0, false);
        fixture->paint();
    }
}

void BM_ZoomStep_Ours(benchmark::State& state)
{
    showMinute();
    bool in = true;
    int steps = 0;
    for (auto _ : state)
    {
        auto& e = *fixture->edit;
        // Eight steps of 0.86 multiply to about 0.30 and the next eight undo them, so the zoom
        // swings between two limits instead of drifting away.
        e.zoomAround(e.getViewStart() + e.getViewLength() / 2, false, in ? 0.86 : 1.0 / 0.86);
        if (++steps % 8 == 0)
            in = !in;
        fixture->paint();
    }
}

void BM_LassoStep_Ours(benchmark::State& state)
{
    showWholeEdit();
    auto& h = fixture->holder();
    auto& e = *fixture->edit;
    // 1000 clips selected before; the lasso covers 25 tracks of 200 clips
    fixture->window->deselectAll();
    for (int t = 0; t < std::min(5, e.getNumTracks()); ++t)
        for (int c = 0; c < e.getTrack(t)->getNumClips(); ++c)
            fixture->window->select(e.getTrack(t)->getClip(c), true);
    const int rows = std::min(25, e.getNumTracks());
    // The corners lie 0.1 s and 2 pixels inside the covered area, clear of its edges.
    const int x0 = h.clipTimeToX(0.1), x1 = h.clipTimeToX(clipsPerTrack() * clipSeconds - 0.1);
    const int y0 = h.getTrackTop(0) + 2, y1 = h.getTrackTop(rows) - 2;
    // The first call, at the starting corner, is made outside the timing. The timed calls then
    // drag to the opposite corner.
    h.dragLasso(x0, y0, ModifierKeys(ModifierKeys::shiftModifier));
    bool wide = true;
    for (auto _ : state)
    {
        // Moves the corner by one pixel each time, so no call repeats the position before it.
        h.dragLasso(wide ? x1 : x1 - 1, y1, ModifierKeys(ModifierKeys::shiftModifier));
        wide = !wide;
    }
    // Must be read before the lasso ends and the selection is cleared.
    state.counters["selected"] = fixture->window->getNumSelected();
    h.endLasso();
    fixture->window->deselectAll();
}

/** The floor: cairo fills and outlines the rectangles and strokes the columns. */
void drawWithCairo(benchmark::State& state, const Fixture::Scene& scene)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 1.0);
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 0.55, 0.56, 0.65);
        cairo_paint(cr);
        for (const auto& r : scene.rects)
        {
            cairo_rectangle(cr, r[0], r[1], r[2], r[3]);
            cairo_set_source_rgb(cr, 0.65, 0.75, 0.85);
            // Keeps the path, so that the stroke below outlines the same rectangle. The stroke
            // then clears it for the next clip.
            cairo_fill_preserve(cr);
            cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.4);
            cairo_stroke(cr);
        }
        // a waveform column is a one-pixel span, as ours draws it
        cairo_set_source_rgb(cr, 0.05, 0.4, 0.5);
        // All columns join one path that is filled once. Taking 0.5 off x returns to the pixel's
        // left edge, and rounding outwards keeps even a flat column one pixel high: from 10.3 to
        // 14.6 it starts at 10 and is 6 high.
        for (const auto& c : scene.columns)
            cairo_rectangle(cr, c[0] - 0.5, std::floor(c[1]), 1.0, std::ceil(c[2]) - std::floor(c[1]) + 1.0);
        cairo_fill(cr);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

/** The inputs' meters as the list view shows them: one per track, each over
    its own measurer, in a column painted into an image. */
struct MeterColumn
{
    static constexpr int numMeters = 128, rowHeight = 8, columnWidth = 160;
    // Declared before the meters, which hold references to these measurers and so have to go
    // first.
    std::vector<std::unique_ptr<LevelMeasurer>> measurers;
    std::vector<std::unique_ptr<HorizontalLevelMeterComp>> meters;
    Component column { "meters" };
    Image image { columnWidth, numMeters* rowHeight, true };

    MeterColumn()
    {
        column.setBounds(0, 0, columnWidth, numMeters * rowHeight);
        column.setVisible(true);
        for (int i = 0; i < numMeters; ++i)
        {
            measurers.push_back(std::make_unique<LevelMeasurer>());
            // Paired with the removeClient call in the destructor.
            measurers.back()->addClient();
            meters.push_back(std::make_unique<HorizontalLevelMeterComp>(*measurers.back(), "input level", true));
            column.addVisibleChild(meters.back().get());
            // Leaves a pixel above and below: meter 5 starts at y 41 and is 6 high in its row of
            // 8.
            meters.back()->setBounds(4, i * rowHeight + 1, columnWidth - 8, rowHeight - 2);
        }
        LevelMeterComponent::setAllMetersActive(true);
    }
    ~MeterColumn()
    {
        // The children are taken out of the column before they are deleted, so that it keeps no
        // pointer to a dead meter.
        for (auto& m : meters)
            column.removeChildComponent(m.get());
        meters.clear();
        for (auto& m : measurers)
            m->removeClient();
    }
};

void BM_MeterTick_Ours(benchmark::State& state)
{
    MeterColumn meters;
    int tick = 0;
    int changed = 0;
    for (auto _ : state)
    {
        // what the audio thread writes between two ticks, outside the timing
        state.PauseTiming();
        ++tick;
        // Levels run from 0.05 to 0.95. The phase differs from meter to meter and moves with each
        // tick, so the meters keep getting new values.
        for (int i = 0; i < MeterColumn::numMeters; ++i)
            meters.measurers[(size_t) i]->processMidiLevel(0.5 + 0.45 * std::sin(0.7 * tick + 0.3 * i));
        state.ResumeTiming();

        LevelMeterComponent::updateAllMeters();
        GraphicsContext g(meters.image);
        meters.column.paintEntireComponent(g);
    }
    // This count and the pixel count below, both made after the timed loop, show whether the
    // meters really displayed and painted something.
    for (const auto& m : meters.meters)
        changed += m->getShownLevelPixels(0) > 0 ? 1 : 0;
    int painted = 0;
    for (int y = 0; y < meters.image.getHeight(); ++y)
        for (int x = 0; x < meters.image.getWidth(); ++x)
            painted += meters.image.getPixelAt(x, y).getAlpha() != 0 ? 1 : 0;
    state.counters["meters showing"] = changed;
    state.counters["pixels painted"] = painted;
}

/** CPU ms of a scroll step and repaint over the last minute of an edit of 16
    tracks of the given clips each: the clips before the view are what a walk
    from the first clip would pass over. */
double lastMinuteStepMs(int clips, int& clipsInView)
{
    // Both overrides must be set before the Fixture is built, because editText reads them in its
    // constructor.
    trackCountOverride = 16;
    clipCountOverride = clips;
    Fixture f;
    fixture = &f;
    f.setHeights(40.0);
    const double end = clipsPerTrack() * clipSeconds;
    // With 100 clips a track the edit is 600 s long and the view covers 540 to 600 s. With 1000
    // clips it covers 5940 to 6000 s.
    f.edit->setViewRange(end - 60.0, end, false);
    f.settle();
    clipsInView = f.visibleScene().clipsInView;
    // One paint outside the timing, so that first-time work is not counted in the steps.
    f.paint();
    const int steps = 40;
    const double t0 = bench::threadCpu();
    for (int i = 0; i < steps; ++i)
    {
        // back and forth by a tenth of the view: the rows find their clips again
        f.edit->scrollViewBy((i % 2 == 0 ? -1.0 : 1.0) * 6.0);
        // Even steps go 6 s back and odd ones return, so the view stays near the end and the clips
        // before it remain the only difference between the two runs.
        f.paint();
    }
    const double ms = (bench::threadCpu() - t0) * 1000.0 / steps;
    // Cleared before the local Fixture is destroyed at the end of this function.
    fixture = nullptr;
    trackCountOverride = 0;
    clipCountOverride = 0;
    return ms;
}

void BM_WholeEdit_Cairo(benchmark::State& state) { drawWithCairo(state, wholeScene); }
void BM_Minute_Cairo(benchmark::State& state) { drawWithCairo(state, viewScene); }

// main looks results up by these function names as strings, so renaming a benchmark means changing
// the names there too.
BENCHMARK(BM_WholeEdit_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WholeEdit_Cairo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Minute_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Minute_Cairo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScrollStep_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ZoomStep_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LassoStep_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MeterTick_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // the headless window system: the strip window paints into an image
    setenv("BREVALUNE_PLATFORM", "headless", 1);
    std::printf("time line: %d tracks x %d clips over %d files of %.0f s, %dx%d, %ld cores\n", numTracks(),
                clipsPerTrack(), numFiles, fileSeconds, width, height, sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);

    auto f = std::make_unique<Fixture>();
    fixture = f.get();

    // the same work: cairo draws exactly the clips and columns the rows show
    showWholeEdit();
    // Each scene is taken straight after the same setup call that the matching benchmark makes, so
    // both sides work on one layout.
    wholeScene = f->visibleScene();
    oursClipsWhole = wholeScene.clipsInView;
    showMinute();
    viewScene = f->visibleScene();
    oursClipsView = viewScene.clipsInView;

    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Has to happen before lastMinuteStepMs, whose Fixtures set up the shared singletons and the
    // scratch folder again.
    f.reset();

    // The last minute of an edit, and of one with ten times the clips before it.
    int inViewFew = 0, inViewMany = 0;
    const int fewClips = bench::sized(100, 40);
    const double fewMs = lastMinuteStepMs(fewClips, inViewFew);
    const double manyMs = lastMinuteStepMs(fewClips * 10, inViewMany);
    // The two times can be compared only if both views show the same number of clips, and more
    // than none.
    const bool sameClipsInView = inViewFew == inViewMany && inViewFew > 0;
    std::printf("last minute, scroll step and repaint: %.3f ms, with 10x the clips %.3f ms (%d and %d clips in "
                "view): %.2f\n",
                fewMs, manyMs, inViewFew, inViewMany, manyMs / fewMs);
    bench::tableRow("time line: last minute, 10x clips before the view", manyMs, "1x clips", fewMs, "ms",
                    bench::Check::of(sameClipsInView));

    // The rows' count must equal the rectangles given to cairo. The one-minute check also needs
    // waveform columns, since without them cairo would have less to draw.
    const bool wholeSame = oursClipsWhole == (int) wholeScene.rects.size() && oursClipsWhole > 0;
    const bool viewSame = oursClipsView == (int) viewScene.rects.size() && !viewScene.columns.empty();
    std::printf("clips drawn: whole edit %zu (rows counted %d), one minute %zu with %zu waveform columns (rows "
                "counted %d)\n",
                wholeScene.rects.size(), oursClipsWhole, viewScene.rects.size(), viewScene.columns.size(),
                oursClipsView);
    reporter.tableRow("time line: whole edit repaint", "BM_WholeEdit_Ours", "BM_WholeEdit_Cairo",
                      "cairo (no text, no shadows)", bench::Check::of(wholeSame), false);
    reporter.tableRow("time line: one-minute view repaint", "BM_Minute_Ours", "BM_Minute_Cairo",
                      "cairo (no text, no shadows)", bench::Check::of(viewSame), false);

    for (const char* name :
         { "BM_WholeEdit_Ours", "BM_Minute_Ours", "BM_ScrollStep_Ours", "BM_ZoomStep_Ours", "BM_LassoStep_Ours" })
        if (const auto* t = reporter.find(name))
            std::printf("%-28s %8.2f ms CPU = %.2f of a 60 fps frame\n", name, t->cpuNs * 1e-6,
                        t->cpuNs * 1e-6 / frameMs);
    // A benchmark without a result, such as one left out by a filter on the command line, is
    // skipped here.
    if (const auto* t = reporter.find("BM_MeterTick_Ours"))
        std::printf("%-28s %8.2f ms CPU = %.3f of the meters' 40 ms period\n", "BM_MeterTick_Ours", t->cpuNs * 1e-6,
                    t->cpuNs * 1e-6 / 40.0);
    std::printf("ours/cairo (CPU): whole edit %.2f, one minute %.2f\n",
                reporter.ratio("BM_WholeEdit_Ours", "BM_WholeEdit_Cairo", true),
                reporter.ratio("BM_Minute_Ours", "BM_Minute_Cairo", true));
    return wholeSame && viewSame && sameClipsInView ? 0 : 1;
}
