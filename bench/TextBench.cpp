// One paragraph of text drawn line by line into a 640 x 240 ARGB image, by our
// graphics context (glyph cache, coverage masks) and by cairo_show_text with
// DejaVu Sans, the face our built-in typefaces are made from.

#include "bench/RatioReporter.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
constexpr int imageWidth = 640;
constexpr int imageHeight = 240;
// With this height the em size given to cairo comes to 14 * 2048 / 2384, about 12.03.
constexpr float fontHeight = 14.0f;
// With the first line at 14, the thirteen lines of the paragraph end at 14 + 12 * 16 = 206, inside
// the 240 rows. More lines or a wider step need a taller image.
constexpr int lineStep = 16;

// our font height spans DejaVu's ascender + descender (1901 + 483 units);
// cairo's size is the em (2048 units)
constexpr double cairoSize = fontHeight * 2048.0 / (1901.0 + 483.0);

const std::vector<std::string>& paragraph()
{
    // The bytes are Latin-1, not UTF-8. "\xdc" and "bung." are separate literals because a hex
    // escape takes in every hex digit that follows, and the b would become part of it.
    static const std::vector<std::string> lines {
        "The sequencer draws every label, menu and track name itself,",
        "from outlines rendered once into coverage masks and then only",
        "blended. A paragraph like this one is typical of an alert box",
        "or a help text: a dozen lines of ordinary prose with capitals,",
        "figures such as 120 BPM, 44100 Hz or 4/4, and punctuation.",
        "Kerning pairs like AV, To and Wa move the pen a little; the",
        "glyph cache keeps two half-pixel phases for small sizes so",
        "that text at fractional positions needs no new rendering.",
        "Latin-1 letters are covered too: caf\xe9, na\xefve, \xdc"
        "bung.",
        "The quick brown fox jumps over the lazy dog 0123456789.",
        "Pack my box with five dozen liquor jugs; sphinx of black",
        "quartz, judge my vow. How vexingly quick daft zebras jump!",
        "The end of the paragraph.",
    };
    return lines;
}

void drawOurs(Image& image)
{
    // The image is reused from round to round, so it is cleared first; otherwise the ink of
    // earlier rounds would pile up at the glyph edges and spoil the sum in printInk.
    image.clear(Colour());
    GraphicsContext g(image);
    g.setColour(Colour(0, 0, 0));
    g.setFont(fontHeight, Font::plain);

    int y = 14;
    for (const auto& line : paragraph())
    {
        g.drawSingleLineText(line.c_str(), 4, y);
        y += lineStep;
    }
}

struct CairoTarget
{
    // Members are initialised in the order they are declared, and the context below needs the
    // surface, so the two must keep this order.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, imageWidth, imageHeight);
    cairo_t* cr = cairo_create(surface);

    CairoTarget()
    {
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, cairoSize);
    }

    ~CairoTarget()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    void draw()
    {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        // The operator stays set in the context after the clearing above. Without the switch back
        // to OVER, the text would erase pixels instead of painting them.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgb(cr, 0, 0, 0);

        double y = 14;
        for (const auto& line : paragraph())
        {
            // cairo takes UTF-8: convert the Latin-1 bytes
            std::string utf8;
            // Going through unsigned char keeps bytes from 0x80 up from turning negative. Each of
            // these becomes two bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            for (unsigned char c : line)
            {
                if (c < 0x80)
                    utf8 += (char) c;
                else
                {
                    utf8 += (char) (0xC0 | (c >> 6));
                    utf8 += (char) (0x80 | (c & 0x3F));
                }
            }

            // cairo_show_text moves the current point to the end of the text, so each line needs
            // its own starting position.
            cairo_move_to(cr, 4, y);
            cairo_show_text(cr, utf8.c_str());
            y += lineStep;
        }

        // Finishes any pending drawing, so that the pixels can be read straight from the surface's
        // memory, as printInk does.
        cairo_surface_flush(surface);
    }
};

void BM_Text_Ours(benchmark::State& state)
{
    Image image(imageWidth, imageHeight, true);
    for (auto _ : state)
    {
        drawOurs(image);
        benchmark::DoNotOptimize(image.getPixelPointer(0, 0));
    }
    // An item is one line of text, so each round counts as 13.
    state.SetItemsProcessed(state.iterations() * (int64_t) paragraph().size());
}

void BM_Text_Cairo(benchmark::State& state)
{
    // Surface, context and font choice are set up once, outside the timed loop.
    CairoTarget target;
    for (auto _ : state)
    {
        target.draw();
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target.surface));
    }
    state.SetItemsProcessed(state.iterations() * (int64_t) paragraph().size());
}

BENCHMARK(BM_Text_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Text_Cairo)->Unit(benchmark::kMicrosecond);

// How much ink each leaves: the same face at the same size should be close.
bool printInk()
{
    Image image(imageWidth, imageHeight, true);
    drawOurs(image);
    double ours = 0;
    for (int y = 0; y < imageHeight; ++y)
        for (int x = 0; x < imageWidth; ++x)
            ours += image.getPixelAt(x, y).getAlpha();

    CairoTarget target;
    target.draw();
    const unsigned char* data = cairo_image_surface_get_data(target.surface);
    // The stride is the distance in bytes between rows and may exceed 640 * 4, so it is asked for
    // and not computed. The alpha of pixel (2, 1) lies at stride + 2 * 4 + 3.
    const int stride = cairo_image_surface_get_stride(target.surface);
    double theirs = 0;
    for (int y = 0; y < imageHeight; ++y)
        for (int x = 0; x < imageWidth; ++x)
            theirs += data[(size_t) y * (size_t) stride + (size_t) x * 4 + 3]; // alpha byte (little-endian)

    // the same paragraph in the same face: the ink differs by hinting and anti-aliasing only
    const bool same = theirs > 0 && std::fabs(ours - theirs) < 0.05 * theirs;
    // Dividing by 255 makes a fully covered pixel count as 1. The 5 % test itself works on the
    // undivided sums.
    std::printf("ink (sum of alpha / 255): ours %.0f, cairo %.0f: %s\n", ours / 255.0, theirs / 255.0,
                same ? "same work" : "NOT the same work");
    return same;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so whatever remains is a mistyped option
    // and ends the program before any drawing.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // The check runs before the timing and only marks the table row: a mismatch neither stops the
    // benchmarks nor changes the exit code.
    const bool same = printInk();

    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The ratio is printed only when it is positive.
    if (const double ratio = reporter.ratio("BM_Text_Ours", "BM_Text_Cairo", true); ratio > 0)
        std::printf("Text CPU ratio (ours / cairo): %.3f\n", ratio);
    reporter.tableRow("text paragraph", "BM_Text_Ours", "BM_Text_Cairo", "cairo_show_text", bench::Check::of(same),
                      false);

    benchmark::Shutdown();
    return 0;
}
