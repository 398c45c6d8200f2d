// The rack's model: reading, channels, filters, connections, wrapper racks and presets.
#include "filters/PatchBayFilter.h"
#include "misc/UserSettings.h"
#include "tests/filters/RackTestSupport.h"

#include <string>

using namespace VOKA;
using namespace filtertest;
using namespace racktest;

namespace
{
// Serialises a whole element, so that two presets can be compared with their attributes and
// children in one string.
String toText(const XmlElement& e) { return e.toDocumentText(String(), true, false, "UTF-8"); }

// Turns the list into standard strings, which lets a test compare all channel names at once and
// print them when they differ.
std::vector<std::string> namesOf(const StringArray& a)
{
    std::vector<std::string> out;
    for (int i = 0; i < a.size(); ++i)
        out.push_back(a[i].toCString());
    return out;
}

// Fixture for tests on the model alone, without window or editor. Racks come from newRack(), which
// registers them with the edit, or from readRack(), which only parses them. Test filters are held
// by reference pointers beside the rack, so they outlive their removal from it.
class RackModelTest : public RackFixture
{
protected:
    std::unique_ptr<Edit> edit = makeEdit();

    // Given no XML, the rack starts with its default channels, three inputs and three outputs with
    // midi first.
    RackFilterTypePtr newRack()
    {
        RackFilterTypePtr r(new RackFilterType(nullptr, edit.get()));
        edit->addRackType(r);
        return r;
    }

    // The parsed XML is gone when this returns, so the rack has to take all it needs in its
    // constructor. The rack is not added to the owner's list.
    static RackFilterTypePtr readRack(const char* text, Edit* owner)
    {
        auto e = parse(text);
        return RackFilterTypePtr(new RackFilterType(e.get(), owner));
    }
};
} // namespace

TEST_F(RackModelTest, ChannelsReadFromAFile)
{
    struct Case
    {
        const char* xml;
        std::vector<std::string> inputs;
        std::vector<bool> inputFlags;
    };
    // Without channels a midi input is supplied. In the second case it is put in front of the two
    // stored names, but the flags stay where they were: the 1 stored for "input 1 (left)" now sits
    // at index 0. Tags and attributes match in any case, and " y" and "T" read as true. "my midi"
    // is accepted as the midi channel, whereas "MIDI in" gets a "midi input" before it.
    const Case cases[] = {
        { "<RACKFILTER name=\"a\"/>", { "midi input" }, { false } },
        { "<RACKFILTER name=\"a\"><INPUT name=\"input 1 (left)\" midi=\"1\"/><INPUT name=\"input 2 (right)\" "
          "midi=\"no\"/></RACKFILTER>",
          { "midi input", "input 1 (left)", "input 2 (right)" },
          // the flags keep their stored positions
          { true, false, false } },
        { "<rackfilter name=\"a\"><input NAME=\"my midi\" midi=\" y\"/><input name=\"x\" midi=\"T\"/></rackfilter>",
          { "my midi", "x" },
          { true, true } },
        { "<RACKFILTER><INPUT name=\"MIDI in\"/></RACKFILTER>", { "midi input", "MIDI in" }, { false, false } },
    };
    for (auto& c : cases)
    {
        auto rack = readRack(c.xml, edit.get());
        EXPECT_EQ(namesOf(rack->getInputNames()), c.inputs) << c.xml;
        for (size_t i = 0; i < c.inputFlags.size(); ++i)
            EXPECT_EQ(rack->getInputMidiFlag((int) i), c.inputFlags[i]) << c.xml << " flag " << i;
        // None of the cases lists an output, yet the midi output is there.
        EXPECT_EQ(rack->getOutputNames()[0], String("midi output")) << c.xml;
    }
}

