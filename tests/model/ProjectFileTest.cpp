// The project file: what a save writes, what opening reads back, and how
// damaged or hostile files are refused.
#include "library/core/FileOutputStream.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/OwningArray.h"
#include "model/KeywordIndex.h"
#include "model/ProjectManager.h"
#include "model/SearchOperation.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

using namespace VOKA;

namespace
{
using Bytes = std::vector<uint8_t>;

// Takes the bytes unformatted, so white space and line ends arrive unaltered. A file that can't be
// opened gives an empty vector, which makes the comparisons in the tests fail.
Bytes readBytes(const File& f)
{
    std::ifstream in(f.fullPath.toCString(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held before. The stream closes on return, so a Project opened next sees
// all the bytes. A failed ASSERT_TRUE leaves this helper but not the test that called it.
void writeBytes(const File& f, const Bytes& b)
{
    ASSERT_TRUE(f.getParentDirectory().createDirectory());
    std::ofstream out(f.fullPath.toCString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), (std::streamsize) b.size());
}

// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12 00 00.
void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t) (v >> (8 * i)));
}
// High byte first, as the keyword index stores its item ids: 0x10 becomes 00 00 00 10.
void put32be(Bytes& b, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        b.push_back((uint8_t) (v >> (8 * i)));
}
void put16(Bytes& b, uint16_t v)
{
    b.push_back((uint8_t) v);
    b.push_back((uint8_t) (v >> 8));
}
// The zero ends the text in the file, so an empty text still takes one byte.
void putText(Bytes& b, const char* s)
{
    b.insert(b.end(), s, s + std::strlen(s));
    b.push_back(0);
}
// Copies the bit pattern into an integer and shifts it out low byte first. 1.5 gives six zero
// bytes, then F8 3F.
void putDouble(Bytes& b, double d)
{
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i)
        b.push_back((uint8_t) (v >> (8 * i)));
}
// The inverse of put32. Indexing is unchecked, so the caller must know that four bytes follow the
// position. Each byte is widened before its shift, so a top byte of 0x80 or more doesn't overflow
// a signed int.
uint32_t get32(const Bytes& b, size_t at)
{
    return (uint32_t) b[at] | (uint32_t) b[at + 1] << 8 | (uint32_t) b[at + 2] << 16 | (uint32_t) b[at + 3] << 24;
}

/** A header with the given blocks; the offsets are patched by the caller. */
Bytes header(int projectId, const std::vector<std::pair<const char*, std::string>>& blocks)
{
    // The fixed part takes 20 bytes: the tag at 0, the project id at 4, the object index offset at
    // 8, the keyword index offset at 12 and the block count at 16. The named blocks follow.
    Bytes b { 'B', 'P', '0', '1' };
    put32(b, (uint32_t) projectId);
    put32(b, 0);
    put32(b, 0);
    put32(b, (uint32_t) blocks.size());
    for (auto& [name, data] : blocks)
    {
        // The name ends with a zero but the data is stored as it comes, its length given by the
        // size before it. A text that should carry its own terminator has to be built with text().
        putText(b, name);
        put32(b, (uint32_t) data.size());
        b.insert(b.end(), data.begin(), data.end());
    }
    return b;
}

// The zero becomes part of the string, so size() counts it: "two" makes a block of 4 bytes.
std::string text(const char* s) { return std::string(s) + '\0'; }

// Gives each test a project folder in its own TempHome. home must stay declared before folder,
// whose initializer calls it.
struct ProjectFileTest : public ::testing::Test
{
    testsupport::TempHome home;
    File folder { home.file("projects").c_str() };

    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }

    File file(const char* name) const { return folder.getChildFile(name); }

    // Counts regular files directly in the folder, so a temporary file that a save leaves there
    // raises the number.
    int countFilesInFolder() const
    {
        int n = 0;
        for (auto& entry : std::filesystem::directory_iterator(folder.fullPath.toCString()))
            n += entry.is_regular_file() ? 1 : 0;
        return n;
    }
};

