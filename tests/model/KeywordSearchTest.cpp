// The keyword index a project file carries, and the queries run over it.
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "model/CategoryTreeManager.h"
#include "model/KeywordIndex.h"
#include "model/SearchOperation.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
using Names = std::vector<std::string>;

/** A project whose items carry the given names (and descriptions), in order. */
struct SearchFixture
{
    // Tests reach through this to the items after construction, for example to set categories
    // before a search.
    ProjectPtr project;

    explicit SearchFixture(const std::vector<std::pair<const char*, const char*>>& items)
    {
        // Static, so each fixture in the run gets a project id of its own: the first is 0x4101,
        // the next 0x4102. Item ids start again at 1 in each project.
        static int nextId = 0x4100;
        project = testsupport::makeTestProject(++nextId, "search");
        int itemId = 0;
        for (auto& [name, description] : items)
            project->addItemWithFilePath(String(name) + ".wav", "wave", name, description,
                                         MediaId(++itemId, project->getProjectId()));
    }

    // Parses the query, runs it over the project and turns the ids found into names, keeping their
    // order. A query that yields no operation comes back as the single name "(no operation)",
    // which keeps it apart from a search that ran and found nothing: "the" gives the first, "kick
    // or" an empty list.
    Names search(const char* query)
    {
        std::unique_ptr<SearchOperation> op(createSearchOperation(query));
        if (op == nullptr)
            return { "(no operation)" };
        Array<MediaId> found;
        project->searchKeywords(found, *op);
        Names names;
        for (int i = 0; i < found.size(); ++i)
        {
            EXPECT_EQ(found[i].getProjectId(), project->getProjectId());
            names.push_back(project->getItemForId(found[i])->getName().toCString());
        }
        return names;
    }
};

// Lists the words in index order without sorting them, so comparing the result with a sorted list
// also checks that the index keeps its words sorted.
Names wordsOf(const KeywordIndex& index)
{
    Names words;
    for (int i = 0; i < index.getNumWords(); ++i)
        words.push_back(index.getWord(i)->word.toCString());
    return words;
}

TEST(KeywordIndexTest, WordsAreLowerCasedFilteredAndSorted)
{
    auto project = testsupport::makeTestProject(0x4001, "index");
    auto snare = project->addItemWithFilePath("s.wav", "wave", "Snare_Drum-02 (wet)", "Tight snare, dry room",
                                              MediaId(1, 0x4001));
    auto bridge = project->addItemWithFilePath("b.wav", "wave", "The Bridge", "", MediaId(2, 0x4001));
    auto kick = project->addItemWithFilePath("k.wav", "wave", "KICK", "", MediaId(3, 0x4001));
    kick->setCategories("Drums/Loops \"two words\"");

    KeywordIndex one(0x4001);
    one.addItem(snare.get());
    // The name splits at the underscore, hyphen, blank and brackets into snare, drum, 02 and wet;
    // the description adds tight, dry and room. Snare stands in both, yet it is one word with the
    // id 1 held once.
    EXPECT_EQ(wordsOf(one), (Names { "02", "drum", "dry", "room", "snare", "tight", "wet" }));
    EXPECT_EQ(one.getWord(one.indexOf("snare"))->getIds(), std::vector<int> { 1 });

    KeywordIndex b(0x4001);
    b.addItem(bridge.get());
    // "The" is a stop word and is left out, so only one word remains of the name.
    EXPECT_EQ(wordsOf(b), (Names { "bridge" }));

    KeywordIndex k(0x4001);
    k.addItem(kick.get());
    k.addItem(nullptr);
    // A slash drops out without splitting the category, so Drums/Loops becomes drumsloops. The
    // quoted category is entered as two and words and also joined as twowords. The null item adds
    // nothing.
    EXPECT_EQ(wordsOf(k), (Names { "drumsloops", "kick", "two", "twowords", "words" }));

    // the project writes its items from the last to the first
    auto other = project->addItemWithFilePath("k2.wav", "wave", "kick two", "", MediaId(4, 0x4001));
    KeywordIndex shared(0x4001);
    for (int i = project->getNumItems(); --i >= 0;)
        shared.addItem(project->getItem(i).get());
    // Ids stand in the order they were added, not by size: the loop meets item 4 before item 3.
    EXPECT_EQ(shared.getWord(shared.indexOf("kick"))->getIds(), (std::vector<int> { 4, 3 }));

    KeywordIndex empty(0x4001);
    EXPECT_EQ(empty.indexOf("kick"), -1);
    // The two misses lie in different places: "zzz" sorts after the last word, while "aaa" falls
    // between "02" and "bridge". The loop then looks up each word held and must get back its own
    // position.
    EXPECT_EQ(shared.indexOf("zzz"), -1);
    EXPECT_EQ(shared.indexOf("aaa"), -1);
    for (int i = 0; i < shared.getNumWords(); ++i)
        EXPECT_EQ(shared.indexOf(shared.getWord(i)->word), i);
}

