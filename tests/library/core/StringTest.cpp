/*
 * Checks the storage rules of String and its construction, conversion, formatting, comparison and
 * appending. Copies share a counted block until one of them is written to, and the writer then
 * moves to a block of its own; the sharing tests follow this through text addresses and reference
 * counts. The text ends at its first NUL, even when that NUL is written through a reference handed
 * out earlier, so lengths are checked beside the characters. Number texts are compared with fixed
 * strings and with printf's output, and long appends with std::string.
 */
#include "library/core/String.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using VOKA::String;

namespace
{

// The address of the text stands for the identity of the block: two Strings that give the same
// address share storage. It is meaningful only until the String is next written to or destroyed.
const char* blockOf(const String& s) { return s.toCString(); }

} // namespace

//==============================================================================
// Sharing and copy on write

TEST(StringSharing, EmptyStringsShareOneBlockThatIsNeverFreed)
{
    // The temporary String ends with this statement, so the address is only compared below and its
    // characters are not read through it.
    const char* emptyText = blockOf(String());

    for (int i = 0; i < 1000; ++i)
    {
        // The cast selects the const char* constructor; a bare nullptr would fit the const
        // wchar_t* one equally well.
        String a(static_cast<const char*>(nullptr));
        String b("");
        String c(a);
        c = b;
        EXPECT_EQ(blockOf(a), emptyText);
        EXPECT_EQ(blockOf(b), emptyText);
        EXPECT_EQ(blockOf(c), emptyText);
    }

    EXPECT_EQ(blockOf(String::empty), emptyText);
    EXPECT_STREQ(String::empty, "");
}

TEST(StringSharing, CopiesShareOneBlockUntilOneIsChanged)
{
    String a("track");
    String b(a);
    String c;
    c = b;

    EXPECT_EQ(blockOf(a), blockOf(b));
    EXPECT_EQ(blockOf(a), blockOf(c));
    // One count each for a, b and c.
    EXPECT_EQ(a.getReferenceCount(), 3);

    // The block is shared, so b must leave it before the append: its count starts again at 1 and
    // the old block drops from 3 holders to 2.
    b += " 2";
    EXPECT_STREQ(a, "track");
    EXPECT_STREQ(c, "track");
    EXPECT_STREQ(b, "track 2");
    EXPECT_NE(blockOf(a), blockOf(b));
    EXPECT_EQ(b.getReferenceCount(), 1);
    EXPECT_EQ(a.getReferenceCount(), 2);

    // Asking for a writable reference is enough to separate c, since String can't see the write
    // that follows. That leaves a as the only holder.
    c.charAt(0) = 'T';
    EXPECT_STREQ(a, "track");
    EXPECT_STREQ(c, "Track");
    EXPECT_EQ(a.getReferenceCount(), 1);
}

TEST(StringSharing, WritersOfTheEmptyStringGetTheirOwnBlock)
{
    String a;
    // Index 0 of an empty text is its terminator, and writing there lengthens the text. Had the
    // write gone into the common empty block, every other empty String would now read "x".
    a.charAt(0) = 'x';
    EXPECT_STREQ(a, "x");
    EXPECT_STREQ(String(), "");

    String b;
    b.reserve(10);
    b += "abc";
    EXPECT_STREQ(b, "abc");
    EXPECT_STREQ(String::empty, "");
}

TEST(StringSharing, AssigningTextReusesAPrivateBlockOnlyWhenMoreThanHalfFull)
{
    String s;
    s.reserve(10);
    s += "x";
    // Taken after reserve and the append, so it is the address of a private block with room for
    // 10.
    const char* block = blockOf(s);

    s = "abcdef"; // 6 > 10 / 2
    EXPECT_EQ(blockOf(s), block);
    EXPECT_STREQ(s, "abcdef");

    // 3 is not more than 10 / 2, so the block need not be kept, and an address taken earlier must
    // be treated as stale.
    s = "abc"; // a short text never pins a large block
    EXPECT_STREQ(s, "abc");

    // A shared block is never written.
    String t("shared text");
    // A second holder, so the assignment to t has to go to another block even though t's old one
    // has the room.
    String u(t);
    t = "other text!";
    EXPECT_STREQ(u, "shared text");
    EXPECT_STREQ(t, "other text!");
}

