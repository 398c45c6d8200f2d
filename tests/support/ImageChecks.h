#pragma once

#include "library/graphics/Colour.h"
#include "library/graphics/Font.h"
#include "library/graphics/Image.h"
#include "library/graphics/Justification.h"
#include "library/graphics/Rectangle.h"

#include <functional>
#include <memory>
#include <string>

namespace VOKA
{
class Component;
class GraphicsContext;
class PopupWindow;
} // namespace VOKA

namespace testsupport
{

/** Checks on painted pictures, so a picture test fails when painting draws
    nothing or the wrong thing. Regions are clipped to the image; colours
    compare channel by channel (alpha included) within a tolerance. */

/** The component painted into a new image of its size (null if it has none). */
std::unique_ptr<VOKA::Image> paintComponent(VOKA::Component& component);

/** The component's bounds in the coordinates of one of its ancestors, to find
    it in the ancestor's picture. */
VOKA::Rectangle boundsWithin(const VOKA::Component& component, const VOKA::Component& ancestor);

/** A copy of the region of the image (clipped to it), for checks that are
    slow over a whole picture. */
std::unique_ptr<VOKA::Image> copyOfRegion(const VOKA::Image& image, VOKA::Rectangle region);

/** The whole image as a region. */
VOKA::Rectangle wholeImage(const VOKA::Image& image);

/** Pixels of the region within tolerance of the colour. */
int countPixelsNear(const VOKA::Image& image, VOKA::Rectangle region, VOKA::Colour colour, int tolerance = 8);

/** Pixels of the region for which the test holds (e.g. "reddish"), for a
    colour blended over a background the test can't know. */
int countPixelsWhere(const VOKA::Image& image, VOKA::Rectangle region, const std::function<bool(VOKA::Colour)>& test);

/** Pixels of the region whose lightness (mean of red, green and blue, 0 to 1)
    differs from the fill's by at least `contrast`: the ink of a label that a
    person can read against that fill. */
int countPixelsStandingOut(const VOKA::Image& image, VOKA::Rectangle region, VOKA::Colour fill, float contrast = 0.5f);

bool regionContainsColour(const VOKA::Image& image, VOKA::Rectangle region, VOKA::Colour colour, int tolerance = 8);

/** Distinct colours in the region, counting at most `limit`. */
int countDistinctColours(const VOKA::Image& image, VOKA::Rectangle region, int limit = 1000);

bool regionIsUniform(const VOKA::Image& image, VOKA::Rectangle region);

/** Pixels of the region that differ (beyond tolerance) between two images. */
int countDifferingPixels(const VOKA::Image& a, const VOKA::Image& b, VOKA::Rectangle region, int tolerance = 8);

bool imagesDifferIn(const VOKA::Image& a, const VOKA::Image& b, VOKA::Rectangle region, int tolerance = 8);

/** The first row, from the top, where column x holds the colour; -1 if none. */
int firstRowNear(const VOKA::Image& image, int x, VOKA::Colour colour, int tolerance = 8);

/** How much of a drawing the picture holds: `draw` paints, in `colour`, onto
    a clear image of the picture's size; the answer is the share (0 to 1) of
    the pixels it covers well that the picture holds in that colour blended
    by the same coverage over a background next to the drawing. Only pixels
    within the region count (e.g. to leave out what covers the drawing on
    purpose). 0 when the drawing covers nothing there. */
double inkMatch(const VOKA::Image& picture, const std::function<void(VOKA::GraphicsContext&)>& draw,
                VOKA::Colour colour, int tolerance = 60,
                VOKA::Rectangle within = VOKA::Rectangle(0, 0, 1 << 20, 1 << 20));

/** inkMatch of a label's text drawn in the box as painting draws it: near 1
    when that text is written there in that font, well below for other text,
    a shifted box or none. */
double textMatch(const VOKA::Image& picture, const std::string& text, const VOKA::Font& font, VOKA::Colour colour,
                 VOKA::Rectangle box, VOKA::Justification justification, int tolerance = 60);

/** textMatch for text drawn fitted to its box (drawTextFitted). */
double fittedTextMatch(const VOKA::Image& picture, const std::string& text, const VOKA::Font& font, VOKA::Colour colour,
                       VOKA::Rectangle box, VOKA::Justification justification, int maximumLines,
                       float minimumHorizontalScale, int tolerance = 60);

/** The best textMatch of the text written left-aligned in the box by a
    widget whose font and place a test can't easily know: plain fonts 8 to 20
    high, inset 0 to 10 pixels, up to 4 above or below the box's middle. A
    try must also cover the box's pixels in that colour, so the box should
    hold no other text in it. Near 1 when that text is written there, well
    below for other text. The
    horizontal scale is the font's (combo boxes squeeze theirs). */
double textMatchInBox(const VOKA::Image& picture, const std::string& text, VOKA::Colour colour, VOKA::Rectangle box,
                      float horizontalScale = 1.0f, int tolerance = 60);

/** What is wrong with an open menu window's part of a picture of one of its
    ancestors (itself included), or "" when nothing is: every active item
    writes its label at its place, a tick shows beside ticked items only and
    the highlight lies behind the highlighted item only. */
std::string checkMenuPicture(const VOKA::Image& picture, const VOKA::PopupWindow& window,
                             const VOKA::Component& ancestor);

/** What is wrong with the labelled property rows under `root` (itself
    included) in a picture of `ancestor`, or "" when nothing is: each row
    that shows a label writes its name there. Counts the rows checked. */
std::string checkPropertyLabels(const VOKA::Image& picture, const VOKA::Component& root,
                                const VOKA::Component& ancestor, int* numChecked = nullptr);

/** A short description ("12 colours in 40x10 at 3,4; top colour ff102030 x 300")
    for failure messages. */
std::string describeRegion(const VOKA::Image& image, VOKA::Rectangle region);

} // namespace testsupport