TEST_F(ProjectFileTest, ANewProjectIsWrittenAtOnceWithItsDefaultTexts)
{
    const File f(file("My.Songs.brevalune"));
    {
        // No save() follows: the constructor itself must have written the file that is read below.
        ProjectPtr p(new Project(f));
        EXPECT_TRUE(p->isValid());
        EXPECT_FALSE(p->isReadOnly());
        EXPECT_FALSE(p->hasChangedSinceSaved());

        const Bytes b(readBytes(f));
        // Stops the test before get32 could read past the end of a file shorter than the fixed
        // header.
        ASSERT_GE(b.size(), 20u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "BP01");
        EXPECT_EQ((int) get32(b, 4), p->getProjectId());
        // The default name ends at the first dot of the file name, so "Songs" is dropped along
        // with the extension.
        EXPECT_EQ(p->getName(), String("My"));
        EXPECT_TRUE(p->getDescription().startsWith("created on: ")) << p->getDescription().toCString();
        EXPECT_EQ(p->getCategory(), String("normal project"));

        // no items: an index count of 0, then a keyword index of no words
        const uint32_t objectIndex = get32(b, 8), keywordIndex = get32(b, 12);
        EXPECT_EQ(keywordIndex, objectIndex + 4);
        EXPECT_EQ(get32(b, objectIndex), 0u);
        EXPECT_EQ(b.size(), (size_t) keywordIndex + 4);
        EXPECT_EQ(get32(b, keywordIndex), 0u);
    }

    ProjectPtr again(new Project(f));
    EXPECT_EQ(again->getName(), String("My"));
    EXPECT_EQ(again->getNumItems(), 0);
}

// Builds the expected file by hand and compares it whole, so a change in field order, byte order
// or index order of a save shows up here.
TEST_F(ProjectFileTest, GoldenBytesOfATwoItemProject)
{
    const File f(file("two.brevalune"));
    // Starting from a prepared file fixes the project id; the id of a project made from nothing
    // couldn't be written into the expected bytes.
    writeBytes(f, header(0x1234, { { "name", text("two") } }));
    // the header reads, but it has no index: a project without items
    ProjectPtr p(new Project(f));
    ASSERT_EQ(p->getProjectId(), 0x1234);
    p->addItemWithFilePath("kick.wav", "wave", "Big Kick", "dry|cats|Drums/Loops", MediaId(0x10, 0x1234));
    p->addItemWithFilePath("/abs/snare.wav", "wave", "Snare kick", "", MediaId(0x7f000001, 0x1234));
    p->getItem(0)->setLength(1.5);
    ASSERT_TRUE(p->save());

    Bytes want(header(0x1234, { { "name", text("two") } }));
    // Offsets count from the start of the file, so each is taken just before its part is appended.
    // Here the first record starts at 33 (20 + 5 + 4 + 4), the second at 85, the object index at
    // 125 and the keyword index at 145.
    const uint32_t rec0 = (uint32_t) want.size();
    putText(want, "Big Kick");
    putText(want, "wave");
    putText(want, "dry|cats|Drums/Loops");
    putText(want, "kick.wav");
    putDouble(want, 1.5);
    const uint32_t rec1 = (uint32_t) want.size();
    putText(want, "Snare kick");
    putText(want, "wave");
    putText(want, "");
    putText(want, "/abs/snare.wav");
    // The second item's length was never set, and it is stored as 0.
    putDouble(want, 0.0);
    const uint32_t objectIndex = (uint32_t) want.size();
    put32(want, 2);
    put32(want, 0x10);
    put32(want, rec0);
    put32(want, 0x7f000001);
    put32(want, rec1);
    const uint32_t keywordIndex = (uint32_t) want.size();
    // words in byte order; ids big-endian, the later item first
    put32(want, 5);
    // "kick" comes from both item names and so lists two ids. "Drums/Loops" loses its slash and
    // capitals and becomes one word, while "cats", the key in front of it, gives no word.
    for (auto [word, ids] :
         std::vector<std::pair<const char*, std::vector<uint32_t>>> { { "big", { 0x10 } },
                                                                      { "drumsloops", { 0x10 } },
                                                                      { "dry", { 0x10 } },
                                                                      { "kick", { 0x7f000001, 0x10 } },
                                                                      { "snare", { 0x7f000001 } } })
    {
        putText(want, word);
        put16(want, (uint16_t) ids.size());
        for (auto id : ids)
            put32be(want, id);
    }
    // Both offsets are known only now. The copy uses the host's byte order, which on a
    // little-endian machine equals that of put32.
    std::memcpy(want.data() + 8, &objectIndex, 4);
    std::memcpy(want.data() + 12, &keywordIndex, 4);

    EXPECT_EQ(readBytes(f), want);
}

