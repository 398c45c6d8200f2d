/*
 * Tests an archive format by writing it, reading it and feeding it damaged input. Writers add
 * files through SimpleFileArchive and get the index written by writeIndex() or by leaving scope;
 * the same path is then opened again and compared. Readers mostly get archives from makeArchive(),
 * which lays down a tag, the index offset, the entries' data and then the index, so that single
 * bytes can be bent or odd names stored. The last tests run extraction as a task of a window, with
 * its overwrite questions answered by buttons queued beforehand. Files live in a temporary home
 * made for each test.
 */
#include "library/core/FileInputStream.h"
#include "library/gui/AlertWindow.h"
#include "tests/support/MessagePump.h"
#include "ui/MainWindow.h"
#include "model/SimpleFileArchive.h"
#include "tests/support/TempHome.h"
#include "tests/support/WaveEditFixtures.h"
#include "wave/AudioFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

using namespace VOKA;
using Bytes = std::vector<uint8_t>;
using testsupport::removeTree;

namespace
{
// Opening the stream empties an existing file, and the stream closes on return, so an archive
// opened afterwards sees exactly these bytes.
void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize) bytes.size());
}

void writeText(const std::string& path, const std::string& text) { writeBytes(path, Bytes(text.begin(), text.end())); }

// A file that cannot be opened reads as an empty vector, not as an error.
Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Least significant byte first, whatever the machine's own order: 300 becomes 44, 1, 0, 0. The
// cast to unsigned gives negative values a well-defined bit pattern to shift.
void put32(Bytes& b, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t) ((uint32_t) v >> (8 * i)));
}

