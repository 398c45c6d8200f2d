// A run of settings from one control replaces itself inside the open undo
// transaction, and never takes back anything another change put there.

#include "model/RestatedSetting.h"

#include "library/core/UndoManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace VOKA;

namespace
{
using Values = std::map<std::string, int>;

class SetValue : public UndoableAction
{
public:
    SetValue(Values& v, std::string k, int n) : values(v), key(std::move(k)), newValue(n) {}
    bool perform() override
    {
        oldValue = values[key];
        if (oldValue == newValue)
            return false; // nothing to do, nothing stored
        values[key] = newValue;
        return true;
    }
    bool undo() override
    {
        values[key] = oldValue;
        return true;
    }

private:
    Values& values;
    std::string key;
    int newValue, oldValue = 0;
};

struct RestatedSettingTest : public ::testing::Test
{
    Values values { { "velocity", 10 }, { "pitch", 60 } };
    UndoManager um { 30000, 30 };
    RestatedSetting velocityControl, pitchControl;

    void setByControl(RestatedSetting& control, const std::string& key, int v)
    {
        control.apply(&um, [&] { um.perform(new SetValue(values, key, v)); });
    }
    void setElsewhere(const std::string& key, int v) { um.perform(new SetValue(values, key, v)); }
};
} // namespace

TEST_F(RestatedSettingTest, ARunOfSettingsIsOneStepThatRestoresTheValueFromBefore)
{
    for (int v : { 20, 30, 40 })
        setByControl(velocityControl, "velocity", v);
    EXPECT_EQ(values["velocity"], 40);
    EXPECT_EQ(um.getNumTransactions(), 1);
    EXPECT_EQ(um.getNumActionsInTransaction(0), 1);

    ASSERT_TRUE(um.undo());
    EXPECT_EQ(values["velocity"], 10);
    EXPECT_FALSE(um.canUndo());
}

TEST_F(RestatedSettingTest, AnotherChangeInTheOpenTransactionIsNeverTakenBack)
{
    struct Case
    {
        const char* what;
        bool otherBefore, otherBetween;
    };
    for (const Case c : { Case { "before the first setting", true, false },
                          Case { "between two settings", false, true }, Case { "both", true, true } })
    {
        SCOPED_TRACE(c.what);
        values = { { "velocity", 10 }, { "pitch", 60 } };
        um.clearUndoHistory();
        velocityControl.forget();

        if (c.otherBefore)
            setElsewhere("pitch", 61);
        setByControl(velocityControl, "velocity", 20);
        if (c.otherBetween)
            setElsewhere("pitch", 62);
        setByControl(velocityControl, "velocity", 30);

        EXPECT_EQ(values["velocity"], 30);
        EXPECT_EQ(values["pitch"], c.otherBetween ? 62 : c.otherBefore ? 61 : 60);
        // undoing the last setting leaves every other change in place
        ASSERT_TRUE(um.undo());
        EXPECT_EQ(values["pitch"], c.otherBetween ? 62 : c.otherBefore ? 61 : 60);
        EXPECT_EQ(values["velocity"], c.otherBetween ? 20 : 10);
    }
}

TEST_F(RestatedSettingTest, MarksUndoAndOtherControlsEndTheRun)
{
    // a transaction mark between two settings keeps both as steps
    setByControl(velocityControl, "velocity", 20);
    um.beginNewTransaction("next");
    setByControl(velocityControl, "velocity", 30);
    EXPECT_EQ(um.getNumTransactions(), 2);

    // after an undo the next setting takes back nothing
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(values["velocity"], 20);
    setByControl(velocityControl, "velocity", 50);
    EXPECT_EQ(values["velocity"], 50);
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(values["velocity"], 20);

    // a second control's setting is not the first control's own
    setByControl(velocityControl, "velocity", 60);
    setByControl(pitchControl, "pitch", 70);
    setByControl(velocityControl, "velocity", 61);
    EXPECT_EQ(values["pitch"], 70);
    EXPECT_EQ(values["velocity"], 61);
}

TEST_F(RestatedSettingTest, AnUndoThenAnotherChangeOfTheSameSizeIsNotTheSettings)
{
    // the history has as many transactions and actions as the setting left,
    // but the open transaction now holds another change
    setByControl(velocityControl, "velocity", 20);
    ASSERT_TRUE(um.undo());
    um.beginNewTransaction("other");
    setElsewhere("pitch", 61);
    setByControl(velocityControl, "velocity", 30);
    EXPECT_EQ(values["pitch"], 61);
    EXPECT_EQ(values["velocity"], 30);
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(values["pitch"], 61);
    EXPECT_EQ(values["velocity"], 10);
}

TEST_F(RestatedSettingTest, ASettingThatChangedNothingOwnsNothing)
{
    // the control restates to the current value: no action, so the other
    // change left in the transaction must survive the next setting
    setElsewhere("pitch", 61);
    setByControl(velocityControl, "velocity", 10);
    setByControl(velocityControl, "velocity", 20);
    EXPECT_EQ(values["pitch"], 61);
    EXPECT_EQ(values["velocity"], 20);

    // a different manager is never undone
    UndoManager other(30000, 30);
    other.perform(new SetValue(values, "pitch", 90));
    velocityControl.apply(&other, [&] { other.perform(new SetValue(values, "velocity", 33)); });
    EXPECT_EQ(values["pitch"], 90);
    EXPECT_EQ(values["velocity"], 33);

    // without a manager the change simply runs
    bool ran = false;
    velocityControl.apply(nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran);
}
