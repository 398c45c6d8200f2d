#pragma once

// Character classification shared by the string operations, the XML writer
// and the typeface layer. Only ASCII letters and digits are treated
// specially; every other byte passes through unchanged.
namespace VOKA
{

/** a-z upper-cased, any other character unchanged. */
constexpr char toUpperChar(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

/** A-Z lower-cased, any other character unchanged. */
constexpr char toLowerChar(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

/** Case mapping of a wide character through the C library's locale tables. */
wchar_t toUpperWideChar(wchar_t c) noexcept;
wchar_t toLowerWideChar(wchar_t c) noexcept;

/** Space and the codes 9 to 13. */
constexpr bool isWhitespaceChar(char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

constexpr bool isWhitespaceWideChar(wchar_t c) noexcept { return c == L' ' || (c >= 9 && c <= 13); }

constexpr bool isDigitChar(char c) noexcept { return c >= '0' && c <= '9'; }

/** ASCII a-z, A-Z and 0-9 only. */
constexpr bool isLetterOrDigitChar(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace VOKA