// Names carry no length in front; the zero byte is their only end.
void putText(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

struct RawEntry
{
    std::string name, storedName, data;
};

// An archive built byte by byte, as an outside file would arrive.
Bytes makeArchive(const std::vector<RawEntry>& list)
{
    Bytes b { 'B', 'V', 'X', 'A' };
    // Holds the place of the index offset, which is known only once the data has been laid down
    // and is patched in below.
    put32(b, 0);
    std::vector<int> offsets;
    for (auto& e : list)
    {
        // Offsets count from the start of the file, header included, so the first entry's data is
        // at 8.
        offsets.push_back((int) b.size());
        b.insert(b.end(), e.data.begin(), e.data.end());
    }
    // For one entry holding "abc" this is 8 + 3 = 11.
    const int indexOffset = (int) b.size();
    for (int i = 0; i < 4; ++i)
        b[4 + i] = (uint8_t) (indexOffset >> (8 * i));
    put32(b, (int) list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        put32(b, offsets[i]);
        put32(b, (int) list[i].data.size());
        putText(b, list[i].name);
        putText(b, list[i].storedName);
        // An attribute count of zero in two bytes; no attributes follow it.
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

// Interleaved stereo, two values for each frame. The channels differ in level and pitch, so
// swapped channels would show up in a comparison.
std::vector<int16_t> tone(int frames)
{
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i)
    {
        s.push_back((int16_t) (8000 * std::sin(i * 0.01)));
        s.push_back((int16_t) (4000 * std::sin(i * 0.013)));
    }
    return s;
}

// A 32-bit float stereo WAV of the given length in frames.
void writeFloatWav(const std::string& path, int frames)
{
    Bytes b { 'R', 'I', 'F', 'F' };
    // The size leaves out the first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
    // data chunk's header make 36, and a frame of two 4-byte floats adds 8. For 8192 frames that
    // is 65572.
    put32(b, 36 + frames * 8);
    for (char c : std::string("WAVEfmt "))
        b.push_back((uint8_t) c);
    put32(b, 16);
    // Two 16-bit fields: format 3, which is floating point, and two channels.
    b.push_back(3), b.push_back(0), b.push_back(2), b.push_back(0);
    put32(b, 44100);
    put32(b, 44100 * 8);
    // Again two 16-bit fields: 8 bytes to a frame and 32 bits to a sample.
    b.push_back(8), b.push_back(0), b.push_back(32), b.push_back(0);
    for (char c : std::string("data"))
        b.push_back((uint8_t) c);
    put32(b, frames * 8);
    for (int i = 0; i < frames * 2; ++i)
    {
        float f = 0.25f * (float) std::sin(i * 0.02);
        uint32_t u;
        // Copies the bit pattern of the float; a conversion to integer would turn these small
        // values into 0.
        std::memcpy(&u, &f, 4);
        put32(b, (int32_t) u);
    }
    writeBytes(path, b);
}

// Puts the whole left channel before the whole right one, so comparing two results also compares
// the lengths of the files.
std::vector<int> allSamples(const std::string& path)
{
    AudioFile f(File(path.c_str()), 0);
    std::vector<int> left((size_t) f.getLengthInSamples()), right(left.size());
    int* ch[2] = { left.data(), right.data() };
    f.readSamples(0, (int) left.size(), ch);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

class ArchiveTest : public ::testing::Test
{
protected:
    // home has to come before dir, which is built from its path.
    testsupport::TempHome home;
    File dir { home.path().c_str() };
    std::string path(const std::string& name) const { return home.file(name); }
    File file(const std::string& name) const { return File(path(name).c_str()); }

    // The limit is static and would carry over into the next test. TearDown puts it back even when
    // an assertion ended the test early.
    void TearDown() override { SimpleFileArchive::setMaximumArchiveSizeForTesting(0); }
};
} // namespace

TEST_F(ArchiveTest, OneSmallUncompressedFileMakesTheThirtySevenByteArchive)
{
    writeText(path("a.txt"), "abc");
    {
        SimpleFileArchive archive(file("x.bvxarch"), SimpleFileArchive::standardTag);
        // Nothing has been written at this path yet, so there is no archive to read; adding to it
        // is still allowed.
        EXPECT_FALSE(archive.isValid());
        ASSERT_TRUE(archive.addFile(file("a.txt"), dir, ArchiveCompression::none));
    }
    // 8 bytes of header and 3 of data put the index at 11. The index takes 4 for the count, 4 + 4
    // for offset and length, 6 + 6 for the two names with their zeros and 2 for the attribute
    // count: 26, and 37 in all.
    const Bytes expected { 'B', 'V', 'X', 'A', 11,  0,   0,   0,   'a', 'b', 'c', 1,   0,   0,   0,   8, 0, 0, 0,
                           3,   0,   0,   0,   'a', '.', 't', 'x', 't', 0,   'a', '.', 't', 'x', 't', 0, 0, 0 };
    EXPECT_EQ(readBytes(path("x.bvxarch")), expected);

    SimpleFileArchive back(file("x.bvxarch"), SimpleFileArchive::standardTag);
    ASSERT_TRUE(back.isValid());
    ASSERT_EQ(back.getNumEntries(), 1);
    EXPECT_EQ(back.getEntry(0)->storedName, String("a.txt"));
}

TEST_F(ArchiveTest, TheStoredFormFollowsTheKindAndTheSource)
{
    writeText(path("a.txt"), "abc");
    writeFloatWav(path("f.wav"), 8192);
    ASSERT_TRUE(testsupport::writeWav16(path("x.wav"), tone(20000), 44100.0));
    ASSERT_TRUE(file("sub").createDirectory());
    writeText(path("sub/s.txt"), "s");

    // The kind is only a request. Text and the float WAV fall back to gzip when an audio format is
    // asked for, while the 16-bit WAV is stored as FLAC. With Ogg Vorbis the entry's own name
    // changes too, not just the stored one.
    struct Case
    {
        const char* source;
        int kind;
        const char* name;
        const char* storedName;
    } cases[] = {
        { "a.txt", ArchiveCompression::flac, "a.txt", "a.gz" },
        { "a.txt", ArchiveCompression::oggVorbisLow, "a.txt", "a.gz" },
        { "f.wav", ArchiveCompression::flac, "f.wav", "f.gz" },
        { "x.wav", ArchiveCompression::flac, "x.wav", "x.flac" },
        { "x.wav", ArchiveCompression::oggVorbisMedium, "x.ogg", "x.ogg" },
        { "sub/s.txt", ArchiveCompression::none, "sub/s.txt", "sub/s.txt" },
    };
    SimpleFileArchive archive(file("k.bvxarch"), SimpleFileArchive::standardTag);
    for (auto& c : cases)
        ASSERT_TRUE(archive.addFile(file(c.source), dir, c.kind)) << c.source;
    // a file outside the folder given keeps its name alone
    ASSERT_TRUE(archive.addFile(file("a.txt"), file("sub"), ArchiveCompression::none));
    // The writer is still in scope when the archive is opened again below, so the index has to be
    // written by hand.
    ASSERT_TRUE(archive.writeIndex());

    SimpleFileArchive back(file("k.bvxarch"), SimpleFileArchive::standardTag);
    ASSERT_EQ(back.getNumEntries(), 7);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(back.getEntry(i)->name, String(cases[i].name)) << i;
        EXPECT_EQ(back.getEntry(i)->storedName, String(cases[i].storedName)) << i;
    }
    // The seventh entry is the file from outside the folder.
    EXPECT_EQ(back.getEntry(6)->name, String("a.txt"));
    EXPECT_EQ(back.getEntryFileName(5), String("s.txt"));
    // Index 7 is one past the last entry and gives an empty name.
    EXPECT_EQ(back.getEntryFileName(7), String());
}

TEST_F(ArchiveTest, EntriesComeBackAsTheyWent)
{
    ASSERT_TRUE(testsupport::writeWav16(path("x.wav"), tone(30000), 44100.0));
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "<line n=\"" + std::to_string(i) + "\"/>\n";
    writeText(path("t.xml"), text);
    {
        SimpleFileArchive archive(file("r.bvxarch"), SimpleFileArchive::standardTag);
        ASSERT_TRUE(archive.addEntry(file("t.xml"), "plain.xml", ArchiveCompression::none));
        ASSERT_TRUE(archive.addEntry(file("t.xml"), "zipped.xml", ArchiveCompression::gzip));
        ASSERT_TRUE(archive.addEntry(file("x.wav"), "lossless.wav", ArchiveCompression::flac));
        ASSERT_TRUE(archive.addEntry(file("x.wav"), "lossy.wav", ArchiveCompression::oggVorbisHigh));
    }
    SimpleFileArchive back(file("r.bvxarch"), SimpleFileArchive::standardTag);
    ASSERT_TRUE(back.isValid());
    ASSERT_TRUE(back.extractAll(file("out")));
    EXPECT_EQ(readBytes(path("out/plain.xml")), readBytes(path("t.xml")));
    EXPECT_EQ(readBytes(path("out/zipped.xml")), readBytes(path("t.xml")));
    // FLAC must give back every sample of both channels. For the Ogg entry only the length can be
    // expected to match.
    EXPECT_EQ(allSamples(path("out/lossless.wav")), allSamples(path("x.wav")));
    // Added as "lossy.wav", this entry comes out with the extension of its stored form.
    AudioFile lossy(file("out/lossy.ogg"), 0);
    EXPECT_EQ(lossy.getLengthInSamples(), 30000);
}

TEST_F(ArchiveTest, AnEntryStreamClampsItsPosition)
{
    writeBytes(path("s.bvxarch"), makeArchive({ { "a", "a", "hello" } }));
    SimpleFileArchive archive(file("s.bvxarch"), SimpleFileArchive::standardTag);
    std::unique_ptr<InputStream> in(archive.createInputStreamForEntry(0));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(archive.createInputStreamForEntry(1), nullptr);
    // A negative position is not a failure: it becomes 0 and the call answers true.
    EXPECT_TRUE(in->setPosition(-5));
    EXPECT_EQ(in->getPosition(), 0);
    char c[8] = {};
    // Eight bytes are asked for and the entry has five, so the read ends with the entry although
    // the archive's index follows directly.
    EXPECT_EQ(in->read(c, 8), 5);
    EXPECT_EQ(std::string(c, 5), "hello");
    EXPECT_TRUE(in->setPosition(2));
    EXPECT_EQ(in->read(c, 1), 1);
    EXPECT_EQ(c[0], 'l');
    // Position 15 of the entry would be byte 23 of a 31-byte file, inside the index. It has to
    // stop at the entry's own end, 5.
    EXPECT_TRUE(in->setPosition(15));
    EXPECT_EQ(in->getPosition(), 5);
    EXPECT_EQ(in->read(c, 8), 0);
    EXPECT_TRUE(in->isExhausted());
}

TEST_F(ArchiveTest, HeadersAndIndexesAreBelievedOnlyWhenTheyFit)
{
    const Bytes good = makeArchive({ { "a.txt", "a.txt", "abc" } }); // index at 11, 37 bytes
    // Overwrites bytes in place, so the length stays 37. In the good archive the count is at 11,
    // the data offset at 15, the data length at 19, the name at 23, the stored name at 29 and the
    // attribute count at 35.
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + (long) at);
        return b;
    };
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + (long) n); };
    // The smallest archive that is accepted: the index starts right after the header and holds
    // only a count of 0.
    const Bytes empty12 { 'B', 'V', 'X', 'A', 8, 0, 0, 0, 0, 0, 0, 0 };

    // Each bad case breaks one rule. Cutting at 27 ends inside the name, before its zero; cutting
    // at 36 leaves half of the attribute count; a length of 4 from offset 8 reaches 12, past the
    // index at 11; an offset of 0x7fffffff plus 3 no longer fits a signed 32-bit sum.
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool valid;
        int entries;
    } cases[] = {
        { "good", good, true, 1 },
        { "empty index", empty12, true, 0 },
        { "index offset 12 in 12 bytes", { 'B', 'V', 'X', 'A', 12, 0, 0, 0, 0, 0, 0, 0 }, false, 0 },
        { "index offset 7", with(4, { 7, 0, 0, 0 }), false, 0 },
        { "negative index offset", with(4, { 0, 0, 0, 0x80 }), false, 0 },
        { "wrong tag", with(0, { 'B', 'V', 'X', 'B' }), false, 0 },
        { "too short for a header", cut(6), false, 0 },
        { "negative count", with(11, { 0xff, 0xff, 0xff, 0xff }), false, 0 },
        { "count past the bytes", with(11, { 0, 0, 0, 0x10 }), false, 0 },
        { "two entries, one there", with(11, { 2, 0, 0, 0 }), false, 0 },
        { "data offset in the header", with(15, { 4, 0, 0, 0 }), false, 0 },
        { "negative data length", with(19, { 0xfd, 0xff, 0xff, 0xff }), false, 0 },
        { "data past the index", with(19, { 4, 0, 0, 0 }), false, 0 },
        { "data offset wraps", with(15, { 0xff, 0xff, 0xff, 0x7f }), false, 0 },
        { "unterminated name", cut(27), false, 0 },
        { "no attribute count", cut(36), false, 0 },
        { "negative attribute count", with(35, { 0xff, 0xff }), false, 0 },
        { "attributes past the end", with(35, { 5, 0 }), false, 0 },
        { "bytes after the index",
          [&] {
              Bytes b = good;
              // Data behind a complete index does no harm, so an archive may be longer than its
              // index needs.
              b.insert(b.end(), 100, 0xee);
              return b;
          }(),
          true, 1 },
    };
    for (auto& c : cases)
    {
        writeBytes(path("h.bvxarch"), c.bytes);
        SimpleFileArchive archive(file("h.bvxarch"), SimpleFileArchive::standardTag);
        EXPECT_EQ(archive.isValid(), c.valid) << c.what;
        // A rejected index reports no entries at all, not the ones read before the fault was met.
        EXPECT_EQ(archive.getNumEntries(), c.entries) << c.what;
    }
}

