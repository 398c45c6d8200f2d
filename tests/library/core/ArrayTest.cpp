/*
 * Checks the growth, indexing, copying, searching and sorting of a plain array, and the ownership
 * rules of its two pointer-holding relatives and of a counted pointer. Results are copied into
 * std::vector and compared whole, so a failure shows the full sequence. Ownership is observed from
 * inside the elements: Tracked appends its id to a shared log when it dies and Counted adjusts a
 * shared live counter, and both can ask the array that held them whether they are still listed.
 * Those logs and counters are held by reference, so each test declares them before the arrays and
 * they outlive the elements. Sorting cost is judged by counting comparator calls, which does not
 * depend on the machine's speed.
 */
#include "library/core/Array.h"
#include "library/core/OwningArray.h"
#include "library/core/RefCountedArray.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <utility>

using namespace VOKA;

namespace
{

std::vector<int> contents(const Array<int>& a) { return std::vector<int>(a.begin(), a.end()); }

//==============================================================================
struct IntComparator : ElementComparator<int>
{
    int compare(int a, int b) override
    {
        // Counted on each call, so a test can bound the cost of a sort. The result is built from
        // comparisons rather than a - b, which could overflow for values far apart.
        ++calls;
        return a < b ? -1 : (a > b ? 1 : 0);
    }

    int64 calls = 0;
};

struct AllEqualComparator : ElementComparator<int>
{
    int compare(int, int) override
    {
        // Every pair counts as equal, so any order is a valid result and a test can only check
        // that no element was lost or duplicated.
        ++calls;
        return 0;
    }
    int64 calls = 0;
};

// Builds the same n values on every run, because the generator is created here with a fixed seed.
// The lambdas that draw numbers capture it by reference, so each element advances one shared
// sequence. With n = 10, "organPipe" gives 0 1 2 3 4 5 4 3 2 1 and "reversed" gives 10 down to 1.
// An unknown kind records a test failure and returns zeros.
std::vector<int> makeInput(const std::string& kind, int n)
{
    std::vector<int> v((size_t) n);
    std::mt19937 rng(1234);

    auto fill = [&](auto valueAt) {
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = valueAt(i);
    };

    if (kind == "sorted")
        fill([](int i) { return i; });
    else if (kind == "reversed")
        fill([n](int i) { return n - i; });
    else if (kind == "equal")
        fill([](int) { return 7; });
    else if (kind == "random")
        fill([&rng](int) { return (int) (rng() % 1000000); });
    else if (kind == "fewValues")
        fill([&rng](int) { return (int) (rng() % 3); });
    else if (kind == "sawtooth")
        fill([](int i) { return i % 17; });
    else if (kind == "organPipe")
        fill([n](int i) { return i < n / 2 ? i : n - i; });
    else
        ADD_FAILURE() << "unknown input " << kind;

    return v;
}

//==============================================================================
/** Counts live instances and records the order of deletion; checks on
    deletion that the array no longer lists the object. */
struct Tracked
{
    Tracked(int idToUse, std::vector<int>& deletedLog, const OwningArray<Tracked>* arrayToCheck = nullptr)
        : id(idToUse), log(deletedLog), array(arrayToCheck)
    {}

    ~Tracked()
    {
        if (array != nullptr)
        {
            // This holds only if the array takes the pointer out before it deletes the object;
            // deleting first would leave a dangling entry visible to code run by the destructor.
            EXPECT_FALSE(array->contains(this)) << "object " << id << " deleted while still listed";
        }

        log.push_back(id);
    }

    int id;
    std::vector<int>& log;
    // Not owned. Null switches the check off, which objects that never enter an array need.
    const OwningArray<Tracked>* array;
};

// An element that counts its own live instances. The destructor runs when the last reference goes,
// so a drop in the live counter shows exactly when that happened.
struct Counted : ReferenceCountedObject
{
    explicit Counted(int& liveCounter, const RefCountedArray<Counted>* arrayToCheck = nullptr)
        : live(liveCounter), array(arrayToCheck)
    {
        ++live;
    }

    ~Counted() override
    {
        if (array != nullptr)
        {
            EXPECT_FALSE(array->contains(this));
        }

        --live;
    }

