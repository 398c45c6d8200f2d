/*
 * Checks that filters can be loaded, inserted, removed, saved and sorted without losing their ids,
 * settings or places. Many cases build an edit from a line of XML, take the filter list of a track
 * or of the master, and change it either through the edit's undo manager or by calling perform()
 * and undo() on a command directly. A filter that comes back by redo is a new object rebuilt from
 * saved state, so it is recognised by its id and not by its address. Cases that perform or undo
 * commands make a MessagePump before they build the edit.
 */
#include "tests/filters/FilterChooserDriver.h"
#include "filters/FilterList.h"
#include "filters/FilterSorter.h"
#include "filters/FilterTypes.h"
#include "filters/RackFilterType.h"
#include "library/core/PropertiesFile.h"
#include "misc/AppSettings.h"
#include "filters/ResonantFilter.h"
#include "filters/VolumeAndPanFilter.h"
#include "model/Edit.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <cmath>

using namespace VOKA;
using namespace filtertest;

namespace
{
// XML that does not parse is reported as a failure here, yet an edit is still returned, just
// without any content restored. Callers therefore need no null check, but their later expectations
// may fail as well.
std::unique_ptr<Edit> makeEdit(const char* text = "<EDIT/>")
{
    auto edit = std::make_unique<Edit>(MediaObjectPtr());
    auto e = parse(text);
    EXPECT_NE(e, nullptr);
    if (e != nullptr)
        edit->restoreFromXml(*e);
    return edit;
}

// Round trips compare this text whole, so the order of the attributes and the spelling of each
// number count, not just their values.
String toText(const XmlElement& e) { return e.toDocumentText(String(), true, false, "UTF-8"); }

// The ids come in list order, so comparing two results checks the order of the filters as well as
// which ones are there.
std::vector<int> idsOf(const FilterList& list)
{
    std::vector<int> ids;
    for (int i = 0; i < list.size(); ++i)
        ids.push_back(list.getFilter(i)->getFilterId());
    return ids;
}
} // namespace

// The limit is reached while loading: ids 9000 to 9015 fill the 16 places in file order, and the
// last four elements are left out with one log line each.
TEST(FilterListLimitsTest, TwentyFiltersOnATrackKeepSixteenAndLogTheRest)
{
    String text = "<EDIT><TRACK name=\"busy\">";
    for (int i = 0; i < 20; ++i)
        text += "<FILTER type=\"" + String(i % 2 == 0 ? "reverb" : "volume") + "\" id=\"" + String(9000 + i) + "\"/>";
    text += "</TRACK></EDIT>";
    LogCapture log;
    auto edit = makeEdit(text.toCString());
    auto& list = edit->getTrack(0)->getFilterList();
    ASSERT_EQ(list.size(), 16);
    EXPECT_EQ(list.getFilter(15)->getFilterId(), 9015);
    EXPECT_EQ(log.count("dropped a FILTER"), 4);
    EXPECT_EQ(log.count("track \"busy\""), 4);
    // The four dropped elements are those with i from 16 to 19. Even numbers are reverbs, so 16
    // and 18 account for these two lines.
    EXPECT_EQ(log.count("type \"reverb\""), 2);

    // the limits of each kind of list
    struct Case
    {
        FilterList* list;
        int limit;
    };
    FilterList clipList;
    auto clipEdit = makeEdit("<EDIT><TRACK name=\"a\"/></EDIT>");
    Case cases[] = { { &edit->getMasterFilters(), 4 }, { &list, 16 } };
    for (auto& c : cases)
    {
        // Emptying the list first makes the count start from zero. Two insertions more than the
        // limit are then tried, 6 for the master and 18 for the track, and the surplus ones must
        // be refused by insertFilter itself, without the loader's help.
        c.list->clear();
        for (int i = 0; i < c.limit + 2; ++i)
            c.list->insertFilter(FilterManager::createNewFilter("reverb"), -1, false);
        EXPECT_EQ(c.list->size(), c.limit);
    }
}