TEST_F(ArchiveTest, AnEntryPastTheSizeLimitIsRefusedAndNothingKept)
{
    std::string big(4000, 'x');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char) ('a' + (i * 7919) % 26);
    writeText(path("big.txt"), big);
    writeText(path("a.txt"), "abc");
    // big.txt is stored without compression, so its 4000 bytes exceed this limit on their own,
    // while the two small entries and their index stay below it.
    SimpleFileArchive::setMaximumArchiveSizeForTesting(1000);
    {
        SimpleFileArchive archive(file("l.bvxarch"), SimpleFileArchive::standardTag);
        EXPECT_TRUE(archive.addEntry(file("a.txt"), "a.txt", ArchiveCompression::none));
        EXPECT_FALSE(archive.addEntry(file("big.txt"), "big.txt", ArchiveCompression::none));
        EXPECT_EQ(archive.getNumEntries(), 1);
        // A refusal must not spoil the archive: the next entry that fits is accepted.
        EXPECT_TRUE(archive.addEntry(file("a.txt"), "b.txt", ArchiveCompression::none));
    }
    SimpleFileArchive back(file("l.bvxarch"), SimpleFileArchive::standardTag);
    ASSERT_EQ(back.getNumEntries(), 2);
    EXPECT_EQ(back.getEntry(1)->name, String("b.txt"));
    // 8 bytes of header plus the 3 of a.txt: the new data starts where the refused entry would
    // have begun, so none of it was left in between.
    EXPECT_EQ(back.getEntry(1)->dataOffset, 11);
    ASSERT_TRUE(back.extractAll(file("out")));
    EXPECT_EQ(readBytes(path("out/b.txt")), readBytes(path("a.txt")));
}