    int& live;
    const RefCountedArray<Counted>* array;
    // Lets one object keep another alive, so that releasing the parent can also release the child.
    ReferencePtr<Counted> child;
};

} // namespace

//==============================================================================
TEST(ArrayTest, CapacityFollowsGrowthRule)
{
    struct Case
    {
        int n;
        int expected;
    };
    // The expected capacities fit steps of 8 up to 512, of 256 up to 2048 and of 1024 beyond, each
    // going to the next multiple above n, with 8 more in the two larger ranges. For 513 that is
    // (513 / 256 + 1) * 256 + 8 = 776, and for 2049 it is (2049 / 1024 + 1) * 1024 + 8 = 3080.
    const Case cases[] = { { 0, 8 }, { 7, 8 }, { 8, 16 }, { 512, 520 }, { 513, 776 }, { 2048, 2312 }, { 2049, 3080 } };

    for (auto c : cases)
    {
        Array<int> a;
        a.reserveSpace(c.n);
        EXPECT_EQ(c.expected, a.getNumAllocated()) << "reserveSpace (" << c.n << ")";
    }

    Array<int> a;
    // A new array holds no block at all until something is added.
    EXPECT_EQ(0, a.getNumAllocated());
    EXPECT_EQ(nullptr, a.getRawDataPointer());

    a.add(1);
    EXPECT_EQ(8, a.getNumAllocated());

    // The eighth element still fits in the block of 8; the ninth forces the step to 16.
    for (int i = 2; i <= 9; ++i)
        a.add(i);

    EXPECT_EQ(16, a.getNumAllocated());

    // appending many never reallocates at every step and keeps every value
    std::vector<int> capacities;
    for (int i = 10; i <= 5000; ++i)
    {
        a.add(i);
        // Records a capacity only when it differs from the last one, so the vector's size is the
        // number of distinct steps. Steps of 8 from 16 to 520 already make 64 of them, hence a
        // limit of 100 rather than a handful.
        if (capacities.empty() || capacities.back() != a.getNumAllocated())
            capacities.push_back(a.getNumAllocated());
    }

    EXPECT_LT(capacities.size(), 100u);
    ASSERT_EQ(5000, a.size());
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(i + 1, a[i]);
}

TEST(ArrayTest, ShrinksOnlyBelowHalfAndFreesWhenEmpty)
{
    Array<int> a;
    for (int i = 0; i < 40; ++i)
        a.add(i);

    // Fixes the capacity at a known 48, so the half-way point below is exactly 24.
    a.resizeStorage(48);
    ASSERT_EQ(48, a.getNumAllocated());

    while (a.size() > 24)
        a.remove(0);

    // 24 elements are exactly half of 48, and half is not yet few enough to shrink.
    EXPECT_EQ(48, a.getNumAllocated());

    a.remove(0);
    EXPECT_EQ(23, a.size());
    // With 23 elements, 2 * 23 = 46 is below 48, so the block shrinks to 24, the next multiple of
    // 8. Seventeen elements have gone from the front, which leaves 17 to 39.
    EXPECT_EQ(24, a.getNumAllocated());
    EXPECT_EQ(17, a[0]);
    EXPECT_EQ(39, a.getLast());

    while (a.size() > 1)
        a.remove(a.size() - 1);

    EXPECT_EQ(8, a.getNumAllocated());

    a.remove(0);
    EXPECT_EQ(0, a.size());
    EXPECT_EQ(0, a.getNumAllocated());
    EXPECT_EQ(nullptr, a.getRawDataPointer());
}

