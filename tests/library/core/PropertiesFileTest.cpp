/*
 * Saves settings through PropertiesFile, compares the exact bytes on disk, and loads both proper
 * and damaged files. A file is "PROP", a four-byte count with the low byte first, then each key
 * and value ended by a zero byte. The constructor's number decides when a change is saved: -1
 * waits for saveIfNeeded, 0 saves at once, and a positive number is a delay in milliseconds. Its
 * last argument makes keys ignore case. The temporary home and the pump are made before the
 * properties, so they are destroyed after them.
 */
#include "library/core/ChangeBroadcaster.h"
#include "library/core/PropertiesFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <climits>
#include <fstream>
#include <sstream>

using namespace VOKA;

namespace
{
// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the old content. The temporary stream closes at the end of the statement, so the bytes
// are written before the next line runs.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

struct CountingListener : ChangeListener
{
    int calls = 0;
    void changeCallback(void*) override { ++calls; }
};

// The length is passed because the text contains zeros: 4 + 4 + 2 + 2 + 3 + 1 = 16. The literal is
// split because a hex escape takes in all hex digits after it, so the "1" would otherwise join the
// zero before it.
const std::string sixteenBytes("PROP\x02\x00\x00\x00"
                               "a\x00"
                               "1\x00"
                               "bb\x00"
                               "\x00",
                               16);
} // namespace

TEST(PropertiesFile, WritesTheDocumentedBytes)
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    const std::string path = home.file("props");
    {
        PropertiesFile props(File(path.c_str()), -1, false);
        props.setValue("a", "1");
        props.setValue("bb", "");
        // With -1, setting values leaves the disk alone until the explicit save.
        EXPECT_FALSE(exists(path));
        EXPECT_TRUE(props.saveIfNeeded());
        EXPECT_FALSE(props.needsToBeSaved());
    }
    EXPECT_EQ(readFile(path), sixteenBytes);

    PropertiesFile again(File(path.c_str()), -1, false);
    EXPECT_STREQ(again.getValue("a").toCString(), "1");
    EXPECT_TRUE(again.containsKey("bb"));
    // A stored empty value wins over the default, which is for missing keys.
    EXPECT_STREQ(again.getValue("bb", "dflt").toCString(), "");
    EXPECT_FALSE(again.needsToBeSaved());
}

TEST(PropertiesFile, ForeignAndDamagedFiles)
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    const std::string path = home.file("props");

    // What the loader must make of each: a count larger than the pairs present keeps those read; a
    // last value without its zero is kept as it stands; a key cut off before its value gets an
    // empty one; a pair with an empty key is skipped and the next still read; an absurd count
    // loads nothing; and of two equal keys the first wins.
    const struct
    {
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> pairs;
    } cases[] = {
        { "JUNKJUNKJUNK", {} },
        { "PR", {} },
        // a file cut short or damaged part way keeps every pair that could be read
        { std::string("PROP\x03\x00\x00\x00k\x00v\x00", 12), { { "k", "v" } } },
        { std::string("PROP\x02\x00\x00\x00k\x00va", 12), { { "k", "va" } } },
        { std::string("PROP\x01\x00\x00\x00k\x00v", 11), { { "k", "v" } } },
        { std::string("PROP\x01\x00\x00\x00kk", 10), { { "kk", "" } } },
        { std::string("PROP\x01\x00\x00\x00k\x00v\x00j\x00", 14), { { "k", "v" } } },
        { std::string("PROP\x02\x00\x00\x00\x00x\x00k\x00v\x00", 15), { { "k", "v" } } },
        { std::string("PROP\xff\xff\xff\xffk\x00v\x00", 12), {} },
        { std::string("PROP\x02\x00\x00\x00k\x00"
                      "1\x00k\x00"
                      "2\x00",
                      16),
          { { "k", "1" } } },
    };

    for (const auto& c : cases)
    {
        writeFile(path, c.bytes);
        {
            // With a delay of 0 a change would be saved at once, so the comparison after this
            // block would catch a load that counted as one.
            PropertiesFile props(File(path.c_str()), 0, false);
            // The default "?" tells a missing key from one stored with an empty value, as "kk" is.
            for (const auto& kv : c.pairs)
                EXPECT_STREQ(props.getValue(kv.first.c_str(), "?").toCString(), kv.second.c_str());
            if (c.pairs.empty())
            {
                EXPECT_FALSE(props.containsKey("k"));
            }
        }
        // Loading never writes, not even at destruction.
        EXPECT_EQ(readFile(path), c.bytes);
    }

    // A change after loading a cut-short file saves what was read with it.
    writeFile(path, std::string("PROP\x05\x00\x00\x00"
                                "a\x00"
                                "1\x00"
                                "b\x00"
                                "2",
                                15));
    {
        PropertiesFile cut(File(path.c_str()), 0, false);
        cut.setValue("c", "3");
    }
    // The count of 5 has become the true 3, and the value "2" has gained its missing zero byte.
    EXPECT_EQ(readFile(path), std::string("PROP\x03\x00\x00\x00"
                                          "a\x00"
                                          "1\x00"
                                          "b\x00"
                                          "2\x00"
                                          "c\x00"
                                          "3\x00",
                                          20));

    // The first change rewrites the file in the proper form.
    writeFile(path, "JUNKJUNK");
    // Unrecognised content loads as no pairs, so only the new one is written.
    PropertiesFile props(File(path.c_str()), 0, false);
    props.setValue("x", "y");
    EXPECT_EQ(readFile(path), std::string("PROP\x01\x00\x00\x00x\x00y\x00", 12));
}

