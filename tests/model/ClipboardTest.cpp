/*
 * Checks the clipboard that the whole program shares: how it counts, names, limits and removes
 * what it holds, how it tells listeners, and how it appears when selected. It holds XML elements
 * as items, but a clip set counts as one entry for each clip, so item and entry indices differ.
 * Each test starts with a new clipboard, made by deleting the current one and asking for the
 * instance again. Listeners hear of changes only once the message pump has run.
 */
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "misc/ColourScheme.h"
#include "model/Clipboard.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestProjects.h"
#include "tests/support/TestSelectables.h"
#include "ui/ClipboardContentsComponent.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace VOKA;

namespace
{

// Builds a clip set whose names and sources are paired by position. An empty name leaves the
// attribute out, and when the sources run out the remaining clips get none.
std::unique_ptr<XmlElement> clipSet(std::initializer_list<const char*> names,
                                    std::initializer_list<const char*> sources = {})
{
    auto set = std::make_unique<XmlElement>("CLIPSET");
    auto source = sources.begin();
    for (auto* name : names)
    {
        auto* clip = new XmlElement("CLIP");
        if (*name != 0)
            clip->setAttribute("name", name);
        if (source != sources.end())
            clip->setAttribute("source", *source++);
        set->appendChild(clip);
    }
    return set;
}

std::unique_ptr<XmlElement> item(const char* tag, const char* name = "")
{
    auto e = std::make_unique<XmlElement>(tag);
    if (*name != 0)
        e->setAttribute("name", name);
    return e;
}

// Counts callbacks, so that a test can tell one notice from several or none.
class ChangeCounter : public ChangeListener
{
public:
    virtual ~ChangeCounter() = default;
    int count = 0;
    void changeCallback(void*) override { ++count; }
};

class ClipboardTest : public ::testing::Test
{
protected:
    // The members outlive TearDown, so the clipboard is deleted while the pump and the window
    // still exist.
    testsupport::MessagePump pump;
    MainWindow window;
    Clipboard* clipboard = nullptr;

    void SetUp() override
    {
        // getInstance makes a clipboard when there is none, so this works whether or not one was
        // left over.
        delete Clipboard::getInstance(); // a fresh one for each test
        clipboard = Clipboard::getInstance();
    }

    // Asks for the instance and does not use the member, because a test may already have deleted
    // the clipboard it points to.
    void TearDown() override { delete Clipboard::getInstance(); }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < clipboard->getNumEntries(); ++i)
            names.emplace_back(clipboard->getEntryName(i).toCString());
        return names;
    }
};

TEST_F(ClipboardTest, EntriesCountEachClipOfAClipSet)
{
    clipboard->addItem(clipSet({ "Bass", "", "Keys" }).get());
    clipboard->addItem(item("FILTER", "Reverb").get());

    // Two items but four entries: three for the clips of the set and one for the filter. An index
    // outside the entries gives the name of an unnamed item and does not fail.
    EXPECT_EQ(clipboard->getNumItems(), 2);
    EXPECT_EQ(entries(), (std::vector<std::string> { "'Bass'", "unnamed item", "'Keys'", "'Reverb'" }));
    EXPECT_EQ(clipboard->getEntryName(4), String("unnamed item"));
    EXPECT_EQ(clipboard->getEntryName(-1), String("unnamed item"));

    // Entry 1 is the unnamed clip inside the first item, so only that clip goes and the set stays
    // with two children.
    clipboard->removeEntry(1);
    EXPECT_EQ(clipboard->getNumItems(), 2);
    EXPECT_EQ(clipboard->getItem(0)->countChildren(), 2);
    EXPECT_EQ(entries(), (std::vector<std::string> { "'Bass'", "'Keys'", "'Reverb'" }));

    clipboard->removeEntry(7); // past the end
    EXPECT_EQ(clipboard->getNumEntries(), 3);
}

TEST_F(ClipboardTest, TheOnlyClipOfASetTakesTheSetWithIt)
{
    clipboard->addItem(clipSet({ "Solo" }).get());
    clipboard->addItem(clipSet({}).get()); // a set without clips is still one entry
    EXPECT_EQ(clipboard->getNumEntries(), 2);

    // Taking the last clip out would leave an empty set, which would still count as an entry, so
    // the set is removed as well.
    clipboard->removeEntry(0);
    EXPECT_EQ(clipboard->getNumItems(), 1);
    clipboard->removeEntry(0);
    EXPECT_EQ(clipboard->getNumItems(), 0);
}

TEST_F(ClipboardTest, ItemsAreCopiesAndNullIsIgnored)
{
    auto filter = item("FILTER", "Delay");
    clipboard->addItem(filter.get());
    // The change is made after the item was added and must not show in the clipboard, which holds
    // a copy.
    filter->setAttribute("name", "changed");

    clipboard->addItem(nullptr);
    EXPECT_EQ(clipboard->getNumItems(), 1);
    EXPECT_EQ(clipboard->getItem(0)->getAttribute("name"), String("Delay"));
    EXPECT_EQ(clipboard->getItem(1), nullptr);
}

TEST_F(ClipboardTest, HoldsAtMost257Items)
{
    auto filter = item("FILTER");
    // Stops one short of the limit, so that the next two calls show the last item accepted and the
    // first one refused.
    for (int i = 0; i < 256; ++i)
        clipboard->addItem(filter.get());

    clipboard->addItem(filter.get()); // 256 held: still room
    EXPECT_EQ(clipboard->getNumItems(), 257);
    EXPECT_TRUE(window.getErrorBubbleTexts().isEmpty());

    clipboard->addItem(filter.get()); // 257 held: full
    EXPECT_EQ(clipboard->getNumItems(), 257);
    EXPECT_EQ(window.getLastErrorBubbleText(), String("The clipboard is full!"));
}

