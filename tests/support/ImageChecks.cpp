/*
 * Measures painted pictures pixel by pixel. The counting functions clip their region to the image
 * and compare colours with near, while inkMatch draws the expected content on a clear image and
 * asks how much of it the picture holds. The text matchers hand inkMatch a text drawing, and the
 * menu and property checks walk a component tree, use those matchers on each item and gather what
 * is wrong into one string. Nothing is kept between calls.
 */
#include "tests/support/ImageChecks.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/Component.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/PopupMenuWindow.h"
#include "ui/PropertyComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace testsupport
{
namespace
{

// Half open: x1 and y1 lie one past the last column and row, so x1 - x0 is the width.
struct Span
{
    int x0, y0, x1, y1;
};

Span clip(const VOKA::Image& image, VOKA::Rectangle r)
{
    Span s { std::max(0, r.getX()), std::max(0, r.getY()), std::min(image.getWidth(), r.getX() + r.getWidth()),
             std::min(image.getHeight(), r.getY() + r.getHeight()) };
    // A region wholly outside would end before it starts: x 120, width 20 in an image 100 wide
    // gives 120 to 100, raised here to 120 to 120. Callers can thus rely on sizes that are zero or
    // more.
    s.x1 = std::max(s.x0, s.x1);
    s.y1 = std::max(s.y0, s.y1);
    return s;
}

bool near(VOKA::Colour a, VOKA::Colour b, int tolerance)
{
    const uint32_t pa = a.getARGB(), pb = b.getARGB();
    // Each channel must pass by itself; differences don't add up. The casts to int matter, as
    // unsigned subtraction would wrap when the second channel is larger.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((pa >> shift) & 0xff) - static_cast<int>((pb >> shift) & 0xff)) > tolerance)
            return false;
    return true;
}

} // namespace

std::unique_ptr<VOKA::Image> paintComponent(VOKA::Component& component)
{
    return std::unique_ptr<VOKA::Image>(component.createImageOfComponent());
}

VOKA::Rectangle boundsWithin(const VOKA::Component& component, const VOKA::Component& ancestor)
{
    int x = component.getX(), y = component.getY();
    // Sums the offsets of the parents between the two and leaves out the ancestor's own position,
    // as its picture starts at 0,0. The ancestor must be a true parent up the chain; otherwise the
    // sum runs on through the topmost component.
    for (auto* c = component.getParentComponent(); c != nullptr && c != &ancestor; c = c->getParentComponent())
        x += c->getX(), y += c->getY();
    return { x, y, component.getWidth(), component.getHeight() };
}

std::unique_ptr<VOKA::Image> copyOfRegion(const VOKA::Image& image, VOKA::Rectangle region)
{
    const Span s = clip(image, region);
    // An empty region still gives an image of 1 by 1, which stays clear because the loops copy
    // nothing.
    auto part = std::make_unique<VOKA::Image>(std::max(1, s.x1 - s.x0), std::max(1, s.y1 - s.y0), true);
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x)
            part->setPixelAt(x - s.x0, y - s.y0, image.getPixelAt(x, y));
    return part;
}

VOKA::Rectangle wholeImage(const VOKA::Image& image) { return { 0, 0, image.getWidth(), image.getHeight() }; }