TEST(KeywordIndexTest, AWordHoldsEachIdOnceAndAtMostTheInt16Count)
{
    IndexedWord w("kick", 1);
    w.addId(1);
    w.addId(2);
    w.addId(1);
    EXPECT_EQ(w.getIds(), (std::vector<int> { 1, 2 }));
    // Together with 1 and 2 this offers 39999 different ids. The word stops at 32767, the largest
    // value a signed 16-bit count can hold, and drops the later ones.
    for (int id = 3; id < 40000; ++id)
        w.addId(id);
    EXPECT_EQ(w.getNumIds(), 32767);
}

// The ids of a word go out a block at a time and come back two at a time:
// counts on either side of those sizes, and ids whose bytes all differ (and
// whose top bit is set), must be the same stored bytes and the same ids again.
TEST(KeywordIndexTest, IdsAreStoredMostSignificantByteFirstWhateverTheirCount)
{
    for (int count : { 1, 2, 3, 255, 256, 257, 513, IndexedWord::maxIds })
    {
        std::vector<int> ids;
        KeywordIndex index(1);
        for (int i = 0; i < count; ++i)
        {
            // The sum is unsigned, so it wraps instead of overflowing. The multiplier is odd, so
            // no two values of i below 2^32 give the same id and addWord has no repeat to drop.
            // The first id is 0x81020304, which is negative as an int.
            ids.push_back((int) (0x81020304u + (uint32_t) i * 0x9e3779b1u));
            index.addWord("kick", ids.back());
        }
        ASSERT_EQ(index.getWord(0)->getIds(), ids) << count;

        // After four leading bytes come the word with its closing zero and the count in two bytes,
        // low byte first: 257 is stored as 1, 1 and 513 as 1, 2. The ids follow in the opposite
        // byte order, so the two loops must not be made alike.
        std::vector<unsigned char> want {
            1, 0, 0, 0, 'k', 'i', 'c', 'k', 0, (unsigned char) (count & 0xff), (unsigned char) (count >> 8)
        };
        // The id is made unsigned before it is shifted, so the sign bit isn't copied down.
        // 0x81020304 gives 0x81, 0x02, 0x03, 0x04.
        for (int id : ids)
            for (int shift = 24; shift >= 0; shift -= 8)
                want.push_back((unsigned char) ((uint32_t) id >> shift));
        MemoryOutputStream out;
        ASSERT_TRUE(index.writeToStream(out));
        const auto* data = reinterpret_cast<const unsigned char*>(out.getData());
        EXPECT_EQ(std::vector<unsigned char>(data, data + out.getDataSize()), want) << count;

        MemoryInputStream in(out.getData(), out.getDataSize(), false);
        KeywordIndex read(1);
        ASSERT_TRUE(read.readFromStream(in)) << count;
        ASSERT_EQ(read.getNumWords(), 1);
        EXPECT_EQ(read.getWord(0)->getIds(), ids) << count;
    }
}

