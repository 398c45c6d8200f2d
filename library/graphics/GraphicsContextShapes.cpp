/*
 * Turns shapes and lines into pixels by two routes. Filled shapes, outlines and thick lines become
 * a Path that ends in fillPath, which scan-converts it through an EdgeTable, while the thin
 * drawLine emits one-pixel spans directly. fillPath takes local co-ordinates and adds the origin
 * itself, but the span calls expect target co-ordinates, so drawLine adds it first. Dashed lines
 * are cut into pieces that go back through either drawLine.
 */
#include "library/graphics/GraphicsContext.h"

#include "library/graphics/Brush.h"
#include "library/graphics/EdgeTable.h"
#include "library/graphics/FloatToInt.h"
#include "library/graphics/Image.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"

#include <algorithm>
#include <cmath>

namespace VOKA
{

// Finds the rows the transformed path can touch, limits them to the clip box, builds an edge table
// for just those rows and paints it in the drawing colour; the brush member is not used here.
void GraphicsContext::fillPath(const Path& path, const AffineTransform& transform)
{
    if (drawAlpha == 0 || path.isEmpty())
        return;

    float bx, by, bw, bh;
    path.getBounds(bx, by, bw, bh);

    float xs[4] = { bx, bx + bw, bx, bx + bw };
    float ys[4] = { by, by + bh, by + bh, by };

    // Under rotation or skew any corner can become an extreme, so all four are transformed before
    // the minimum and maximum are taken.
    for (int i = 0; i < 4; ++i)
        transform.transformPoint(xs[i], ys[i]);

    const float minX = std::min({ xs[0], xs[1], xs[2], xs[3] });
    const float maxX = std::max({ xs[0], xs[1], xs[2], xs[3] });
    const float minY = std::min({ ys[0], ys[1], ys[2], ys[3] });
    const float maxY = std::max({ ys[0], ys[1], ys[2], ys[3] });

    // The limits are applied in double before the cast, since a far negative top or a bottom of
    // INT_MAX plus one would not fit an int. The extra row on each side leaves room for rounding.
    int top = (int) std::max(-2147483647.0, std::floor((double) minY) - 1.0);
    int bottom = (int) std::min(2147483647.0, (double) roundFloatToInt(maxY) + 1.0);

    const int left = clipX - originX;
    const int right = clipRight - originX;
    const int clipTop = clipY - originY;
    const int clipBottomLocal = clipBottom - originY;

    // Written as a negated test so that a NaN in minX or maxX, which makes its comparison false,
    // also leaves here.
    if (!(top < clipBottomLocal && clipTop < bottom && minX <= (float) right + 1.0f && (float) left <= maxX))
        return;

    top = std::max(top, clipTop);
    bottom = std::min(bottom, clipBottomLocal);

    // the table is built in target rows, which the clip keeps at 0 or below
    // the image's height, so its row numbers never go negative
    EdgeTable table(top + originY, bottom - top, 2, 10);
    // The origin is added to the path as well as to the table's first row; the two must agree or
    // the shape would land on the wrong rows.
    table.addPath(path, transform.translated((float) originX, (float) originY));

    SolidColourBrush solid(colour);
    solid.paintPath(*target, table, clipX, top + originY, clipRight, bottom + originY, 0, 0);
}

void GraphicsContext::strokePath(const Path& path, const PathStroke& stroke, const AffineTransform& transform)
{
    if (drawAlpha == 0)
        return;

    Path outline;
    stroke.createStrokedPath(outline, path, transform);
    // The transform has already gone into the outline, so passing it again would apply it twice.
    fillPath(outline, AffineTransform());
}

void GraphicsContext::fillRect(float x, float y, float w, float h)
{
    Path p;
    p.addRectangle(x, y, w, h);
    fillPath(p, AffineTransform());
}

void GraphicsContext::fillEllipse(float x, float y, float w, float h)
{
    Path p;
    p.addEllipse(x, y, w, h);
    fillPath(p, AffineTransform());
}

void GraphicsContext::drawEllipse(float x, float y, float w, float h, float lineThickness)
{
    if (drawAlpha == 0)
        return;

    Path p;
    p.addEllipse(x, y, w, h);
    strokePath(p, PathStroke(lineThickness, PathStroke::mitered, PathStroke::butt), AffineTransform());
}

void GraphicsContext::fillRoundedRectangle(float x, float y, float w, float h, float cornerSize)
{
    Path p;
    p.addRoundedRectangle(x, y, w, h, cornerSize);
    fillPath(p, AffineTransform());
}

void GraphicsContext::drawArrow(float x1, float y1, float x2, float y2, float lineThickness, float arrowheadWidth,
                                float arrowheadLength)
{
    Path p;
    p.addArrow(x1, y1, x2, y2, lineThickness, arrowheadWidth, arrowheadLength);
    fillPath(p, AffineTransform());
}

void GraphicsContext::drawLine(float x1, float y1, float x2, float y2, float lineThickness)
{
    Path p;
    p.addLineSegment(x1, y1, x2, y2, lineThickness);
    fillPath(p, AffineTransform());
}

// Draws a thin line as a row of short spans, stepping along the longer axis so that no gaps
// appear. The pixel at the far end of that axis is left out.
void GraphicsContext::drawLine(float x1, float y1, float x2, float y2)
{
    const float X1 = x1 + (float) originX;
    const float Y1 = y1 + (float) originY;
    const float X2 = x2 + (float) originX;
    const float Y2 = y2 + (float) originY;

    if (X1 == X2)
    {
        drawVerticalLine(roundFloatToInt(X1), std::min(Y1, Y2), std::max(Y1, Y2));
        return;
    }

    if (Y1 == Y2)
    {
        drawHorizontalLine(roundFloatToInt(Y1), std::min(X1, X2), std::max(X1, X2));
        return;
    }

    // Equal X values have returned above, so the divisor is not zero.
    const float slope = (Y2 - Y1) / (X2 - X1);

    if (std::abs(slope) < 1.0f)
    {
        const int c1 = roundFloatToInt(X1);
        const int c2 = roundFloatToInt(X2);

        // columns outside the clip draw nothing: skip them rather than walk them
        const int first = std::max(std::min(c1, c2), clipX - 1);
        const int end = std::min(std::max(c1, c2), clipRight + 1);

        for (int c = first; c < end; ++c)
        {
            // Offsets count from the first endpoint even when the line runs backwards or the clip
            // moved the start. From (0, 0) to (4, 2) with no origin offset, the slope is 0.5 and
            // columns 0 to 3 start at y 0, 0.5, 1 and 1.5.
            const float y = (float) (c - c1) * slope + Y1;
            drawVerticalLine(c, y, y + 1.0f);
        }
    }
    else
    {
        const int r1 = roundFloatToInt(Y1);
        const int r2 = roundFloatToInt(Y2);
        // The slope is at least 1 in size for ordinary values here, so the inverse stays between
        // -1 and 1 and each row shifts by at most one pixel.
        const float inverse = 1.0f / slope;

        const int first = std::max(std::min(r1, r2), clipY - 1);
        const int end = std::min(std::max(r1, r2), clipBottom + 1);

        for (int r = first; r < end; ++r)
        {
            const float x = (float) (r - r1) * inverse + X1;
            drawHorizontalLine(r, x, x + 1.0f);
        }
    }
}

// Walks the line in steps of one pattern entry, with t as the fraction of the length covered and i
// as the next entry. Positions are recomputed from the start point each time, so float rounding in
// px and py does not build up.
void GraphicsContext::drawDashedLine(float x1, float y1, float x2, float y2, const float* dashLengths,
                                     int numDashLengths, float lineThickness)
{
    // no pattern, or entries of zero, would never get along the line
    if (dashLengths == nullptr || numDashLengths < 1)
        return;

    const double dx = (double) x2 - x1;
    const double dy = (double) y2 - y1;
    const double length = std::hypot(dx, dy);

    // The negated comparison also catches a NaN length; infinite lengths go too, as the divisions
    // below need a finite one.
    if (!(length >= 0.5) || !std::isfinite(length))
        return;

    // Only the stretch that can reach the clip box is walked: whole pattern
    // periods before it are skipped and the walk ends after it, so a long line
    // with short dashes costs no more than the part that shows.
    double period = 0.0;
    for (int k = 0; k < numDashLengths; ++k)
        period += std::max(0.1, (double) dashLengths[k]);

    const double margin = std::abs((double) lineThickness) + 2.0;
    double visibleStart = 0.0, visibleEnd = length;

    {
        const double ux = dx / length, uy = dy / length;
        const double box[4] = { (double) (clipX - originX) - margin, (double) (clipRight - originX) + margin,
                                (double) (clipY - originY) - margin, (double) (clipBottom - originY) + margin };

        // Narrows the visible stretch, measured as distance from the start point, to the part
        // between lo and hi on one axis. A line parallel to the axis limits and outside them gets
        // an end of -1, which is below any start and so draws nothing.
        const auto clipAxis = [&](double p, double u, double lo, double hi) {
            if (u == 0.0)
            {
                if (p < lo || p > hi)
                    visibleEnd = -1.0;
                return;
            }

            double a = (lo - p) / u, b = (hi - p) / u;
            if (a > b)
                std::swap(a, b);

            visibleStart = std::max(visibleStart, a);
            visibleEnd = std::min(visibleEnd, b);
        };

        clipAxis(x1, ux, box[0], box[1]);
        clipAxis(y1, uy, box[2], box[3]);
    }

    if (visibleEnd < visibleStart)
        return;

    double t = 0.0;
    int i = 0;

    // Only whole periods are skipped, so the walk can still begin at entry 0. With dashes 6 and 4,
    // a visible start of 37 on a line of 100 gives t = 0.3, the start of the fourth period.
    if (period > 0.0 && visibleStart > period)
        t = std::floor(visibleStart / period) * period / length;

    float px = (float) (x1 + dx * t), py = (float) (y1 + dy * t);
    const double stopAt = std::min(1.0, (visibleEnd + period) / length);

    for (;;)
    {
        const double dash = std::max(0.1, (double) dashLengths[i]);
        double next = std::min(1.0, t + dash / length);

        // a step too small to move t at all would repeat for ever
        if (next <= t)
            next = 1.0;

        t = next;

        const float nx = (float) (x1 + dx * t);
        const float ny = (float) (y1 + dy * t);

        i = (i + 1) % numDashLengths;

        // i has already moved on, so odd means an even entry was just walked. For dashes 6 and 4,
        // the 6 is drawn with i at 1, and the 4 is a gap with i back at 0.
        if ((i & 1) != 0)
        {
            if (lineThickness == 1.0f)
                drawLine(px, py, nx, ny);
            else
                drawLine(px, py, nx, ny, lineThickness);
        }

        px = nx;
        py = ny;

        // Past the visible part the walk still finishes its current pattern before it stops.
        if (t >= 1.0 || (t >= stopAt && i == 0))
            break;
    }
}

} // namespace VOKA