TEST(FilterListCommandsTest, InsertUndoRedoAndRemoveKeepIdsSettingsAndPlaces)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/><TRACK name=\"b\"/></EDIT>");
    auto& um = edit->getUndoManager();
    auto& list = edit->getTrack(1)->getFilterList();
    // The indices used below, from 0 to 3, hold only if the list starts out empty.
    list.clear();
    for (int i = 0; i < 3; ++i)
        list.insertFilter(FilterManager::createNewFilter("reverb"), -1, false);

    // This pointer keeps the first object alive to the end. Its address cannot be used again for
    // the filter made by redo, so the later inequality really proves that a new object was built.
    auto added = makeFilter("<FILTER type=\"volume\" volume=\"0.25\" pan=\"0.5\"/>");
    const int id = added->getFilterId();
    // A transaction of its own makes the next undo take back this insertion and leave the three
    // reverbs alone.
    um.beginNewTransaction("insert");
    list.insertFilter(added, -1, true); // -1 appends
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list.getFilter(3), added.get());
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(list.size(), 3);
    ASSERT_TRUE(um.redo());
    auto* back = list.getFilter(3);
    EXPECT_NE(back, added.get());       // a new object ...
    EXPECT_EQ(back->getFilterId(), id); // ... with the same id and settings
    EXPECT_FLOAT_EQ(dynamic_cast<VolumeAndPanFilter*>(back)->getPan(), 0.5f);

    const auto before = idsOf(list);
    um.beginNewTransaction("remove");
    // A filter from the middle is removed on purpose. If undo merely appended it, the order would
    // be first, second, volume, third, and the comparison with the ids taken before would fail.
    list.removeFilter(2, true);
    EXPECT_EQ(list.size(), 3);
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(idsOf(list), before);

    // each command costs 500
    InsertFilterCommand insert(list, FilterManager::createNewFilter("reverb"), 0);
    // Neither command is performed, so the cost has to be known from construction on and the list
    // stays as it was.
    RemoveFilterCommand remove(list, 0);
    EXPECT_EQ(insert.getCostUnits(), 500);
    EXPECT_EQ(remove.getCostUnits(), 500);
}

// Drives one command by hand through perform, undo and two attempts at redo. The middle attempt
// must fail without using up the saved state, or the filter would be lost for the later one.
TEST(FilterListCommandsTest, ARedoIntoAFullListAnswersFalseAndKeepsItsState)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/></EDIT>");
    auto& master = edit->getMasterFilters();
    master.clear();
    auto f = makeFilter("<FILTER type=\"volume\" volume=\"0.5\"/>");
    const int id = f->getFilterId();

    InsertFilterCommand command(master, f, -1);
    ASSERT_TRUE(command.perform());
    ASSERT_TRUE(command.undo());
    // Undo has taken the filter out of the list and left its XML here, which is what the next
    // perform() builds from.
    ASSERT_NE(command.state, nullptr);

    // Four reverbs bring the master list to its limit, so the command has no place left to insert
    // into.
    for (int i = 0; i < 4; ++i)
        master.insertFilter(FilterManager::createNewFilter("reverb"), -1, false);
    EXPECT_FALSE(command.perform()); // the redo finds no room
    ASSERT_NE(command.state, nullptr);
    EXPECT_EQ(AudioFilter::readFilterId(*command.state, 0), id);
    EXPECT_EQ(master.size(), 4);

    // Taking out the last reverb leaves three filters. The command was made with index -1, so its
    // filter is appended and turns up at index 3.
    master.removeFilter(3, false);
    ASSERT_TRUE(command.perform()); // room again: the kept state comes back
    EXPECT_EQ(master.getFilter(3)->getFilterId(), id);
    EXPECT_TRUE(command.undo());
}

// Performing a removal on a frozen track also unfreezes it. Once the track has been deleted, both
// directions must answer false, so a command cannot simply rely on the list it was built with.
TEST(FilterListCommandsTest, CommandsFindTheirListAgainAndUnfreezeATrack)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/><TRACK name=\"b\"/></EDIT>");
    auto* track = edit->getTrack(1);
    auto& list = track->getFilterList();
    list.insertFilter(FilterManager::createNewFilter("volume"), -1, false);
    track->setFrozen(true);
    ASSERT_TRUE(track->isFrozen());
    // The list was not cleared first, so sizes are compared with this value instead of a fixed
    // number. The filter inserted above makes sure that there is something at index 0 to remove.
    const int size = list.size();
    RemoveFilterCommand remove(list, 0);
    EXPECT_TRUE(remove.perform());
    EXPECT_FALSE(track->isFrozen());
    EXPECT_EQ(list.size(), size - 1);
    EXPECT_EQ(remove.removedIndex, 0);
    EXPECT_TRUE(remove.undo());
    EXPECT_EQ(list.size(), size);

    // the track is gone: nothing to do
    edit->deleteTrack(track, false);
    EXPECT_FALSE(remove.perform());
    EXPECT_FALSE(remove.undo());
}

