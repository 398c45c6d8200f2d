// Fills and strokes one set of paths into a 512 x 512 ARGB buffer, once with
// our path stroker and edge table, once with cairo, and prints ours / cairo.
#include "bench/RatioReporter.h"
#include "library/graphics/EdgeTable.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
// Draws forty generated shapes with two renderers and compares their speed, after measuring how
// closely the pictures match. The shapes are built once by thePaths(); our side sends each one,
// stroked first if asked, through an edge table into ARGBWriter, while makeCairoPaths translates
// the same float data for cairo. Shapes are composited over one another, so every pass has to
// begin with a cleared buffer. The agreement results are taken before the timing and end up in the
// table rows that main writes last.
constexpr int imageSize = 512;
constexpr float strokeWidth = 3.0f;

//==============================================================================
// The shapes: ellipses, rounded rectangles, self-crossing stars and curves.
std::vector<Path> makePaths()
{
    std::vector<Path> paths;
    // A fixed seed gives the same shapes on every run, so results can be compared between runs.
    uint32_t seed = 12345;
    auto rnd = [&seed](float lo, float hi) {
        // Unsigned arithmetic wraps at 2^32, which the generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits, divided by 2^24, give a fraction from 0 to just under 1, and a float
        // holds 24 bits exactly. The first draw gives 342300 / 16777216 = 0.0204, so the first x
        // is about 8.16.
        return lo + (hi - lo) * (float) (seed >> 8) / (float) (1u << 24);
    };

    for (int i = 0; i < 40; ++i)
    {
        Path p;
        // Variables of one declaration are initialised from left to right, so the draws have a
        // fixed order. Swapping them, or adding a draw, changes all the shapes that follow.
        const float x = rnd(0, 400), y = rnd(0, 400), w = rnd(20, 110), h = rnd(20, 110);

        // Ten shapes of each kind. The rounded rectangle takes one more random number for its
        // corner size.
        switch (i % 4)
        {
            case 0: p.addEllipse(x, y, w, h); break;
            case 1: p.addRoundedRectangle(x, y, w, h, rnd(2, 15)); break;
            case 2:
            {
                const float cx = x + w / 2, cy = y + h / 2, r = w / 2;
                p.startNewSubPath(cx, cy - r);
                for (int k = 1; k < 5; ++k)
                {
                    // Each step turns by 144 degrees, so the line joins every second point of a
                    // pentagon. The star crosses itself and encloses its middle twice, which makes
                    // the fill rule matter.
                    const float a = (float) k * 4.0f * 3.14159265f / 5.0f;
                    p.lineTo(cx + r * std::sin(a), cy - r * std::cos(a));
                }
                p.closeSubPath();
                break;
            }
            default:
                p.startNewSubPath(x, y);
                // The control points lie half a height above and below the shape's box, so a curve
                // near an edge can leave the image; fillOurs clips the rows for that.
                p.cubicTo(x + w, y - h / 2, x + w, y + h * 1.5f, x, y + h);
                p.quadraticTo(x + w / 2, y + h / 2, x + w / 3, y);
                p.closeSubPath();
                break;
        }

        paths.push_back(p);
    }

    return paths;
}

const std::vector<Path>& thePaths()
{
    // The agreement check in main asks for the paths first, so building them does not fall into
    // the timing.
    static const std::vector<Path> paths(makePaths());
    return paths;
}

const uint8_t colourA = 200, colourR = 30, colourG = 120, colourB = 220;

//==============================================================================
// Straight-alpha ARGB compositing of one colour at a coverage level.
struct ARGBWriter
{
    // Borrowed from the caller; must have room for imageSize * imageSize pixels.
    uint32_t* pixels;
    uint32_t* row = nullptr;

    // Has to come before the first blendRun of a line, which writes relative to the row set here.
    void startRow(int y) { row = pixels + (size_t) y * imageSize; }

    void blendRun(int x, int width, int level)
    {
        // Coverage times the colour's alpha, divided by 256: a level of 255 gives 255 * 200 >> 8 =
        // 199.
        const uint32_t sa = ((uint32_t) level * colourA) >> 8;
        uint32_t* p = row + x;

        for (int i = 0; i < width; ++i, ++p)
        {
            const uint32_t d = *p;
            const uint32_t da = d >> 24;
            const uint32_t inv = 255 - sa;
            // What the new colour leaves uncovered lets the old alpha through. With sa at 199, an
            // empty pixel becomes 199, and a second layer gives 199 + (199 * 56 >> 8) = 242.
            const uint32_t outA = sa + ((da * inv) >> 8);

            // Nothing old or new is visible here, and mix would divide by zero.
            if (outA == 0)
                continue;

            // Weights each colour by its alpha, then divides by the resulting alpha, since the
            // buffer holds straight colours. On an empty pixel red comes out as 30 * 199 / 199 =
            // 30.
            auto mix = [&](uint32_t s, uint32_t dc) { return (s * sa + ((dc * da * inv) >> 8)) / outA; };

            *p = (outA << 24) | (mix(colourR, (d >> 16) & 255) << 16) | (mix(colourG, (d >> 8) & 255) << 8)
                 | mix(colourB, d & 255);
        }
    }
};

