/*
 * Pins down how numbers and attributes are read from XML elements. One test holds parseNumber
 * against the C library's atof over a table of regular and awkward texts. The other parses a small
 * element and checks name lookup, the fallback value and agreement with the element's own
 * hasAttribute.
 */
#include "model/ElementValues.h"
#include "tests/model/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace VOKA;

TEST(ElementValues, NumbersReadAsAtofReadsThem)
{
    // Texts of every shape a file may hold: plain, signed, exponents, edge
    // magnitudes, and those the fast reader refuses (spaces, '+', hex,
    // trailing words, out of range) which must still read as atof reads them.
    const char* const texts[] = { "0",
                                  "-0",
                                  "2.001",
                                  "1.5",
                                  "0.1",
                                  "1e-7",
                                  "-3.1",
                                  "123456789",
                                  "1e300",
                                  "1e400",
                                  "-1e400",
                                  "1e-400",
                                  "4.9e-324",
                                  "2.2250738585072011e-308",
                                  ".5",
                                  "5.",
                                  " 7",
                                  "+2",
                                  "0x10",
                                  "1.5abc",
                                  "abc",
                                  "",
                                  "1e",
                                  "-",
                                  "inf",
                                  "-Infinity",
                                  "0.30000000000000004",
                                  "9007199254740993" };
    for (auto* t : texts)
    {
        // Comparing the bytes is stricter than ==, which would let "-0" pass when read as plain 0;
        // it also catches an error in the last bit of a value such as 0.30000000000000004.
        const double expected = std::atof(t), read = ElementValues::parseNumber(t);
        EXPECT_EQ(std::memcmp(&expected, &read, sizeof(double)), 0) << '"' << t << "\" read " << read;
    }
    // NaNs can differ in sign and payload bits and still be NaN, so this text stays out of the
    // byte comparison above.
    EXPECT_TRUE(std::isnan(ElementValues::parseNumber("nan")));
}

TEST(ElementValues, AttributesMatchIgnoringAsciiCaseOnly)
{
    auto e = edittest::parse("<CLIP Start=\"2\" lengtH=\"nan\" _ource=\"1/2\" colour=\"ff\"/>");
    EXPECT_EQ(ElementValues::readFinite(*e, "start", 7.0), 2.0);
    EXPECT_EQ(ElementValues::readFinite(*e, "length", 7.0), 7.0); // not finite: the default
    EXPECT_EQ(ElementValues::readFinite(*e, "offset", 7.0), 7.0); // missing: the default
    EXPECT_EQ(ElementValues::findText(*e, "source"), nullptr);
    // A match needs the full length: "colou" is a prefix of the attribute and "colours" runs one
    // letter past it, so neither may find "colour".
    EXPECT_EQ(ElementValues::findText(*e, "colou"), nullptr);
    EXPECT_EQ(ElementValues::findText(*e, "colours"), nullptr);
    ASSERT_NE(ElementValues::findText(*e, "COLOUR"), nullptr);
    EXPECT_STREQ(ElementValues::findText(*e, "COLOUR"), "ff");
    // The two lookups have to agree, so that code may test with one and read with the other;
    // "missing" covers the negative case.
    for (auto* name : { "start", "length", "_ource", "colour", "missing" })
        EXPECT_EQ(ElementValues::findText(*e, name) != nullptr, e->hasAttribute(name)) << name;
}
