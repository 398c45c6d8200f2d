#pragma once

#include <cstdint>
#include <string>

namespace testsupport
{

/** A fault hook: while it lives, reading the file at path (through any handle
    of the class library's files and streams) fails once it reaches the given
    byte offset, as a disk error part of the way through would. Other files
    read normally. One may live at a time. */
class FailingReads
{
public:
    FailingReads(const std::string& path, std::int64_t failAtOffset);
    ~FailingReads();

    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    /** Reads that were cut short or failed so far. */
    int faultsMade() const;
};

} // namespace testsupport