void fillOurs(const Path& path, uint32_t* pixels)
{
    float x, y, w, h;
    path.getBounds(x, y, w, h);
    const int top = std::max(0, (int) std::floor(y));
    // One row more than the bounds need, cut off at the image's edge. A shape from y = 10.2 with
    // height 20.5 gets rows 10 to 31.
    const int bottom = std::min(imageSize, (int) std::ceil(y + h) + 1);

    // The shape lies wholly above or below the image, so there are no rows to build a table for.
    if (bottom <= top)
        return;

    EdgeTable table(top, bottom - top, 2, 10);
    table.addPath(path, AffineTransform::identity);
    ARGBWriter writer { pixels };
    table.iterate(writer, 0, top, imageSize, bottom, 0);
}

void renderOurs(uint32_t* pixels, bool stroke)
{
    const PathStroke stroker(strokeWidth, PathStroke::mitered, PathStroke::butt);
    Path outline;

    for (auto& p : thePaths())
    {
        if (stroke)
        {
            stroker.createStrokedPath(outline, p, AffineTransform::identity);
            fillOurs(outline, pixels);
        }
        else
        {
            fillOurs(p, pixels);
        }
    }
}

//==============================================================================
std::vector<cairo_path_t*> makeCairoPaths(cairo_t* cr)
{
    std::vector<cairo_path_t*> result;

    for (auto& p : thePaths())
    {
        // Starts afresh, so that each copy taken below holds one shape only.
        cairo_new_path(cr);
        const float* d = p.getElementData();
        float lastX = 0, lastY = 0;

        // The data is a flat run of floats: a marker, then its coordinates. Each branch must
        // advance by exactly its own length, or the next marker would be read from the middle of a
        // point.
        for (int i = 0; i < p.getNumElementFloats();)
        {
            const float m = d[i];

            if (m == Path::moveMarker)
            {
                cairo_move_to(cr, d[i + 1], d[i + 2]);
                lastX = d[i + 1];
                lastY = d[i + 2];
                i += 3;
            }
            else if (m == Path::lineMarker)
            {
                cairo_line_to(cr, d[i + 1], d[i + 2]);
                lastX = d[i + 1];
                lastY = d[i + 2];
                i += 3;
            }
            else if (m == Path::quadMarker)
            {
                // Cairo has no quadratic curve, so it is raised to a cubic whose control points
                // lie two thirds of the way from each end to the single one. From 0 through 30 to
                // 60 they fall at 20 and 40. This needs the current point, hence lastX and lastY.
                const float cx = d[i + 1], cy = d[i + 2], ex = d[i + 3], ey = d[i + 4];
                cairo_curve_to(cr, lastX + 2.0 / 3.0 * (cx - lastX), lastY + 2.0 / 3.0 * (cy - lastY),
                               ex + 2.0 / 3.0 * (cx - ex), ey + 2.0 / 3.0 * (cy - ey), ex, ey);
                lastX = ex;
                lastY = ey;
                i += 5;
            }
            else if (m == Path::cubicMarker)
            {
                cairo_curve_to(cr, d[i + 1], d[i + 2], d[i + 3], d[i + 4], d[i + 5], d[i + 6]);
                lastX = d[i + 5];
                lastY = d[i + 6];
                i += 7;
            }
            else
            {
                cairo_close_path(cr);
                ++i;
            }
        }

        // The copy belongs to whoever holds the list; CairoTarget destroys it.
        result.push_back(cairo_copy_path(cr));
    }

    cairo_new_path(cr);
    return result;
}

void renderCairo(cairo_t* cr, const std::vector<cairo_path_t*>& paths, bool stroke)
{
    cairo_set_source_rgba(cr, colourR / 255.0, colourG / 255.0, colourB / 255.0, colourA / 255.0);
    // These settings mirror the stroker in renderOurs: same width, mitred joins, butt ends.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_line_width(cr, strokeWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_miter_limit(cr, 6.0);

    for (auto* p : paths)
    {
        // Appending adds to the current path, so that has to be empty first.
        cairo_new_path(cr);
        cairo_append_path(cr, p);

        if (stroke)
            cairo_stroke(cr);
        else
            cairo_fill(cr);
    }
}