TEST_F(ArchiveTest, AFailedIndexWriteAnswersFalse)
{
    writeBytes(path("f.bvxarch"), makeArchive({ { "a", "a", "x" } }));
    writeText(path("a.txt"), "abc");
    SimpleFileArchive archive(file("f.bvxarch"), SimpleFileArchive::standardTag);
    ASSERT_TRUE(archive.addEntry(file("a.txt"), "b", ArchiveCompression::none));
    // the archive's place is taken by a folder: the index has nowhere to go
    ASSERT_TRUE(file("f.bvxarch").deleteFile());
    // A folder cannot be opened for writing as a file, which makes the index write fail whatever
    // rights the test runs with.
    ASSERT_TRUE(file("f.bvxarch").createDirectory());
    EXPECT_FALSE(archive.writeIndex());
    ASSERT_TRUE(file("f.bvxarch").deleteFile());
}

TEST_F(ArchiveTest, AppendingKeepsTheOldEntriesAndAddsTheNew)
{
    writeText(path("a.txt"), "abc");
    writeText(path("b.txt"), "defg");
    {
        SimpleFileArchive archive(file("p.bvxarch"), SimpleFileArchive::standardTag);
        ASSERT_TRUE(archive.addEntry(file("a.txt"), "a.txt", ArchiveCompression::gzip));
    }
    {
        // Opening an existing archive and adding to it continues that archive. The old entry is
        // gzipped and the new one plain, so both kinds have to survive side by side in one index.
        SimpleFileArchive archive(file("p.bvxarch"), SimpleFileArchive::standardTag);
        ASSERT_TRUE(archive.isValid());
        ASSERT_TRUE(archive.addEntry(file("b.txt"), "b.txt", ArchiveCompression::none));
    }
    SimpleFileArchive back(file("p.bvxarch"), SimpleFileArchive::standardTag);
    ASSERT_EQ(back.getNumEntries(), 2);
    ASSERT_TRUE(back.extractAll(file("out")));
    EXPECT_EQ(readBytes(path("out/a.txt")), readBytes(path("a.txt")));
    EXPECT_EQ(readBytes(path("out/b.txt")), readBytes(path("b.txt")));
}