TEST(StringSharing, AssigningPartOfItsOwnText)
{
    String s("hello world");
    // The source points into the very block being replaced, so the characters must be taken over
    // before that block is released or overwritten.
    s = s.toCString() + 6;
    EXPECT_STREQ(s, "world");

    String t("abcdef");
    t.assignSubstring(t, 2, 4);
    EXPECT_STREQ(t, "cd");

    String u("abcdef");
    String shared(u);
    // The range is clamped to 0..6, the whole text. The reversed range 4..2 further down gives
    // empty text, and the other holder is unaffected by either.
    u.assignSubstring(u, -5, 100);
    EXPECT_STREQ(u, "abcdef");
    u.assignSubstring(shared, 4, 2);
    EXPECT_STREQ(u, "");
    EXPECT_STREQ(shared, "abcdef");
}

TEST(StringSharing, AppendingAStringToItselfDoublesIt)
{
    String s("ab");
    // Source and target are one object, so the length to copy must be fixed before the text grows;
    // otherwise the append would chase its own end.
    s += s;
    EXPECT_STREQ(s, "abab");

    String shared(s);
    s << s;
    EXPECT_STREQ(s, "abababab");
    EXPECT_STREQ(shared, "abab");

    // Long enough that the block moves while its own text is appended.
    String longer(String::repeat("0123456789", 20));
    // The 200 characters grow by 100 read from offset 5, giving 300, and the new tail is
    // "5678901234" ten times. The source pointer lies in the old block, which has to stay readable
    // until the copy is done.
    longer.append(longer.toCString() + 5, 100);
    EXPECT_EQ(longer.length(), 300);
    EXPECT_EQ(longer.substring(200), String::repeat("5678901234", 10));
}

TEST(StringSharing, AppendingToAnEmptyStringSharesTheOther)
{
    String a("text");
    String b;
    // Appending to an empty String takes over the other's block, so no characters are copied.
    b += a;
    EXPECT_EQ(blockOf(a), blockOf(b));

    String c;
    c << a;
    EXPECT_EQ(blockOf(a), blockOf(c));
}

TEST(StringSharing, CopiesAcrossThreadsKeepCountsRight)
{
    const String source("shared between threads");
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&source] {
            // Each round takes two shares of the source's block, gives one up when the append
            // separates other, and drops the last at the closing brace. Four threads do this 20000
            // times at once, so a count changed without atomic steps could end up wrong.
            for (int i = 0; i < 20000; ++i)
            {
                String copy(source);
                String other;
                other = copy;
                other += "!";
            }
        });

    // The threads use source by reference, and the count is steady only once they have ended, so
    // the joins must come before the checks.
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(source.getReferenceCount(), 1);
    EXPECT_STREQ(source, "shared between threads");
}

TEST(StringSharing, TheTextAlwaysEndsAtItsFirstNul)
{
    // Writing a NUL through charAt shortens the text; writing at the end lengthens it.
    String s("abcdef");
    // The characters after the NUL no longer belong to the text: length, comparison and the next
    // append all work from index 2, so "cd" lands right behind "ab".
    s.charAt(2) = 0;
    EXPECT_EQ(s.length(), 2);
    EXPECT_TRUE(s == "ab");
    EXPECT_TRUE(s == String("ab"));
    s << "cd";
    EXPECT_STREQ(s, "abcd");
    // The length is 4 here, so this overwrites the terminator, and a new one must follow it for
    // the text to end after the e.
    s.charAt(4) = 'e';
    EXPECT_EQ(s.length(), 5);
    EXPECT_STREQ(s, "abcde");

    // The reference outlives the length check below, so a length remembered at that check would be
    // wrong after the write. It has to be counted afresh: 5 before the write, 1 after it.
    char& kept = s.charAt(1);
    EXPECT_EQ(s.length(), 5);
    kept = 0;
    EXPECT_EQ(s.length(), 1);
    EXPECT_STREQ(s + "z", "az");

    struct Case
    {
        String result;
        const char* expected;
        const char* what;
    };
    // Each row brings a NUL in by another way: formatted output short and long, a replacement, an
    // append and a constructor with a count. "abcb" with b replaced by 0 is cut at the first hit
    // and leaves "a".
    const Case cases[] = {
        { String::format("a%cb", 0), "a", "format with a NUL" },
        { String::format("%c", 0), "", "format of a NUL only" },
        { String(String::format("%c%s", 0, std::string(300, 'x').c_str())), "", "long format with a NUL" },
        { String("abcb").replaceChar('b', '\0'), "a", "replaceChar with 0" },
        { String("xy").append("p\0q", 3), "xyp", "append stops at a NUL" },
        { String("ab\0cd", 5) + "e", "abe", "constructor stops at a NUL" },
    };

    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.result, c.expected) << c.what;
        // EXPECT_STREQ stops at the first NUL and would miss a stored length that runs past it, so
        // the length is compared as well.
        EXPECT_EQ(c.result.length(), static_cast<int>(std::strlen(c.expected))) << c.what;
    }

    String appended("12");
    // The literal is split because "\045" would be read as one octal escape. The four bytes are 3,
    // NUL, 4 and 5, and only the 3 is added, so the length goes from 2 to 3.
    appended.append("3\0"
                    "45",
                    4);
    EXPECT_EQ(appended.length(), 3);
    EXPECT_TRUE(appended == String("123"));
}

