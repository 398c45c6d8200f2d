#pragma once

#include "library/core/String.h"
#include "library/core/Types.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Font.h"

#include <memory>
#include <vector>

namespace VOKA
{

class GraphicsContext;

/** One word with its trailing blanks, a run of blanks, or one line break.
    Counts and widths are 32-bit: a pasted word can be longer than 32767. */
class TextEditorToken
{
public:
    TextEditorToken(const String& text, const Font& font);

    void setText(const String& newText, const Font& font);

    String text;
    int32 numChars = 0;
    int32 width = 0;
};

/** A run of text in one font and colour, kept as measured tokens. */
class TextEditorSection
{
public:
    TextEditorSection(const String& text, const Font& font, const Colour& colour);
    ~TextEditorSection();

    int getTotalLength() const;
    String getText() const;

    /** Everything from charIndex on moves to the returned section. */
    std::unique_ptr<TextEditorSection> split(int charIndex);

    /** Moves the other's tokens to the end, rejoining a word cut in two. */
    void appendTokensFrom(TextEditorSection& other);

    void clearTokens();

    std::vector<std::unique_ptr<TextEditorToken>> tokens;
    Font font;
    Colour colour;

private:
    TextEditorSection(const Font& font, const Colour& colour);
};

/** Lays out the lines of a list of sections one at a time. */
class TextEditorLineIterator
{
public:
    explicit TextEditorLineIterator(const std::vector<std::unique_ptr<TextEditorSection>>& sections);

    bool next(float wordWrapWidth);

    float indexToX(int index) const;
    int xToIndex(float x) const;

    void drawLine(GraphicsContext& g, float xOffset, float yOffset) const;
    void drawSelectedPart(GraphicsContext& g, int selectionStart, int selectionEnd, float xOffset, float yOffset) const;

    int getLineEndIndex() const noexcept { return lineStartIndex + numCharsOnLine; }

    const std::vector<std::unique_ptr<TextEditorSection>>& sections;
    std::vector<TextEditorToken*> lineTokens;
    std::vector<TextEditorSection*> lineSections;
    int sectionIndex = 0, tokenIndex = 0, numTokensOnLine = 0;
    int lineStartIndex = 0, numCharsOnLine = 0;
    float lineY = 0.0f, lineHeight = 0.0f;
};

/** The text of a text editor: styled sections, laid out into lines on demand. */
class TextEditorContent
{
public:
    TextEditorContent();
    ~TextEditorContent();

    void setWordWrapWidth(int width) { wordWrapWidth = (float) width; }
    void setCurrentFont(const Font& f) { currentFont = f; }
    const Font& getCurrentFont() const noexcept { return currentFont; }
    void setCurrentColour(const Colour& c) { currentColour = c; }
    Colour getCurrentColour() const noexcept { return currentColour; }

    void clear();
    void insertText(const String& text, int insertIndex);
    void removeRange(int startIndex, int numChars);

    String getAllText() const;
    int getTotalNumChars();

    void getCharPosition(int index, float& x, float& y, float& lineHeight) const;
    int getIndexAtPosition(float x, float y);
    float getTotalTextHeight() const;

    void drawText(GraphicsContext& g, float xOffset, float yOffset) const;
    void drawSelection(GraphicsContext& g, int selectionStart, int selectionEnd, float xOffset, float yOffset) const;

    int getNumSections() const noexcept { return (int) sections.size(); }
    const TextEditorSection& getSection(int i) const { return *sections[(size_t) i]; }

private:
    float wordWrapWidth = 9999999.0f;
    Font currentFont;
    Colour currentColour;
    int totalNumChars = 0;
    std::vector<std::unique_ptr<TextEditorSection>> sections;

    void mergeSections();
};

} // namespace VOKA