int countPixelsNear(const VOKA::Image& image, VOKA::Rectangle region, VOKA::Colour colour, int tolerance)
{
    const Span s = clip(image, region);
    int count = 0;
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x)
            count += near(image.getPixelAt(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

int countPixelsWhere(const VOKA::Image& image, VOKA::Rectangle region, const std::function<bool(VOKA::Colour)>& test)
{
    const Span s = clip(image, region);
    int count = 0;
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x)
            count += test(image.getPixelAt(x, y)) ? 1 : 0;
    return count;
}

int countPixelsStandingOut(const VOKA::Image& image, VOKA::Rectangle region, VOKA::Colour fill, float contrast)
{
    // Alpha is ignored. Against a white fill (1.0) with contrast 0.5, pure red counts as standing
    // out, since its lightness is 255 / 765, about 0.33.
    const auto lightness = [](VOKA::Colour c) {
        return (float) (c.getRed() + c.getGreen() + c.getBlue()) / (3.0f * 255.0f);
    };
    const float background = lightness(fill);
    return countPixelsWhere(image, region,
                            [&](VOKA::Colour c) { return std::abs(lightness(c) - background) >= contrast; });
}

bool regionContainsColour(const VOKA::Image& image, VOKA::Rectangle region, VOKA::Colour colour, int tolerance)
{
    return countPixelsNear(image, region, colour, tolerance) > 0;
}

int countDistinctColours(const VOKA::Image& image, VOKA::Rectangle region, int limit)
{
    const Span s = clip(image, region);
    std::map<uint32_t, int> seen;
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x)
        {
            // The map serves as a set here; only its number of keys is used.
            seen[image.getPixelAt(x, y).getARGB()] = 1;
            if (static_cast<int>(seen.size()) >= limit)
                return limit;
        }
    return static_cast<int>(seen.size());
}

bool regionIsUniform(const VOKA::Image& image, VOKA::Rectangle region)
{
    // A limit of 2 ends the scan at the second colour. An empty region has no colours and so
    // counts as uniform.
    return countDistinctColours(image, region, 2) <= 1;
}

int countDifferingPixels(const VOKA::Image& a, const VOKA::Image& b, VOKA::Rectangle region, int tolerance)
{
    const Span sa = clip(a, region), sb = clip(b, region);
    // Images of different sizes are compared only where both have pixels; what lies in just one of
    // them is not counted as a difference.
    const Span s { std::max(sa.x0, sb.x0), std::max(sa.y0, sb.y0), std::min(sa.x1, sb.x1), std::min(sa.y1, sb.y1) };
    int count = 0;
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x)
            count += near(a.getPixelAt(x, y), b.getPixelAt(x, y), tolerance) ? 0 : 1;
    return count;
}

bool imagesDifferIn(const VOKA::Image& a, const VOKA::Image& b, VOKA::Rectangle region, int tolerance)
{
    return countDifferingPixels(a, b, region, tolerance) > 0;
}

int firstRowNear(const VOKA::Image& image, int x, VOKA::Colour colour, int tolerance)
{
    if (x < 0 || x >= image.getWidth())
        return -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (near(image.getPixelAt(x, y), colour, tolerance))
            return y;
    return -1;
}

// The colour has to differ from the background by more than the tolerance, or the bare background
// would match as well as the drawing does.
double inkMatch(const VOKA::Image& picture, const std::function<void(VOKA::GraphicsContext&)>& draw,
                VOKA::Colour colour, int tolerance, VOKA::Rectangle within)
{
    VOKA::Image ink(picture.getWidth(), picture.getHeight(), true);
    {
        // The block ends the context's life before the ink's pixels are read.
        VOKA::GraphicsContext g(ink);
        // Drawn at full alpha, so that the alpha left in each ink pixel is the drawing's coverage
        // alone.
        g.setColour(colour.withAlpha(1.0f));
        draw(g);
    }
    const int w = std::min(ink.getWidth(), picture.getWidth()), h = std::min(ink.getHeight(), picture.getHeight());
    auto uninked = [&](int x, int y) { return ink.getPixelAt(x, y).getAlpha() == 0; };

    // Where the drawing covers a pixel well, the picture holds the drawing's
    // colour blended by that coverage over what lies around it: the nearest
    // untouched pixel left, right, above or below (backgrounds vary, e.g. a
    // label running over a row's highlight).
    const Span region = clip(ink, within);
    int considered = 0, held = 0;
    for (int y = region.y0; y < std::min(h, region.y1); ++y)
        for (int x = region.x0; x < std::min(w, region.x1); ++x)
        {
            const int a = ink.getPixelAt(x, y).getAlpha();
            // Pixels covered less than about two fifths (100 of 255) are left out: their blend is
            // too close to the background to tell much.
            if (a < 100)
                continue;
            ++considered;
            // The alpha is fixed so that the picture's own transparency plays no part in the
            // comparison.
            const VOKA::Colour seen = picture.getPixelAt(x, y).withAlpha(1.0f);
            const int steps[4][2] = { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } };
            bool matches = false;
            for (const auto& step : steps)
            {
                int bx = x, by = y;
                // Steps at least once, then on over every pixel with any ink, faint edges
                // included, so that the background sample holds none of the drawing.
                do
                    bx += step[0], by += step[1];
                while (bx >= 0 && by >= 0 && bx < w && by < h && !uninked(bx, by));
                // This direction reached the picture's edge without finding background, so it
                // offers no sample.
                if (bx < 0 || by < 0 || bx >= w || by >= h)
                    continue;
                const VOKA::Colour back = picture.getPixelAt(bx, by);
                // Integer blend by coverage: black over white at a = 128 gives 255 - 255 * 128 /
                // 255 = 127, and a = 255 gives the drawing's colour exactly.
                auto mix = [a](int from, int to) { return static_cast<VOKA::uint8>(from + (to - from) * a / 255); };
                const VOKA::Colour expected(mix(back.getRed(), colour.getRed()),
                                            mix(back.getGreen(), colour.getGreen()),
                                            mix(back.getBlue(), colour.getBlue()));
                // One matching side is enough, as the others may lie across a border on a
                // different background.
                if (near(seen, expected, tolerance))
                {
                    matches = true;
                    break;
                }
            }
            held += matches ? 1 : 0;
        }
    // Avoids dividing by zero, and makes a drawing that covers nothing fail a check and not pass
    // it.
    return considered == 0 ? 0.0 : static_cast<double>(held) / considered;
}

