/*
 * Breaks text into tokens, places them on lines and draws them. Each token is a run of whitespace,
 * a run of other characters or a single line break, measured with its font when it is made.
 * Setting or appending text only adds tokens; layout must run afterwards to give them their
 * positions, line numbers and line heights, which the measuring and drawing methods then read.
 * Balanced layout repeats the ordinary layout at several widths and compares the last two lines.
 */
#include "library/graphics/TextLayout.h"

#include "library/core/CharacterFunctions.h"
#include "library/graphics/FloatToInt.h"
#include "library/graphics/GraphicsContext.h"

#include <algorithm>

namespace VOKA
{

TextLayout::Token::Token(const String& t, const Font& f, bool whitespace)
    : text(t), font(f), width(f.getStringWidth(t)), height(roundFloatToInt(f.getHeight())),
      isWhitespace(whitespace ? 1 : 0), isNewLine(t.containsAnyOf("\r\n") ? 1 : 0)
{}

TextLayout::TextLayout() : tokens(8) {}

TextLayout::TextLayout(const String& text, const Font& font) : TextLayout() { appendText(text, font); }

TextLayout::TextLayout(const TextLayout& other) : TextLayout() { operator=(other); }

TextLayout& TextLayout::operator=(const TextLayout& other)
{
    // Without this test, clear would destroy the tokens about to be copied.
    if (this != &other)
    {
        clear();

        for (int i = 0; i < other.tokens.size(); ++i)
            tokens.add(new Token(*other.tokens[i]));

        numLines = other.numLines;
    }

    return *this;
}

TextLayout::~TextLayout() { clear(); }

void TextLayout::clear()
{
    tokens.clear(true);
    numLines = 0;
}

void TextLayout::setText(const String& text, const Font& font)
{
    clear();
    appendText(text, font);
}

void TextLayout::appendText(const String& text, const Font& font)
{
    enum Kind
    {
        none,
        lineBreak,
        space,
        other
    };

    const auto kindOf = [](char c) {
        if (c == '\r' || c == '\n')
            return lineBreak;
        return isWhitespaceChar(c) ? space : other;
    };

    const char* chars = text.toCString();
    const int length = text.length();

    String current;
    Kind currentKind = none;

    const auto finish = [&](bool atEnd) {
        if (current.isNotEmpty())
        {
            // A line break inside the text counts as whitespace, but one that ends it does not, so
            // getHeight includes that last break.
            const bool whitespace = atEnd ? currentKind == space : currentKind != other;
            tokens.add(new Token(current, font, whitespace));
        }

        current = String();
    };

    for (int i = 0; i < length; ++i)
    {
        const char c = chars[i];
        const Kind kind = kindOf(c);

        // Line breaks are kept out of runs so that blank lines survive: "a\n\nb" gives four
        // tokens, while "ab  cd" gives three.
        if (kind != lineBreak && kind == currentKind)
        {
            current += c;
            continue;
        }

        // a CR directly followed by an LF is one line break
        if (kind == lineBreak && c == '\n' && currentKind == lineBreak && current == "\r")
        {
            current += c;
            continue;
        }

        // The finished run must be stored before currentKind changes, because finish reads it to
        // classify that run.
        finish(false);
        current += c;
        currentKind = kind;
    }

    finish(true);
}

void TextLayout::layout(int maxWidth, const Justification& justification)
{
    numLines = 0;
    int x = 0, y = 0, lineHeight = 0;
    int lineStart = 0;
    const int num = tokens.size();

    const auto endLine = [&](int lastIndex) {
        // A line's height is known only once its last token has been seen, so it is written back
        // to the whole line here.
        for (int j = lineStart; j <= lastIndex; ++j)
            tokens[j]->lineHeight = lineHeight;

        ++numLines;
        lineStart = lastIndex + 1;
    };

    for (int i = 0; i < num; ++i)
    {
        Token& t = *tokens[i];
        t.x = x;
        t.y = y;
        t.line = numLines;
        x += t.width;
        lineHeight = std::max(lineHeight, (int) t.height);

        if (i + 1 >= num)
            break;

        const Token& n = *tokens[i + 1];

        // Whitespace never starts a new line by itself; it hangs past the edge. At x 60 with a
        // limit of 100, a word 50 wide makes 110 and wraps. A word wider than the limit still gets
        // placed, since the test looks only at the next token.
        if (t.isNewLine == 0 && (n.isWhitespace != 0 || (int64) x + n.width <= maxWidth))
            continue;

        endLine(i);
        // Uses the height of the line just ended, so it has to come before the reset.
        y += lineHeight;
        x = 0;
        lineHeight = 0;
    }

    if (num > 0)
        endLine(num - 1);

    const int flags = justification.getFlags();

    if ((flags & Justification::left) != 0)
        return;

    // Lines are aligned to the widest line, not to maxWidth. With widths 100 and 60 the shorter
    // line has 40 spare, so it moves by 20 when centred or 40 when right-aligned.
    const int totalWidth = getWidth();

    for (int line = numLines; --line >= 0;)
    {
        const int spare = totalWidth - getLineWidth(line);
        int d = 0;

        if ((flags & Justification::horizontallyCentred) != 0)
            d = spare / 2;
        else if ((flags & Justification::right) != 0)
            d = spare;

        if (d != 0)
            for (auto* t : tokens)
                if (t->line == line)
                    t->x += d;
    }
}

void TextLayout::layoutBalanced(int maxWidth, const Justification& justification)
{
    const int half = maxWidth / 2;

    // True for zero or negative widths, for which the loop below would never run and no layout
    // would be made.
    if (maxWidth <= half)
    {
        layout(maxWidth, justification);
        return;
    }

    int bestWidth = maxWidth;
    float bestRatio = 0.0f;

    // A width of 200 tries 200, 190 and so on down to 110.
    for (int w = maxWidth; w > half; w -= 10)
    {
        layout(w, justification);

        if (numLines < 2)
            return;

        const float lastWidth = (float) getLineWidth(numLines - 1);
        const float previousWidth = (float) getLineWidth(numLines - 2);
        const float ratio = previousWidth > 0.0f ? lastWidth / previousWidth : 0.0f;

        // The last line is long enough, for example 95 against 100, so the layout just made is
        // kept.
        if (ratio > 0.9f)
            return;

        if (ratio > bestRatio)
        {
            bestRatio = ratio;
            bestWidth = w;
        }
    }

    // The tokens still hold the last width tried, so the best one has to be laid out again.
    layout(bestWidth, justification);
}

int TextLayout::getLineWidth(int line) const noexcept
{
    int width = 0;

    // This is the right edge measured from 0, so any shift from alignment is included. Trailing
    // spaces do not count.
    for (auto* t : tokens)
        if (t->line == line && t->isWhitespace == 0)
            width = std::max(width, t->x + t->width);

    return width;
}

int TextLayout::getWidth() const noexcept
{
    int width = 0;

    for (auto* t : tokens)
        if (t->isWhitespace == 0)
            width = std::max(width, t->x + t->width);

    return width;
}

int TextLayout::getHeight() const noexcept
{
    int height = 0;

    for (auto* t : tokens)
        if (t->isWhitespace == 0)
            height = std::max(height, t->y + t->height);

    return height;
}

void TextLayout::draw(GraphicsContext& g, int x, int y) const
{
    for (int i = tokens.size(); --i >= 0;)
    {
        const Token& t = *tokens[i];

        if (t.isWhitespace != 0)
            continue;

        // Smaller tokens are lowered so that bottoms line up: line height 20, token height 12 and
        // ascent 10 put the text 8 + 10 = 18 below the line's top. The context's font is changed
        // and not restored.
        g.setFont(t.font);
        g.drawSingleLineText(t.text, x + t.x,
                             y + t.y + (t.lineHeight - t.height) + roundFloatToInt(t.font.getAscent()));
    }
}

void TextLayout::drawWithin(GraphicsContext& g, int x, int y, int w, int h, const Justification& justification) const
{
    int bx = 0, by = 0;
    // Places the block as a whole in the box; the lines keep the alignment that layout gave them,
    // and nothing here clips them to the box.
    justification.applyToRectangle(bx, by, getWidth(), getHeight(), x, y, w, h);
    draw(g, bx, by);
}

} // namespace VOKA
