/*
 * Builds tempo sequences for tests from short lists of changes. The list is written out as
 * TEMPOSEQUENCE text, parsed, and restored into a new TempoSequence, so a test depends on the
 * restoring code as well as on what it checks. The fixture supplies the home directory and message
 * loop around that work.
 */
#pragma once

#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "misc/AppSettings.h"
#include "model/TempoSequence.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tempotest
{

/** One TEMPO element of a test sequence. */
struct Change
{
    int startBeat;
    double bpm;
    int numerator;
    int denominator;
    bool ramped = false;
    bool triplets = false;
};

inline std::unique_ptr<VOKA::XmlElement> parse(const std::string& text)
{
    VOKA::XmlParser parser(VOKA::String(text.c_str()));
    return std::unique_ptr<VOKA::XmlElement>(parser.getDocumentElement());
}

inline std::string sequenceXml(const std::vector<Change>& changes)
{
    std::string text = "<TEMPOSEQUENCE>";

    // Each optional piece closes the previous attribute's quote and leaves its own open for the
    // final one to close. A flag that is false is left out, not written as 0.
    for (const auto& c : changes)
        text += "<TEMPO startBeat=\"" + std::to_string(c.startBeat) + "\" bpm=\"" + std::to_string(c.bpm)
                + "\" numerator=\"" + std::to_string(c.numerator) + "\" denominator=\"" + std::to_string(c.denominator)
                + (c.ramped ? "\" ramped=\"1" : "") + (c.triplets ? "\" triplets=\"1" : "") + "\"/>";

    return text + "</TEMPOSEQUENCE>";
}

/** A sequence restored from the given TEMPOSEQUENCE text, as an edit loads it. */
inline std::unique_ptr<TempoSequence> sequenceFrom(const std::string& text)
{
    auto sequence = std::make_unique<TempoSequence>();
    auto element = parse(text);
    sequence->restoreFromXml(element.get());
    return sequence;
}

inline std::unique_ptr<TempoSequence> sequenceOf(std::initializer_list<Change> changes)
{
    return sequenceFrom(sequenceXml(changes));
}

/** A private HOME (the sequence reads a machine-wide setting) and a message loop. */
class TempoTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    testsupport::MessagePump pump;

    // Runs while home and pump still exist, since members are destroyed after TearDown. A subclass
    // overriding this must call it.
    void TearDown() override { saveAppSettings(true); }
};

} // namespace tempotest