// The box is in the picture's coordinates, because the ink image has the same size and origin.
double textMatch(const VOKA::Image& picture, const std::string& text, const VOKA::Font& font, VOKA::Colour colour,
                 VOKA::Rectangle box, VOKA::Justification justification, int tolerance)
{
    return inkMatch(
        picture,
        [&](VOKA::GraphicsContext& g) {
            g.setFont(font);
            g.drawText(text.c_str(), box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification, true);
        },
        colour, tolerance);
}

// The line limit and the smallest scale have to be those the widget paints with, since they decide
// how the text is broken and squeezed.
double fittedTextMatch(const VOKA::Image& picture, const std::string& text, const VOKA::Font& font, VOKA::Colour colour,
                       VOKA::Rectangle box, VOKA::Justification justification, int maximumLines,
                       float minimumHorizontalScale, int tolerance)
{
    return inkMatch(
        picture,
        [&](VOKA::GraphicsContext& g) {
            g.setFont(font);
            g.drawTextFitted(text.c_str(), box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification,
                             maximumLines, minimumHorizontalScale);
        },
        colour, tolerance);
}

// Tries fonts and places in turn and scores each by the lower of two shares: how much of the tried
// text the box holds, and how much of the box's text the try covers.
double textMatchInBox(const VOKA::Image& picture, const std::string& text, VOKA::Colour colour, VOKA::Rectangle box,
                      float horizontalScale, int tolerance)
{
    // Searched on a copy of the box alone: many tries over a whole picture are slow.
    const Span s = clip(picture, box);
    if (s.x1 <= s.x0 || s.y1 <= s.y0)
        return 0.0;
    VOKA::Image part(s.x1 - s.x0, s.y1 - s.y0, true);
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x)
            part.setPixelAt(x - s.x0, y - s.y0, picture.getPixelAt(x, y));
    // Where the box starts within the copy: 0 as a rule, but negative when the box sticks out to
    // the left or top. A box at x -5 gives left = -5, which keeps the text in its true place.
    const int left = box.getX() - s.x0, top = box.getY() - s.y0;

    // Pixels of the box in the text's colour: a try must cover them too, or a
    // small text would match inside a larger one's strokes.
    int strong = 0;
    for (int y = 0; y < part.getHeight(); ++y)
        for (int x = 0; x < part.getWidth(); ++x)
            strong += near(part.getPixelAt(x, y).withAlpha(1.0f), colour.withAlpha(1.0f), 40) ? 1 : 0;

    double best = 0.0;
    // At most 13 heights, 11 insets and 9 shifts, so 1287 tries; a score of 0.99 ends all three
    // loops.
    for (int height = 8; height <= 20 && best < 0.99; ++height)
        for (int inset = 0; inset <= 10 && best < 0.99; ++inset)
            for (int shift = -4; shift <= 4 && best < 0.99; ++shift)
            {
                auto draw = [&](VOKA::GraphicsContext& g) {
                    VOKA::Font font((float) height, VOKA::Font::plain);
                    font.setHorizontalScale(horizontalScale);
                    g.setFont(font);
                    // The width shrinks by the inset, so the right edge of the text area stays
                    // where the box ends.
                    g.drawText(text.c_str(), left + inset, top + shift, box.getWidth() - inset, box.getHeight(),
                               VOKA::Justification(VOKA::Justification::centredLeft), true);
                };
                // The final score can't exceed this share, so a try that doesn't beat the best
                // here is dropped before the second drawing is made.
                const double forward = inkMatch(part, draw, colour, tolerance);
                if (forward <= best)
                    continue;
                VOKA::Image ink(part.getWidth(), part.getHeight(), true);
                {
                    VOKA::GraphicsContext g(ink);
                    // Any opaque colour would do, as only the alpha of this ink is read.
                    g.setColour(VOKA::Colour(0xff000000u));
                    draw(g);
                }
                int covered = 0;
                for (int y = 0; y < part.getHeight(); ++y)
                    for (int x = 0; x < part.getWidth(); ++x)
                        covered += ink.getPixelAt(x, y).getAlpha() != 0
                                           && near(part.getPixelAt(x, y).withAlpha(1.0f), colour.withAlpha(1.0f), 40)
                                       ? 1
                                       : 0;
                // If the box has 200 pixels in the text's colour and the try touches 60, this is
                // 0.3, and so is the score even when forward is 1. With no such pixels each try
                // scores 0.
                const double backward = strong == 0 ? 0.0 : static_cast<double>(covered) / strong;
                best = std::max(best, std::min(forward, backward));
            }
    return best;
}