// A child adds entries and dies with SIGKILL before its index is written.
TEST_F(ArchiveTest, AKilledWriterLosesNothingThatWasThere)
{
    writeText(path("a.txt"), "abc");
    writeText(path("old.bvxarch"), "not an archive, but precious");
    // One target is a plain file that an archive is about to replace, the other a real archive
    // that is about to grow. Both have to outlive the writer's death.
    writeBytes(path("arch.bvxarch"), makeArchive({ { "a.txt", "a.txt", "abc" } }));
    const Bytes oldPlain = readBytes(path("old.bvxarch"));

    for (const char* target : { "old.bvxarch", "arch.bvxarch" })
    {
        // The child works on its own copy of the process; the parent learns of it only through the
        // files and the exit status.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            SimpleFileArchive archive(file(target), SimpleFileArchive::standardTag);
            for (int i = 0; i < 5; ++i)
                if (!archive.addEntry(file("a.txt"), "n" + String(i), ArchiveCompression::none))
                    _exit(3);
            // SIGKILL cannot be caught, so no destructor runs and no index is written. The _exit
            // calls likewise skip the destructors and exit handlers the child inherited from the
            // test program.
            raise(SIGKILL);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Tells the intended death from exit code 3, where adding failed. Without this check the
        // test could pass although the child had added nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << target;
    }

    EXPECT_EQ(readBytes(path("old.bvxarch")), oldPlain);
    SimpleFileArchive appended(file("arch.bvxarch"), SimpleFileArchive::standardTag);
    ASSERT_TRUE(appended.isValid());
    // Only the entry is compared, not the bytes of the file, because data added behind a complete
    // index may remain there.
    ASSERT_EQ(appended.getNumEntries(), 1);
    ASSERT_TRUE(appended.extractAll(file("out")));
    EXPECT_EQ(readBytes(path("out/a.txt")), readBytes(path("a.txt")));
}