TEST(PropertiesFile, TypedValuesAndKeys)
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    PropertiesFile props(File(home.file("p").c_str()), -1, true);

    props.setValue("n", "12abc");
    props.setValue("s", "abc");
    props.setValue("d", 0.25);
    props.setValue("i", -7);
    props.setValue("b", true);
    EXPECT_EQ(props.getIntValue("n", 5), 12);
    // The default is for missing keys: "abc" is present but has no leading digits and reads as 0,
    // while "12abc" reads as 12.
    EXPECT_EQ(props.getIntValue("s", 5), 0);
    EXPECT_EQ(props.getIntValue("missing", 5), 5);
    EXPECT_DOUBLE_EQ(props.getDoubleValue("d", 0), 0.25);
    EXPECT_STREQ(props.getValue("i").toCString(), "-7");
    EXPECT_TRUE(props.getBoolValue("b", false));
    EXPECT_FALSE(props.getBoolValue("s", true));
    EXPECT_TRUE(props.getBoolValue("missing", true));

    // numbers past an int's range saturate (a settings file is outside data)
    const struct
    {
        const char* text;
        int value;
    } numbers[] = {
        { "99999999999", INT_MAX },  { "-99999999999", INT_MIN },         { "2147483647", INT_MAX },
        { " -2147483648", INT_MIN }, { "99999999999999999999", INT_MAX },
    };
    for (const auto& n : numbers)
    {
        props.setValue("big", n.text);
        EXPECT_EQ(props.getIntValue("big", 5), n.value) << n.text;
    }
    props.setValue("big", "4294967296"); // a wrapped conversion would read 0
    EXPECT_TRUE(props.getBoolValue("big", false));

    props.setValue("Key", "1");
    props.setValue("KEY", "2");
    EXPECT_STREQ(props.getValue("key").toCString(), "2");

    props.setValue("", "x");
    EXPECT_FALSE(props.containsKey(""));

    // Removal ignores case too, so this takes out the entry set as "Key" and "KEY".
    props.removeValue("kEy");
    EXPECT_FALSE(props.containsKey("Key"));

    PropertiesFile caseSensitive(File(home.file("q").c_str()), -1, false);
    caseSensitive.setValue("Key", "1");
    EXPECT_FALSE(caseSensitive.containsKey("KEY"));
}

TEST(PropertiesFile, ABurstOfChangesIsWrittenOnceAfterTheDelay)
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    const std::string path = home.file("settings");
    PropertiesFile props(File(path.c_str()), 2000, false);
    CountingListener listener;
    props.addListener(&listener);

    // Changes come at 0, 100, ... 900 ms and the loop ends at 1000. Each restarts the 2000 ms
    // delay, so the save is due at 2900: nothing at 2850, written by 2950. Counted from the first
    // change, it would have come at 2000.
    for (int i = 0; i < 10; ++i)
    {
        props.setValue("k", i);
        pump.advance(100);
        EXPECT_FALSE(exists(path)) << i;
    }
    // Only a minimum, since ten changes need not give ten callbacks.
    EXPECT_GE(listener.calls, 1);

    pump.advance(1850);
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(props.needsToBeSaved());

    pump.advance(100);
    EXPECT_EQ(readFile(path), std::string("PROP\x01\x00\x00\x00k\x00"
                                          "9\x00",
                                          12));
    EXPECT_FALSE(props.needsToBeSaved());

    // Setting the stored value again neither broadcasts nor schedules a save.
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const int callsBefore = listener.calls;
    // The number 9 was stored as text, so this is the same value.
    props.setValue("k", "9");
    // Longer than the 2000 ms delay, so a scheduled save would have run by now.
    pump.advance(3000);
    EXPECT_EQ(listener.calls, callsBefore);
    EXPECT_FALSE(props.needsToBeSaved());
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);

    // The listener is declared after the properties and so is destroyed first; it must be taken
    // off before that.
    props.removeListener(&listener);
}

TEST(PropertiesFile, AFailedSaveKeepsTheOldFileAndTheChanges)
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    const std::string path = home.file("props");
    writeFile(path, sixteenBytes);

    PropertiesFile props(File(path.c_str()), 0, false);
    {
        // The new value alone is 1000 bytes, so no save can fit while this limit of 100 lives.
        testsupport::FileSizeLimit fullDisk(100);
        ASSERT_TRUE(fullDisk.isActive());
        // The delay of 0 makes this call try to save; that fails, and the change stays marked as
        // unsaved.
        props.setValue("c", std::string(1000, 'x').c_str());
        EXPECT_TRUE(props.needsToBeSaved());
        EXPECT_FALSE(props.saveIfNeeded());
    }
    EXPECT_EQ(readFile(path), sixteenBytes);
    EXPECT_TRUE(props.needsToBeSaved());

    // The limit ended with the block, so the same object can now write the change it kept.
    EXPECT_TRUE(props.saveIfNeeded());
    EXPECT_FALSE(props.needsToBeSaved());
    PropertiesFile reread(File(path.c_str()), -1, false);
    EXPECT_EQ(reread.getValue("c").length(), 1000);
    // The pair from the old file must survive next to the new one.
    EXPECT_STREQ(reread.getValue("a").toCString(), "1");
}