std::string checkMenuPicture(const VOKA::Image& picture, const VOKA::PopupWindow& window,
                             const VOKA::Component& ancestor)
{
    std::string faults;
    VOKA::Colour text, background, highlightedText, highlight;
    // Fills in the four colours declared above, which the checks below compare against.
    window.getLookAndFeel().getPopupMenuColours(text, background, highlightedText, highlight);
    const VOKA::Font font = window.getLookAndFeel().getPopupMenuFont();
    int items = 0;
    for (int i = 0; i < window.getNumChildComponents(); ++i)
    {
        auto* item = dynamic_cast<const VOKA::MenuItemComponent*>(window.getChildComponent(i));
        // Separators, custom components and hidden items aren't checked, nor do they count towards
        // items.
        if (item == nullptr || item->isSeparator || item->customComponent != nullptr || !item->isVisible())
            continue;
        ++items;
        const VOKA::Rectangle r = boundsWithin(*item, ancestor);
        const std::string name = "\"" + std::string(item->text.toCString()) + "\"";
        // An item also counts as lit while its submenu is open, even if the highlight flag is off.
        const bool lit =
            item->isActive
            && (item->isHighlighted || (item->subMenuWindow != nullptr && item->subMenuWindow->isVisible()));
        // A strip one pixel wide and two high near the right edge, halfway down: an item at y 10
        // of height 20 is sampled on rows 19 and 20. It is taken as highlighted when neither pixel
        // is near the menu's background.
        const VOKA::Rectangle edge { r.getRight() - 3, r.getY() + r.getHeight() / 2 - 1, 1, 2 };
        if ((countPixelsNear(picture, edge, background, 4) == 0) != lit)
            faults += name + (lit ? " is not highlighted; " : " is highlighted; ");
        // Inactive items are checked for the highlight only; their label and tick are passed over.
        if (!item->isActive)
            continue;
        // The highlight's text colour wins over the item's own colour, which in turn wins over the
        // menu's.
        const VOKA::Colour ink = lit ? highlightedText : (item->usesColour ? item->textColour : text);
        std::string label = item->text.toCString();
        // Only the part of the text before the marker is expected in the label's box.
        if (const auto marker = label.find("<end>"); marker != std::string::npos)
            label.resize(marker);
        // Starts 24 pixels in, past the tick column, and leaves 4 free at the right: an item 200
        // wide has its text between 24 and 196.
        const VOKA::Rectangle textBox { r.getX() + 24, r.getY(), r.getWidth() - 28, r.getHeight() };
        if (!label.empty()
            && textMatch(picture, label, font, ink, textBox, VOKA::Justification(VOKA::Justification::centredLeft))
                   < 0.9)
            faults += name + " is not written; ";
        if (item->image == nullptr)
        {
            // The 20 pixel column left of the text. It takes more than 4 pixels near the ink
            // colour to count as a tick, so a few stray ones don't. Items with an image are left
            // out.
            const VOKA::Rectangle tickBox { r.getX() + 2, r.getY() + 1, 20, r.getHeight() - 2 };
            if ((countPixelsNear(picture, tickBox, ink, 60) > 4) != item->isTicked)
                faults += name + (item->isTicked ? " has no tick; " : " has a tick; ");
        }
    }
    // A menu without a single checkable item is reported, so that an empty window can't pass.
    if (items == 0)
        faults += "no items";
    return faults;
}