TEST_F(ProjectFileTest, ReopeningGivesTheSameProjectAndAnUnchangedSaveTouchesNothing)
{
    const File f(file("songs.brevalune"));
    int id = 0;
    {
        ProjectPtr p(new Project(f));
        id = p->getProjectId();
        p->setDescription("my songs");
        p->createNewItem(file("a.wav"), "wave", "Alpha", "first", false);
        p->createNewItem(file("b.mid"), "midi", "Beta", "second", false);
        p->getItem(1)->setMetadataValue("cats", "x|y");
        ASSERT_TRUE(p->save());
    }

    const Bytes saved(readBytes(f));
    ProjectPtr p(new Project(f));
    EXPECT_EQ(p->getProjectId(), id);
    EXPECT_EQ(p->getDescription(), String("my songs"));
    ASSERT_EQ(p->getNumItems(), 2);
    EXPECT_EQ(p->getItem(0)->getName(), String("Alpha"));
    EXPECT_EQ(p->getItem(1)->getMetadataValue("cats"), String("x|y"));
    EXPECT_TRUE(p->getItem(1)->getStoredFile() == file("b.mid")) << "the stored path is relative";
    EXPECT_EQ(p->getItem(1)->getMediaId(), MediaId(p->getItemId(1).getItemId(), id));

    // Equal bytes alone wouldn't show that the file was left alone, because a rewrite could
    // produce them again; hence the modification time too.
    const Time before(f.getLastModificationTime());
    EXPECT_TRUE(p->save());
    EXPECT_EQ(readBytes(f), saved);
    EXPECT_TRUE(f.getLastModificationTime() == before);

    // changed and changed back: the same bytes again
    p->getItem(0)->setName("Other");
    // The changed flag records that something was set, not whether the content differs, so it
    // stays on although the old name is back.
    p->getItem(0)->setName("Alpha");
    ASSERT_TRUE(p->hasChangedSinceSaved());
    ASSERT_TRUE(p->save());
    EXPECT_EQ(readBytes(f), saved);
}

TEST_F(ProjectFileTest, NamedBlocksKeepTheirLimitsAndTheirStoredNames)
{
    const File f(file("blocks.brevalune"));
    // The two sizes sit on either side of the limit: 65535 bytes are kept, 65536 are not.
    const std::string big(65535, 'x'), tooBig(65536, 'y');
    // "Name" and "NAME" differ only in case and count as one block, of which the first is kept.
    // "own" stands last to show that reading goes on correctly past the block that is too big.
    Bytes b(header(77, { { "Name", text("blocks") },
                         { "big", big },
                         { "huge", tooBig },
                         { "NAME", text("again") },
                         { "own", text("kept") } }));
    writeBytes(f, b);

    ProjectPtr p(new Project(f));
    ASSERT_EQ(p->getProjectId(), 77);
    EXPECT_EQ(p->getName(), String("blocks")) << "a repeated name is not taken again";
    EXPECT_EQ(p->getDataBlockText("big").length(), 65535) << "a text without a zero byte ends with its block";
    EXPECT_EQ(p->getDataBlockText("huge"), String());
    EXPECT_EQ(p->getDataBlockNames().join(","), String("Name,big,own"));

    p->setName("renamed");
    // Finds the block "own" despite the capitals and replaces its data; the stored spelling and
    // the place in the order stay.
    p->setDataBlockText("OWN", "mine");
    ASSERT_TRUE(p->save());
    ProjectPtr again(new Project(f));
    EXPECT_EQ(again->getDataBlockNames().join(","), String("Name,big,own"));
    EXPECT_EQ(again->getDataBlockText("own"), String("mine"));
    EXPECT_EQ(again->getName(), String("renamed"));
}

