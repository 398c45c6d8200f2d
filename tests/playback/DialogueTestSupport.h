/*
 * Turns the rows of a property set into plain strings that a test can compare, finds a row by its
 * name, and writes a small sound file for a test to use.
 */
#pragma once

#include "ui/NumberPropertyRows.h"
#include "ui/PropertyRows.h"
#include "ui/PropertySet.h"

#include <cstdio>
#include <string>
#include <vector>

namespace dialoguetest
{
/** One row of a set as "name | kind | x,y,w,h", so a dialogue's rows read as a table. */
inline std::string describeRow(const PropertyComponentPtr& row)
{
    // The casts are tried in this order and the first match wins, so a row type that derives from
    // another one listed must be tested before it. A row that matches none reads "other".
    const char* kind = "other";
    if (auto* button = dynamic_cast<ButtonPropertyComponent*>(row.get()))
        kind = button->isToggleButton() ? "toggle" : "button";
    else if (dynamic_cast<ChoicePropertyComponent*>(row.get()) != nullptr)
        kind = "choice";
    else if (dynamic_cast<FilePropertyComponent*>(row.get()) != nullptr)
        kind = "file";
    else if (dynamic_cast<TextPropertyComponent*>(row.get()) != nullptr)
        kind = "text";
    else if (dynamic_cast<StringPropertyComponent*>(row.get()) != nullptr)
        kind = "string";
    else if (dynamic_cast<NumberPropertyComponent*>(row.get()) != nullptr)
        kind = "number";

    return std::string(row->getName().toCString()) + " | " + kind + " | " + std::to_string(row->getGridX()) + ","
           + std::to_string(row->getGridY()) + "," + std::to_string(row->getGridWidth()) + ","
           + std::to_string(row->getGridHeight());
}

inline std::vector<std::string> describeRows(const PropertySet& set)
{
    std::vector<std::string> out;
    for (int i = 0; i < set.getNumProperties(); ++i)
        out.push_back(describeRow(set.getProperty(i)));
    return out;
}

// Gives the first row of that name, or an empty pointer when there is none, so check the result
// before using it.
inline PropertyComponentPtr findRow(const PropertySet& set, const char* name)
{
    for (int i = 0; i < set.getNumProperties(); ++i)
        if (set.getPropertyName(i) == name)
            return set.getProperty(i);
    return PropertyComponentPtr();
}

/** A mono 16-bit PCM WAV file of the samples; false when it cannot be written. */
inline bool writeMonoWav(const std::string& path, const std::vector<short>& samples, int rate = 44100)
{
    std::vector<unsigned char> b;
    auto put = [&b](unsigned v, int bytes) {
        // Lowest byte first, as WAV wants: 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
        for (int i = 0; i < bytes; ++i)
            b.push_back((unsigned char) (v >> (8 * i)));
    };
    auto tag = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own eight bytes: 100 samples give 236, in a file of 244 bytes.
    put((unsigned) (36 + samples.size() * 2), 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put((unsigned) rate, 4);
    put((unsigned) rate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put((unsigned) samples.size() * 2, 4);
    for (short s : samples)
        put((unsigned short) s, 2);

    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // The file is closed even after a short write, and a failing close also counts as failure.
    return std::fclose(f) == 0 && ok;
}
} // namespace dialoguetest