// Building takes a short cut for an item id the index has not seen: the ids
// it stores must still be exactly those of adding each id once, in order of
// first addition, whether an item's words come in one run, an id comes back
// after others, or the words were read from a stored block first.
TEST(KeywordIndexTest, BuildingStoresEachIdOnceInTheOrderOfFirstAddition)
{
    // "kick" and "KICK" normalise to one word and must share one list of ids; "the" is a stop word
    // and must never reach the index.
    const char* const vocabulary[] = { "kick", "snare", "Wet", "dry", "KICK", "room", "the" };
    // A fixed seed gives the same sequence in each run, so the round named in a failure can be
    // repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round)
    {
        KeywordIndex index(1);
        std::map<std::string, std::vector<int>> expected;
        // Gives the same word and id to the index and to a plain model. The model normalises the
        // word, skips stop words and searches the whole list before appending, so it is slow but
        // takes no short cut. Each addition has to go through here, or the two drift apart.
        auto add = [&](const char* raw, int id) {
            index.addWord(raw, id);
            const std::string w(KeywordIndex::normaliseWord(raw).toCString());
            if (KeywordIndex::isStopWord(w.c_str()))
                return;
            auto& ids = expected[w];
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        };
        // Rounds 3, 7, 11 and so on start from stored words. The index that wrote the block reads
        // it back itself and must then hold what it held before, since the model isn't reset.
        const bool readFirst = round % 4 == 3;
        if (readFirst)
        {
            add("kick", 5);
            add("snare", 2);
            MemoryOutputStream out;
            ASSERT_TRUE(index.writeToStream(out));
            MemoryInputStream in(out.getData(), out.getDataSize(), false);
            ASSERT_TRUE(index.readFromStream(in));
        }
        // runs of one item's words, with ids that come back after others
        for (int run = 0; run < 30; ++run)
        {
            // Even rounds draw from 1 to 1000, so most ids are new to the index. Odd rounds draw
            // from 1 to 6, so the same ids keep coming back after others, where a short cut that
            // looks only at the latest id would store them twice.
            const int id = 1 + (int) (rng() % (round % 2 == 0 ? 1000u : 6u));
            // Each run adds one to four words under the same id, and the same word may come up
            // twice within it.
            for (int n = 1 + (int) (rng() % 4); --n >= 0;)
                add(vocabulary[rng() % (sizeof(vocabulary) / sizeof(vocabulary[0]))], id);
        }

        // Keyed by word, so the comparison doesn't depend on the order of the index, while an
        // extra or missing word still fails it. The id lists are compared in order.
        std::map<std::string, std::vector<int>> stored;
        for (int i = 0; i < index.getNumWords(); ++i)
            stored[index.getWord(i)->word.toCString()] = index.getWord(i)->getIds();
        ASSERT_EQ(stored, expected) << "round " << round;
    }
}

// "or" keeps the left ids and adds the right ones it lacks, from the end of
// the right list; "and" keeps the left ids found on the right: with ids of
// every sign and size (the smallest int included) and lists long enough to
// fill any table.
TEST(SearchQueryTest, OrAndAndKeepTheirOrderAndEachIdOnce)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 6; ++round)
    {
        KeywordIndex index(1);
        std::vector<int> left, right;
        // The first three rounds use short lists, the last three long ones.
        const int n = round < 3 ? 12 : 3000;
        // Skips an id its own list already has, because the index would drop it too and the vector
        // must mirror what the index holds. The same id may still stand in both lists.
        auto addUnique = [&](std::vector<int>& ids, const char* word, int id) {
            if (std::find(ids.begin(), ids.end(), id) != ids.end())
                return;
            ids.push_back(id);
            index.addWord(word, id);
        };
        // Left always starts with the smallest int. In even rounds right starts with it too, so it
        // has to survive both operations as a shared id; in odd rounds right starts with -1.
        addUnique(left, "left", std::numeric_limits<int>::min());
        addUnique(right, "right", round % 2 == 0 ? std::numeric_limits<int>::min() : -1);
        for (int i = 0; i < n; ++i)
        {
            // Ids run from -2000 to 1999, and every seventh is raised by 2^30, so small, negative
            // and very large values mix in one list without overflowing an int.
            const int id = (int) (rng() % 4000) - 2000 + (i % 7 == 0 ? 1 << 30 : 0);
            const bool toLeft = rng() % 2 == 0;
            addUnique(toLeft ? left : right, toLeft ? "left" : "right", id);
            // Copying the latest left id to the right makes sure the lists overlap. Left is never
            // empty here, since it was given its first id before the loop.
            if (i % 3 == 0)
                addUnique(right, "right", left.back());
        }
        // the index stores what it was given, in order
        ASSERT_EQ(index.getWord(index.indexOf("left"))->getIds(), left);
        ASSERT_EQ(index.getWord(index.indexOf("right"))->getIds(), right);

        // The right list is walked backwards: left 1, 2 and right 2, 3, 4 give 1, 2, 4, 3.
        std::vector<int> expectedOr = left;
        for (auto it = right.rbegin(); it != right.rend(); ++it)
            if (std::find(expectedOr.begin(), expectedOr.end(), *it) == expectedOr.end())
                expectedOr.push_back(*it);
        // The order is that of the left list alone: left 1, 2, 3 and right 3, 1 give 1, 3.
        std::vector<int> expectedAnd;
        for (int id : left)
            if (std::find(right.begin(), right.end(), id) != right.end())
                expectedAnd.push_back(id);

        EXPECT_EQ(OrOperation(new WordMatchOperation("left"), new WordMatchOperation("right")).evaluate(index),
                  expectedOr);
        EXPECT_EQ(AndOperation(new WordMatchOperation("left"), new WordMatchOperation("right")).evaluate(index),
                  expectedAnd);
    }
}

