#include "library/core/UndoManager.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "wave/WaveAudioClip.h"

#include <vector>

using namespace VOKA;
using namespace edittest;

namespace
{
/** Track 0 has its own chain and two audio clips with chains of their own;
    track 1 holds a MIDI clip, whose FILTER child is only kept. */
const char* const clipFilterEdit =
    "<EDIT><TRACK name=\"a\">"
    "<CLIP name=\"one\" type=\"wave\" start=\"0\" length=\"2\" offset=\"0\"><FILTER type=\"reverb\" id=\"500\"/>"
    "<SECTION id=\"1\"/><FILTER type=\"chorus\" id=\"501\"/></CLIP>"
    "<CLIP name=\"two\" type=\"wave\" start=\"4\" length=\"2\" offset=\"0\"><FILTER type=\"delay\" id=\"510\"/></CLIP>"
    "<FILTER type=\"volume\" id=\"100\"/></TRACK>"
    "<TRACK name=\"b\"><CLIP name=\"notes\" type=\"midi\" start=\"0\" length=\"1\" offset=\"0\">"
    "<FILTER type=\"delay\" id=\"520\"/></CLIP></TRACK></EDIT>";

std::vector<int> idsOf(const Edit& edit)
{
    RefCountedArray<AudioFilter> all;
    edit.getAllFilters(all, false);
    std::vector<int> ids;
    for (auto* f : all)
        ids.push_back(f->getFilterId());
    return ids;
}

std::vector<int> idsOf(const FilterList& list)
{
    std::vector<int> ids;
    for (int i = 0; i < list.size(); ++i)
        ids.push_back(list.getFilter(i)->getFilterId());
    return ids;
}
} // namespace

TEST(ClipFiltersTest, ClipChainsAreLoadedListedAndWrittenAfterTheKeptChildren)
{
    auto edit = makeEdit(clipFilterEdit);
    auto* track = edit->getTrack(0);
    ASSERT_EQ(track->getNumClips(), 2);
    auto* one = track->getClip(0);
    ASSERT_NE(one->getFilterList(), nullptr);
    EXPECT_EQ(idsOf(*one->getFilterList()), (std::vector<int> { 500, 501 }));
    EXPECT_EQ(one->getFilterList()->getClip(), one);
    EXPECT_EQ(one->getFilterList()->getTrack(), track);
    EXPECT_EQ(AudioFilter::findFilterWithId(501)->getOwnerOfList(), one);
    EXPECT_EQ(edit->getTrack(1)->getClip(0)->getFilterList(), nullptr);

    // each track's own chain, then its clips from the last to the first
    EXPECT_EQ(idsOf(*edit), (std::vector<int> { 100, 510, 500, 501 }));

    std::unique_ptr<XmlElement> written(one->createXml());
    const String text = toText(*written);
    // the kept children first, then the chain in its order (each filter
    // writes its own settings between its type and its id)
    const String clip = text.substring(text.indexOf("<CLIP")).trim();
    EXPECT_TRUE(clip.startsWith("<CLIP name=\"one\" type=\"wave\" start=\"0\" length=\"2\" offset=\"0\">"
                                "<SECTION id=\"1\"/><FILTER type=\"reverb\" "))
        << clip;
    EXPECT_GT(clip.indexOf("<FILTER type=\"chorus\" "), clip.indexOf("id=\"0/1f4\"/>")) << clip;
    EXPECT_TRUE(clip.endsWith("id=\"0/1f5\"/></CLIP>")) << clip; // the ids in their text form
    std::unique_ptr<XmlElement> midi(edit->getTrack(1)->getClip(0)->createXml());
    const String midiText = toText(*midi);
    EXPECT_TRUE(midiText.contains("<FILTER type=\"delay\" ") && midiText.contains("id=\"520\"/>")) << midiText;
}