// Names are settled in file order and compared with case, so "n" stays as it is. The last rack
// asks for "N (2)", which the second has already been given; it is counted on from the plain "N"
// and becomes "N (4)", not "N (2) (2)".
TEST_F(RackModelTest, NamesAreMadeUniqueAndIdsReadAsHexadecimal)
{
    auto loaded = makeEdit("<EDIT><RACKFILTERS><RACKFILTER name=\"N\" id=\"ff\"/><RACKFILTER name=\"N\"/>"
                           "<RACKFILTER name=\"N\"/><RACKFILTER name=\"n\"/><RACKFILTER name=\"N (2)\"/>"
                           "</RACKFILTERS></EDIT>");
    ASSERT_EQ(loaded->getNumRackTypes(), 5);
    const char* expected[] = { "N", "N (2)", "N (3)", "n", "N (4)" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(loaded->getRackType(i)->getName(), String(expected[i])) << i;

    // Hexadecimal ff is 15 * 16 + 15 = 255.
    EXPECT_EQ(loaded->getRackType(0)->getId(), 255);
    // no "id": each keeps a fresh one
    EXPECT_NE(loaded->getRackType(1)->getId(), loaded->getRackType(2)->getId());
    EXPECT_NE(loaded->getRackType(1)->getId(), 0);
}

TEST_F(RackModelTest, ConnectionRules)
{
    auto rack = newRack();
    // Sixty filters without auto-connect, so every connection counted below is one the test made.
    std::vector<ReferencePtr<TestFilter>> chain;
    for (int i = 0; i < 60; ++i)
    {
        chain.push_back(new TestFilter());
        rack->addFilter(chain.back().get(), 0.1f, 0.1f, false);
    }
    auto a = AudioFilterPtr(chain[0].get()), b = AudioFilterPtr(chain[1].get());

    rack->addConnection(a, 1, b, 1);
    // Adding the same connection twice leaves a single one.
    rack->addConnection(a, 1, b, 1);
    EXPECT_EQ(rack->getNumConnections(), 1);

    EXPECT_FALSE(rack->isConnectionAllowed(a, 1, a, 1));             // to itself
    EXPECT_FALSE(rack->isConnectionAllowed(b, 1, a, 1));             // A feeds B
    EXPECT_TRUE(rack->isConnectionAllowed(nullptr, 1, nullptr, 2));  // straight through
    EXPECT_FALSE(rack->isConnectionAllowed(nullptr, 3, nullptr, 1)); // no input pin 3
    EXPECT_FALSE(rack->isConnectionAllowed(a, 3, b, 1));             // a has two outputs
    EXPECT_TRUE(rack->isConnectionAllowed(a, 0, nullptr, 0));

    // a chain 1 -> 2 -> ... -> 59: closing it is refused from any depth up to 100 levels
    for (size_t i = 1; i + 1 < chain.size(); ++i)
        rack->addConnection(chain[i].get(), 1, chain[i + 1].get(), 1);
    // The wire from a to b plus the 58 made in the loop, from index 1 up to index 59.
    EXPECT_EQ(rack->getNumConnections(), 59);
    // The last argument is the depth at which the search starts. The end of the chain is 59 steps
    // away, within 100 levels from depth 0 but not from depth 50, since 50 + 59 is 109.
    EXPECT_TRUE(rack->feedsInto(a, chain.back().get(), 0));
    // Both pins 2 are unused, but the rule goes by filters and not pins: any wire from the last
    // filter to the first would close a loop.
    EXPECT_FALSE(rack->isConnectionAllowed(chain.back().get(), 2, a, 2));
    EXPECT_FALSE(rack->feedsInto(chain.back().get(), a, 0));
    // only 100 levels are looked at
    EXPECT_FALSE(rack->feedsInto(a, chain.back().get(), 50));

    // With this link gone a no longer reaches b, so the opposite direction becomes legal.
    rack->removeConnection(a, 1, b, 1);
    EXPECT_EQ(rack->getNumConnections(), 58);
    EXPECT_TRUE(rack->isConnectionAllowed(b, 1, a, 1));
}

TEST_F(RackModelTest, ChannelOperations)
{
    auto rack = newRack();
    // The rack already has three inputs, so counting from 3 fills it exactly to the limit. An
    // index of -1 appends, and the next addition is ignored.
    for (int i = 3; i < RackFilterType::maxChannelNames; ++i)
        rack->addInputChannel(-1, "in " + String(i));
    ASSERT_EQ(rack->getInputNames().size(), 24);
    rack->addInputChannel(-1, "one too many");
    EXPECT_EQ(rack->getInputNames().size(), 24);

    // removing input 1 of the default rack: the wire from pin 1 now reaches
    // "input 2 (right)", the one from pin 2 is gone
    auto other = newRack();
    ReferencePtr<TestFilter> f(new TestFilter());
    other->addFilter(f.get(), 0.5f, 0.5f, false);
    other->addConnection(nullptr, 1, f.get(), 1);
    other->addConnection(nullptr, 2, f.get(), 2);
    other->removeInputChannel(1);
    EXPECT_EQ(namesOf(other->getInputNames()), (std::vector<std::string> { "midi input", "input 2 (right)" }));
    ASSERT_EQ(other->getNumConnections(), 1);
    EXPECT_EQ(other->getConnection(0).sourcePin, 1);

    // names of blanks are "unnamed"; a name is stored as given otherwise
    other->renameInputChannel(1, "   ");
    EXPECT_EQ(other->getInputNames()[1], String("unnamed"));
    other->renameOutputChannel(2, " wide ");
    EXPECT_EQ(other->getOutputNames()[2], String(" wide "));
    // Index 7 is beyond the three outputs, so nothing is renamed and no channel is created.
    other->renameOutputChannel(7, "nowhere");
    EXPECT_EQ(other->getOutputNames().size(), 3);

    // inserting moves the later flags up
    auto flagged =
        readRack("<RACKFILTER><INPUT name=\"midi input\"/><INPUT name=\"a\" midi=\"1\"/></RACKFILTER>", edit.get());
    // "a" moves from index 1 to 2 and takes its midi flag along; the new channel starts without
    // one.
    flagged->addInputChannel(1, "new");
    EXPECT_FALSE(flagged->getInputMidiFlag(1));
    EXPECT_TRUE(flagged->getInputMidiFlag(2));
}

TEST_F(RackModelTest, FiltersTheRackMayHoldAndRemoving)
{
    EXPECT_FALSE(RackFilterType::canContainFilter(nullptr));
    EXPECT_FALSE(RackFilterType::canContainFilter(new PatchBayFilter()));
    EXPECT_FALSE(RackFilterType::canContainFilter(new RackFilter(RackFilterTypePtr())));
    EXPECT_TRUE(RackFilterType::canContainFilter(FilterManager::createNewFilter("chorus")));

    auto rack = newRack();
    // A filter of a kind the rack may not hold is turned away without any change to the rack.
    rack->addFilter(new PatchBayFilter(), 0.5f, 0.5f, true);
    EXPECT_EQ(rack->getNumFilters(), 0);

    ReferencePtr<TestFilter> a(new TestFilter()), b(new TestFilter()), c(new TestFilter());
    rack->addFilter(a.get(), 0.1f, 0.2f, true); // the first is wired through
    EXPECT_EQ(rack->getNumConnections(), 6);
    rack->addFilter(b.get(), 0.3f, 0.4f, true);
    rack->addFilter(c.get(), 0.5f, 0.6f, true);
    // Auto-connect applies only to the first filter in an empty rack, so b and c bring no wires
    // even though they ask for them.
    EXPECT_EQ(rack->getNumConnections(), 6);
    rack->addFilter(a.get(), 0.9f, 0.9f, false); // already there
    EXPECT_EQ(rack->getNumFilters(), 3);
    rack->addConnection(a.get(), 1, b.get(), 1);
    rack->addConnection(b.get(), 1, c.get(), 1);
    rack->addConnection(c.get(), 1, nullptr, 2);

    // The rack has 6 + 3 = 9 wires at this point. Two of them touch b, so 7 remain.
    rack->removeFilter(b.get());
    ASSERT_EQ(rack->getNumFilters(), 2);
    EXPECT_EQ(rack->getFilter(1).get(), c.get());
    // Index 1 now belongs to c, and its position has moved down with it from index 2.
    EXPECT_FLOAT_EQ(rack->getFilterX(1), 0.5f);
    EXPECT_FLOAT_EQ(rack->getFilterY(1), 0.6f);
    EXPECT_EQ(rack->getNumConnections(), 7);
    for (int i = 0; i < rack->getNumConnections(); ++i)
    {
        EXPECT_NE(rack->getConnection(i).source, RackFilterType::getMediaIdOf(*b));
        EXPECT_NE(rack->getConnection(i).destination, RackFilterType::getMediaIdOf(*b));
    }

    // Positions are clamped to the range 0 to 1 on each axis: 1.5 becomes 1 and -2 becomes 0.
    rack->setFilterPosition(0, 1.5f, -2.0f, true);
    EXPECT_FLOAT_EQ(rack->getFilterX(0), 1.0f);
    EXPECT_FLOAT_EQ(rack->getFilterY(0), 0.0f);
}

TEST_F(RackModelTest, WrapperRacks)
{
    struct Case
    {
        int ins, outs;
        const char* channelName;
        int expectedInputs;
        std::vector<std::string> firstInputs;
    };
    // Thirty inputs are cut to 24 names, midi included, which leaves 23 audio channels; repeated
    // names are kept. Channels with an empty name or "Unnamed" get default ones: left, right, then
    // numbered from "Input 3".
    const Case cases[] = {
        { 30, 2, "x", 24, { "midi input", "x", "x" } },
        { 3, 3, "", 4, { "midi input", "Left input", "Right input", "Input 3" } },
        { 3, 1, "Unnamed", 4, { "midi input", "Left input", "Right input", "Input 3" } },
    };
    for (auto& c : cases)
    {
        ReferencePtr<NamedChannelsFilter> f(new NamedChannelsFilter(c.ins, c.outs, c.channelName));
        // Read before wrapping, because createWrapperRack() gives the filter a new id.
        const int oldId = f->getFilterId();
        auto rack = RackFilterType::createWrapperRack(f.get(), edit.get());
        ASSERT_NE(rack, nullptr);
        EXPECT_EQ(edit->getRackType(edit->getNumRackTypes() - 1).get(), rack.get());
        EXPECT_EQ(rack->getName(), f->getName() + " wrapper");
        EXPECT_NE(f->getFilterId(), oldId);
        EXPECT_EQ(rack->getInputNames().size(), c.expectedInputs);
        for (size_t i = 0; i < c.firstInputs.size(); ++i)
            EXPECT_EQ(std::string(rack->getInputNames()[(int) i].toCString()), c.firstInputs[i]);
        // The extra output is midi. For the first case the wires below come to 23 inputs + 2
        // outputs + 2 midi = 27, for the second to 3 + 3 + 2 = 8.
        EXPECT_EQ(rack->getOutputNames().size(), c.outs + 1);
        // every channel wired through, and MIDI both ways
        EXPECT_EQ(rack->getNumConnections(), c.expectedInputs - 1 + c.outs + 2);
    }
}

//==============================================================================
class RackPresetsTest : public RackModelTest
{
protected:
    // Presets are kept in the user settings and not in the edit, so the settings are reset on both
    // sides of each test to keep presets from carrying over.
    void SetUp() override { UserSettings::resetInstanceForTesting(); }
    void TearDown() override { UserSettings::resetInstanceForTesting(); }
};

TEST_F(RackPresetsTest, AddCreateAndRemove)
{
    EXPECT_EQ(RackFilterType::getNumPresets(), 0);
    EXPECT_EQ(RackFilterType::getPresetName(0), String());
    EXPECT_EQ(RackFilterType::createFromPreset(0, edit.get()), nullptr);

    auto rack = newRack();
    rack->setName("keeper");
    rack->addInputChannel(-1, "side chain");
    auto chorus = FilterManager::createNewFilter("chorus");
    rack->addFilter(chorus, 0.25f, 0.75f, true);
    const int connectionsBefore = rack->getNumConnections();
    RackFilterType::addPreset(rack);
    // Presets are not made unique: the same rack can be stored twice under one name.
    RackFilterType::addPreset(rack);
    EXPECT_EQ(RackFilterType::getNumPresets(), 2);
    EXPECT_EQ(RackFilterType::getPresetName(0), String("keeper"));
    EXPECT_EQ(RackFilterType::getPresetName(-1), String("keeper"));
    EXPECT_EQ(RackFilterType::getPresetName(1), String("keeper"));

    // createFromPreset() does not register the rack; the caller adds it. The first copy is added
    // before the second is made, so that "keeper (2)" is already taken and the second becomes
    // "keeper (3)".
    auto first = RackFilterType::createFromPreset(0, edit.get());
    ASSERT_NE(first, nullptr);
    edit->addRackType(first);
    auto second = RackFilterType::createFromPreset(1, edit.get());
    ASSERT_NE(second, nullptr);
    edit->addRackType(second);
    EXPECT_EQ(first->getName(), String("keeper (2)"));
    EXPECT_EQ(second->getName(), String("keeper (3)"));
    EXPECT_NE(first->getId(), second->getId());
    EXPECT_NE(first->getId(), rack->getId());

    // channels, connections and the filters' ids come back, so the wires still find them
    EXPECT_EQ(first->getInputNames(), rack->getInputNames());
    ASSERT_EQ(first->getNumFilters(), 1);
    EXPECT_EQ(first->getFilter(0)->getFilterId(), chorus->getFilterId());
    EXPECT_EQ(first->getNumConnections(), connectionsBefore);
    // A null filter does not stand for the rack's own inputs here, as it does in addConnection():
    // the list is empty although those inputs are wired to the chorus.
    EXPECT_EQ(first->getFiltersFedBy(nullptr).size(), 0);
    // Looks for a wire whose stored destination id resolves to the new rack's own chorus, which
    // shows that the connections work and are not merely as many as before.
    bool reachesChorus = false;
    for (int i = 0; i < first->getNumConnections(); ++i)
        reachesChorus |= first->findFilterInRack(first->getConnection(i).destination) == first->getFilter(0).get();
    EXPECT_TRUE(reachesChorus);

    // removing preset 0 of three makes preset 1 the first
    rack->setName("third");
    // A preset is a snapshot: the rename affects the one added now, while the two stored earlier
    // keep the name "keeper".
    RackFilterType::addPreset(rack);
    ASSERT_EQ(RackFilterType::getNumPresets(), 3);
    auto* settings = UserSettings::getInstance();
    std::unique_ptr<XmlElement> before(settings->getXml("RackPresets"));
    // The first two presets share a name, so the full text is compared to tell that the second one
    // has moved up.
    const String formerSecond = toText(*before->getChild(1));
    RackFilterType::removePreset(0);
    ASSERT_EQ(RackFilterType::getNumPresets(), 2);
    std::unique_ptr<XmlElement> after(settings->getXml("RackPresets"));
    EXPECT_EQ(toText(*after->getChild(0)), formerSecond);
    EXPECT_EQ(RackFilterType::getPresetName(1), String("third"));
    RackFilterType::removePreset(9); // past the end: nothing
    EXPECT_EQ(RackFilterType::getNumPresets(), 2);

    // a child of another kind counts, and has a name if it carries one, but makes no rack
    std::unique_ptr<XmlElement> withStranger(settings->getXml("RackPresets"));
    auto* stranger = new XmlElement("NOTARACK");
    stranger->setAttribute("name", "odd");
    withStranger->appendChild(stranger);
    // getXml() hands out a separate element, so the added child counts only once it is written
    // back.
    settings->setXml("RackPresets", *withStranger);
    EXPECT_EQ(RackFilterType::getNumPresets(), 3);
    EXPECT_EQ(RackFilterType::getPresetName(2), String("odd"));
    EXPECT_EQ(RackFilterType::createFromPreset(2, edit.get()), nullptr);
}