TEST(FilterListLatencyTest, LatencyCountsEnabledFiltersAndDisablingAsksForOneRebuild)
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    // The window counts the change marks, so it has to exist before the filter is switched. The
    // list and the filter are declared after it and are therefore destroyed before it.
    MainWindow window;
    FilterList list;
    VOKA::ReferencePtr<TestFilter> f(new TestFilter(0.005));
    list.insertFilter(f.get(), -1);
    EXPECT_DOUBLE_EQ(list.getTotalLatencySeconds(), 0.005);
    // Read after the insertion, so that a mark made by inserting the filter is not counted as one
    // made by disabling it.
    const int marks = window.getNumEditChangeMarks();
    f->setEnabled(false);
    EXPECT_DOUBLE_EQ(list.getTotalLatencySeconds(), 0.0);
    EXPECT_EQ(window.getNumEditChangeMarks(), marks + 1);
    f->setEnabled(false); // unchanged: nothing
    EXPECT_EQ(window.getNumEditChangeMarks(), marks + 1);
}

TEST(FilterManagerTest, TypesIdsAndRoundTrips)
{
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/></EDIT>");

    // The type is written in capitals here, so matching it must ignore case.
    EXPECT_NE(dynamic_cast<VolumeAndPanFilter*>(makeFilter("<FILTER type=\"VOLUME\"/>").get()), nullptr);
    auto resonant = makeFilter("<FILTER type=\"resonant\" id=\"8101\" q=\"3\" enabled=\"0\"/>");
    ASSERT_NE(dynamic_cast<ResonantFilter*>(resonant.get()), nullptr);
    EXPECT_EQ(resonant->getName(), String("Resonant Filter"));
    EXPECT_FALSE(resonant->isEnabled());

    // round trips of the types built here (resonant written back as read)
    const char* elements[] = {
        "<FILTER type=\"volume\" volume=\"0.25\" pan=\"-0.5\" applyToMidi=\"1\" id=\"0/1fa6\"/>",
        "<FILTER type=\"level\" id=\"0/1fa7\"/>",
        "<FILTER type=\"resonant\" id=\"0/1fa5\" q=\"3\" enabled=\"0\"/>",
    };
    // Each text goes through two full cycles of loading and saving. The second would reveal a
    // value that drifts a little on every save. The first filter is still alive when the second is
    // built from the same id, and that id must be kept.
    for (auto* text : elements)
    {
        auto f = makeFilter(text);
        ASSERT_NE(f, nullptr) << text;
        std::unique_ptr<XmlElement> e(f->createXmlWithId());
        ASSERT_NE(e, nullptr) << text;
        EXPECT_EQ(toText(*e), String(text));
        auto again = FilterManager::createFilterFromXml(*e);
        std::unique_ptr<XmlElement> e2(again->createXmlWithId());
        EXPECT_EQ(toText(*e2), String(text));
    }

    // a FILTER without "volume" plays at 0 dB
    auto noVolume = makeFilter("<FILTER type=\"volume\" pan=\"0.25\"/>");
    EXPECT_NEAR(dynamic_cast<VolumeAndPanFilter*>(noVolume.get())->getVolumeDb(), 0.0f, 1e-4f);

    // an id a track carries is replaced; one of a live filter is kept
    const int trackItem = edit->getTrack(0)->getMediaId().getItemId();
    // Only the bare item number is written as the filter's id below, so the track's own id must
    // have no project part that would set the two apart.
    ASSERT_EQ(edit->getTrack(0)->getMediaId().getProjectId(), 0);
    const String clash = "<FILTER type=\"volume\" id=\"" + String(trackItem) + "\"/>";
    auto fresh = makeFilter(clash.toCString());
    EXPECT_NE(fresh->getFilterId(), trackItem);
    const String kept = "<FILTER type=\"reverb\" id=\"" + String(trackItem) + "\"/>";
    // The same clash with another type: the reverb gets a new id too, so the replacement does not
    // depend on the kind of filter.
    EXPECT_NE(makeFilter(kept.toCString())->getFilterId(), trackItem);
    auto live = makeFilter("<FILTER type=\"volume\" id=\"8102\"/>");
    EXPECT_EQ(live->getFilterId(), 8102);
}