/** A file whose object index holds count entries, the first with offset 0. */
Bytes indexFile(int count, bool firstOffsetZero)
{
    // All entries point to one shared record, so a large index costs just 8 bytes an entry. Item
    // ids run from 1 to count.
    Bytes b(header(5, { { "name", text("idx") } }));
    const uint32_t record = (uint32_t) b.size();
    putText(b, "item");
    putText(b, "wave");
    putText(b, "");
    putText(b, "item.wav");
    putDouble(b, 0.0);
    const uint32_t objectIndex = (uint32_t) b.size();
    put32(b, (uint32_t) count);
    for (int i = 0; i < count; ++i)
    {
        put32(b, (uint32_t) i + 1);
        put32(b, (i == 0 && firstOffsetZero) ? 0 : record);
    }
    const uint32_t keywordIndex = (uint32_t) b.size();
    put32(b, 0);
    std::memcpy(b.data() + 8, &objectIndex, 4);
    std::memcpy(b.data() + 12, &keywordIndex, 4);
    return b;
}

TEST_F(ProjectFileTest, ObjectIndexLimits)
{
    struct Case
    {
        int count;
        bool firstOffsetZero;
        int expectedItems;
        int firstItemId;
    };
    // An index of 19999 entries is read in full, while 20000 makes the whole index be ignored. In
    // the last case the entry with offset 0 is dropped alone, leaving two items that start with id
    // 2.
    for (const Case& c : { Case { 19999, false, 19999, 1 }, Case { 20000, false, 0, 0 }, Case { 3, true, 2, 2 } })
    {
        const File f(file("index.brevalune"));
        writeBytes(f, indexFile(c.count, c.firstOffsetZero));
        ProjectPtr p(new Project(f));
        ASSERT_EQ(p->getProjectId(), 5);
        EXPECT_EQ(p->getNumItems(), c.expectedItems) << c.count;
        // For a project without items, asking for the id at position 0 gives item id 0.
        EXPECT_EQ(p->getItemId(0).getItemId(), c.firstItemId) << c.count;
        if (c.expectedItems > 0)
        {
            EXPECT_EQ(p->getItem(0)->getName(), String("item"));
        }
        // Lets go of the project before its file is deleted, as the next round uses the same name.
        p = nullptr;
        ASSERT_TRUE(f.deleteFile());
    }
}