//==============================================================================
TEST_F(ArchiveTest, ExtractionWritesEveryEntryDirectlyInTheFolder)
{
    const std::string text = "some words, some words, some words";
    writeText(path("w.txt"), text);
    {
        SimpleFileArchive z(file("z.bvxarch"), SimpleFileArchive::standardTag);
        ASSERT_TRUE(z.addEntry(file("w.txt"), "w.txt", ArchiveCompression::gzip));
    }
    // the compressed bytes, to store under other names
    SimpleFileArchive z(file("z.bvxarch"), SimpleFileArchive::standardTag);
    // The stream hands out the entry as stored, still compressed, which is what the archive below
    // needs.
    std::unique_ptr<InputStream> in(z.createInputStreamForEntry(0));
    std::string zipped((size_t) in->getTotalLength(), 0);
    in->read(zipped.data(), (int) zipped.size());

    // Folder parts are dropped, so both dup.txt entries land on one file and the later one wins.
    // "big.GZ" shows that the stored extension is recognised in capitals and that the result takes
    // the entry's name. The false Ogg file is copied as it is.
    writeBytes(path("e.bvxarch"), makeArchive({
                                      { "Audio/take.wav", "Audio/take.wav", "one" },
                                      { "x/dup.txt", "x/dup.txt", "first" },
                                      { "y/dup.txt", "y/dup.txt", "second" },
                                      { "big.txt", "big.GZ", zipped },
                                      { "x.ogg", "x.ogg", "not really ogg" },
                                  }));
    SimpleFileArchive archive(file("e.bvxarch"), SimpleFileArchive::standardTag);
    // Neither level of this folder exists yet; extraction creates both.
    ASSERT_TRUE(archive.extractAll(file("deep/out")));
    EXPECT_EQ(file("deep/out/take.wav").readAsString(), String("one"));
    EXPECT_EQ(file("deep/out/dup.txt").readAsString(), String("second"));
    EXPECT_EQ(file("deep/out/big.txt").readAsString(), String(text.c_str()));
    EXPECT_EQ(file("deep/out/x.ogg").readAsString(), String("not really ogg"));

    writeBytes(path("none.bvxarch"), makeArchive({}));
    SimpleFileArchive none(file("none.bvxarch"), SimpleFileArchive::standardTag);
    // With no entries the extraction still succeeds, and it still creates the folder.
    EXPECT_TRUE(none.extractAll(file("empty")));
    EXPECT_TRUE(file("empty").isDirectory());
}