TEST(ClipFiltersTest, AFilterInAClipsChainIsFoundOnTheClipsTrackAndRemovedUndoably)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit(clipFilterEdit);
    auto* one = edit->getTrack(0)->getClip(0);
    auto& list = *one->getFilterList();

    EXPECT_EQ(edit->getTrackIndexOfFilter(AudioFilter::findFilterWithId(500)), 0);
    EXPECT_EQ(edit->getTrackIndexOfFilter(AudioFilter::findFilterWithId(510)), 0);
    EXPECT_TRUE(edit->getTrack(0)->containsFilter(AudioFilter::findFilterWithId(501)));
    EXPECT_FALSE(edit->getTrack(1)->containsFilter(AudioFilter::findFilterWithId(501)));
    EXPECT_EQ(edit->getTrackIndexOfFilter(AudioFilter::findFilterWithId(520)), -1); // only kept

    edit->getUndoManager().beginNewTransaction("remove");
    edit->removeFilter(AudioFilter::findFilterWithId(500));
    EXPECT_EQ(idsOf(list), (std::vector<int> { 501 }));
    EXPECT_EQ(idsOf(*edit->getTrack(0)->getClip(1)->getFilterList()), (std::vector<int> { 510 }));
    EXPECT_EQ(edit->getTrack(0)->getFilterList().size(), 1);
    EXPECT_TRUE(edit->hasChangedSinceSaved());

    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(idsOf(list), (std::vector<int> { 500, 501 })); // back in its place
    EXPECT_EQ(list.getFilter(0)->getOwnerOfList(), one);
    EXPECT_EQ(edit->getTrackIndexOfFilter(list.getFilter(0)), 0);

    ASSERT_TRUE(edit->getUndoManager().redo());
    EXPECT_EQ(idsOf(list), (std::vector<int> { 501 }));
}

TEST(ClipFiltersTest, ClipChainCommandsFindTheClipByIdAndFailWhenItIsGone)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit(clipFilterEdit);
    auto* track = edit->getTrack(0);
    auto& list = *track->getClip(1)->getFilterList();

    // a clip's chain holds five filters
    for (int i = 0; i < 5; ++i)
    {
        edit->getUndoManager().beginNewTransaction("insert");
        list.insertFilter(FilterManager::createNewFilter("reverb"), -1, true);
    }
    EXPECT_EQ(list.size(), 5);
    ASSERT_TRUE(edit->getUndoManager().undo()); // the last accepted one
    EXPECT_EQ(list.size(), 4);

    RemoveFilterCommand remove(list, 0);
    ASSERT_TRUE(remove.perform());
    EXPECT_EQ(list.size(), 3);

    // once the clip has left the edit the command finds no list and changes nothing
    ClipPtr gone(track->getClip(1));
    track->removeClip(gone.get(), false);
    ASSERT_FALSE(track->containsClip(gone.get()));
    EXPECT_FALSE(remove.undo());
    EXPECT_EQ(list.size(), 3);

    // back on a track (as undoing its deletion does), it is found again
    ASSERT_TRUE(edit->getTrack(1)->addClip(gone.get()));
    EXPECT_TRUE(remove.undo());
    EXPECT_EQ(list.size(), 4);
    EXPECT_EQ(list.getTrack(), edit->getTrack(1));
    EXPECT_EQ(edit->getTrackIndexOfFilter(list.getFilter(0)), 1);
}

TEST(ClipFiltersTest, RemovingARackTypeTheEditDoesNotHoldMarksNothing)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit("<EDIT><RACKFILTERS><RACKFILTER id=\"5\" name=\"held\"/></RACKFILTERS></EDIT>");
    pump.advance(300); // the changes of loading are forgiven
    ASSERT_EQ(edit->getNumRackTypes(), 1);
    ASSERT_FALSE(edit->hasChangedSinceSaved());

    RackFilterTypePtr stranger(new RackFilterType(nullptr, edit.get()));
    edit->removeRackType(stranger);
    edit->removeRackType(nullptr);
    EXPECT_EQ(edit->getNumRackTypes(), 1);
    EXPECT_FALSE(edit->hasChangedSinceSaved());
    EXPECT_FALSE(edit->hasStateChanged());

    RackFilterTypePtr held = edit->getRackType(0);
    edit->removeRackType(held);
    EXPECT_EQ(edit->getNumRackTypes(), 0);
    EXPECT_EQ(held->getReferenceCount(), 1); // the edit let go of its reference
    EXPECT_TRUE(edit->hasChangedSinceSaved());
}