TEST_F(ProjectFileTest, HostileHeadersFailAtOnceAndTheFileIsNeverWritten)
{
    // The block really holds 2 bytes, "x" and its zero, so a size of 2 with a count of 1 would be
    // true. The cases falsify one of the two at a time.
    auto withBlockSize = [](int32_t size, int32_t numBlocks) {
        Bytes b { 'B', 'P', '0', '1' };
        put32(b, 9);
        put32(b, 0);
        put32(b, 0);
        put32(b, (uint32_t) numBlocks);
        putText(b, "name");
        put32(b, (uint32_t) size);
        putText(b, "x");
        return b;
    };
    Bytes wrongMagic(header(9, {}));
    wrongMagic[3] = '2';
    Bytes truncated(header(9, { { "name", text("cut") } }));
    // The block still claims 4 bytes for "cut" and its zero, but only 2 are left.
    truncated.resize(truncated.size() - 2);

    const std::vector<std::pair<const char*, Bytes>> cases {
        { "wrong magic", wrongMagic },
        { "negative block size", withBlockSize(-1, 1) },
        { "block beyond the file", withBlockSize(1000, 1) },
        { "block count 2^31-1", withBlockSize(2, 0x7fffffff) },
        { "negative block count", withBlockSize(2, -5) },
        { "truncated block", truncated },
    };

    for (auto& [what, bytes] : cases)
    {
        const File f(file("hostile.brevalune"));
        writeBytes(f, bytes);
        const auto start = std::chrono::steady_clock::now();
        {
            ProjectPtr p(new Project(f));
            EXPECT_TRUE(p->isReadOnly()) << what;
            EXPECT_TRUE(p->isValid()) << what << ": a usable project with a new id";
            // The damaged headers all store id 9, so a different id shows that nothing of the
            // header was taken over.
            EXPECT_NE(p->getProjectId(), 9) << what;
            EXPECT_EQ(p->getName(), String("hostile")) << what;
            EXPECT_EQ(p->getCategory(), String("normal project")) << what;
            EXPECT_FALSE(p->save()) << what;
            EXPECT_EQ(p->createNewItem(file("a.wav"), "wave", "a", "", false).get(), nullptr) << what;
        }
        // Catches a reader that trusts the claimed count and loops up to 2^31-1 times.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << what;
        // Compared after the project is gone, so a write made while it is destroyed would be
        // noticed as well.
        EXPECT_EQ(readBytes(f), bytes) << what << ": the unreadable file stays byte for byte";
    }
}

TEST_F(ProjectFileTest, HostileKeywordBlocksGiveAnEmptyIndex)
{
    // The claimed word count, the claimed id count and the number of ids really stored are set
    // independently, so each case can contradict the data in one place.
    auto block = [](int32_t words, int16_t idCount, int storedIds) {
        Bytes b;
        put32(b, (uint32_t) words);
        putText(b, "kick");
        put16(b, (uint16_t) idCount);
        for (int i = 0; i < storedIds; ++i)
            put32be(b, 7);
        return b;
    };
    const std::vector<std::pair<const char*, Bytes>> cases {
        { "word count 10^9", block(1000000000, 1, 1) },
        { "negative word count", block(-1, 1, 1) },
        { "id count -1", block(1, -1, 1) },
        { "id count 0", block(1, 0, 1) },
        { "ids beyond the block", block(1, 5, 1) },
        { "second word missing", block(2, 1, 1) },
    };
    for (auto& [what, bytes] : cases)
    {
        MemoryInputStream in(bytes.data(), (int64) bytes.size(), false);
        KeywordIndex index(1);
        EXPECT_FALSE(index.readFromStream(in)) << what;
        // The index must end up empty even in the last case, where the first word is complete and
        // the failure comes after it.
        EXPECT_EQ(index.getNumWords(), 0) << what;
    }

    // The same builder with true counts must be accepted, or the refusals above might come from a
    // wrong layout rather than from the bad counts.
    const Bytes good(block(1, 1, 1));
    MemoryInputStream in(good.data(), (int64) good.size(), false);
    KeywordIndex index(1);
    ASSERT_TRUE(index.readFromStream(in));
    ASSERT_EQ(index.indexOf("kick"), 0);
    EXPECT_EQ(index.getWord(0)->getIds(), std::vector<int> { 7 });
}