TEST(StringSharing, WideCopyLivesInsideThePrivateBlock)
{
    String a("caf\xe9");
    String b(a);
    // The wide copy is kept in the block itself, so a has to leave the block it shares with b. The
    // pointer must not be used after the append below, which may move the block.
    const wchar_t* wide = a.toWideChars();
    EXPECT_EQ(std::wstring(wide), std::wstring(L"caf\u00e9"));
    EXPECT_STREQ(b, "caf\xe9");
    EXPECT_NE(blockOf(a), blockOf(b));

    a << " au lait";
    EXPECT_STREQ(a, "caf\xe9 au lait");
    EXPECT_EQ(std::wstring(String().toWideChars()), std::wstring());
}

//==============================================================================
// Construction and conversion

TEST(StringConstruction, Integers)
{
    struct Case
    {
        int64_t value;
        const char* text;
    };
    // The 32-bit and 64-bit limits are included because negating INT_MIN or INT64_MIN overflows; a
    // conversion has to reach their digits another way.
    const Case cases[] = {
        { 0, "0" },
        { 7, "7" },
        { -12, "-12" },
        { 1000000, "1000000" },
        { INT_MIN, "-2147483648" },
        { INT_MAX, "2147483647" },
        { INT64_MIN, "-9223372036854775808" },
        { INT64_MAX, "9223372036854775807" },
    };

    for (const auto& c : cases)
    {
        EXPECT_STREQ(String(static_cast<VOKA::int64>(c.value)), c.text);

        // Values outside the int range are skipped, since the cast would change them and the text
        // could not match.
        if (c.value >= INT_MIN && c.value <= INT_MAX)
        {
            EXPECT_STREQ(String(static_cast<int>(c.value)), c.text);
            String s("n=");
            s << static_cast<int>(c.value);
            EXPECT_EQ(s, String("n=") + c.text);
        }
    }
}

TEST(StringConstruction, NumberTexts)
{
    struct Case
    {
        double value;
        int places;
        const char* text;
    };
    // With no places, or a negative number of them, the text has up to nine significant digits.
    // Otherwise the decimal form is cut towards zero: 123456.789 gives .78, and -0.001 keeps its
    // sign as "-0.00". The cut works on the short decimal and not on the exact binary value: the
    // double nearest 4.35 lies slightly below it, yet the text is "4.35" and not "4.34".
    const Case cases[] = {
        { 3.0, 0, "3" },        { 1.0e10, 0, "1e+10" }, { 0.1, 0, "0.1" },   { 1.0 / 3.0, -1, "0.333333333" },
        { 1.25, 1, "1.2" },                          // truncated, not rounded
        { 2.675, 2, "2.67" },   { 0.29, 2, "0.29" }, // not "0.28": 0.29 * 100 is 28.999999999999996
        { 0.57, 2, "0.57" },    { 1.15, 2, "1.15" },    { 4.35, 2, "4.35" }, { 12.0, 1, "12.0" },
        { -0.001, 2, "-0.00" }, { 0.0, 3, "0.000" },    { -3.5, 1, "-3.5" }, { 123456.789, 2, "123456.78" },
        { 0.999, 2, "0.99" },   { 1.0, 4, "1.0000" },
    };

    for (const auto& c : cases)
        EXPECT_STREQ(String(c.value, c.places), c.text) << c.value << " with " << c.places;

    EXPECT_STREQ(String(1.25f, 1), "1.2");
    EXPECT_STREQ(String(3.0f, 0), "3");
}