TEST(ArrayTest, IndexesOutOfRangeAreHarmless)
{
    Array<int> a;
    a.addArray(std::vector<int> { 1, 2, 3 }.data(), 3);

    // A bad index gives back a default int and changes nothing. The array holds no 0, so the value
    // cannot come from a real element.
    EXPECT_EQ(0, a.remove(-1));
    EXPECT_EQ(0, a.remove(3));
    EXPECT_EQ(0, a[-1]);
    EXPECT_EQ(0, a[3]);
    EXPECT_EQ((std::vector<int> { 1, 2, 3 }), contents(a));

    // An insert position past the end or below zero appends; only one inside the array shifts the
    // later elements up.
    a.insert(100, 4);
    EXPECT_EQ((std::vector<int> { 1, 2, 3, 4 }), contents(a));
    a.insert(-5, 5);
    EXPECT_EQ((std::vector<int> { 1, 2, 3, 4, 5 }), contents(a));
    a.insert(1, 9);
    EXPECT_EQ((std::vector<int> { 1, 9, 2, 3, 4, 5 }), contents(a));

    // set treats the two sides differently: a negative index is ignored, while one past the end
    // appends. So 77 never appears and 11 becomes the last element.
    a.set(-1, 77);
    a.set(0, 10);
    a.set(50, 11);
    EXPECT_EQ((std::vector<int> { 10, 9, 2, 3, 4, 5, 11 }), contents(a));

    EXPECT_EQ(9, a.remove(1));
    // Takes out the element equal to 4, not the one at index 4. A value that is not present, such
    // as 1234, leaves the array as it was.
    a.removeValue(4);
    a.removeValue(1234);
    EXPECT_EQ((std::vector<int> { 10, 2, 3, 5, 11 }), contents(a));
    EXPECT_EQ(3, a.indexOf(5));
    EXPECT_EQ(-1, a.indexOf(4));
    EXPECT_TRUE(a.contains(11));
    EXPECT_FALSE(a.contains(0));
}

TEST(ArrayTest, AddArrayFromItsOwnStorageSurvivesReallocation)
{
    Array<int> a;
    for (int i = 0; i < 8; ++i)
        a.add(i);

    // The block must be exactly full here, or the first round would not have to reallocate and the
    // test would prove nothing.
    ASSERT_EQ(8, a.getNumAllocated());

    // the source values live in the block that must grow
    for (int round = 0; round < 6; ++round)
        a.addArray(a.getRawDataPointer(), a.size());

    // Each of the six rounds doubles the size: 8 * 2^6 = 512. Every copy repeats 0 to 7, so i % 8
    // gives the expected value.
    ASSERT_EQ(8 * 64, a.size());
    for (int i = 0; i < a.size(); ++i)
        ASSERT_EQ(i % 8, a[i]);

    // A null source with a positive count and a valid source with a zero count both add nothing.
    a.addArray(nullptr, 5);
    a.addArray(a.getRawDataPointer(), 0);
    EXPECT_EQ(8 * 64, a.size());
}

TEST(ArrayTest, CopyAndRemoveAllFrom)
{
    Array<int> a(16);
    for (int i = 0; i < 30; ++i)
        a.add(i % 10);

    Array<int> b;
    b.add(99);
    b = a;
    EXPECT_EQ(contents(a), contents(b));
    // Assignment takes over the granularity as well as the values, so the 30 elements occupy 32
    // places, the next multiple of 16.
    EXPECT_EQ(16, b.getGranularity());
    EXPECT_EQ(32, b.getNumAllocated());

    // Assigning an array to itself must not free or empty the storage it is about to read.
    b = std::as_const(b);
    EXPECT_EQ(30, b.size());

    Array<int> evens;
    for (int i = 0; i < 10; i += 2)
        evens.add(i);

    // Each value 0 to 9 occurs three times in b and all three copies must go: five even values
    // leave 30 - 15 = 15 odd ones.
    b.removeAllFrom(evens);
    EXPECT_EQ(15, b.size());
    for (int v : b)
        EXPECT_EQ(1, v % 2);

    Array<int> empty;
    b.removeAllFrom(empty);
    EXPECT_EQ(15, b.size());

    // Here the list of values to remove is the array being emptied, so removing one by one while
    // reading it would skip elements.
    b.removeAllFrom(b);
    EXPECT_EQ(0, b.size());
    EXPECT_EQ(0, b.getNumAllocated());

    Array<int> c(a);
    EXPECT_EQ(contents(a), contents(c));

    Array<double> d;
    d.add(0.5);
    d.add(-2.25);
    Array<double> e;
    e = d;
    EXPECT_EQ(-2.25, e[1]);
}