TEST_F(ArchiveTest, NamesNeverLeadOutOfTheFolder)
{
    ASSERT_TRUE(file("dest").createDirectory());
    ASSERT_TRUE(file("outside").createDirectory());
    writeText(path("outside/victim"), "keep");
    // A link inside the target folder that points out of it: writing through it would change the
    // victim.
    ASSERT_EQ(symlink(path("outside/victim").c_str(), path("dest/link").c_str()), 0);

    // Only the last part of a name counts, with the backslash as a separator too, so "a/../../x"
    // becomes x. A name is refused when that part is empty, is "." or "..", starts with "~" or
    // holds a control character.
    struct Case
    {
        const char* name;
        bool ok;
    } cases[] = {
        { "..", false },       { "../x", true }, { "a/../../x", true }, { "\\x", true },   { "~x", false },
        { "/etc/x", true },    { "a/", false },  { "", false },         { "a\nb", false }, { "a\tb", false },
        { "..\\..\\y", true }, { ".", false },   { "a/..", false },     { "link", true },
    };
    for (auto& c : cases)
    {
        writeBytes(path("t.bvxarch"), makeArchive({ { c.name, c.name, "evil" } }));
        SimpleFileArchive archive(file("t.bvxarch"), SimpleFileArchive::standardTag);
        File written;
        EXPECT_EQ(archive.extractEntry(0, file("dest"), written, false), c.ok) << c.name;
        if (c.ok)
        {
            // Even an accepted name that climbs or starts at the root must end up directly in
            // dest.
            EXPECT_EQ(written.getParentDirectory(), file("dest")) << c.name;
        }
    }
    EXPECT_EQ(file("outside/victim").readAsString(), String("keep"));
    // Together with the line above, this shows that the link was replaced by a file of its own and
    // not followed.
    EXPECT_EQ(file("dest/link").readAsString(), String("evil"));
    // This is where "../x" would have landed, one level above dest.
    EXPECT_FALSE(file("x").exists());
    EXPECT_FALSE(file("y").exists());
    EXPECT_FALSE(File("/etc/x").exists());
}