TEST(StringConstruction, NumberTextsAreExactlyPrintfs)
{
    // Short decimals take a quicker road than the general formatter: every
    // value, on either road and at either edge of it, must give printf's text.
    std::vector<double> values = { 0.25,
                                   12.003,
                                   -1.5,
                                   0.0001,
                                   1.0e-4,
                                   9.9999e-5,
                                   1.0e9,
                                   999999999,
                                   999999999.5,
                                   123456789.25,
                                   0.1 + 0.2,
                                   1.0 / 3.0,
                                   -0.0,
                                   0.0,
                                   5e-324,
                                   2.2250738585072014e-308,
                                   1.7976931348623157e308,
                                   0.999999999,
                                   0.9999999995,
                                   1.23456789e-4,
                                   100000000.1,
                                   4503599627370497.0 };
    // The fixed seed makes a run repeatable, so a value that fails will fail again.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i)
    {
        // a decimal of 1 to 12 digits at a power of ten from 1e-9 to 1e12, as a file holds
        char text[64];
        const int digits = 1 + (int) (random() % 12);
        long long m = 0;
        for (int d = 0; d < digits; ++d)
            m = m * 10 + (long long) (random() % 10);
        // Dividing by 10^digits puts the value below a chosen power of ten. With 3 digits, m = 125
        // and a draw of 10, the exponent is 10 - 9 - 3 = -2, and "125e-2" reads as 1.25.
        std::snprintf(text, sizeof(text), "%s%llde%d", random() % 2 ? "-" : "", m, (int) (random() % 22) - 9 - digits);
        values.push_back(std::strtod(text, nullptr));

        // and any bit pattern at all
        const uint64_t bits = random();
        double any;
        // Copying the bytes turns the bit pattern into a double without an aliasing violation.
        // Such patterns include infinities, NaNs and subnormal values.
        std::memcpy(&any, &bits, sizeof(any));
        values.push_back(any);
    }

    for (const double v : values)
    {
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%.9g", v);
        char written[String::numberTextRoom];
        // The returned length bounds the comparison below, so that check does not rely on the
        // buffer being terminated.
        const int length = String::writeNumberText(written, v);
        // ASSERT ends the test at the first mismatch; with some 400,000 values, one fault could
        // otherwise fill the log.
        ASSERT_EQ(std::string(written, (size_t) length), expected) << expected;
        ASSERT_STREQ(String(v, 0), expected);
    }
}

TEST(StringConstruction, FloatTextsTruncateTheFloatsOwnDecimal)
{
    // Converted to double first, 0.7f (0.699999988...) would read "0.69".
    struct Case
    {
        float value;
        int places;
        const char* text;
    };
    // The number of places decides which decimal is used. With 2 places 0.1f's like are cut from
    // the float's own short form, so 0.7f gives "0.70"; with 0 places nine significant digits are
    // written, and 0.1f shows its binary error as "0.100000001".
    const Case cases[] = {
        { 0.7f, 2, "0.70" },   { 0.29f, 2, "0.29" },       { 0.3f, 2, "0.30" },   { 1.25f, 1, "1.2" },
        { 2.675f, 2, "2.67" }, { -0.001f, 2, "-0.00" },    { -0.7f, 2, "-0.70" }, { 0.999f, 2, "0.99" },
        { 3.0f, 0, "3" },      { 0.1f, 0, "0.100000001" },
    };

    for (const auto& c : cases)
        EXPECT_STREQ(String(c.value, c.places), c.text) << c.value << " with " << c.places;

    EXPECT_STREQ(String(std::numeric_limits<float>::infinity(), 2), "inf");
}

