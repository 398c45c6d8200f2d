/*
 * Checks that an AudioElement can be looked up by its MediaId from the moment it is constructed
 * until it is destroyed, with no edit involved. A minimal concrete subclass is built and dropped
 * in chosen orders, and after each step findWithId must give the newest survivor or null. One test
 * resolves an element's id to a project item, and the last repeats the lookups while four other
 * threads create and destroy elements.
 */
#include "model/AudioElement.h"
#include "tests/support/TestProjects.h"
#include "tests/support/TestSelectables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace VOKA;

namespace
{

class TestElement : public AudioElement
{
public:
    explicit TestElement(const MediaId& id) : AudioElement(id) {}

    SelectableClass* getSelectableClass() override { return &kind; }
    String getSelectableDescription() override { return "element"; }
    void setPropertyValue(const String&, const String&) override {}
    String getPropertyValue(const String&) override { return String(); }
    String getName() override { return "element"; }

    // Shared by all TestElements, since getSelectableClass hands out its address; static lifetime
    // lets it outlive the elements.
    static testsupport::TestKind kind;
};

testsupport::TestKind TestElement::kind("Element");

TEST(AudioElementTest, TheNewestElementWithAnIdIsFoundUntilItGoes)
{
    const MediaId id(7, 3);
    EXPECT_EQ(AudioElement::findWithId(id), nullptr);

    // Never added to an edit, and still found.
    auto older = std::make_unique<TestElement>(id);
    EXPECT_EQ(AudioElement::findWithId(id), older.get());

    auto newer = std::make_unique<TestElement>(id);
    EXPECT_EQ(AudioElement::findWithId(id), newer.get());
    EXPECT_EQ(AudioElement::findWithId(MediaId(7, 4)), nullptr); // both halves count
    EXPECT_EQ(AudioElement::findWithId(MediaId(3, 7)), nullptr);

    // Destroying the newest uncovers the older one again, so registering a second element must not
    // overwrite the first.
    newer.reset();
    EXPECT_EQ(AudioElement::findWithId(id), older.get());
    older.reset();
    EXPECT_EQ(AudioElement::findWithId(id), nullptr);
}

TEST(AudioElementTest, OlderElementsWithTheIdCanGoFirst)
{
    const MediaId id(9, 9);
    auto oldest = std::make_unique<TestElement>(id);
    auto middle = std::make_unique<TestElement>(id);
    auto newest = std::make_unique<TestElement>(id);

    middle.reset();
    EXPECT_EQ(AudioElement::findWithId(id), newest.get());
    newest.reset();
    EXPECT_EQ(AudioElement::findWithId(id), oldest.get());

    auto again = std::make_unique<TestElement>(id);
    oldest.reset();
    EXPECT_EQ(AudioElement::findWithId(id), again.get());
    again.reset();
    EXPECT_EQ(AudioElement::findWithId(id), nullptr);
}

TEST(AudioElementTest, MediaObjectComesFromTheProjectManager)
{
    auto project = testsupport::makeTestProject(0x55, "p");
    auto item = testsupport::addTestItem(*project, 0x21, "wave", "Bass", "bass.wav");

    // The item number comes first and the project number second: item 0x21 of project 0x55, as
    // created above.
    TestElement element(MediaId(0x21, 0x55));
    EXPECT_EQ(element.getMediaObject().get(), item.get());

    TestElement orphan(MediaId(0x22, 0x55));
    EXPECT_EQ(orphan.getMediaObject().get(), nullptr);
}

TEST(AudioElementTest, ElementsComeAndGoOnFourThreadsWhileTheMessageThreadLooksThemUp)
{
    const MediaId shared(1000, 77);
    TestElement anchor(shared); // the oldest with this id, alive throughout

    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
            {
                // Ids 1 to 500 paired with 100 + t belong to one thread alone, so no other thread
                // can supply a newer match for own.
                TestElement own(MediaId(i + 1, 100 + t));
                TestElement same(shared);
                if (AudioElement::findWithId(own.id) != &own)
                    stop = true; // a thread must always find its own element
            }
        });

    int lookups = 0;
    bool alwaysFound = true;
    // Only null is tested here: while the workers run, the newest element with this id may be some
    // thread's same instead of anchor.
    for (int i = 0; i < 20000 && !stop; ++i, ++lookups)
        if (AudioElement::findWithId(shared) == nullptr)
            alwaysFound = false;

    for (auto& th : threads)
        th.join();

    EXPECT_FALSE(stop.load());
    EXPECT_TRUE(alwaysFound);
    EXPECT_EQ(AudioElement::findWithId(shared), &anchor);
    EXPECT_EQ(AudioElement::findWithId(MediaId(1, 100)), nullptr);
}

} // namespace