std::string checkPropertyLabels(const VOKA::Image& picture, const VOKA::Component& root,
                                const VOKA::Component& ancestor, int* numChecked)
{
    std::string faults;
    int checked = 0;
    // A std::function, because a plain lambda can't call itself by name. It refers to the locals
    // here and is used only during this call.
    std::function<void(const VOKA::Component&)> visit = [&](const VOKA::Component& c) {
        auto* row = dynamic_cast<const LabeledPropertyComponent*>(&c);
        // An editor further right than 7 is what keeps the label's width, x - 7, above zero: one
        // at 100 leaves a label 93 wide.
        if (row != nullptr && row->isVisible() && row->getLabelProportion() > -10.0f && row->getEditor() != nullptr
            && row->getEditor()->getX() > 7)
        {
            ++checked;
            const VOKA::Rectangle r = boundsWithin(*row, ancestor);
            const VOKA::Rectangle label { r.getX() + 2, r.getY(), row->getEditor()->getX() - 7, r.getHeight() };
            // Six tenths of the row's height, up to 15: a row 20 high gets 12, one 30 high gets 15
            // and not 18.
            const VOKA::Font font(std::min(0.6f * (float) r.getHeight(), 15.0f), VOKA::Font::plain);
            if (fittedTextMatch(picture, row->getName().toCString(), font, VOKA::Colour(0xff000000u), label,
                                VOKA::Justification(VOKA::Justification::centredLeft), 4, 0.5f)
                < 0.9)
                faults += "\"" + std::string(row->getName().toCString()) + "\" is not written; ";
        }
        // Hidden children are skipped with all they contain, as they aren't in the picture.
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            if (c.getChildComponent(i)->isVisible())
                visit(*c.getChildComponent(i));
    };
    visit(root);
    // An empty result also comes back when no row qualified, so a test should look at this count
    // as well.
    if (numChecked != nullptr)
        *numChecked = checked;
    return faults;
}

std::string describeRegion(const VOKA::Image& image, VOKA::Rectangle region)
{
    const Span s = clip(image, region);
    std::map<uint32_t, int> seen;
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x)
            ++seen[image.getPixelAt(x, y).getARGB()];
    uint32_t top = 0;
    int topCount = 0;
    // The map runs in rising order and only a larger count replaces the top, so a tie goes to the
    // lowest ARGB value. An empty region reports 0 colours and a top count of 0.
    for (const auto& [argb, n] : seen)
        if (n > topCount)
            top = argb, topCount = n;
    char text[160];
    std::snprintf(text, sizeof(text), "%d colours in %dx%d at %d,%d; top colour %08x x %d", int(seen.size()),
                  s.x1 - s.x0, s.y1 - s.y0, s.x0, s.y0, static_cast<unsigned>(top), topCount);
    return text;
}

} // namespace testsupport