TEST(StringConstruction, NumberTextsOfExtremes)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The requested places are ignored for infinities and NaN: no point and no zeros follow.
    EXPECT_STREQ(String(inf, 2), "inf");
    EXPECT_STREQ(String(-inf, 2), "-inf");
    EXPECT_STREQ(String(std::nan(""), 2), "nan");

    // Huge values and huge numbers of places end and keep the form.
    const String big(1.0e300, 2);
    // 1e300 has 301 digits before the point, then come the point and 2 places.
    EXPECT_EQ(big.length(), 301 + 3);
    EXPECT_EQ(big.indexOfChar('.'), 301);
    // The number of places is capped: 302 is one digit, the point and 300 places, not 100000.
    EXPECT_EQ(String(1.5, 100000).length(), 302);
    EXPECT_TRUE(String(1.0e300, 300).startsWith("1"));
}

TEST(StringConstruction, StreamingNumbers)
{
    String s;
    s << 3.0;
    EXPECT_STREQ(s, "3");
    // Streamed numbers get no separator of their own, so 1, 2 and 3 run together as "123".
    s << ' ' << 0.5f << " " << -7 << " " << static_cast<VOKA::int64>(1) << 2u << static_cast<VOKA::uint64>(3);
    EXPECT_STREQ(s, "3 0.5 -7 123");
}

TEST(StringConstruction, FromCharactersAndLimits)
{
    EXPECT_STREQ(String("abcdef", 3), "abc");
    // The count is an upper limit: a NUL inside it ends the text earlier.
    EXPECT_STREQ(String("ab\0cd", 5), "ab");
    EXPECT_STREQ(String("abc", 0), "");
    EXPECT_STREQ(String(static_cast<const char*>(nullptr), 4), "");
    EXPECT_STREQ(String('x'), "x");
    EXPECT_STREQ(String::charToString('y'), "y");
    EXPECT_TRUE(String::charToString(0).isEmpty());
    EXPECT_STREQ(String(L"wide \u00fc"), "wide \xfc");
    EXPECT_STREQ(String(L"abc", 2), "ab");
    EXPECT_STREQ(String(L"\u20ac1"), "?1"); // no Latin-1 form
    EXPECT_STREQ(String(static_cast<const wchar_t*>(nullptr)), "");
    EXPECT_STREQ(String(L'\u00e9'), "\xe9");

    String s("x");
    s << L" y";
    EXPECT_STREQ(s, "x y");
}

TEST(StringConstruction, CopyingOut)
{
    const String s("abcdef");
    // The count passed to copyTo leaves out the terminator, so the buffer needs one element more:
    // 7 characters and the NUL fill these 8.
    char buffer[8];
    s.copyTo(buffer, 3);
    EXPECT_STREQ(buffer, "abc");
    s.copyTo(buffer, 7);
    EXPECT_STREQ(buffer, "abcdef");

    wchar_t wide[8];
    String("\xe9t\xe9").copyToWide(wide, 7);
    EXPECT_EQ(std::wstring(wide), std::wstring(L"\u00e9t\u00e9"));
}

TEST(StringConstruction, FromRawBytes)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        const char* text;
    };
    // A leading ff fe marks 16-bit units with the low byte first, fe ff with the high byte first;
    // without a mark the bytes are taken as characters. Units above 0xff become '?': in the e9 00
    // ac 20 43 row the units are 0x00e9 and 0x20ac, and the lone 43 is left over.
    const Case cases[] = {
        { { 0xff, 0xfe, 0x41, 0x00, 0x42, 0x00 }, "AB" },
        { { 0xfe, 0xff, 0x00, 0x41 }, "A" },
        { { 'a', 'b', 'c' }, "abc" },
        { { 'a', 0, 'c' }, "a" },
        { { 'z' }, "z" },
        { { 0 }, "" },
        { { 0xff, 0xfe }, "" },
        { { 0xff, 0xfe, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00 }, "A" },  // stops at a 0 unit
        { { 0xff, 0xfe, 0xe9, 0x00, 0xac, 0x20, 0x43 }, "\xe9?" },    // odd byte dropped
        { { 0xfe, 0xff, 0xd8, 0x3d, 0xde, 0x00, 0x00, 0x21 }, "?!" }, // a pair is one character
    };

    for (const auto& c : cases)
        EXPECT_STREQ(String::fromRawBytes(c.bytes.data(), static_cast<int>(c.bytes.size())), c.text);

    EXPECT_STREQ(String::fromRawBytes(nullptr, 4), "");
    EXPECT_STREQ(String::fromRawBytes("abc", 0), "");
}

