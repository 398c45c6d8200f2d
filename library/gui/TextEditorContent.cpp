/*
 * Stores text as a list of sections, each with one font and colour, and each section as tokens
 * that are a word with its trailing blanks or a line break. No line layout is kept:
 * TextEditorLineIterator builds the lines afresh from the tokens on every walk, and caret
 * positions, hit tests, text height and drawing all use it, so they agree on where lines wrap.
 * Insertion and removal split sections at the edit points, then mergeSections() joins neighbours
 * that look alike. Indexes and lengths count bytes.
 */
#include "library/gui/TextEditorContent.h"

#include "library/core/Utf8.h"
#include "library/graphics/GraphicsContext.h"

#include <cstdlib>

namespace VOKA
{

namespace
{
bool isBlank(char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }
// Both characters are blank as well, so code that wants blanks within a line has to exclude them.
bool isLineBreak(char c) noexcept { return c == '\r' || c == '\n'; }
} // namespace

//==============================================================================
TextEditorToken::TextEditorToken(const String& t, const Font& font) { setText(t, font); }

// Length and width are cached for layout, so the text must be changed through here to keep the
// three in step.
void TextEditorToken::setText(const String& newText, const Font& font)
{
    text = newText;
    numChars = text.length();
    width = font.getStringWidth(text);
}

//==============================================================================
TextEditorSection::TextEditorSection(const Font& f, const Colour& c) : font(f), colour(c) {}

// Cuts the text into tokens: "one  two\r\nx" becomes "one  ", "two", "\r" and "x". Two equal
// breaks such as "\n\n" stay two tokens, since just an unlike pair is joined.
TextEditorSection::TextEditorSection(const String& text, const Font& f, const Colour& c) : font(f), colour(c)
{
    const char* s = text.toCString();
    const int len = text.length();
    int i = 0;

    while (i < len)
    {
        int start = i, end;

        if (isLineBreak(s[i]))
        {
            end = i + 1;
            i = end;

            // a CR LF or LF CR pair is one break; its second half is dropped
            if (i < len && isLineBreak(s[i]) && s[i] != s[start])
                ++i;
        }
        else
        {
            end = i;

            // Text that starts with blanks skips this loop, and those blanks form a token of their
            // own.
            if (!isBlank(s[i]))
                while (end < len && !isBlank(s[end]))
                    ++end;

            // Trailing blanks stay with their word, so a wrapped line does not begin with them. A
            // break stops the run because it needs its own token.
            while (end < len && isBlank(s[end]) && !isLineBreak(s[end]))
                ++end;

            i = end;
        }

        tokens.push_back(std::make_unique<TextEditorToken>(text.substring(start, end), font));
    }
}

TextEditorSection::~TextEditorSection() = default;

int TextEditorSection::getTotalLength() const
{
    int n = 0;

    for (auto& t : tokens)
        n += t->numChars;

    return n;
}

String TextEditorSection::getText() const
{
    String s;

    for (auto& t : tokens)
        s += t->text;

    return s;
}

// Keeps what lies before charIndex and returns the rest in the same font and colour. Splitting
// "foo ", "bar" at 5 leaves "foo ", "b" and returns "ar". An index at or past the end returns an
// empty section.
std::unique_ptr<TextEditorSection> TextEditorSection::split(int charIndex)
{
    std::unique_ptr<TextEditorSection> rest(new TextEditorSection(font, colour));
    int index = 0;

    for (size_t i = 0; i < tokens.size(); ++i)
    {
        auto& token = *tokens[i];
        const int next = index + token.numChars;

        // The first test is met when the cut falls on a token's start; that token then moves over
        // whole.
        if (charIndex <= index || charIndex < next)
        {
            size_t firstMoved = i;

            if (charIndex > index)
            {
                // The tail is copied before the next statement shortens the token it comes from.
                rest->tokens.push_back(
                    std::make_unique<TextEditorToken>(token.text.substring(charIndex - index), font));
                token.setText(token.text.substring(0, charIndex - index), font);
                firstMoved = i + 1;
            }

            for (size_t j = firstMoved; j < tokens.size(); ++j)
                rest->tokens.push_back(std::move(tokens[j]));

            // Drops the pointers that the moves above have left null.
            tokens.resize(firstMoved);
            break;
        }

        index = next;
    }

    return rest;
}

// Takes over the tokens of other, which ends up empty. They are not measured again, so both
// sections have to use the same font.
void TextEditorSection::appendTokensFrom(TextEditorSection& other)
{
    size_t first = 0;

    if (!tokens.empty() && !other.tokens.empty())
    {
        auto& last = *tokens.back();
        const char lastChar = last.text.lastChar();
        const char firstChar = other.tokens.front()->text.toCString()[0];

        // A word cut in two by a split is made one token again, "b" and "ar" giving "bar";
        // otherwise a line could wrap inside the word. Break tokens count as blank and are not
        // joined.
        if (lastChar != 0 && !isBlank(lastChar) && firstChar != 0 && !isBlank(firstChar))
        {
            last.setText(last.text + other.tokens.front()->text, font);
            first = 1;
        }
    }

    for (size_t i = first; i < other.tokens.size(); ++i)
        tokens.push_back(std::move(other.tokens[i]));

    other.tokens.clear();
}

void TextEditorSection::clearTokens() { tokens.clear(); }

//==============================================================================
TextEditorLineIterator::TextEditorLineIterator(const std::vector<std::unique_ptr<TextEditorSection>>& s) : sections(s)
{}

// Lays out the next line and returns false when no text is left. It has to be called once before
// any line data is read.
bool TextEditorLineIterator::next(float wordWrapWidth)
{
    // Steps over the previous line, so this must run before its length and height are reset.
    lineStartIndex += numCharsOnLine;
    lineY += lineHeight;

    if (sectionIndex >= (int) sections.size())
        return false;

    numTokensOnLine = numCharsOnLine = 0;
    lineTokens.clear();
    lineSections.clear();
    float lineWidth = 0.0f;
    lineHeight = sections[(size_t) sectionIndex]->font.getHeight();

    for (;;)
    {
        auto* section = sections[(size_t) sectionIndex].get();

        // A line may run on through several sections; its height is that of the tallest font it
        // meets.
        if (tokenIndex >= (int) section->tokens.size())
        {
            ++sectionIndex;
            tokenIndex = 0;

            if (sectionIndex >= (int) sections.size())
                break;

            lineHeight = std::max(lineHeight, sections[(size_t) sectionIndex]->font.getHeight());
            continue;
        }

        auto* token = section->tokens[(size_t) tokenIndex].get();

        // The first token is accepted however wide it is, otherwise a word wider than the wrap
        // width would stop progress. After that, 50 + 30 in a width of 80 already wraps.
        if (lineWidth > 0.0f && lineWidth + (float) token->width >= wordWrapWidth)
            break;

        lineTokens.push_back(token);
        lineSections.push_back(section);
        ++numTokensOnLine;
        ++tokenIndex;
        numCharsOnLine += token->numChars;
        lineWidth += (float) token->width;

        // A break belongs to the line it ends. After "a\n" the section is not yet used up, so the
        // next call yields an empty line, where the caret can stand.
        if (isLineBreak(token->text.toCString()[0]))
            break;
    }

    return true;
}

// Gives 0 for an index before this line and the line's full width for one behind it;
// drawSelectedPart() relies on both.
float TextEditorLineIterator::indexToX(int index) const
{
    if (index <= lineStartIndex)
        return 0.0f;

    float x = 0.0f;
    int tokenStart = lineStartIndex;

    for (size_t i = 0; i < lineTokens.size(); ++i)
    {
        auto* t = lineTokens[i];

        if (index < tokenStart + t->numChars)
        {
            // Starting the positions at x makes them relative to the line, not to the token. The
            // array is the caller's to free.
            float* positions = lineSections[i]->font.getGlyphPositions(t->text, x);
            const float result = positions[index - tokenStart];
            std::free(positions);
            return result;
        }

        x += (float) t->width;
        tokenStart += t->numChars;
    }

    return x;
}

// Finds the token under x, then the gap between characters nearest to x. Left of the line gives
// its start, right of it the end index.
int TextEditorLineIterator::xToIndex(float x) const
{
    if (x <= 0.0f)
        return lineStartIndex;

    float tokenX = 0.0f;
    int tokenStart = lineStartIndex;

    for (size_t i = 0; i < lineTokens.size(); ++i)
    {
        auto* t = lineTokens[i];

        if (x >= tokenX && x < tokenX + (float) t->width)
        {
            float* positions = lineSections[i]->font.getGlyphPositions(t->text, tokenX);
            // Stands when x lies in the right half of the token's last character.
            int result = tokenStart + t->numChars;

            // a click lands between whole characters, never inside one
            const char* chars = t->text.toCString();
            for (int c = 0; c < t->numChars;)
            {
                const int next = utf8::nextCharacter(chars, t->numChars, c);
                // For a character from 10 to 18 the middle is 14: x = 13 lands before it, x = 15
                // after it.
                if ((positions[c] + positions[next]) * 0.5f > x)
                {
                    result = tokenStart + c;
                    break;
                }
                c = next;
            }

            std::free(positions);
            return result;
        }

        tokenX += (float) t->width;
        tokenStart += t->numChars;
    }

    return getLineEndIndex();
}

void TextEditorLineIterator::drawLine(GraphicsContext& g, float xOffset, float yOffset) const
{
    float x = 0.0f;

    for (size_t i = 0; i < lineTokens.size(); ++i)
    {
        auto* section = lineSections[i];
        g.setFont(section->font);
        g.setColour(section->colour);
        const float baseline = lineY + yOffset + lineHeight - (section->font.getHeight() - section->font.getAscent());
        g.drawSingleLineText(lineTokens[i]->text, (int) (xOffset + x), (int) baseline);
        x += (float) lineTokens[i]->width;
    }
}

// Fills with the colour the caller has set. A selection that starts on an earlier line begins at x
// 0 here, and one that runs on ends at the line's width.
void TextEditorLineIterator::drawSelectedPart(GraphicsContext& g, int selectionStart, int selectionEnd, float xOffset,
                                              float yOffset) const
{
    const int x1 = (int) indexToX(selectionStart);
    const int x2 = (int) indexToX(selectionEnd);
    g.fillRect((int) xOffset + x1, (int) (lineY + yOffset), x2 - x1, (int) lineHeight);
}

//==============================================================================
TextEditorContent::TextEditorContent() : currentFont(12.0f, Font::plain), currentColour(0xff000000) {}

TextEditorContent::~TextEditorContent() { clear(); }

void TextEditorContent::clear()
{
    sections.clear();
    totalNumChars = 0;
}

// Adds a section in the current font and colour, splitting the section it lands in. An index below
// 0 or past the end inserts nothing.
void TextEditorContent::insertText(const String& text, int insertIndex)
{
    if (text.isEmpty())
        return;

    auto made = std::make_unique<TextEditorSection>(text, currentFont, currentColour);
    bool inserted = false;
    int index = 0;

    for (size_t i = 0; i < sections.size(); ++i)
    {
        if (index == insertIndex)
        {
            sections.insert(sections.begin() + (long) i, std::move(made));
            inserted = true;
            break;
        }

        const int len = sections[i]->getTotalLength();

        if (insertIndex > index && insertIndex < index + len)
        {
            auto rest = sections[i]->split(insertIndex - index);
            // Both go in at the same place, the tail first, so the new text ends up between head
            // and tail.
            sections.insert(sections.begin() + (long) i + 1, std::move(rest));
            sections.insert(sections.begin() + (long) i + 1, std::move(made));
            inserted = true;
            break;
        }

        index += len;
    }

    // Reached for an insertion at the very end, which includes empty content.
    if (!inserted && insertIndex == index)
        sections.push_back(std::move(made));

    mergeSections();
    // Marks the count as stale; getTotalNumChars() adds it up again when asked.
    totalNumChars = -1;
}

// First splits sections at both ends of the range, then erases the sections that lie wholly inside
// it. Removing 2 bytes at 3 from a section of 10 makes sections of 3, 2 and 5 and drops the middle
// one.
void TextEditorContent::removeRange(int startIndex, int numChars)
{
    if (numChars < 1)
        return;

    int end = startIndex + numChars;
    int index = 0;

    for (size_t i = 0; i < sections.size(); ++i)
    {
        const int len = sections[i]->getTotalLength();

        for (int cut : { startIndex, end })
        {
            if (cut > index && cut < index + len)
            {
                auto rest = sections[i]->split(cut - index);
                sections.insert(sections.begin() + (long) i + 1, std::move(rest));
                // One cut per section is enough: if the end lies in the same section, it is now in
                // the new section behind it, which the next round visits.
                break;
            }
        }

        // Asks for the length again, because a split has shortened this section.
        index += sections[i]->getTotalLength();
    }

    index = 0;

    for (size_t i = 0; i < sections.size() && end > startIndex;)
    {
        const int len = sections[i]->getTotalLength();

        if (index >= startIndex && index + len <= end)
        {
            // What follows moves left by len, so the end of the range moves with it; index stays,
            // as the next section now starts there.
            end -= len;
            sections.erase(sections.begin() + (long) i);
        }
        else
        {
            index += len;
            ++i;
        }
    }

    mergeSections();
    totalNumChars = -1;
}

// Stays at i after a merge, so a run of several like sections collapses into one.
void TextEditorContent::mergeSections()
{
    for (size_t i = 0; i + 1 < sections.size();)
    {
        auto& a = *sections[i];
        auto& b = *sections[i + 1];

        if (a.font.getHashCode() == b.font.getHashCode() && a.colour == b.colour)
        {
            // Has to come before the erase, which destroys b.
            a.appendTokensFrom(b);
            sections.erase(sections.begin() + (long) i + 1);
        }
        else
        {
            ++i;
        }
    }
}

String TextEditorContent::getAllText() const
{
    String s;

    for (auto& section : sections)
        for (auto& t : section->tokens)
            s += t->text;

    return s;
}

int TextEditorContent::getTotalNumChars()
{
    if (totalNumChars < 0)
    {
        totalNumChars = 0;

        for (auto& section : sections)
            totalNumChars += section->getTotalLength();
    }

    return totalNumChars;
}

// Empty content gives the origin and the current font's height, so a caret can still be drawn.
void TextEditorContent::getCharPosition(int index, float& x, float& y, float& lineHeight) const
{
    x = 0.0f;
    y = 0.0f;
    lineHeight = currentFont.getHeight();

    TextEditorLineIterator line(sections);

    while (line.next(wordWrapWidth))
    {
        y = line.lineY;
        const int lineEnd = line.getLineEndIndex();

        if (lineEnd < index)
            continue;

        x = index == 0 ? 0.0f : line.indexToX(index);
        lineHeight = line.lineHeight;

        // An index equal to the line's end goes on to the next line, if there is one, and is
        // placed at its start. With no further line the values just set stand.
        if (lineEnd > index)
            break;
    }
}

// A y above the text finds the first line, and a y below it gives the end of the text.
int TextEditorContent::getIndexAtPosition(float x, float y)
{
    TextEditorLineIterator line(sections);

    while (line.next(wordWrapWidth))
    {
        if (line.lineY + line.lineHeight > y)
        {
            int index = line.xToIndex(x);

            // The end index of a line is also the start of the next, so a hit right of the text
            // would jump a line down. In "one\ntwo" a hit right of "one" gives 4, which is brought
            // back to 3, before the break.
            if (index >= line.getLineEndIndex() && index > line.lineStartIndex)
            {
                // another line after this one?
                TextEditorLineIterator probe(line);

                if (probe.next(wordWrapWidth))
                    --index;
            }

            return index;
        }
    }

    return getTotalNumChars();
}

float TextEditorContent::getTotalTextHeight() const
{
    float h = 0.0f;
    TextEditorLineIterator line(sections);

    while (line.next(wordWrapWidth))
        h += line.lineHeight;

    return h;
}

// Lines above the clip are laid out but not drawn, because each line's start depends on those
// before it. The first line below the clip ends the walk.
void TextEditorContent::drawText(GraphicsContext& g, float xOffset, float yOffset) const
{
    TextEditorLineIterator line(sections);

    while (line.next(wordWrapWidth))
    {
        if (line.lineY + yOffset >= (float) g.getClipBottom())
            break;

        if ((float) g.getClipTop() <= line.lineY + yOffset + line.lineHeight)
            line.drawLine(g, xOffset, yOffset);
    }
}

void TextEditorContent::drawSelection(GraphicsContext& g, int selectionStart, int selectionEnd, float xOffset,
                                      float yOffset) const
{
    if (selectionStart >= selectionEnd)
        return;

    TextEditorLineIterator line(sections);

    while (line.next(wordWrapWidth))
    {
        if (line.lineY + yOffset >= (float) g.getClipBottom())
            break;

        // A line that the selection merely touches passes the test as well, but gets a rectangle
        // of width 0.
        if ((float) g.getClipTop() <= line.lineY + yOffset + line.lineHeight && selectionEnd >= line.lineStartIndex
            && selectionStart <= line.getLineEndIndex())
            line.drawSelectedPart(g, selectionStart, selectionEnd, xOffset, yOffset);
    }
}

} // namespace VOKA