TEST(FilterManagerTest, ResonantFiltersSurviveSavingAnEdit)
{
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"><FILTER type=\"resonant\" id=\"8201\" cutoff=\"440\"/>"
                         "</TRACK></EDIT>");
    auto& list = edit->getTrack(0)->getFilterList();
    ASSERT_EQ(list.size(), 1);
    // The list writes its filters as children of whatever element it is given, so an empty TRACK
    // is enough and child 0 is the resonant filter. Its cutoff is compared as text, just as it was
    // read.
    XmlElement track("TRACK");
    list.addToXml(track);
    ASSERT_NE(track.getChild(0), nullptr);
    EXPECT_EQ(track.getChild(0)->getAttribute("cutoff"), String("440"));
    EXPECT_EQ(AudioFilter::readFilterId(*track.getChild(0), 0), 8201);
}

TEST(FilterManagerTest, TheTypeTreeRacksChooserAndPluginPath)
{
    testsupport::TempHome home;
    auto* manager = FilterManager::getInstance();
    ASSERT_NE(manager, nullptr);
    auto& root = manager->getRoot();
    // An assertion, not an expectation, because index 10 is read below and must exist.
    ASSERT_EQ(root.types.size(), 13u);
    EXPECT_EQ(root.types[0]->uniqueId, String("1_bvxbuiltin"));
    EXPECT_EQ(root.types[10]->typeId, String("sampler"));
    EXPECT_TRUE(root.types[10]->isSynth);

    auto edit = makeEdit("<EDIT><RACKFILTERS><RACKFILTER id=\"a1\" name=\"first\"/>"
                         "<RACKFILTER id=\"b2\" name=\"second\"/></RACKFILTERS></EDIT>");
    ASSERT_EQ(edit->getNumRackTypes(), 2);
    // Rack types belong to an edit, so the folder is filled from this one. It lists them in the
    // opposite order to the edit: the number after RACK__ is the index in the edit, and index 1
    // comes first.
    manager->refreshRackTypes(edit.get());
    auto* racks = manager->getRackFolder();
    ASSERT_NE(racks, nullptr);
    ASSERT_EQ(racks->types.size(), 2u);
    EXPECT_EQ(racks->types[0]->uniqueId, String("RACK__1"));
    EXPECT_EQ(racks->types[1]->uniqueId, String("RACK__0"));
    // The 13 built-in types and the 2 racks; the folder itself is not counted.
    EXPECT_EQ(root.getTotalNumTypes(), 15);

    // choosing, as a user clicks in the chooser
    testsupport::MessagePump pump;
    testsupport::EventSynthesiser input(pump);
    AudioFilterPtr rack;
    {
        // The driver has to be in place before chooseFilterType() is called, since that call
        // returns only with the result. The braces end each driver before the next one is set up.
        filtertest::FilterChooserDriver first(input, "RACK__0");
        rack = manager->chooseFilterType(edit.get());
    }
    ASSERT_NE(rack, nullptr);
    std::unique_ptr<XmlElement> e(rack->createXml());
    EXPECT_EQ(e->getAttribute("type"), String("rack"));
    EXPECT_EQ(RackFilterType::parseId(e->getAttribute("rackType")), edit->getRackType(0)->getId());
    {
        filtertest::FilterChooserDriver volume(input, "1_bvxbuiltin");
        EXPECT_NE(dynamic_cast<VolumeAndPanFilter*>(manager->chooseFilterType(edit.get()).get()), nullptr);
    }
    {
        filtertest::FilterChooserDriver none(input, String());
        EXPECT_EQ(manager->chooseFilterType(edit.get()), nullptr);
    }

    // the plug-in search path
    setAppSetting("pluginSearchPath", "");
    const auto defaults = FilterManager::getPluginSearchPath();
    ASSERT_EQ(defaults.getNumPaths(), 4);
    EXPECT_EQ(defaults[2], File("/usr/lib/vst"));
    FilterManager::setPluginSearchPath(FileSearchPath(String("/opt/plugins")));
    EXPECT_EQ(getAppSetting("pluginSearchPath"), String("/opt/plugins"));
    EXPECT_EQ(FilterManager::getPluginSearchPath().getNumPaths(), 1);
    // Setting a path equal to the default removes the key instead of storing a copy of it.
    FilterManager::setPluginSearchPath(defaults);
    EXPECT_FALSE(getAppSettingsFile().containsKey("pluginSearchPath"));
}