//==============================================================================
// Numbers and hexadecimal text

TEST(StringNumbers, ReadingNumbers)
{
    // Leading blanks are skipped and reading stops at the first character that is not part of the
    // number.
    EXPECT_EQ(String("  -42xyz").toInt(), -42);
    EXPECT_EQ(String("abc").toInt(), 0);
    EXPECT_DOUBLE_EQ(String("2.5e3").toDouble(), 2500.0);
    EXPECT_FLOAT_EQ(String("0.25").toFloat(), 0.25f);

    struct Case
    {
        const char* text;
        int value;
    };
    // Only the digits at the very end count, so "a1b22" gives 22 and not 122. A minus directly
    // before them is included, no digits give 0, and a number too large for int stops at INT_MAX.
    const Case trailing[] = {
        { "Track 12", 12 }, { "Track", 0 }, { "-5", 5 }, { "", 0 }, { "a1b22", 22 }, { "x99999999999999", INT_MAX },
    };

    for (const auto& c : trailing)
        EXPECT_EQ(String(c.text).getTrailingNumber(), c.value) << c.text;
}

TEST(StringNumbers, HexText)
{
    EXPECT_STREQ(String::toHex(255), "ff");
    EXPECT_STREQ(String::toHex(-1), "ffffffff");
    EXPECT_STREQ(String::toHex(0), "0");
    // The argument's type sets the width: -1 gives 4 digits as a short, 8 as an int and 16 as an
    // int64.
    EXPECT_STREQ(String::toHex(static_cast<short>(-1)), "ffff");
    EXPECT_STREQ(String::toHex(static_cast<VOKA::int64>(-1)), "ffffffffffffffff");
    EXPECT_STREQ(String::toHex(static_cast<VOKA::int64>(0x123456789a)), "123456789a");

    EXPECT_EQ(String("7FFFFFFFFFFFFFFF").parseHex64(), INT64_MAX);
    EXPECT_EQ(String("").parseHex64(), 0);
    EXPECT_EQ(String("fF10").parseHex64(), 0xff10);
    // Sixteen digits fill all 64 bits, and the pattern is read as signed, so this is -1.
    EXPECT_EQ(String("ffffffffffffffff").parseHex64(), -1);
}

TEST(StringNumbers, HexDump)
{
    const unsigned char bytes[] = { 0x0a, 0xff, 0x10 };
    struct Case
    {
        int size;
        int group;
        const char* text;
    };
    // The group is the number of bytes between spaces, and zero or less means no spaces. A space
    // is written only between groups, so 3 bytes in groups of 3 have none at the end. A size of
    // zero or less gives empty text.
    const Case cases[] = {
        { 3, 0, "0aff10" },  { 3, 1, "0a ff 10" }, { 3, 2, "0aff 10" }, { 3, 3, "0aff10" }, { 3, 5, "0aff10" },
        { 3, -1, "0aff10" }, { 1, 1, "0a" },       { 0, 1, "" },        { -2, 0, "" },
    };

    for (const auto& c : cases)
        EXPECT_STREQ(String::hexDump(bytes, c.size, c.group), c.text) << c.size << "/" << c.group;
}

TEST(StringNumbers, HashCodeIsTheStoredAlgorithm)
{
    EXPECT_EQ(String().hashCode(), 0);
    EXPECT_EQ(String("a").hashCode(), 97);
    // Each step multiplies by 31 and adds the next character: 97 * 31 + 98 = 3105.
    EXPECT_EQ(String("ab").hashCode(), 97 * 31 + 98);
    EXPECT_EQ(String("\xff").hashCode(), -1); // characters are signed

    // Wraps at 32 bits.
    VOKA::uint32 h = 0;
    // The expected value is worked out in unsigned arithmetic, where wrapping is defined; overflow
    // of a signed int is not.
    const char* text = "a rather long device name that overflows";
    for (const char* t = text; *t != 0; ++t)
        h = h * 31u + static_cast<VOKA::uint32>(*t);
    EXPECT_EQ(String(text).hashCode(), static_cast<int>(h));
}