TEST(ArrayTest, SortedPointerSetStaysSortedByUnsignedAddress)
{
    Array<void*> set;
    // These addresses are only compared as numbers and never followed. The two with the top bit
    // set would sort first under a signed comparison, and 0x20 and 0x1000 occur twice to test
    // uniqueness. The shift by 63 needs a 64-bit uintptr_t.
    std::vector<std::uintptr_t> values {
        0x1000, 0x20, ~(std::uintptr_t) 0xf, 0x800, 0x20, (std::uintptr_t) 1 << 63, 0x10, 0x1000, 0x7ff0, 0x18
    };
    std::mt19937_64 rng(42);
    for (int i = 0; i < 300; ++i)
        values.push_back((std::uintptr_t)(rng() & ~(std::uint64_t) 7));

    for (auto v : values)
        set.addSortedUnique(reinterpret_cast<void*>(v));

    // The reference result is sorted and stripped of repeats by the standard library on unsigned
    // integers.
    std::vector<std::uintptr_t> expected(values);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

    ASSERT_EQ((int) expected.size(), set.size());
    for (int i = 0; i < set.size(); ++i)
    {
        ASSERT_EQ(expected[(size_t) i], reinterpret_cast<std::uintptr_t>(set[i]));
        EXPECT_EQ(i, set.indexOfSorted(set[i]));
        EXPECT_TRUE(set.containsSorted(set[i]));
    }

    // Every stored value is a multiple of 8, so 0x21 cannot be present although its neighbour 0x20
    // is.
    EXPECT_EQ(-1, set.indexOfSorted(reinterpret_cast<void*>((std::uintptr_t) 0x21)));
    EXPECT_FALSE(set.containsSorted(nullptr));

    // removing by the found index keeps the rest searchable
    set.remove(set.indexOfSorted(reinterpret_cast<void*>((std::uintptr_t) 0x800)));
    EXPECT_FALSE(set.containsSorted(reinterpret_cast<void*>((std::uintptr_t) 0x800)));
    EXPECT_TRUE(set.containsSorted(reinterpret_cast<void*>((std::uintptr_t) 0x1000)));

    Array<void*> empty;
    EXPECT_EQ(-1, empty.indexOfSorted(&empty));
}

//==============================================================================
TEST(ArrayTest, SortElementsMatchesStdSortOnManyShapes)
{
    const char* kinds[] = { "sorted", "reversed", "equal", "random", "fewValues", "sawtooth", "organPipe" };
    const int sizes[] = { 0, 1, 2, 3, 8, 9, 10, 17, 100, 1001, 20000 };

    for (auto kind : kinds)
    {
        for (int n : sizes)
        {
            auto v = makeInput(kind, n);
            auto expected = v;
            std::sort(expected.begin(), expected.end());

            IntComparator cmp;
            // Both bounds are inclusive, so n = 0 passes 0 and -1, an empty range.
            sortElements(cmp, v.data(), 0, n - 1);
            EXPECT_EQ(expected, v) << kind << " " << n;

            if (n > 1)
            {
                // The constant 30 gives room to tiny inputs, where n log n is only a few
                // comparisons: for n = 2 the limit is 38.
                EXPECT_LT((double) cmp.calls, 4.0 * n * std::log2((double) n) + 30.0) << kind << " " << n;
            }
        }
    }

    // a sub-range leaves its surroundings alone
    std::vector<int> v { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3 };
    IntComparator cmp;
    // Indexes 2 to 11 hold 7 down to -2; the two elements before them and the one after must stay
    // in place.
    sortElements(cmp, v.data(), 2, 11);
    EXPECT_EQ((std::vector<int> { 9, 8, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, -3 }), v);

    // A range whose end lies before its start, and a null array with a plausible range, must both
    // return without touching memory.
    sortElements(cmp, v.data(), 5, 4);
    sortElements(cmp, static_cast<int*>(nullptr), 0, 10);

    // ordered input is found so in one pass; one element out of place at the end still sorts
    std::vector<int> ordered(1000);
    for (int i = 0; i < 1000; ++i)
        ordered[(size_t) i] = i / 3;
    IntComparator once;
    sortElements(once, ordered.data(), 0, 999);
    // 1000 elements have 999 neighbouring pairs, so the exact count shows that each pair was
    // compared once and nothing more. Since i / 3 repeats each value, equal neighbours count as
    // ordered too.
    EXPECT_EQ(once.calls, 999);
    // The smallest value now sits last and has to travel the whole length to the front.
    ordered.back() = -1;
    sortElements(once, ordered.data(), 0, 999);
    EXPECT_TRUE(std::is_sorted(ordered.begin(), ordered.end()));
    EXPECT_EQ(ordered.front(), -1);
}

