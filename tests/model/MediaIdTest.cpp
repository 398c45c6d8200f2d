/*
 * Pins down the text form, equality, creation and XML storage of media ids, which pair an item
 * number with a project number. The text is "project/item" in hex, while the constructor takes the
 * item first. Tests that create new ids use a fixture that sets the stored counter to a known
 * value, since the expected numbers follow from it; the others need no settings.
 */
#include "model/MediaId.h"

#include "library/core/XmlElement.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

using namespace VOKA;

namespace
{
/** New ids come from the unique-id counter, which lives in the settings. */
class MediaIdTest : public ::testing::Test
{
protected:
    // Declared first, so it is destroyed last and outlives the message pump.
    testsupport::TempHome home;
    testsupport::MessagePump pump;

    // Tests of this fixture expect 6002 as the first new item number, which holds only if the
    // counter starts over from the stored 5000 before each of them.
    void SetUp() override
    {
        setAppSettingInt("nextUID", 5000, true);
        resetUtilitiesForTesting();
    }

    // Runs before the fixture's members are destroyed, so the temporary home still exists while
    // the settings are saved.
    void TearDown() override
    {
        UserSettings::resetInstanceForTesting();
        saveAppSettings(true);
        resetUtilitiesForTesting();
    }
};
} // namespace

TEST(MediaIdText, ParsesAsItHasAlwaysBeenRead)
{
    struct Case
    {
        const char* text;
        int project;
        int item;
    };
    // Digits accumulate in 32 bits, so of 123456789 only the last eight survive, and ffffffff
    // reads as -1. Characters that are not digits are skipped, a third field is ignored, and an
    // absent field is 0.
    const Case cases[] = {
        { "10/ff", 16, 255 },
        { "10/FF", 16, 255 },
        { "  10 / ff  ", 16, 255 },
        { "/5", 0, 5 },
        { "7f", 0x7f, 0 },
        { "1/2/3", 1, 2 },
        { "g/0", 16, 0 }, // letters past 'f' count on: g is 16
        { "", 0, 0 },
        { "-+.", 0, 0 },
        { "7f/1a2b", 0x7f, 0x1a2b },
        { "ffffffff/80000000", -1, (int) 0x80000000u },
        { "123456789/1", 0x23456789, 1 }, // the excess high digit shifts out
        { "z/", 35, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const MediaId id { String(c.text) };
        EXPECT_EQ(id.getProjectId(), c.project);
        EXPECT_EQ(id.getItemId(), c.item);
    }
}

TEST(MediaIdText, IsLowerCaseHexThatParsesBack)
{
    struct Case
    {
        int item, project;
        const char* text;
    };
    const Case cases[] = {
        { 255, 16, "10/ff" },
        { 0x1a2b, 0x7f, "7f/1a2b" },
        { 0, 0, "0/0" },
        { -1, 1, "1/ffffffff" },
    };
    for (const auto& c : cases)
    {
        // The argument order is the reverse of the text: item 255 in project 16 gives "10/ff".
        const MediaId id(c.item, c.project);
        EXPECT_EQ(id.toString(), String(c.text));
        EXPECT_EQ(MediaId(id.toString()), id) << c.text;
    }
    EXPECT_EQ(MediaId::null.toString(), String("0/0"));
}

TEST(MediaIdValue, ValidityAndEqualityNeedBothHalves)
{
    EXPECT_TRUE(MediaId(1, 2).isValid());
    EXPECT_FALSE(MediaId(0, 2).isValid());
    EXPECT_FALSE(MediaId(1, 0).isValid());
    EXPECT_FALSE(MediaId::null.isValid());

    EXPECT_EQ(MediaId(5, 7), MediaId(5, 7));
    EXPECT_NE(MediaId(5, 7), MediaId(5, 8));
    EXPECT_NE(MediaId(5, 7), MediaId(6, 7));

    MediaId copy;
    copy = MediaId(3, 4);
    EXPECT_EQ(copy.getItemId(), 3);
    EXPECT_EQ(copy.getProjectId(), 4);
}

TEST_F(MediaIdTest, NewIdsTakeTheirItemFromTheUniqueIdCounter)
{
    // A single number is the project; the item comes from the counter, one step per id.
    const MediaId a(9), b(9);
    EXPECT_EQ(a.getProjectId(), 9);
    EXPECT_EQ(a.getItemId(), 6002);
    EXPECT_EQ(b.getItemId(), 6003);
}

TEST_F(MediaIdTest, XmlGivesAFreshIdOnlyWhenNothingWasStored)
{
    struct Case
    {
        const char* attribute;
        bool fresh;
        int project;
        int item;
    };
    const Case cases[] = {
        { "0/0", true, 0, 0 },  { nullptr, true, 0, 0 },    { "0/5", false, 0, 5 }, // not valid, but taken over
        { "7/0", false, 7, 0 }, { "3/1f", false, 3, 0x1f },
    };

    // Moves on only in the fresh cases. If a stored id used up a number too, the check with the
    // null element below would no longer match 6004.
    int nextFresh = 6002;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attribute != nullptr ? c.attribute : "(missing)");
        XmlElement e("TRACK");
        if (c.attribute != nullptr)
            e.setAttribute("mediaId", c.attribute);

        const MediaId id(&e, 42);
        if (c.fresh)
        {
            EXPECT_EQ(id, MediaId(nextFresh++, 42));
        }
        else
        {
            EXPECT_EQ(id.getProjectId(), c.project);
            EXPECT_EQ(id.getItemId(), c.item);
        }
    }

    EXPECT_EQ(MediaId(nullptr, 42), MediaId(nextFresh++, 42));

    XmlElement upper("TRACK");
    upper.setAttribute("MEDIAID", "1/2"); // attribute names match ignoring case
    // The text "1/2" means project 1, item 2, and the fallback project 42 is not used.
    EXPECT_EQ(MediaId(&upper, 42), MediaId(2, 1));
}

TEST(MediaIdXml, WritesReplacingAnExistingAttribute)
{
    XmlElement e("CLIP");
    // The old value must be overwritten, not joined by a second attribute, hence the count of 1 at
    // the end.
    e.setAttribute("mediaId", "old");
    MediaId(0x1a2b, 0x7f).writeToXml(e);
    EXPECT_EQ(e.getAttribute("mediaId"), String("7f/1a2b"));
    EXPECT_EQ(e.countAttributes(), 1);
}