//==============================================================================
// Formatted text

TEST(StringFormat, ShortAndLongResults)
{
    EXPECT_STREQ(String::format("%d-%s", 5, "x"), "5-x");
    EXPECT_STREQ(String::format("%s", ""), "");

    // The lengths fall on both sides of 256 and 512, where room for the terminator makes an
    // off-by-one show, and 5000 goes far past them.
    for (const int length : { 254, 255, 256, 257, 511, 512, 513, 5000 })
    {
        // The two brackets and "07" add the 4 characters left out here.
        const std::string expected(static_cast<size_t>(length - 4), 'q');
        const String s = String::format("<%s>%02d", expected.c_str(), 7);
        ASSERT_EQ(s.length(), length - 4 + 4) << length;
        EXPECT_EQ(std::string(s), "<" + expected + ">07");
    }
}

TEST(StringFormat, PrintfMayUseItsOwnText)
{
    String s(String::repeat("ab", 200));
    // Both arguments point into s's own block, so the result must be complete before that block is
    // written or released. The 400 characters appear twice with 3 more around them, hence 803.
    s.printf("[%s|%s]", s.toCString(), s.toCString());
    EXPECT_EQ(s.length(), 800 + 3);
    EXPECT_TRUE(s.startsWith("[abab"));
    EXPECT_TRUE(s.endsWith("ab]"));

    String t("x");
    t.printf("%s", "");
    EXPECT_TRUE(t.isEmpty());
}

TEST(StringFormat, Repeat)
{
    EXPECT_STREQ(String::repeat("ab", 3), "ababab");
    EXPECT_STREQ(String::repeat("ab", 0), "");
    EXPECT_STREQ(String::repeat("ab", -1), "");
    // Null text gives empty text, just as a count of zero or less does.
    EXPECT_STREQ(String::repeat(nullptr, 3), "");
}

//==============================================================================
// Comparison and concatenation

TEST(StringCompare, Comparisons)
{
    const String a("Abc");
    EXPECT_TRUE(a == "Abc");
    EXPECT_TRUE("Abc" == a);
    EXPECT_TRUE(a != "abc");
    EXPECT_TRUE(a.equalsIgnoreCase("aBC"));
    EXPECT_TRUE(a.equalsIgnoreCase(String("ABC")));
    // Null compares as empty text: it differs from "Abc" but equals an empty String.
    EXPECT_FALSE(a == static_cast<const char*>(nullptr));
    EXPECT_TRUE(String() == static_cast<const char*>(nullptr));
    EXPECT_LT(a.compare("Abd"), 0);
    EXPECT_EQ(a.compareIgnoreCase("ABC"), 0);
    EXPECT_TRUE(String("a") < String("b"));
    EXPECT_TRUE(String("b") >= String("a"));

    struct Case
    {
        const char* left;
        const char* right;
        int sign;
    };
    // Leading characters that are neither letters nor digits are skipped on both sides, and case
    // is ignored: "--abc" and "ABC" both compare as abc. "..." has nothing left and equals empty
    // text, as does null.
    const Case alphanumeric[] = {
        { "--abc", "ABC", 0 }, { "  (x)", "x)", 0 }, { "abc", "abd", -1 },
        { "b", "-a", 1 },      { "", nullptr, 0 },   { "...", "", 0 },
    };

    for (const auto& c : alphanumeric)
    {
        const int result = String(c.left).compareAlphanumeric(c.right);
        // Reduced to -1, 0 or 1, because only the sign of the result is checked, not its size.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.left;
    }
}