// Each case makes its words into items and searches for one of them. Forms such as "fliing" and
// "kickinging" show that endings are exchanged by rule rather than looked up, while "snarex" shows
// that an ending outside the rules finds nothing.
TEST(SearchQueryTest, InflectionsOfWordsTheThesaurusDoesNotKnow)
{
    struct Case
    {
        const char* query;
        Names items;    // one item per name
        Names expected; // the items found, in order
    };
    const Case cases[] = {
        { "snare", { "snare", "snaring", "snares", "snarex" }, { "snare", "snaring", "snares" } },
        { "brushes", { "brushes", "brushing", "brush" }, { "brushes", "brushing", "brush" } },
        { "leaves", { "leaves", "leaving", "leaf" }, { "leaves", "leaving", "leaf" } },
        { "wolf", { "wolf", "wolfing", "wolves" }, { "wolf", "wolfing", "wolves" } },
        { "flies", { "flies", "fliing", "fly" }, { "flies", "fliing", "fly" } },
        { "kicking",
          { "kicking", "kickinging", "kick", "kicke", "kicks" },
          { "kicking", "kickinging", "kick", "kicke", "kicks" } },
    };
    for (const Case& c : cases)
    {
        // The pairs only point at the characters of the names in cases, which stay alive until the
        // fixture has been built from them.
        std::vector<std::pair<const char*, const char*>> items;
        for (auto& n : c.items)
            items.push_back({ n.c_str(), "" });
        SearchFixture f(items);
        // every variant found, each once, whatever order the or-tree gives
        Names found(f.search(c.query));
        // Sorting both sides takes the order out of the comparison but keeps repeats, so an item
        // found twice still fails.
        std::sort(found.begin(), found.end());
        Names expected(c.expected);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << c.query;
    }
}