TEST_F(ClipboardTest, RemoveAllItemsExceptKeepsOnlyThatTag)
{
    clipboard->addItem(clipSet({ "a" }).get());
    clipboard->addItem(item("FILTER").get());
    clipboard->addItem(item("clipset").get());
    clipboard->addItem(item("TRACKSET").get());

    // The tag is matched without regard to case, so "clipset" stays too, and the items kept hold
    // their order.
    clipboard->removeAllItemsExcept("CLIPSET");
    ASSERT_EQ(clipboard->getNumItems(), 2);
    EXPECT_EQ(clipboard->getItem(0)->getTagName(), String("CLIPSET"));
    EXPECT_EQ(clipboard->getItem(1)->getTagName(), String("clipset"));
}

TEST_F(ClipboardTest, ClipsWhoseSourcesAreGoneAreDropped)
{
    auto project = testsupport::makeTestProject(0x55, "p");
    testsupport::addTestItem(*project, 0x21, "wave", "Bass");

    // Ids are hexadecimal: 55/21 is the item added above, and 55/99 names no item in that project.
    clipboard->addItem(clipSet({ "kept", "gone" }, { "55/21", "55/99" }).get());
    // Neither a project that is not there nor an id that cannot be read counts as a source. The
    // set loses both clips and must go as a whole, or it would show up below as an unnamed entry.
    clipboard->addItem(clipSet({ "lost", "unparsable" }, { "66/21", "?" }).get());
    clipboard->addItem(item("FILTER", "Chorus").get());

    clipboard->removeClipsWithMissingSources();
    EXPECT_EQ(entries(), (std::vector<std::string> { "'kept'", "'Chorus'" }));
}

TEST_F(ClipboardTest, ChangesReachItsListeners)
{
    ChangeCounter counter;
    clipboard->addChangeListener(&counter);

    clipboard->addItem(item("FILTER").get());
    // The notice is sent as a message, so the count would still be 0 without this call.
    pump.dispatchPending();
    EXPECT_EQ(counter.count, 1);

    clipboard->clear();
    pump.dispatchPending();
    EXPECT_EQ(counter.count, 2);
    // The counter is local and the clipboard lives on until TearDown, so it must be taken off the
    // list first.
    clipboard->removeChangeListener(&counter);
}

TEST_F(ClipboardTest, OneClipboardForTwoThreadsAndAFreshOneAfterDeletion)
{
    // Removes the one SetUp made, so that the two threads compete to create it.
    delete Clipboard::getInstance();

    std::atomic<int> ready { 0 };
    Clipboard* seen[2] = {};
    std::thread t1([&] {
        ++ready;
        // Each thread waits here until the other has started, which brings the two getInstance
        // calls as close together as possible.
        while (ready < 2)
        {}
        seen[0] = Clipboard::getInstance();
    });
    std::thread t2([&] {
        ++ready;
        while (ready < 2)
        {}
        seen[1] = Clipboard::getInstance();
    });
    // The results may be read only after both threads have ended. Each thread writes its own slot,
    // so they need no lock.
    t1.join();
    t2.join();

    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);

    seen[0]->addItem(item("FILTER").get());
    delete seen[0];

    // A stale pointer here would read freed memory.
    clipboard = Clipboard::getInstance();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(clipboard->getNumItems(), 0);
}

TEST_F(ClipboardTest, SelectedItShowsItsContentsRow)
{
    EXPECT_EQ(clipboard->getSelectableClass(), static_cast<SelectableClass*>(clipboard));
    EXPECT_EQ(clipboard->getSelectableDescription(), String("Clipboard"));
    EXPECT_EQ(clipboard->getPropertyValue("anything"), String("anything"));

    clipboard->addItem(clipSet({ "Bass", "Drums" }).get());

    Array<Selectable*> items;
    items.add(clipboard);
    PropertySet set = clipboard->getPropertyList(items);
    EXPECT_EQ(set.getName(), String("Clipboard"));
    ASSERT_EQ(set.getNumProperties(), 1);
    EXPECT_EQ(set.getPropertyName(0), String("Clipboard"));
    EXPECT_EQ(set.getNumRows(), window.getNumPropertyRows());

    auto* row = dynamic_cast<ClipboardContentsPropertyComponent*>(set.getProperty(0).get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getTipText(), String("shows the current contents of the clipboard"));
    EXPECT_EQ(row->getList()->getNumRows(), 2);
    EXPECT_EQ(row->getList()->getEntryTexts().join(","), String("'Bass','Drums'"));

    // The list fills the right part of the row, on a lighter background.
    row->setSize(400, 140);
    // The list starts at 30 percent of the width, 120 of 400, and leaves 8 pixels at the right:
    // 400 - 120 - 8 = 272.
    EXPECT_EQ(row->getList()->getX(), 120);
    EXPECT_EQ(row->getList()->getWidth(), 272);
    Image image(400, 140, true);
    // Starts from a transparent picture, so the colour found below can only come from paint.
    image.clear(Colour(0x00000000u));
    GraphicsContext g(image);
    row->paint(g);
    EXPECT_EQ(image.getPixelAt(200, 70), SchemeColours::mainBackground.brighter(0.3f));
}

TEST_F(ClipboardTest, SelectingAndDeletingTheClipboardClearsTheSelection)
{
    window.select(clipboard, false);
    EXPECT_EQ(window.getNumSelected(), 1);

    // Deleting a selected clipboard must also take it out of the window's selection, which would
    // otherwise point to a deleted object.
    delete clipboard;
    clipboard = nullptr;
    EXPECT_EQ(window.getNumSelected(), 0);
}

} // namespace