// A million elements in order, in reverse, all equal or of three values only:
// each sort stays close to n log n comparisons (a quadratic one would need ~10^11).
class SortElementsMillionTest : public ::testing::TestWithParam<const char*>
{};

TEST_P(SortElementsMillionTest, IsNotQuadratic)
{
    const int n = 1000000;
    auto v = makeInput(GetParam(), n);
    IntComparator cmp;
    sortElements(cmp, v.data(), 0, n - 1);

    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    // log2 of a million is about 19.93, so the limit is close to 30 million calls.
    EXPECT_LT((double) cmp.calls, 1.5 * n * std::log2((double) n)) << cmp.calls << " comparisons";
}

INSTANTIATE_TEST_SUITE_P(Shapes, SortElementsMillionTest,
                         ::testing::Values("sorted", "reversed", "equal", "fewValues"));

TEST(ArrayTest, SortElementsWithAComparatorThatFindsAllEqualKeepsEveryElement)
{
    const int n = 1000000;
    auto v = makeInput("random", n);
    const auto before = v;
    AllEqualComparator same;
    sortElements(same, v.data(), 0, n - 1);
    // Three million calls is far below n log n, about 20 million here, so input that compares
    // equal throughout must be noticed early.
    EXPECT_LT(same.calls, (int64) 3 * n);

    // Counts values up before the sort and down after it, so a lost or doubled element leaves a
    // non-zero entry. The values can serve as indexes because "random" input stays below 1000000.
    std::vector<int> histogram(1000000);
    for (int x : before)
        ++histogram[(size_t) x];
    for (int x : v)
        --histogram[(size_t) x];
    EXPECT_TRUE(std::all_of(histogram.begin(), histogram.end(), [](int c) { return c == 0; }));
}

TEST(ArrayTest, SortElementsSortsPointersThroughTheirObjects)
{
    struct Item
    {
        int key;
    };
    struct ByKey : ElementComparator<Item*>
    {
        int compare(Item* a, Item* b) override { return a->key - b->key; }
    };

    std::vector<Item> items;
    // 37 and 50 have no common factor, so the keys are 0 to 49 once each in mixed order, and after
    // sorting position i must hold key i.
    for (int i = 0; i < 50; ++i)
        items.push_back({ (i * 37) % 50 });

    Array<Item*> a;
    // Addresses are taken only once the vector is full, as a later push_back could move the items
    // and leave the pointers dangling.
    for (auto& item : items)
        a.add(&item);

    ByKey byKey;
    sortElements(byKey, a.getRawDataPointer(), 0, a.size() - 1);

    for (int i = 0; i < a.size(); ++i)
        EXPECT_EQ(i, a[i]->key);
}

//==============================================================================
TEST(OwningArrayTest, ClearDeletesLastFirstAndOnlyWhenAsked)
{
    std::vector<int> deleted;
    OwningArray<Tracked> a;

    for (int i = 0; i < 5; ++i)
        a.add(new Tracked(i, deleted, &a));

    // A null entry is allowed and must be passed over when the objects are deleted, so it leaves
    // nothing in the log.
    a.add(nullptr);
    a.clear(true);

    EXPECT_EQ((std::vector<int> { 4, 3, 2, 1, 0 }), deleted);
    EXPECT_EQ(0, a.size());
    EXPECT_EQ(0, a.getNumAllocated());

    // without deleting, the objects stay alive and the array is really empty
    Tracked keep(10, deleted);
    a.add(&keep);
    a.add(&keep);
    a.clear(false);
    EXPECT_EQ(0, a.size());
    EXPECT_EQ(0, a.getNumAllocated());
    EXPECT_EQ(nullptr, a[0]);
    a.add(&keep);
    EXPECT_EQ(1, a.size());
    // Without an argument clear must not delete: the log still holds five ids afterwards, and keep
    // adds its own only when the test ends.
    a.clear();
    EXPECT_EQ(0, a.size());
    EXPECT_EQ(5u, deleted.size());
}