TEST(SearchQueryTest, OperatorsThesaurusAndOrders)
{
    SearchFixture f({ { "kick", "dry" },
                      { "snare", "wet" },
                      { "kick snare", "" },
                      { "old car", "" },
                      { "taxi rank", "" },
                      { "fire engine", "" },
                      { "fire", "" },
                      { "truck fire", "" },
                      { "cars", "" } });

    struct Case
    {
        const char* query;
        Names expected;
    };
    // "And" binds tighter than "or". In "kick or snare wet" the left side gives items 3 and 1, the
    // right side only item 2, which has both snare and wet; joined they read 3, 1, 2. A missing
    // side of "or" leaves nothing found, not the other side's items. "Fire engine" also finds
    // "truck fire", because the same thesaurus group holds "fire truck" and the order of a
    // phrase's words doesn't matter; "fire" alone isn't enough.
    const Case cases[] = {
        { "Kick + Snare", { "kick snare" } },
        { "kick -snare", { "kick" } },
        { "-snare", { "kick", "old car", "taxi rank", "fire engine", "fire", "truck fire", "cars" } },
        { "all",
          { "kick", "snare", "kick snare", "old car", "taxi rank", "fire engine", "fire", "truck fire", "cars" } },
        { "all not kick", { "snare", "old car", "taxi rank", "fire engine", "fire", "truck fire", "cars" } },
        { "the", { "(no operation)" } },
        { "the of and-but", {} }, // "and not" are searched as words
        { "kick or", {} },
        { "or kick", {} },
        { "kick or snare wet", { "kick snare", "kick", "snare" } }, // a word's ids: the later item first
        { "fire engine", { "fire engine", "truck fire" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.search(c.query), c.expected) << c.query;

    // a thesaurus group: any phrase of the group or of the groups below it
    Names car(f.search("car"));
    std::sort(car.begin(), car.end());
    // "Cars" is a phrase of the same group as "car", and "taxi" belongs to a group below it.
    // "Truck fire" is missing because the truck group stands beside that of "car", not under it.
    EXPECT_EQ(car, (Names { "cars", "old car", "taxi rank" }));
}

TEST(SearchQueryTest, TheBuiltInThesaurus)
{
    ThesaurusNode root(ThesaurusNode::getBuiltInText());
    // A std::function rather than auto, because the lambda calls itself by name. It counts a
    // node's children as groups, so the root isn't counted.
    std::function<void(const ThesaurusNode&, int&, int&)> count = [&](const ThesaurusNode& n, int& groups,
                                                                      int& phrases) {
        phrases += (int) n.phrases.size();
        for (auto& c : n.children)
        {
            ++groups;
            count(*c, groups, phrases);
        }
    };
    int groups = 0, phrases = 0;
    count(root, groups, phrases);
    EXPECT_TRUE(root.phrases.empty());
    // This is the sum of the two lists in the test of the documented groups: 16 groups with inner
    // groups and 68 without. Adding an outer group means changing both places.
    EXPECT_EQ((int) root.children.size(), 84);
    EXPECT_EQ(groups, 232);
    EXPECT_EQ(phrases, 928);

    const ThesaurusNode& transport = *root.children[0];
    EXPECT_EQ(transport.phrases[0], String("transport"));
    ASSERT_EQ(transport.children.size(), 16u);
    const ThesaurusNode& vehicle = *transport.children[0];
    EXPECT_EQ(vehicle.children.size(), 3u);
    EXPECT_EQ(vehicle.children[0]->phrases.size(), 6u);
    // The lookup returns the whole group, whichever of its phrases was asked for, so the first
    // phrase needn't be the one searched.
    EXPECT_EQ(root.findGroupContaining("fire engine")->phrases[0], String("fire truck"));
    // Compared by address: the result is the node inside the tree, not a copy, and is valid only
    // as long as root lives.
    EXPECT_EQ(root.findGroupContaining("car"), vehicle.children[0].get());
    EXPECT_EQ(root.findGroupContaining("nothing"), nullptr);

    // a hostile text: unbalanced and deeply nested brackets
    ThesaurusNode deep(String(std::string(100000, '(').c_str()) + "a, b");
    // The first bracket closes nothing and the outer group is never closed, yet just one group may
    // hang under the root, the one opened before "a".
    ThesaurusNode stray(") , (a, (b, c)");
    EXPECT_EQ(stray.children.size(), 1u);
}

/** A group by its first phrase, its inner groups in brackets after it. */
std::string outlineOf(const ThesaurusNode& n)
{
    // A group without phrases still takes its place in the outline, as a question mark.
    std::string s(n.phrases.empty() ? "?" : n.phrases[0].toCString());
    if (n.children.empty())
        return s;
    s += " (";
    for (size_t i = 0; i < n.children.size(); ++i)
        s += (i > 0 ? ", " : "") + outlineOf(*n.children[i]);
    return s + ")";
}

/** One line per group, with all its phrases, indented under its parent. */
void listGroups(const ThesaurusNode& n, int depth, std::vector<std::string>& lines)
{
    // Two blanks for each level: "taxi" lies three levels below "transport" and is indented by
    // six. The line is stored before the inner groups are visited, so a parent always stands above
    // its children.
    std::string line(2 * (size_t) depth, ' ');
    for (size_t i = 0; i < n.phrases.size(); ++i)
        line += (i > 0 ? ", " : "") + std::string(n.phrases[i].toCString());
    lines.push_back(line);
    for (auto& c : n.children)
        listGroups(*c, depth + 1, lines);
}

TEST(SearchQueryTest, TheThesaurusHoldsTheDocumentedGroupsAndPhrases)
{
    ThesaurusNode root(ThesaurusNode::getBuiltInText());

    // the documented outline: every group named by its first phrase, in text order
    const std::vector<std::string> withInnerGroups = {
        "transport (vehicle (auto (sportscar, taxi), truck (dustcart, fire truck), bus), bike (motorcycle (harley "
        "davidson), moped, bicycle), train (railway, subway), ship (harbor, cruiser, canoe, speedboat), plane (prop "
        "plane), muffler, headlamp, by, tyre, skid, handbrake, rev, revs, windshield, trunk, bonnet)",
        "household (drier (hairdryer), telephone (cellphone), answerphone, dial, oven, hoover, drapes, lobby, toilet, "
        "washroom, mantle, razor, couch, refrigerator, compact disk, television, radio, vcr, video camera, record "
        "player (stylus))",
        "animal (bird (birdsong, goose, gull, hen), rooster, cow, monster, puma, bee, wasp, monkey, beetle, horse)",
        "music (drum (timpani, snaredrum), orchestra, sax)",
        "bell (churchbell, handbell, toll, doorbell)",
        "water (river (brook), water lap, waterfall, seawash, glub, wee)",
        "construction (pneumatic drill, digger, building site, cement truck)",
        "tool (chainsaw, ax, drill, saw, hammer)",
        "impact (smash, klunk, punch, bodyfall, smack)",
        "warfare (war, gun (gunshot, machine gun (ak47, m16), flintlock, handgun, shotgun, ricochet, silencer), "
        "cannon, armor, knife (switchblade), bow and arrow, sword, explosion, molotov, spear)",
        "people (kids, walla, man, men, woman, women, audience (applause, laugh, cheer), shout, sick, hiccup, burp, "
        "heart beat, hair cut, finger click)",
        "electric (arc)",
        "electronic (scifi, beeper, synth, futz)",
        "sport (billiards, football)",
        "USA (Los Angeles, New York)",
        "UK (London)",
    };
    const std::vector<std::string> withoutInnerGroups = {
        "hydraulic",
        "machine",
        "engine",
        "fishing rod",
        "cloth",
        "zip",
        "garbage",
        "garbage can",
        "lift",
        "pram",
        "foots",
        "close up",
        "lab",
        "metal",
        "wood",
        "photocopier",
        "tannoy",
        "supermarket",
        "restaurant",
        "swish",
        "squeak",
        "squish",
        "klaxon",
        "clapperboard",
        "manoeuvre",
        "lawnmower",
        "button",
        "concrete",
        "rock",
        "dirt",
        "grind",
        "med",
        "constant",
        "open",
        "close",
        "up",
        "down",
        "school",
        "cell",
        "theater",
        "fruit machine",
        "disk",
        "whir",
        "gauge",
        "typewriter",
        "car park",
        "air-conditioning",
        "35mm",
        "16mm",
        "8mm",
        "hangar",
        "gurney",
        "gas",
        "ambiance",
        "ambient",
        "interior",
        "exterior",
        "apartment",
        "highway",
        "street",
        "pub",
        "scuba",
        "bucket",
        "tap",
        "fire",
        "torch",
        "firework",
        "thunder",
    };
    // Splitting the groups this way checks the text order within each list, but not how the two
    // kinds alternate in the text.
    std::vector<std::string> outer, plain;
    for (auto& c : root.children)
        (c->children.empty() ? plain : outer).push_back(outlineOf(*c));
    EXPECT_EQ(outer, withInnerGroups);
    EXPECT_EQ(plain, withoutInnerGroups);

    // the first group with all its phrases
    const std::vector<std::string> transport = {
        "transport",
        "  vehicle, vehicles",
        "    auto, car, autos, cars, automobile, automobiles",
        "      sportscar, sportscars",
        "      taxi, cab, taxicab, taxis, taxicabs, cabs",
        "    truck, lorry, van, semi, pickup, pick up, trucks, lorries, vans, semis, pickups, pick ups",
        "      dustcart, dust cart, garbage truck",
        "      fire truck, fire engine",
        "    bus, buses, buss, busses, omnibus",
        "  bike, bikes",
        "    motorcycle, motorbike, motor cycle, motor bike, motorcycles, motorbikes, motor cycles, motor bikes",
        "      harley davidson, harley, harley davison",
        "    moped, scooter, mopeds, scooters",
        "    bicycle, cycle, bicycles, cycles",
        "  train, trains",
        "    railway, railroad",
        "    subway, underground train, tube, metro, mtr",
        "  ship, ships, boat, boats",
        "    harbor, harbour, marina",
        "    cruiser, cruisers",
        "    canoe, kayak, canoes, kayaks",
        "    speedboat, speed boat, motorboat, motor boat, speedboats, speed boats, motorboats, motor boats",
        "  plane, aeroplane, airoplane, airplane, aircraft, jet",
        "    prop plane, prop, propellor, propeller, turbo prop, turboprop",
        "  muffler, exhaust",
        "  headlamp, headlamps, headlight, headlights",
        "  by, pass, passes, passing",
        "  tyre, tire, tyres, tires",
        "  skid, skids, skidding, tyre squeal, tire squeal, tyre squeals, tire squeals",
        "  handbrake, hand brake",
        "  rev, reverse, reverses, reversing",
        "  revs, revvs, reving, revving",
        "  windshield, windscreen, wind shield, wind screen",
        "  trunk, boot, tailgate",
        "  bonnet, hood",
    };
    // Stops the test here if the tree is empty, since the next step reads the first child.
    ASSERT_FALSE(root.children.empty());
    std::vector<std::string> lines;
    listGroups(*root.children[0], 0, lines);
    EXPECT_EQ(lines, transport);
}

// The first five names are phrases of one group, so a search for any of them must find all five,
// and never "train". "Skid" has no item of its own name and is found only through "skidding" in
// its group.
TEST(SearchQueryTest, AnyFormInAGroupFindsItemsNamedByTheOthers)
{
    SearchFixture f({ { "bus", "" },
                      { "omnibus", "" },
                      { "buss", "" },
                      { "busses", "" },
                      { "buses", "" },
                      { "skidding", "" },
                      { "train", "" } });
    for (const char* query : { "bus", "buses", "omnibus" })
    {
        Names found(f.search(query));
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (Names { "bus", "buses", "buss", "busses", "omnibus" })) << query;
    }
    EXPECT_EQ(f.search("skid"), (Names { "skidding" }));
}

// A category is searched for by its label as the search panel sends it (the
// typed text, a blank, the label); a label holding blanks must be found so too.
TEST(SearchQueryTest, ItemsAreFoundByTheirCategoriesBlanksOrNot)
{
    SearchFixture f({ { "door", "" }, { "rain", "" }, { "engine", "" } });
    // Set after the items were added, so the search has to see the change. The quotes hold a label
    // with blanks together; without them it would be split like the second label, cat0102, is
    // split from the first.
    f.project->getItem(0)->setCategories("\"sound effects\" cat0102");
    f.project->getItem(1)->setCategories("\"Sound  Design\"");
    f.project->getItem(2)->setCategories("Vehicles/Cars");

    struct Case
    {
        const char* query;
        Names found;
    };
    // "Rain sound effects" fails because the rain item's category holds "sound" but not "effects":
    // each word has to be found on the same item.
    const Case cases[] = {
        { " sound effects", { "door" } },     // the category alone
        { "door sound effects", { "door" } }, // typed words in the category
        { "rain sound effects", {} },         // typed words outside it
        { " cat0102", { "door" } },           // a label without blanks, as before
        { " Sound  Design", { "rain" } },     // any case, runs of blanks
        { "soundeffects", { "door" } },       // the blanks dropped, as before
        { " Vehicles/Cars", { "engine" } },   // no blank: one word
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.search(c.query), c.found) << c.query;
}

TEST(CategoryTreeTest, DefinitionsMergeIntoOneTree)
{
    auto* tree = CategoryTreeManager::getInstance();
    // The tree is a single instance that keeps its definitions between tests, so the count is
    // compared with this value and not with a fixed number. That holds only while nothing earlier
    // has added Animals.
    const int before = tree->getNumCategories();
    tree->addCategoryDefinition("cat11=Animals/Dogs");
    tree->addCategoryDefinition("cat12=animals/Cats");
    for (const char* bad : { "x=", "=Animals/Dogs", "Animals", "  ", "y=//" })
        tree->addCategoryDefinition(bad);
    // Only outermost categories count. Dogs and Cats share one branch, as names are matched in any
    // case, and the five malformed lines add nothing: they lack a path, a label, the equals sign,
    // or a name between the slashes.
    EXPECT_EQ(tree->getNumCategories(), before + 1);
    // The empty parts made by the doubled and the trailing slash are skipped, so the label lands
    // on Birds.
    tree->addCategoryDefinition("cat13=Animals//Birds/");
    tree->addCategoryDefinition("cat10=Animals");

    EXPECT_EQ(tree->findElementForLabel("cat12"), String("Cats"));
    // Labels are matched by exact case, unlike the category names.
    EXPECT_EQ(tree->findElementForLabel("CAT12"), String());
    EXPECT_EQ(tree->findElementForLabel("cat13"), String("Birds"));
    EXPECT_EQ(tree->findElementForLabel("cat10"), String("Animals"));
    tree->addCategoryDefinition("cat99=ANIMALS/cats");
    EXPECT_EQ(tree->findElementForLabel("cat99"), String("Cats")) << "the first spelling stays";
    // An element has one label: cat99 reached the existing Cats and replaced cat12, which now
    // leads nowhere.
    EXPECT_EQ(tree->findElementForLabel("cat12"), String());
}

} // namespace

