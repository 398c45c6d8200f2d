/*
 * Tests groove templates, which shift times by an amount set per slot, and the shared manager that
 * keeps a list of them in the user settings. The plain tests build templates from XML text or
 * through setters, then check the resulting times, the limits on values and the XML written back.
 * The manager tests run on a fixture that swaps in a temporary home and discards the shared
 * settings and manager, so they start from the built-in list. Within one such test the steps build
 * on each other: indices and name clashes depend on the templates stored before.
 */
#include "library/core/XmlElement.h"
#include "misc/UserSettings.h"
#include "model/GrooveTemplateManager.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/TempHome.h"

#include <cmath>

using namespace VOKA;
using namespace edittest;

namespace
{
GrooveTemplate templateFrom(const char* text)
{
    auto e = parse(text);
    return GrooveTemplate(e.get());
}

// The shift of 0.5 in slot 1 marks the template, so a test can tell after a reload that the shifts
// came back along with the name.
GrooveTemplate named(const char* name)
{
    GrooveTemplate t;
    t.setName(name);
    t.setShift(1, 0.5f);
    return t;
}

/** A manager made afresh in a fresh home, whose settings are the defaults. */
struct GrooveManagerFixture : public ::testing::Test
{
    testsupport::TempHome home;

    // The home member is constructed before this body runs, so settings and manager made from here
    // on belong to the temporary home. Deleting the manager makes the next getInstance() build a
    // new one.
    GrooveManagerFixture()
    {
        UserSettings::resetInstanceForTesting();
        delete GrooveTemplateManager::getInstance();
    }

    // The manager goes before the settings, and both go while the temporary home still exists,
    // since members are destroyed after this body.
    ~GrooveManagerFixture() override
    {
        delete GrooveTemplateManager::getInstance();
        UserSettings::resetInstanceForTesting();
    }

    GrooveTemplateManager& manager() { return *GrooveTemplateManager::getInstance(); }

    String names()
    {
        StringArray n;
        for (int i = 0; i < manager().getNumTemplates(); ++i)
            n.add(manager().getTemplateName(i));
        return n.join("|");
    }
};
} // namespace

TEST(GrooveTemplate, SwingMovesTheOffBeatLaterInEveryBar)
{
    auto edit44 = makeEdit();
    auto edit34 = makeEdit("<EDIT><TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"3\" "
                           "denominator=\"4\"/></TEMPOSEQUENCE></EDIT>");
    // Two notes per beat make a slot half a beat long, and a shift of 1 moves a time by half a
    // slot. Slot 1 therefore moves by 0.661 * 0.25 = 0.16525 beats.
    const auto swing = templateFrom("<GROOVETEMPLATE name=\"swing\" numberOfNotes=\"8\" notesPerBeat=\"2\">"
                                    "<SHIFT delta=\"0\"/><SHIFT delta=\"0.661\"/><SHIFT delta=\"0\"/>"
                                    "<SHIFT delta=\"0.668\"/></GROOVETEMPLATE>");
    auto beats = [](const Edit& e, double beat) { return e.getTempoSequence().beatsToTime(beat); };
    // applyToTime takes and returns seconds, so the beat is converted on the way in and back again
    // on the way out.
    auto grooved = [&](const Edit& e, double beat) {
        return e.getTempoSequence().timeToBeats(swing.applyToTime(beats(e, beat), &e));
    };

    struct Case
    {
        const Edit* edit;
        double beat, expected;
    };
    // The 3/4 case shows that slots count from the start of the bar: beat 3.5 is slot 1 of the
    // second bar, whereas counted from the edit's start it would be slot 7, which has no shift.
    // Between slots the shift is interpolated, so beat 0.25 gets half of slot 1's.
    const Case cases[] = {
        { edit44.get(), 0.5, 0.5 + 0.16525 },
        { edit44.get(), 1.5, 1.5 + 0.668 / 4 },
        { edit44.get(), 1.0, 1.0 },                           // a slot whose shift is 0 stays
        { edit44.get(), 4.5, 4.5 + 0.16525 },                 // slot 1 again in the next bar
        { edit34.get(), 3.5, 3.5 + 0.16525 },                 // first beat of the second 3/4 bar
        { edit44.get(), 0.25, 0.25 + 0.5 * 0.5 * 0.661 / 2 }, // half-way into slot 0, towards slot 1
    };
    for (const auto& c : cases)
        EXPECT_NEAR(grooved(*c.edit, c.beat), c.expected, 1e-7) << c.beat; // shifts are floats

    GrooveTemplate empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_DOUBLE_EQ(empty.applyToTime(0.3, edit44.get()), 0.3);
}