TEST(OwningArrayTest, RemoveSetAndRemoveLastDeleteExactlyWhatTheyAreTold)
{
    std::vector<int> deleted;
    OwningArray<Tracked> a;

    for (int i = 0; i < 6; ++i)
        a.add(new Tracked(i, deleted, &a));

    a.remove(-1, true);
    a.remove(6, true);
    EXPECT_TRUE(deleted.empty());

    a.remove(1, true);
    EXPECT_EQ((std::vector<int> { 1 }), deleted);

    Tracked* taken = a[0];
    a.remove(0, false);
    EXPECT_EQ(1u, deleted.size());
    // remove with false hands ownership back to the caller, who must now delete the object. The
    // log then reads 1, 0.
    delete taken;

    // the same object again deletes nothing, even with deleteOld
    Tracked* same = a[0];
    // Copied now because the object is deleted by the replacement below, after which same may not
    // be read.
    const int sameId = same->id;
    a.set(0, same, true);
    EXPECT_EQ(2u, deleted.size());
    EXPECT_EQ(same, a[0]);

    a.set(0, new Tracked(20, deleted, &a), true);
    EXPECT_EQ(sameId, deleted.back());
    EXPECT_EQ(3u, deleted.size());

    a.set(-1, nullptr, true);
    // The array now lists 20, 3, 4, 5 and 21, so a[1] below is the object with id 3.
    a.set(99, new Tracked(21, deleted, &a), true);
    EXPECT_EQ(5, a.size());
    EXPECT_EQ(21, a.getLast()->id);

    a.removeObject(a[1], true);
    EXPECT_EQ(3, deleted.back());
    EXPECT_EQ(4u, deleted.size());

    a.removeLast(1, true);
    EXPECT_EQ(21, deleted.back());
    EXPECT_EQ(3, a.size());

    a.removeLast(3, true);
    EXPECT_EQ(0, a.size());
    EXPECT_EQ(0, a.getNumAllocated());
    // Eight objects were created, six in the loop plus 20 and 21, and each was deleted once.
    EXPECT_EQ(8u, deleted.size());
}

TEST(OwningArrayTest, AddSortedInsertsBeforeTheFirstNotSmallerElement)
{
    struct ByKey : ElementComparator<int*>
    {
        int compare(int* a, int* b) override { return *a - *b; }
    };

    int values[] = { 5, 1, 3, 3, 9, 0 };
    OwningArray<int> a;
    ByKey byKey;

    for (auto& v : values)
        a.addSorted(byKey, &v);

    std::vector<int> keys;
    for (auto* p : a)
        keys.push_back(*p);

    EXPECT_EQ((std::vector<int> { 0, 1, 3, 3, 5, 9 }), keys);
    EXPECT_EQ(&values[3], a[2]); // an equal element goes before the existing one
    // The pointers lead into a local array, so they must be dropped without being deleted.
    a.clear(false);
}

//==============================================================================
TEST(RefCountedArrayTest, EachElementHoldsOneReference)
{
    int live = 0;
    {
        RefCountedArray<Counted> a;
        Counted* objects[3];

        for (auto& o : objects)
        {
            o = new Counted(live, &a);
            a.add(o);
        }

        a.add(nullptr);
        EXPECT_EQ(3, live);

        for (auto* o : objects)
            EXPECT_EQ(1, o->getReferenceCount());

        {
            RefCountedArray<Counted> copy(a);
            EXPECT_EQ(4, copy.size());
            // A copy allocates exactly the four places it needs instead of rounding up to 8. The
            // null entry is copied as well.
            EXPECT_EQ(4, copy.getNumAllocated());
            for (auto* o : objects)
                EXPECT_EQ(2, o->getReferenceCount());

            copy.clear();
            for (auto* o : objects)
                EXPECT_EQ(1, o->getReferenceCount());
        }

        {
            RefCountedArray<Counted> other;
            other.add(new Counted(live));
            // The fourth live object belongs to other alone, so the assignment below must destroy
            // it.
            EXPECT_EQ(4, live);

            other = a;
            EXPECT_EQ(3, live); // other's own object lost its last reference
            for (auto* o : objects)
                EXPECT_EQ(2, o->getReferenceCount());

            // Self-assignment has to keep every reference; the counts checked after this block
            // show that none was lost or added.
            other = std::as_const(other);
            EXPECT_EQ(4, other.size());
        }

        for (auto* o : objects)
            EXPECT_EQ(1, o->getReferenceCount());

        // A second holder keeps this object alive when the array lets it go, so the live count
        // stays at 3 after the removal. Without it the raw pointer in objects[1] would dangle and
        // could not be inserted again.
        ReferencePtr<Counted> held(objects[1]);
        a.remove(1);
        EXPECT_EQ(3, live);
        EXPECT_EQ(1, held->getReferenceCount());

        a.remove(0);
        EXPECT_EQ(2, live);
        a.remove(17);
        a.insert(0, objects[1]);
        EXPECT_EQ(2, held->getReferenceCount());
        EXPECT_EQ(0, a.indexOf(objects[1]));

        a.removeObject(objects[2]);
        // Only objects[1] remains, held by both the array and held. At the end of the block held
        // goes first and the array releases the last reference.
        EXPECT_EQ(1, live);
    }

    EXPECT_EQ(0, live);
}

