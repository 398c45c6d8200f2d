/*
 * Checks how a filter's plug-in state is written to and read from bank and program data, XML
 * elements and preset files. The tests shape the plug-in through the shared lab record before
 * makeFilter runs, save through the filter, and read big-endian fields back by offset. Round trips
 * save an element, reset the plug-in manager, scan again and restore a second filter through
 * reopen. The refusal tests take data the filter wrote itself and overwrite fields or cut the end,
 * so the altered bytes decide the result.
 */
#include "tests/filters/vst/VstFilterTestSupport.h"
#include "tests/support/FileSizeLimit.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace VOKA;
using namespace vsttest;

namespace
{
uint32_t be32(const MemoryBlock& m, int offset)
{
    // The bytes are put together by hand, so the machine's byte order and the alignment of offset
    // do not matter. Nothing checks the range: offset + 4 must lie within the block.
    const auto* d = static_cast<const uint8_t*>(m.getData()) + offset;
    return ((uint32_t) d[0] << 24) | ((uint32_t) d[1] << 16) | ((uint32_t) d[2] << 8) | d[3];
}

float beFloat(const MemoryBlock& m, int offset)
{
    const uint32_t bits = be32(m, offset);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Undoes be32: 1000 is stored as 00 00 03 e8. The block is not grown, so offset + 4 must already
// fit.
void putBE(MemoryBlock& m, int offset, uint32_t v)
{
    auto* d = static_cast<uint8_t*>(m.getData()) + offset;
    d[0] = (uint8_t) (v >> 24);
    d[1] = (uint8_t) (v >> 16);
    d[2] = (uint8_t) (v >> 8);
    d[3] = (uint8_t) v;
}

MemoryBlock vstDataOf(const XmlElement& e)
{
    MemoryBlock m;
    auto* data = e.findChildWithTag("VSTDATA");
    // ASSERT_NE cannot be used in a function that returns a value, so a missing child is recorded
    // as a failure and the caller gets an empty block.
    EXPECT_NE(data, nullptr);
    if (data != nullptr)
    {
        EXPECT_TRUE(m.fromSixBitText(data->collectChildText().trim()));
    }
    return m;
}

class VstStateTest : public VstFilterTest
{
protected:
    /** A second filter restored from the first one's element, as a reopened edit makes it. */
    ReferencePtr<AudioFilter> reopen(const XmlElement& e)
    {
        auto copy = FilterManager::createFilterFromXml(e);
        copy->editAttached();
        return copy;
    }
};
} // namespace

TEST_F(VstStateTest, ABankHoldsEveryProgramAndThePluginEndsWhereItWas)
{
    auto f = makeFilter();
    f->setCurrentProgram(1, false);
    f->setCurrentProgramName("Live One");
    f->setPluginParameter(0, 0.3f);
    f->setPluginParameter(1, 0.7f);

    const std::unique_ptr<XmlElement> e(f->createXml());
    const MemoryBlock bank = vstDataOf(*e);
    // The bank has 156 bytes of header, then a record for each of 3 programs: 56 bytes of header
    // and two 4-byte values, 64 in all, which makes 348. Program 1 starts at 220 with its values
    // at 276 and 280; program 2 starts at 284 with its second value at 344.
    ASSERT_EQ(bank.getSize(), 156 + 3 * 64);
    EXPECT_EQ(be32(bank, 8), 0x4678426bu); // 'FxBk'
    EXPECT_EQ(be32(bank, 24), 3u);
    EXPECT_FLOAT_EQ(beFloat(bank, 156 + 64 + 56), 0.3f);
    EXPECT_FLOAT_EQ(beFloat(bank, 156 + 64 + 60), 0.7f);
    EXPECT_FLOAT_EQ(beFloat(bank, 156 + 2 * 64 + 60), 0.2f); // program 2's own value
    EXPECT_EQ(f->getCurrentProgram(), 1);
    EXPECT_EQ(f->getCurrentProgramName(), "Live One");
    EXPECT_FLOAT_EQ(f->getPluginParameter(0), 0.3f);
    EXPECT_EQ(e->getAttribute("programNum"), "1");

    // and it comes back in a new filter, program and values
    VSTPluginManager::resetForTesting();
    scan(labFile.getParentDirectory());
    auto copy = reopen(*e);
    auto* vst = dynamic_cast<VSTPlugin*>(copy.get());
    ASSERT_NE(vst, nullptr);
    ASSERT_NE(vst->getEffect(), nullptr);
    EXPECT_EQ(vst->getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ(vst->getPluginParameter(1), 0.7f);
    EXPECT_EQ(vst->getCurrentProgramName(), "Live One");
    const std::unique_ptr<XmlElement> again(vst->createXml());
    EXPECT_TRUE(again->isSameAs(e.get(), false));
}

TEST_F(VstStateTest, APluginWithoutProgramsWritesOneRecord)
{
    lab->numPrograms = 0;
    lab->numParams = 4;
    auto f = makeFilter();
    MemoryBlock bank;
    EXPECT_TRUE(f->saveToFxbData(bank, true, 12));
    // With no programs the count field says 0, but the current values still go out as one record:
    // 56 + 4 * 4 = 72 bytes after the header.
    EXPECT_EQ(bank.getSize(), 156 + 72);
    EXPECT_EQ(be32(bank, 24), 0u);
    EXPECT_TRUE(f->loadFromFxbData(bank));
}

TEST_F(VstStateTest, AChunkOverTheLimitIsReportedNotLostSilently)
{
    lab->flags |= effFlagsProgramChunks;
    lab->chunkSize = 13 * 1048576;
    auto f = makeFilter();
    MemoryBlock bank;
    EXPECT_FALSE(f->saveToFxbData(bank, true, 12));
    // The chunk is one megabyte over the limit of 12. The save reports failure yet leaves a
    // complete bank: 156 bytes of header and a 4-byte chunk length of 0. Loading that succeeds and
    // sends no chunk, so the plug-in's state is not replaced by an empty one.
    EXPECT_EQ(bank.getSize(), 160);
    EXPECT_EQ(be32(bank, 8), 0x46424368u); // 'FBCh'
    EXPECT_EQ(be32(bank, 156), 0u);
    EXPECT_EQ(logCount("is larger than 12 megabytes"), 1);
    EXPECT_TRUE(f->loadFromFxbData(bank));
    EXPECT_EQ(lab->setChunkCalls, 0);

    // an absurd answer: a size with no data, a negative size
    for (int absurd : { 1, 2 })
    {
        lab->absurdChunk = absurd;
        MemoryBlock m;
        // Unlike the oversized chunk, an unusable answer does not fail the save; the bank again
        // ends after its length field.
        EXPECT_TRUE(f->saveToFxbData(m, true, 12));
        EXPECT_EQ(m.getSize(), 160);
    }
}

TEST_F(VstStateTest, ChunkPluginsRoundTripThroughTheirElement)
{
    lab->flags |= effFlagsProgramChunks;
    lab->chunkSize = 3000;
    auto f = makeFilter();
    f->setCurrentProgram(2, false);
    f->setPluginParameter(1, 0.45f);
    const std::unique_ptr<XmlElement> e(f->createXml());
    VSTPluginManager::resetForTesting();
    scan(labFile.getParentDirectory());
    auto copy = reopen(*e);
    auto* vst = dynamic_cast<VSTPlugin*>(copy.get());
    ASSERT_NE(vst->getEffect(), nullptr);
    EXPECT_EQ(lab->lastSetChunkSize, 3000);
    EXPECT_EQ(lab->chunkEndsInNul, 1) << "a plug-in reading its chunk as text finds the end within our copy";
    EXPECT_EQ(vst->getCurrentProgram(), 2);
    EXPECT_FLOAT_EQ(vst->getPluginParameter(1), 0.45f);
}

TEST_F(VstStateTest, FilesAreBanksOrProgramsByExtensionAndAFailedSaveKeepsTheOldFile)
{
    auto f = makeFilter();
    const File bankFile(home.file("presets/Mine.FXB").c_str()), programFile(home.file("presets/Mine.txt").c_str());
    ASSERT_TRUE(bankFile.getParentDirectory().createDirectory());
    ASSERT_TRUE(f->saveFxbFile(bankFile));
    ASSERT_TRUE(f->saveFxbFile(programFile));
    MemoryBlock bank, program;
    ASSERT_TRUE(bankFile.readAsData(bank));
    ASSERT_TRUE(programFile.readAsData(program));
    EXPECT_EQ(be32(bank, 8), 0x4678426bu);    // 'FxBk'
    EXPECT_EQ(be32(program, 8), 0x4678436bu); // 'FxCk'
    EXPECT_EQ(program.getSize(), 56 + 8);
    EXPECT_TRUE(f->loadFxbFile(bankFile));
    EXPECT_TRUE(f->loadFxbFile(programFile));

    {
        // The bank needs 348 bytes, so a limit of 100 makes the write fail. The scope confines the
        // limit to this one save, and the file must still hold the old bytes afterwards.
        testsupport::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.isActive());
        EXPECT_FALSE(f->saveFxbFile(bankFile));
    }
    MemoryBlock after;
    ASSERT_TRUE(bankFile.readAsData(after));
    EXPECT_TRUE(after == bank);
}

TEST_F(VstStateTest, LevelsAreClampedAndNonNumbersTakeTheDefaults)
{
    struct Case
    {
        const char *wet, *dry;
        float expectedWet, expectedDry;
    };
    // 1.7 and -0.2 are pulled to the ends of the range 0 to 1. A nan compares false with both
    // ends, so plain clamping could let it through; it gives the defaults, wet 1 and dry 0.
    const Case cases[] = { { "1.7", "-0.2", 1.0f, 0.0f },
                           { "nan", "nan", 1.0f, 0.0f },
                           { "inf", "0.25", 1.0f, 0.25f } };
    auto f = makeFilter();
    for (const auto& c : cases)
    {
        XmlElement e("FILTER");
        e.setAttribute("type", "vst");
        e.setAttribute("wet", c.wet);
        e.setAttribute("dry", c.dry);
        f->restoreFromXml(&e);
        EXPECT_EQ(f->getWetLevel()->getCurrentValue(), c.expectedWet) << c.wet;
        EXPECT_EQ(f->getDryLevel()->getCurrentValue(), c.expectedDry) << c.dry;
    }

    XmlElement e("FILTER");
    auto* param = new XmlElement("PARAM");
    param->setAttribute("index", 3);
    param->setAttribute("value", 0.25);
    e.appendChild(param);
    // Index 3 lies past the lab plug-in's two parameters, so restoring this PARAM must send no
    // value.
    const int sets = lab->setParameterCalls;
    f->restoreFromXml(&e);
    EXPECT_EQ(lab->setParameterCalls, sets);
}

TEST_F(VstStateTest, HostileBankAndProgramDataIsRefusedWithinItsBytes)
{
    auto f = makeFilter();
    MemoryBlock bank, program;
    ASSERT_TRUE(f->saveToFxbData(bank, true, 12));
    ASSERT_TRUE(f->saveToFxbData(program, false, 12));

    struct Case
    {
        const char* what;
        const MemoryBlock* source;
        int size;   // bytes kept (-1 all)
        int offset; // a 32-bit field to overwrite (-1 none)
        uint32_t value;
        bool expected;
    };
    // Offset 24 holds the number of programs in a bank, or of values in a program. A bank's first
    // record starts at 156, so its value count is at 180. The count 0x40000000 times 4 bytes is
    // 2^32, which becomes 0 in 32-bit arithmetic and would seem to fit. Cutting the bank to 200
    // bytes ends it inside the first record, which runs to 220.
    const Case cases[] = {
        { "whole bank", &bank, -1, -1, 0, true },
        { "reversed magic, big-endian bank", &bank, -1, 0, 0x4b6e6343, true },
        { "reversed magic on a program", &program, -1, 0, 0x4b6e6343, false },
        { "truncated bank", &bank, 200, -1, 0, false },
        { "bank shorter than a header", &bank, 20, -1, 0, false },
        { "negative program count", &bank, -1, 24, 0xffffffff, false },
        { "program count beyond the data", &bank, -1, 24, 0x7fffffff, false },
        { "record count overflowing", &bank, -1, 180, 0x40000000, false },
        { "negative record count", &bank, -1, 180, 0x80000000, false },
        { "program count beyond its values", &program, -1, 24, 1000, false },
        { "version 2", &program, -1, 12, 2, false },
        { "unknown kind", &program, -1, 8, 0x41424344, false },
    };
    for (const auto& c : cases)
    {
        MemoryBlock m(*c.source);
        if (c.offset >= 0)
            putBE(m, c.offset, c.value);
        if (c.size >= 0)
            m.setSize(c.size, false);
        EXPECT_EQ(f->loadFromFxbData(m), c.expected) << c.what;
    }

    {
        // a program count and a record size whose product passes 64 bits (found by fuzzing)
        MemoryBlock m(bank);
        // The record would take 56 + 4 * 1180789605 = 4723158476 bytes. Times 2147483643 programs
        // that is about 1.01e19, above the signed 64-bit limit of about 9.22e18, so a check that
        // simply multiplies could wrap to a negative total.
        putBE(m, 24, 0x7ffffffb);
        putBE(m, 180, 0x46616b65);
        EXPECT_FALSE(f->loadFromFxbData(m));
    }

    // chunk sizes: negative or past the data
    lab->flags |= effFlagsProgramChunks;
    MemoryBlock chunk;
    ASSERT_TRUE(f->saveToFxbData(chunk, true, 12));
    // The last size equals the whole block, but the chunk data starts only at 160, so it would
    // reach 160 bytes past the end.
    for (uint32_t size : { 0xffffffffu, 0x7fffff00u, (uint32_t) chunk.getSize() })
    {
        MemoryBlock m(chunk);
        putBE(m, 156, size);
        EXPECT_FALSE(f->loadFromFxbData(m)) << size;
    }
    lab->flags &= ~effFlagsProgramChunks;
}

TEST_F(VstStateTest, ProgramsWithoutIndexedNamesAreCachedAndNamesCutTo24)
{
    lab->noIndexedNames = 1;
    auto f = makeFilter();
    f->setCurrentProgram(2, false);
    f->setPluginParameter(1, 0.9f);
    XmlElement e("FILTER");
    e.setAttribute("programNum", 2);
    f->restoreFromXml(&e);
    const auto& cache = f->getProgramNameCache();
    ASSERT_EQ(cache.size(), 3);
    EXPECT_EQ(cache[0], "Program 0");
    EXPECT_EQ(cache[2], "Program 2");
    EXPECT_EQ(f->getProgramName(1), "Program 1");
    // Filling the name cache must not leave the plug-in on another program or lose the edited
    // value.
    EXPECT_EQ(f->getCurrentProgram(), 2);
    EXPECT_FLOAT_EQ(f->getPluginParameter(1), 0.9f);

    f->setCurrentProgramName("abcdefghijklmnopqrstuvwxyz1234");
    EXPECT_STREQ(lab->lastProgramNameSent, "abcdefghijklmnopqrstuvwx");
}

// A name longer than its field is cut before the character that would not
// fit whole, wherever it goes: to the plug-in (24 bytes) or into a file's
// record (27 bytes and a NUL).
TEST_F(VstStateTest, ProgramNamesAreCutBetweenCharacters)
{
    // the é takes bytes 24 and 25
    const String name("abcdefghijklmnopqrstuvw\xC3\xA9x");
    auto f = makeFilter();
    const File programFile(home.file("presets/Cut.fxp").c_str());
    ASSERT_TRUE(programFile.getParentDirectory().createDirectory());
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        { "set directly", [&] { f->setCurrentProgramName(name); } },
        { "read from a program file",
          [&] {
              MemoryBlock program;
              ASSERT_TRUE(f->saveToFxbData(program, false, 12));
              auto* field = static_cast<char*>(program.getData()) + 28;
              std::memset(field, 0, 28);
              std::memcpy(field, name.toCString(), (size_t) name.length());
              ASSERT_TRUE(programFile.replaceWithData(program.getData(), program.getSize()));
              EXPECT_TRUE(f->loadFxbFile(programFile));
          } },
        { "put back with the program's state",
          [&] {
              f->dispatch(effSetProgramName, 0, 0, const_cast<char*>(name.toCString()), 0.0f);
              const MemoryBlock state = f->captureProgramState();
              f->dispatch(effSetProgramName, 0, 0, const_cast<char*>("Other"), 0.0f);
              f->restoreProgramState(state);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from a short name, so the name checked below cannot be left over from
        // the case before.
        f->dispatch(effSetProgramName, 0, 0, const_cast<char*>("Program 0"), 0.0f);
        c.act();
        // A plain cut at 24 bytes would keep the first half of the é, so only the 23 letters
        // before it are sent.
        EXPECT_STREQ(lab->lastProgramNameSent, "abcdefghijklmnopqrstuvw");
    }

    // the plug-in keeps a longer name, whose é takes bytes 27 and 28
    f->dispatch(effSetProgramName, 0, 0, const_cast<char*>("abcdefghijklmnopqrstuvwxyz\xC3\xA9"), 0.0f);
    MemoryBlock program;
    ASSERT_TRUE(f->saveToFxbData(program, false, 12));
    const auto* field = static_cast<const char*>(program.getData()) + 28;
    // The 26 letters fit, but the é would fill bytes 27 and 28 and leave no room for the NUL.
    // strnlen keeps the read inside the field even if that NUL is lacking.
    EXPECT_EQ(std::string(field, strnlen(field, 28)), "abcdefghijklmnopqrstuvwxyz");
}