TEST(GrooveTemplate, HostileValuesAreHeldToTheSettersLimits)
{
    struct Case
    {
        const char* text;
        int notes, perBeat;
        float shift0;
    };
    // Out-of-range counts go to the nearest limit, shifts are held to -1..1 and a NaN becomes 0.
    // The last case has no counts, so it gets the defaults of 16 and 2, and its lower-case tags
    // are still recognised.
    const Case cases[] = {
        { "<GROOVETEMPLATE numberOfNotes=\"0\" notesPerBeat=\"0\"><SHIFT delta=\"7\"/></GROOVETEMPLATE>", 2, 1, 1.0f },
        { "<GROOVETEMPLATE numberOfNotes=\"99999999\" notesPerBeat=\"-5\"><SHIFT delta=\"-9\"/></GROOVETEMPLATE>", 1024,
          1, -1.0f },
        { "<GROOVETEMPLATE numberOfNotes=\"3\" notesPerBeat=\"100\"><SHIFT delta=\"nan\"/></GROOVETEMPLATE>", 3, 8,
          0.0f },
        { "<groovetemplate><shift delta=\"0.25\"/><OTHER/></groovetemplate>", 16, 2, 0.25f },
    };
    auto edit = makeEdit();
    for (const auto& c : cases)
    {
        const auto t = templateFrom(c.text);
        EXPECT_EQ(t.getNumberOfNotes(), c.notes) << c.text;
        EXPECT_EQ(t.getNotesPerBeat(), c.perBeat) << c.text;
        EXPECT_EQ(t.getShift(0), c.shift0) << c.text;
        EXPECT_TRUE(std::isfinite(t.applyToTime(1.3, edit.get()))) << c.text;
    }

    // An element with another tag is ignored as a whole: its 8 notes are not taken, and the name
    // stays empty instead of "unnamed".
    const auto notATemplate = templateFrom("<OTHER numberOfNotes=\"8\"/>");
    EXPECT_EQ(notATemplate.getNumberOfNotes(), 16);
    EXPECT_EQ(notATemplate.getName(), String());
    EXPECT_EQ(GrooveTemplate().getName(), String("unnamed"));
}

TEST(GrooveTemplate, WritesShiftsUpToTheLastNonZeroRoundedToThreeDecimals)
{
    GrooveTemplate t;
    t.setName("g");
    t.setShift(0, 0.5f);
    t.setShift(2, 0.0f);
    std::unique_ptr<XmlElement> e(t.createXml());
    EXPECT_EQ(toText(*e), String("<GROOVETEMPLATE name=\"g\" numberOfNotes=\"16\" notesPerBeat=\"2\"><SHIFT "
                                 "delta=\"0.5\"/></GROOVETEMPLATE>"));

    GrooveTemplate small;
    // 0.0004 rounds to 0 but is still written, because a shift's position in the list is its slot
    // and slot 1 follows.
    small.setShift(0, 0.0004f);
    small.setShift(1, 0.661f);
    std::unique_ptr<XmlElement> s(small.createXml());
    EXPECT_EQ(s->getChild(0)->getAttribute("delta"), String("0"));
    EXPECT_EQ(s->getChild(1)->getAttribute("delta"), String("0.661"));

    GrooveTemplate grown;
    grown.setShift(0, 0.1f);
    grown.setShift(1, 0.2f);
    // Setting slot 5 grows the list to six, fills the gap with zeros and clamps 2.0 to 1. The
    // negative index after it changes nothing.
    grown.setShift(5, 2.0f);
    grown.setShift(-1, 0.5f);
    EXPECT_EQ(grown.getNumShifts(), 6);
    EXPECT_EQ(grown.getShift(1), 0.2f);
    EXPECT_EQ(grown.getShift(3), 0.0f);
    EXPECT_EQ(grown.getShift(5), 1.0f);
}