TEST(RefCountedArrayTest, ClearTakesEachObjectOutBeforeReleasingIt)
{
    int live = 0;
    RefCountedArray<Counted> a;

    for (int i = 0; i < 20; ++i)
        a.add(new Counted(live, &a));

    a.clear();
    // Each object is deleted inside clear, and its destructor searches the array at that moment,
    // so the array has to be in a usable state throughout.
    EXPECT_EQ(0, live);
    EXPECT_EQ(0, a.size());
    EXPECT_EQ(0, a.getNumAllocated());
}

TEST(ReferencePtrTest, AssignmentTakesTheNewReferenceBeforeReleasingTheOld)
{
    int live = 0;
    {
        ReferencePtr<Counted> p(new Counted(live));
        EXPECT_EQ(1, p->getReferenceCount());

        // The pointer is the only holder, so releasing before taking the new reference would
        // delete the object being assigned.
        p = p.get();
        EXPECT_EQ(1, p->getReferenceCount());

        // the child is alive only through its parent, which p is about to let go
        p->child = new Counted(live);
        EXPECT_EQ(2, live);
        // The child's count rises to 2, then the parent is deleted and drops its own reference,
        // which leaves one live object with a count of 1.
        p = p->child.get();
        EXPECT_EQ(1, live);
        EXPECT_EQ(1, p->getReferenceCount());

        ReferencePtr<Counted> q(p);
        EXPECT_EQ(2, p->getReferenceCount());
        q = nullptr;
        EXPECT_EQ(1, p->getReferenceCount());

        ReferencePtr<Counted> r(std::move(p));
        // A move hands the reference over: the source becomes null and the count does not change.
        EXPECT_EQ(nullptr, p.get());
        EXPECT_EQ(1, r->getReferenceCount());

        q = new Counted(live);
        // q's previous object loses its only reference here, so the live count falls from 2 back
        // to 1.
        q = std::move(r);
        EXPECT_EQ(1, live);
        EXPECT_EQ(1, q->getReferenceCount());
    }

    EXPECT_EQ(0, live);
}

TEST(ReferencePtrTest, CountsStayExactUnderConcurrentHolders)
{
    // A plain int is enough because the object is created and destroyed on the main thread; shared
    // keeps it alive while the workers run, so no worker releases the last reference.
    int live = 0;
    ReferencePtr<Counted> shared(new Counted(live));
    std::atomic<int> go { 0 };

    auto worker = [&] {
        // Holds each thread back until go is set, so that they overlap instead of running one
        // after another.
        while (go.load() == 0)
        {}

        for (int i = 0; i < 20000; ++i)
        {
            // Each round takes and drops two references, one through the pointer and one through
            // the array. An update that was not atomic would soon lose one among the four threads.
            ReferencePtr<Counted> local(shared.get());
            RefCountedArray<Counted> list;
            list.add(shared.get());
        }
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(worker);

    go = 1;
    for (auto& t : threads)
        t.join();

    // Read only after every join, when the sole holder left is shared.
    EXPECT_EQ(1, shared->getReferenceCount());
    shared = nullptr;
    EXPECT_EQ(0, live);
}