TEST(StringCompare, Concatenation)
{
    const String a("ab");
    const String none;

    EXPECT_STREQ(a + String("cd"), "abcd");
    // Adding nothing must hand back the other operand's block. The null pointer and the '\0'
    // character below count as nothing too.
    EXPECT_EQ(blockOf(a + none), blockOf(a));
    EXPECT_EQ(blockOf(none + a), blockOf(a));
    EXPECT_STREQ(a + "x", "abx");
    EXPECT_EQ(blockOf(a + static_cast<const char*>(nullptr)), blockOf(a));
    EXPECT_STREQ(a + 'c', "abc");
    EXPECT_EQ(blockOf(a + '\0'), blockOf(a));
    EXPECT_STREQ("x" + a, "xab");
    EXPECT_STREQ('x' + a, "xab");
    EXPECT_STREQ(a, "ab");

    String chained;
    chained << "a" << 'b' << String("c") << 1;
    EXPECT_STREQ(chained, "abc1");
    // The count limits how much is taken: "de" from "defgh", and nothing from null or with a count
    // of 0. Each call returns the String, so the chain goes on.
    chained.append("defgh", 2).append(nullptr, 3).append("x", 0);
    EXPECT_STREQ(chained, "abc1de");
}

TEST(StringCompare, BuildingLongTextsPieceByPiece)
{
    String s;
    std::string expected;

    for (int i = 0; i < 20000; ++i)
    {
        // 40000 small appends make the block grow many times; std::string receives the same pieces
        // and serves as the reference.
        s << i << ',';
        expected += std::to_string(i) + ",";
    }

    EXPECT_EQ(std::string(s), expected);
    EXPECT_EQ(s.lastChar(), ',');
    EXPECT_EQ(String().lastChar(), 0);
}

TEST(StringCharacters, Classification)
{
    EXPECT_EQ(VOKA::toUpperChar('a'), 'A');
    // Only ASCII letters change case; bytes above 0x7f come back as they are.
    EXPECT_EQ(VOKA::toUpperChar('\xe9'), '\xe9');
    EXPECT_EQ(VOKA::toLowerChar('Z'), 'z');
    EXPECT_TRUE(VOKA::isWhitespaceChar('\v'));
    EXPECT_FALSE(VOKA::isWhitespaceChar('\xa0'));
    EXPECT_TRUE(VOKA::isLetterOrDigitChar('7'));
    EXPECT_FALSE(VOKA::isLetterOrDigitChar('_'));
    EXPECT_FALSE(VOKA::isLetterOrDigitChar('\xe9'));
    EXPECT_EQ(VOKA::toUpperWideChar(L'q'), L'Q');
    EXPECT_TRUE(VOKA::isWhitespaceWideChar(L'\r'));
}

TEST(StringSharing, AppendingInPlaceKeepsSharersAndTheNulRule)
{
    // A block with room: words and characters go straight in.
    String text;
    text.reserve(64);
    text += String("take");
    String copy = text;
    // There is room behind "take", but copy now shares the block, so text must separate first or
    // the space would be written into storage that copy reads.
    text += ' ';
    text += String("two");
    EXPECT_STREQ(text, "take two");
    EXPECT_STREQ(copy, "take");
    EXPECT_EQ(text.length(), 8);

    // Appending a string to itself, with room and without.
    String twice("ab");
    twice.reserve(16);
    twice += twice;
    EXPECT_STREQ(twice, "abab");
    twice += twice;
    // The length doubles from 2 to 4, 8 and then 16, which uses up the 16 reserved above.
    twice += twice;
    EXPECT_STREQ(twice, "abababababababab");

    // A shared block is never written: the other holder keeps its text.
    String shared("clip");
    shared.reserve(32);
    String other = shared;
    // Both holders append at index 4. Written in place, the 1 and the 2 would land in the same
    // spot and one would be lost.
    shared += '1';
    other += String("2");
    EXPECT_STREQ(shared, "clip1");
    EXPECT_STREQ(other, "clip2");

    // After a character reference was handed out, the text is counted and
    // still ends at a NUL written through it.
    String counted("abcdef");
    counted.reserve(32);
    char& third = counted.charAt(2);
    // The text now ends at index 2, so x, y and z go to 2, 3 and 4. The old f still stood at 5, so
    // without a fresh terminator there the text would read "abxyzf".
    third = 0;
    counted += 'x';
    counted += String("yz");
    EXPECT_STREQ(counted, "abxyz");
    EXPECT_EQ(counted.length(), 5);
}