struct CairoTarget
{
    // Members are initialised in the order declared: the context needs the surface, and converting
    // the paths needs the context. The destructor releases them in reverse.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, imageSize, imageSize);
    cairo_t* cr = cairo_create(surface);
    std::vector<cairo_path_t*> paths = makeCairoPaths(cr);

    ~CairoTarget()
    {
        for (auto* p : paths)
            cairo_path_destroy(p);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    void clear()
    {
        // Cairo requires a flush before its pixels are touched directly and a dirty mark
        // afterwards. The stride is used because rows may be padded.
        cairo_surface_flush(surface);
        std::memset(cairo_image_surface_get_data(surface), 0,
                    (size_t) cairo_image_surface_get_stride(surface) * imageSize);
        cairo_surface_mark_dirty(surface);
    }
};

//==============================================================================
void ours(benchmark::State& state, bool stroke)
{
    std::vector<uint32_t> pixels((size_t) imageSize * imageSize);

    for (auto _ : state)
    {
        // Clearing is part of the timed work on both sides.
        std::fill(pixels.begin(), pixels.end(), 0u);
        renderOurs(pixels.data(), stroke);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed(state.iterations() * (int64_t) thePaths().size());
}

void cairo(benchmark::State& state, bool stroke)
{
    // Built before the loop, so creating the surface and converting the paths are not timed.
    CairoTarget target;

    for (auto _ : state)
    {
        target.clear();
        renderCairo(target.cr, target.paths, stroke);
        // Makes cairo finish any pending drawing inside the timed loop.
        cairo_surface_flush(target.surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target.surface));
    }

    state.SetItemsProcessed(state.iterations() * (int64_t) thePaths().size());
}

void BM_Fill_Ours(benchmark::State& s) { ours(s, false); }
void BM_Fill_Cairo(benchmark::State& s) { cairo(s, false); }
void BM_Stroke_Ours(benchmark::State& s) { ours(s, true); }
void BM_Stroke_Cairo(benchmark::State& s) { cairo(s, true); }

BENCHMARK(BM_Fill_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fill_Cairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stroke_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stroke_Cairo)->Unit(benchmark::kMicrosecond);

//==============================================================================
// Same input, same output: compare the alpha both renderers leave behind.
bool printAgreement(bool stroke)
{
    std::vector<uint32_t> mine((size_t) imageSize * imageSize, 0u);
    renderOurs(mine.data(), stroke);

    CairoTarget target;
    target.clear();
    renderCairo(target.cr, target.paths, stroke);
    cairo_surface_flush(target.surface);

    const unsigned char* data = cairo_image_surface_get_data(target.surface);
    const int stride = cairo_image_surface_get_stride(target.surface);
    // Only alpha is compared, since cairo's colours are premultiplied and ours are not. Two blank
    // pictures would match perfectly, so some alpha must be present as well; the total difference
    // has to stay below 512 * 512 = 262,144.
    double totalDiff = 0, totalAlpha = 0;

    for (int y = 0; y < imageSize; ++y)
        for (int x = 0; x < imageSize; ++x)
        {
            uint32_t theirs;
            // ARGB32 pixels are 32-bit words in the machine's own byte order, so after this copy
            // the alpha is in the top eight bits.
            std::memcpy(&theirs, data + (size_t) y * (size_t) stride + (size_t) x * 4, 4);
            const int a1 = (int) (mine[(size_t) y * imageSize + (size_t) x] >> 24);
            const int a2 = (int) (theirs >> 24);
            totalDiff += std::abs(a1 - a2);
            totalAlpha += a2;
        }

    // the same shapes: the coverage differs at the edges' anti-aliasing only, by
    // less than one alpha step per pixel on average
    const bool same = totalAlpha > 0 && totalDiff < 1.0 * imageSize * imageSize;
    std::printf("%s coverage: mean alpha difference %.3f per pixel (cairo's mean alpha %.2f): %s\n",
                stroke ? "stroke" : "fill", totalDiff / (imageSize * imageSize), totalAlpha / (imageSize * imageSize),
                same ? "same work" : "NOT the same work");
    return same;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // A mismatch does not stop the run; the outcome is carried into the table rows below.
    const bool sameFill = printAgreement(false), sameStroke = printAgreement(true);

    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    for (const char* kind : { "Fill", "Stroke" })
    {
        const std::string a = std::string("BM_") + kind + "_Ours", b = std::string("BM_") + kind + "_Cairo";

        if (const double ratio = reporter.ratio(a, b, true); ratio > 0)
            std::printf("%s CPU ratio (ours / cairo): %.3f\n", kind, ratio);
        reporter.tableRow(std::string("paths: ") + kind, a, b, "cairo",
                          bench::Check::of(kind[0] == 'F' ? sameFill : sameStroke), false);
    }

    benchmark::Shutdown();
    return 0;
}
