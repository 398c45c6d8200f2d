/*
 * Keeps a block of text as an owned list of tokens, with font, size, position and line number
 * stored per token, beside a count of lines. Text goes in through appendText or setText, and the
 * two layout methods take the width and justification to arrange it by. The getters and draw
 * methods are const, so they work from whatever the last change left behind.
 */
#pragma once

#include "library/core/OwningArray.h"
#include "library/core/String.h"
#include "library/graphics/Font.h"
#include "library/graphics/Justification.h"

namespace VOKA
{

class GraphicsContext;

/** A block of text in mixed fonts, split into words, whitespace runs and line
    breaks, wrapped to a width and aligned. */
class TextLayout
{
public:
    struct Token
    {
        Token(const String& text, const Font& font, bool isWhitespace);

        String text;
        Font font;
        int32 x = 0, y = 0;
        int32 width;
        int32 height;
        int32 line = 0;
        int32 lineHeight = 0;
        int32 isWhitespace;
        int32 isNewLine;
    };

    TextLayout();
    TextLayout(const String& text, const Font& font);
    TextLayout(const TextLayout& other);
    TextLayout& operator=(const TextLayout& other);
    ~TextLayout();

    void clear();
    void appendText(const String& text, const Font& font);
    void setText(const String& text, const Font& font);

    void layout(int maxWidth, const Justification& justification);
    void layoutBalanced(int maxWidth, const Justification& justification);

    int getNumLines() const noexcept { return numLines; }
    int getLineWidth(int line) const noexcept;
    int getWidth() const noexcept;
    int getHeight() const noexcept;

    int getNumTokens() const noexcept { return tokens.size(); }
    // The index has to lie from 0 to getNumTokens() - 1, because the pointer is dereferenced
    // without a check.
    const Token& getToken(int index) const noexcept { return *tokens[index]; }

    void draw(GraphicsContext& g, int x, int y) const;
    void drawWithin(GraphicsContext& g, int x, int y, int w, int h, const Justification& justification) const;

private:
    OwningArray<Token> tokens;
    int32 numLines = 0;
};

} // namespace VOKA