TEST(FilterSorterTest, MasterFiltersFirstThenTracksInOrder)
{
    auto edit = makeEdit("<EDIT><TRACK name=\"0\"><FILTER type=\"reverb\" id=\"7001\"/>"
                         "<FILTER type=\"reverb\" id=\"7002\"/></TRACK><TRACK name=\"1\"/>"
                         "<TRACK name=\"2\"><FILTER type=\"reverb\" id=\"7003\"/></TRACK>"
                         "<MASTERFILTERS><FILTER type=\"reverb\" id=\"7004\"/><FILTER type=\"reverb\" id=\"7005\"/>"
                         "</MASTERFILTERS></EDIT>");
    Array<AudioFilter*> filters;
    // The lookup takes no edit, so it relies on these ids being unique among the filters alive,
    // and on the edit staying alive while the raw pointers are in use.
    for (int id : { 7003, 7002, 7005, 7001, 7004 })
        filters.add(AudioFilter::findFilterWithId(id));
    FilterSorter sorter(edit.get());
    // Both bounds are inclusive, hence size - 1: the five filters are sorted over indices 0 to 4.
    sortElements(sorter, filters.getRawDataPointer(), 0, filters.size() - 1);
    std::vector<int> ids;
    for (auto* f : filters)
        ids.push_back(f->getFilterId());
    // The master's filters lead although MASTERFILTERS is the last element of the edit. Inside
    // each group the order of the list decides, and the track without filters adds nothing.
    EXPECT_EQ(ids, (std::vector<int> { 7004, 7005, 7001, 7002, 7003 }));
}

TEST(FilterManagerTest, ACurveBeyondTheRangeKeepsTheVolumeFilterInRange)
{
    // pan 2 would give gains of 3 and -1
    auto f = makeFilter("<FILTER type=\"volume\" pan=\"0\"><AUTOMATIONCURVE name=\"pan\"><POINT t=\"0\" v=\"2\"/>"
                        "</AUTOMATIONCURVE></FILTER>");
    auto* v = dynamic_cast<VolumeAndPanFilter*>(f.get());
    ASSERT_NE(v, nullptr);
    // The curve's only point lies at time 0, so evaluating it there yields 2, which must be
    // limited to 1. The element set pan to 0, so the 1 can only come from the curve.
    v->updateParametersFromAutomation(0.0);
    EXPECT_FLOAT_EQ(v->getPan(), 1.0f);
    std::unique_ptr<XmlElement> e(v->createXml());
    EXPECT_EQ(e->getAttribute("pan"), String("1"));
}

TEST(FilterListCommandsTest, AFilterBackOnItsTrackShowsTheCurveTheTrackShowedOfIt)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/><TRACK name=\"b\"/></EDIT>");
    auto& um = edit->getUndoManager();
    auto* track = edit->getTrack(1);
    auto& list = track->getFilterList();

    /** The track shows the automated first parameter of the list's last filter. */
    auto showCurveOfLast = [&] {
        // The curve point is added without an undo manager. It is no step of its own, so the next
        // undo still goes straight to the insertion or removal.
        auto* p = list.getFilter(list.size() - 1)->getParameter(0);
        p->getCurve().addPoint(1.0, 0.5f, nullptr);
        track->setShownAutomationParameter(p);
    };
    // Compares addresses of parameters. As a filter put back is a new object, this holds only if
    // the track was pointed to the new filter's parameter. The size is tested first because an
    // empty list would ask for index -1.
    auto showsCurveOfLast = [&] {
        return list.size() > 0
               && track->getShownAutomationParameter() == list.getFilter(list.size() - 1)->getParameter(0);
    };

    // removed, then put back by undo
    list.insertFilter(FilterManager::createNewFilter("delay"), -1, false);
    showCurveOfLast();
    const int removedId = list.getFilter(list.size() - 1)->getFilterId();
    um.beginNewTransaction("remove");
    list.removeFilter(list.size() - 1, true);
    EXPECT_FALSE(showsCurveOfLast());
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(list.getFilter(list.size() - 1)->getFilterId(), removedId);
    EXPECT_TRUE(showsCurveOfLast());

    // inserted, shown, then taken out by undo and put back by redo
    um.beginNewTransaction("insert");
    list.insertFilter(FilterManager::createNewFilter("reverb"), -1, true);
    // The curve is shown after the insertion was recorded, so redo can restore it only if undo
    // noted what the track was showing at that moment.
    showCurveOfLast();
    ASSERT_TRUE(um.undo());
    ASSERT_TRUE(um.redo());
    EXPECT_TRUE(showsCurveOfLast());

    // the master chain shows nothing on a track
    track->setShownAutomationParameter(nullptr);
    InsertFilterCommand insert(edit->getMasterFilters(), FilterManager::createNewFilter("reverb"), -1);
    ASSERT_TRUE(insert.perform());
    EXPECT_EQ(track->getShownAutomationParameter(), nullptr);
}