// The modal job on the main window, its questions raised from the task thread.
TEST_F(ArchiveTest, UnpackingWithProgressAsksBeforeEachOverwrite)
{
    testsupport::MessagePump pump;
    MainWindow window;
    writeBytes(
        path("q.bvxarch"),
        makeArchive({ { "a", "a", "new a" }, { "b", "b", "new b" }, { "c", "c", "new c" }, { "d", "d", "new d" } }));
    // "listed" counts the files reported back: a file that was left as it was still counts, giving
    // 4, while cancelling at b leaves only a. What was written before the cancel stays on disk.
    struct Case
    {
        const char* answer;
        bool result;
        const char* b;
        int listed;
        bool dWritten;
    } cases[] = {
        { "overwrite", true, "new b", 4, true },
        { "leave existing", true, "old b", 4, true },
        { "cancel", false, "old b", 1, false },
    };
    for (auto& c : cases)
    {
        // A fresh folder in which only b exists makes b the single overwrite question of each
        // case.
        removeTree(path("dest"));
        ASSERT_TRUE(file("dest").createDirectory());
        writeText(path("dest/b"), "old b");
        // Queued answers are static, so one left over from another case would answer this
        // question.
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        AlertWindow::queueScriptedButton(c.answer);

        SimpleFileArchive archive(file("q.bvxarch"), SimpleFileArchive::standardTag);
        OwningArray<File> extracted;
        // Starts as true so that the check below proves the call sets it. Answering "cancel" ends
        // the extraction with false but does not count as a stopped task.
        bool cancelled = true;
        EXPECT_EQ(archive.extractWithProgress(file("dest"), true, extracted, cancelled), c.result) << c.answer;
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1) << c.answer;
        EXPECT_EQ(file("dest/a").readAsString(), String("new a")) << c.answer;
        EXPECT_EQ(file("dest/b").readAsString(), String(c.b)) << c.answer;
        EXPECT_EQ(file("dest/d").exists(), c.dWritten) << c.answer;
        EXPECT_EQ(extracted.size(), c.listed) << c.answer;
        extracted.clear(true);
    }
    AlertWindow::clearScriptedKeys();
    AlertWindow::clearScriptedAlertsShown();
}

namespace
{
// Asks the window's running task to stop as soon as one is running,
// reposting itself until then; never waits on the task.
struct TaskStopper : public MessageListener
{
    MainWindow& window;
    bool stopped = false;
    explicit TaskStopper(MainWindow& w) : window(w) {}
    void handleMessage(const Message&) override
    {
        if (auto* task = window.getCurrentTask())
        {
            // Once a task has been asked to stop nothing is posted again, so the chain of messages
            // ends here. Until then, posting again and returning lets the message thread handle
            // other work, such as the questions, in between.
            window.removeTask(task);
            stopped = true;
        }
        else
            postMessage(new Message());
    }
};
} // namespace

TEST_F(ArchiveTest, AStoppedExtractionRemovesOnlyWhatItWrote)
{
    testsupport::MessagePump pump;
    MainWindow window;
    writeBytes(
        path("q.bvxarch"),
        makeArchive({ { "a", "a", "new a" }, { "b", "b", "new b" }, { "c", "c", "new c" }, { "d", "d", "new d" } }));
    ASSERT_TRUE(file("dest").createDirectory());
    writeText(path("dest/b"), "old b");
    writeText(path("dest/c"), "old c");
    AlertWindow::clearScriptedKeys();
    // One answer each for b and c, the two files that already exist.
    AlertWindow::queueScriptedButton("leave existing");
    AlertWindow::queueScriptedButton("leave existing");

    // The task waits on the message thread for each question, so the stop
    // always lands while it runs and before "d": it was asked about "c" last.
    TaskStopper stopper(window);
    // Posted before the extraction starts, so the message waits in the queue until
    // extractWithProgress lets messages run.
    stopper.postMessage(new Message());

    SimpleFileArchive archive(file("q.bvxarch"), SimpleFileArchive::standardTag);
    OwningArray<File> extracted;
    // Starts as false, the opposite of what a stopped task has to report.
    bool cancelled = false;
    EXPECT_FALSE(archive.extractWithProgress(file("dest"), true, extracted, cancelled));
    EXPECT_TRUE(stopper.stopped);
    EXPECT_TRUE(cancelled);
    // Of the four, a was new and had been written, so it is removed again; b and c were left alone
    // and keep their old text, and d was never reached.
    EXPECT_FALSE(file("dest/a").exists()) << "written by the stopped extraction";
    EXPECT_EQ(file("dest/b").readAsString(), String("old b"));
    EXPECT_EQ(file("dest/c").readAsString(), String("old c"));
    EXPECT_FALSE(file("dest/d").exists());
    extracted.clear(true);
    AlertWindow::clearScriptedKeys();
    AlertWindow::clearScriptedAlertsShown();
}