#include "tests/support/ScriptedPopupMenus.h"

namespace
{
TEST(CategoryTreeTest, TheMenuOffersLeavesUnderTheirBranches)
{
    auto* tree = CategoryTreeManager::getInstance();
    tree->addCategoryDefinition("zoo11=Zoo Animals/Zebras");
    tree->addCategoryDefinition("zoo12=zoo animals/Lions");
    tree->addCategoryDefinition("zoo10=Zoo Animals"); // labels the branch, still only a sub-menu

    testsupport::ScriptedPopupMenus menus;
    // The choice has to be scripted before the menu opens, since chooseCategoryFromMenu returns
    // only once it is made. It returns the label and puts the name in shown.
    menus.chooseText("Lions");
    String shown;
    EXPECT_EQ(tree->chooseCategoryFromMenu(shown), String("zoo12"));
    EXPECT_EQ(shown, String("Lions"));

    // This points into the recorded menu, so it is used up before the next one is opened.
    const testsupport::ScriptedPopupMenus::Item* branch = nullptr;
    for (auto& i : menus.last().items)
        if (i.text == "Zoo Animals")
            branch = &i;
    ASSERT_NE(branch, nullptr) << ::testing::PrintToString(menus.last().texts());
    EXPECT_TRUE(branch->hasSubMenu);
    std::vector<std::string> leaves;
    for (auto& i : branch->subMenu)
        leaves.push_back(i.text);
    // Leaves stand in the order they were defined, not by alphabet, and both spellings of the
    // branch lead to the same sub-menu.
    EXPECT_EQ(leaves, (std::vector<std::string> { "Zebras", "Lions" }));

    menus.dismiss();
    // A preset value makes it visible that a dismissed menu leaves the name untouched and returns
    // only an empty label.
    shown = "unchanged";
    EXPECT_EQ(tree->chooseCategoryFromMenu(shown), String());
    EXPECT_EQ(shown, String("unchanged"));
}
} // namespace