TEST_F(ProjectFileTest, ASaveOnAFullDiskKeepsTheOldFile)
{
    const File f(file("full.brevalune"));
    ProjectPtr p(new Project(f));
    const Bytes old(readBytes(f));
    // The description is 510 characters long, far over the limit of 64 bytes set below.
    p->setDescription(String(std::string(500, 't').insert(0, "long text ").c_str()));
    {
        // The limit ends with this scope, so the second save can write normally.
        testsupport::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.isActive());
        EXPECT_FALSE(p->save());
    }
    EXPECT_EQ(readBytes(f), old);
    // The flag must survive a failed save, or the next save would take the project for unchanged
    // and write nothing.
    EXPECT_TRUE(p->hasChangedSinceSaved());
    EXPECT_EQ(countFilesInFolder(), 1) << "no temporary file left behind";

    ASSERT_TRUE(p->save());
    EXPECT_FALSE(p->hasChangedSinceSaved());
    ProjectPtr again(new Project(f));
    EXPECT_TRUE(again->getDescription().startsWith("long text"));
}

TEST_F(ProjectFileTest, TwoProjectsInOneFolderSaveFromTwoThreads)
{
    ProjectPtr a(new Project(file("a.brevalune"))), b(new Project(file("b.brevalune")));
    for (int round = 0; round < 20; ++round)
    {
        a->setDescription("a " + String(round));
        b->setDescription("b " + String(round));
        // Each thread writes its own flag, and both are read only after the joins, so the test
        // itself has no data race.
        bool okA = false, okB = false;
        std::thread ta([&] { okA = a->save(); });
        std::thread tb([&] { okB = b->save(); });
        ta.join();
        tb.join();
        ASSERT_TRUE(okA && okB) << round;
    }
    // A temporary file left by one of the 40 saves would push the count above two.
    EXPECT_EQ(countFilesInFolder(), 2);
    const int idA = a->getProjectId();
    a = nullptr;
    b = nullptr;
    ProjectPtr ra(new Project(file("a.brevalune"))), rb(new Project(file("b.brevalune")));
    EXPECT_EQ(ra->getProjectId(), idA);
    EXPECT_EQ(ra->getDescription(), String("a 19"));
    EXPECT_EQ(rb->getDescription(), String("b 19"));
}

TEST_F(ProjectFileTest, ASearchOffTheMessageThreadReadsTheIndexAsLastSaved)
{
    ProjectPtr p(new Project(file("search.brevalune")));
    auto kick = p->createNewItem(file("kick.wav"), "wave", "kick", "", false);
    ASSERT_TRUE(p->save());
    // Renamed without a save, so the index still has "kick" while the item in memory is "snare".
    kick->setName("snare");

    std::unique_ptr<SearchOperation> query(createSearchOperation("kick"));
    Array<MediaId> found;
    // Joined at once, so found and the project are not used by two threads together.
    std::thread([&] { p->searchKeywords(found, *query); }).join();
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(p->hasChangedSinceSaved()) << "the task thread left the items alone";

    found.clear();
    p->searchKeywords(found, *query); // on this (the message) thread it saves first
    EXPECT_EQ(found.size(), 0);
    EXPECT_FALSE(p->hasChangedSinceSaved());
}

TEST_F(ProjectFileTest, TheManagerSavesEveryChangedProjectAndKeepsTheSelection)
{
    ProjectPtr a(new Project(file("a.brevalune"))), b(new Project(file("b.brevalune")));
    a->setDescription("changed a");
    b->setDescription("changed b");
    // The test never hands either project to the manager, which must know them from their
    // construction.
    ProjectManager::getInstance()->saveAllProjects();
    EXPECT_FALSE(a->hasChangedSinceSaved());
    EXPECT_FALSE(b->hasChangedSinceSaved());

    ProjectManager::getInstance()->setSelectedProject(b);
    EXPECT_EQ(ProjectManager::getInstance()->getSelectedProject().get(), b.get());
    // A null project is allowed and clears the selection.
    ProjectManager::getInstance()->setSelectedProject(nullptr);
    EXPECT_EQ(ProjectManager::getInstance()->getSelectedProject().get(), nullptr);
}

} // namespace