TEST_F(GrooveManagerFixture, MissingSettingGivesTheBuiltInsAndAReloadOfAnEmptyOneGivesNone)
{
    EXPECT_EQ(names(), String("swing|slightly random|more random"));
    EXPECT_EQ(manager().findTemplate("swing")->getNumberOfNotes(), 8);
    EXPECT_EQ(manager().findTemplate("Swing"), nullptr);
    EXPECT_FLOAT_EQ(manager().findTemplate("more random")->getShift(15), -0.105f);

    // An empty stored list counts as a valid, empty set on reload, but a newly built manager
    // replaces it with the built-ins.
    UserSettings::getInstance()->setXml("GrooveTemplates", XmlElement("GROOVETEMPLATES"));
    manager().reload();
    EXPECT_EQ(manager().getNumTemplates(), 0);

    // a new manager over that empty setting starts from the built-ins again
    delete GrooveTemplateManager::getInstance();
    EXPECT_EQ(manager().getNumTemplates(), 3);
}

TEST_F(GrooveManagerFixture, StoredNamesAreCleanedAndMadeUnique)
{
    // Index -1 appends, as does one past the end such as 99 below. The name is trimmed first and
    // then clashes with the built-in "swing".
    manager().setTemplate(-1, named("  swing  "));
    EXPECT_EQ(manager().getTemplateName(3), String("swing (2)"));

    // A number already in the suffix is counted up, giving "swing (3)" and not "swing (2) (2)".
    manager().setTemplate(99, named("swing (2)"));
    EXPECT_EQ(manager().getTemplateName(4), String("swing (3)"));

    manager().setTemplate(3, named("swing (2)")); // over itself
    EXPECT_EQ(manager().getTemplateName(3), String("swing (2)"));

    struct Case
    {
        const char* name;
        const char* first;
        const char* clash;
    };
    // Only a number in brackets after other text counts as a suffix, so "(x)" and a bare "(7)"
    // stay part of the name. Long names are cut to 32 characters before the suffix is added, so
    // the result can be longer than that.
    const Case cases[] = {
        { "take (x)", "take (x)", "take (x) (2)" },
        { "(7)", "(7)", "(7) (2)" },
        { "   ", "unnamed", "unnamed (2)" },
        { "a name of exactly forty characters, long", "a name of exactly forty characte",
          "a name of exactly forty characte (2)" },
    };
    for (const auto& c : cases)
    {
        manager().setTemplate(-1, named(c.name));
        EXPECT_EQ(manager().getTemplateName(manager().getNumTemplates() - 1), String(c.first)) << c.name;
        manager().setTemplate(-1, named(c.name));
        EXPECT_EQ(manager().getTemplateName(manager().getNumTemplates() - 1), String(c.clash)) << c.name;
    }
}

TEST_F(GrooveManagerFixture, ChangesAreSavedToTheSettings)
{
    manager().deleteTemplate(1);
    // After the first deletion two templates remain, so index 7 is out of range and nothing is
    // removed.
    manager().deleteTemplate(7);
    manager().setTemplate(0, named("mine"));

    // Reloading replaces the list with what the settings hold, so the checks below see only
    // changes that were stored.
    manager().reload();
    EXPECT_EQ(names(), String("mine|more random"));
    EXPECT_EQ(manager().findTemplate("mine")->getShift(1), 0.5f);
}
