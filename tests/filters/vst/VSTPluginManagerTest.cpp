/*
 * Runs plug-in scans over folders filled with small test plug-ins and checks what they leave
 * behind. A scan walks the search path, takes unchanged files from the XML cache, has the others
 * examined in a child process, and turns the answers into a tree of types, a new cache, an ignored
 * list and alerts. The tests read those results back through the manager, the filter tree, the log
 * and the files on disk. The manager's static settings, the scripted alert buttons and the
 * collected start-up messages are shared state, so a test sets them before it scans and empties
 * them between scans.
 */
#include "filters/FilterManager.h"
#include "filters/FilterTypes.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "tests/filters/vst/VstTestSupport.h"

#include <algorithm>
#include <fstream>

#include <sys/stat.h>

using namespace VOKA;
using namespace vsttest;

namespace
{
// Fixture for the scan tests. It records the start-up messages, which is how a test tells a file
// examined in a child from one taken from the cache.
class VSTScanTest : public VstTest
{
protected:
    // Filled by the handler installed in SetUp and emptied by examined(), so its content covers
    // the time since that last call.
    std::vector<std::string> messages;

    void SetUp() override
    {
        VstTest::SetUp();
        // The handler is static and captures this fixture, so TearDown has to take it out again
        // before the fixture is destroyed.
        VSTPluginManager::setStartupMessageHandler([this](const String& m) { messages.push_back(m.toCString()); });
    }

    void TearDown() override
    {
        // Removed before the base class tears down, so that a late message cannot reach a fixture
        // that is going away.
        VSTPluginManager::setStartupMessageHandler(nullptr);
        VstTest::TearDown();
    }

    /** The files examined in the child since the last call, by name. */
    std::vector<std::string> examined()
    {
        std::vector<std::string> names;
        // The prefix is 31 characters long, counting the line break and the opening quote, and 4
        // more characters follow the name. A message for Gain therefore has 39 characters, and
        // substr(31, 4) gives the name. Other start-up messages are passed over.
        for (auto& m : messages)
            if (m.rfind("searching for plug-in filters\n\"", 0) == 0)
                names.push_back(m.substr(31, m.size() - 31 - 4));
        // Emptying the list here makes the next call report one scan alone. Some tests call this
        // just to discard what an earlier scan said.
        messages.clear();
        return names;
    }

    // The target's file name may differ from the test plug-in's own name. Ids, sorting and the
    // ignored list go by the target, so one binary can play several plug-ins.
    File plug(const std::string& plugin, const File& target) { return copyTo(testPluginPath(plugin), target); }

    // Parses the cache file on disk rather than asking the manager, so a test sees what the next
    // scan would read. The caller owns the element and checks it for null.
    std::unique_ptr<XmlElement> readCache()
    {
        XmlParser parser(manager().getCacheFile());
        return std::unique_ptr<XmlElement>(parser.getDocumentElement());
    }

    /** A tree of test plug-ins, with things a scan must pass over. */
    File makeFixture()
    {
        // Each entry stands for one rule of the walk: a bundle folder counts as one plug-in, a
        // plain subfolder becomes a branch, and one shell file yields two types.
        const File plugs = folder("plugs");
        plug("Gain", plugs.getChildFile("Gain.so"));
        plug("Tone", plugs.getChildFile("tone.so"));
        plug("Synth", plugs.getChildFile("Synth.so"));
        plug("DupA", plugs.getChildFile("Bundle.vst/Bundle.so"));
        plug("Shell", plugs.getChildFile("Sub/Shell.so"));
        // Working plug-ins are put inside the .app and .vst3 folders on purpose: if the walk
        // entered either one, extra types would turn up and the counts would fail.
        plug("Gain", plugs.getChildFile("Thing.app/Inside.so"));
        plug("Gain", plugs.getChildFile("Thing.vst3/Inside3.so"));
        EXPECT_TRUE(plugs.getChildFile("Empty").createDirectory());
        // Broken.so has the right extension but cannot be loaded, so it is examined and then
        // ignored. The two text files below fail on their names and must not reach a child, nor
        // the ignored list.
        EXPECT_TRUE(plugs.getChildFile("Broken.so").replaceWithText("not a shared object"));
        EXPECT_TRUE(plugs.getChildFile("notes.txt").replaceWithText("never examined"));
        EXPECT_TRUE(plugs.getChildFile("Gain.so.txt").replaceWithText("never examined"));
        return plugs;
    }
};
} // namespace

TEST_F(VSTScanTest, AScanFindsEveryPluginSortedAndWritesTheCacheNewestFirst)
{
    const File plugs = makeFixture();
    scan(plugs);

    // Fields are name, uid in hex, kind and file name. The root's types come first in name order,
    // then those of the subfolder.
    const std::vector<std::string> expected {
        "Bundle|42764470|effect|Bundle.vst", "Gain|4276476e|effect|Gain.so",   "Synth|4276476e|synth|Synth.so",
        "tone|4276476e|synth|tone.so",       "Shell One|1a2b|effect|Shell.so", "Shell Two|3c4d|effect|Shell.so",
    };
    // Gain, Synth and tone share one uid in the test build: the later ones are renumbered
    auto lines = typeLines();
    // Fatal on a mismatch, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // The name and everything from the second bar onwards are compared, which leaves out the
        // uid. For Gain that means "Gain" and "|effect|Gain.so", since the renumbered uids depend
        // on where the files lie.
        const auto name = expected[i].substr(0, expected[i].find('|'));
        EXPECT_EQ(lines[i].substr(0, lines[i].find('|')), name);
        EXPECT_EQ(lines[i].substr(lines[i].find('|', lines[i].find('|') + 1)),
                  expected[i].substr(expected[i].find('|', expected[i].find('|') + 1)));
    }
    std::vector<int> uids;
    for (int i = 0; i < manager().getNumTypes(); ++i)
        uids.push_back(manager().getType(i)->getUid());
    // Sorting puts equal uids next to each other, and adjacent_find sees duplicates only between
    // neighbours. Zero is checked separately because a lookup for uid 0 must find nothing.
    std::sort(uids.begin(), uids.end());
    EXPECT_EQ(std::adjacent_find(uids.begin(), uids.end()), uids.end()) << "every uid distinct";
    EXPECT_EQ(std::count(uids.begin(), uids.end(), 0), 0);

    ASSERT_EQ(manager().getRoot().subDirectories.size(), 1u) << "the empty folder is dropped, .app/.vst3 not entered";
    EXPECT_EQ(String(manager().getRoot().subDirectories[0]->name), String("Sub"));
    EXPECT_EQ(getAppSetting("ignoredVSTFiles"), String("Broken.so")) << "only plug-in candidates are examined";

    auto cache = readCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->getTagName(), String("VSTINFO"));
    EXPECT_EQ(cache->getAttributeInt("version"), 2);
    // Four types of the root plus one SUBDIR element for the subfolder. The two shell types are
    // counted inside that element.
    ASSERT_EQ(cache->countChildren(), 5);
    // The cache lists types in the opposite order to the tree, so the last one found comes first.
    // The fifth child, the subfolder, is checked further down.
    const char* reversed[] = { "tone", "Synth", "Gain", "Bundle" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cache->getChild(i)->getAttribute("name"), String(reversed[i]));
    const XmlElement* gain = cache->getChild(2);
    std::vector<std::string> attributes;
    // Walks the attributes in stored order, so the comparison fixes their sequence as well as
    // their names.
    for (auto* a = gain->getFirstAttribute(); a != nullptr; a = a->next)
        attributes.push_back(a->name.toCString());
    EXPECT_EQ(attributes, (std::vector<std::string> { "file", "filetime", "name", "uid", "synth" }));
    EXPECT_EQ(gain->getAttribute("file"), plugs.getChildFile("Gain.so").fullPath);
    // The file time is kept as milliseconds in hex. This is the value that decides whether a later
    // scan may use the entry.
    EXPECT_EQ(gain->getAttribute("filetime"),
              String::toHex(plugs.getChildFile("Gain.so").getLastModificationTime().toMilliseconds()));
    EXPECT_EQ(cache->getChild(3)->getAttribute("file"), plugs.getChildFile("Bundle.vst").fullPath)
        << "a bundle's type names its folder";
    const XmlElement* sub = cache->getChild(4);
    EXPECT_EQ(sub->getTagName(), String("SUBDIR"));
    EXPECT_EQ(sub->getAttribute("name"), String("Sub"));
    ASSERT_EQ(sub->countChildren(), 2);
    // The newest-first order holds inside a subfolder too, so the shell's second type precedes its
    // first.
    EXPECT_EQ(sub->getChild(0)->getAttribute("name"), String("Shell Two"));
    EXPECT_EQ(sub->getChild(0)->getAttribute("shell"), String("1"));
}

TEST_F(VSTScanTest, TheTreeBecomesFilterTypesAndLookupsFindShellSubPlugins)
{
    const File plugs = makeFixture();
    // This test goes in through FilterManager, as the application does, so the search path has to
    // be set before its scan.
    FilterManager::setPluginSearchPath(FileSearchPath(plugs.fullPath));
    auto* filters = FilterManager::getInstance();
    ASSERT_NE(filters, nullptr);
    filters->scanForPlugins();

    std::vector<std::string> names, ids;
    // The root also holds filters of other kinds, so the list is narrowed to the plug-ins.
    for (auto& t : filters->getRoot().types)
        if (t->typeId == "vst")
        {
            names.push_back(t->name.toCString());
            ids.push_back(t->uniqueId.toCString());
            EXPECT_TRUE(t->isPlugin);
        }
    // The display name and the id are separate: tone gains a "(synth)" suffix in its name but not
    // in its id. Synth is a synth too, yet its name stays as it is.
    EXPECT_EQ(names, (std::vector<std::string> { "Bundle", "Gain", "Synth", "tone (synth)" }));
    EXPECT_EQ(ids, (std::vector<std::string> { "Bundle", "Gain", "Synth", "tone" }));
    const FilterSubset* sub = nullptr;
    for (auto& f : filters->getRoot().folders)
        if (f->name == "Sub")
            sub = f.get();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->types.size(), 2u);
    // Two types from one file cannot share the file's name as their id, so the uid is added in hex
    // after a colon.
    EXPECT_EQ(sub->types[0]->uniqueId, String("Shell:1a2b"));
    EXPECT_EQ(sub->types[1]->uniqueId, String("Shell:3c4d"));

    // The lookup ignores case, as the lower-case "shell" shows. With a uid after the colon it
    // picks that one type; without one it gives the last type of the file.
    auto* one = VSTPluginType::findTypeForIdString("shell:1a2b");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getUid(), 0x1a2b);
    EXPECT_EQ(one->getName(), String("Shell One"));
    auto* last = VSTPluginType::findTypeForIdString("Shell");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getUid(), 0x3c4d) << "the file's last type";
    EXPECT_EQ(VSTPluginType::findTypeForIdString(""), nullptr);
    // The file exists but has no type with uid 9. The lookup returns null instead of falling back
    // to another type of the same shell.
    EXPECT_EQ(VSTPluginType::findTypeForIdString("Shell:9"), nullptr);
    EXPECT_EQ(VSTPluginType::findTypeForUid(0), nullptr);
    EXPECT_EQ(VSTPluginType::findTypeForUid(0x3c4d), last);

    // a shell sub-plug-in opens as itself
    VSTPluginType::Ptr held = one;
    // The counted pointer keeps the type alive while its instance is open. The effect must report
    // 0x1a2b, the uid of the chosen type and not that of the other type in the same file.
    int isNew = 0;
    AEffect* effect = held->createInstance(&isNew, nullptr);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->uniqueID, 0x1a2b);
    held->releaseInstance(effect, nullptr);
    // A released instance is kept as a spare for a while. Closing the unused ones now lets the
    // unload be checked without running the timer.
    manager().closeUnusedPluginsNow();
    EXPECT_FALSE(isLoaded(plugs.getChildFile("Sub/Shell.so").fullPath.toCString()));
}

TEST_F(VSTScanTest, UnchangedFilesComeFromTheCacheChangedOnesAndShellsAreExaminedAgain)
{
    const File plugs = folder("plugs");
    const File gain = plug("Gain", plugs.getChildFile("Gain.so"));
    plug("Shell", plugs.getChildFile("Shell.so"));
    plug("DupA", plugs.getChildFile("Other.so"));
    scan(plugs);
    // Children may finish in any order, so the names are sorted before they are compared.
    auto first = examined();
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string> { "Gain", "Other", "Shell" }));

    scan(plugs);
    // Gain and Other match their cached file times and start no child. A shell is examined on each
    // scan even when its file is unchanged.
    EXPECT_EQ(examined(), (std::vector<std::string> { "Shell" }));
    // Two ordinary plug-ins and the two types of the shell.
    EXPECT_EQ(manager().getNumTypes(), 4);

    // Moves the file time five seconds on without touching the content. The difference from the
    // cached time is enough to have the file examined again.
    ASSERT_TRUE(gain.setLastModificationTime(Time(gain.getLastModificationTime().toMilliseconds() + 5000)));
    scan(plugs);
    auto third = examined();
    std::sort(third.begin(), third.end());
    EXPECT_EQ(third, (std::vector<std::string> { "Gain", "Shell" }));
    EXPECT_EQ(manager().getNumTypes(), 4);
}

TEST_F(VSTScanTest, WithoutScanningAtStartupTheCacheAloneIsUsedButOnlyForFilesOfTheWalkedFolder)
{
    const File plugs = folder("plugs");
    plug("Gain", plugs.getChildFile("Gain.so"));
    plug("Shell", plugs.getChildFile("Sub/Shell.so"));
    // A real, loadable plug-in outside the walked folder: if it is refused below, that is because
    // of where it lies and not because it is missing or broken.
    const File elsewhere = plug("DupA", File(home.file("elsewhere/Evil.so").c_str()));
    scan(plugs);
    examined();

    // From here on the cache is the sole source of types, until its version is changed further
    // down.
    setAppSettingBool("scanFiltersAtStartup", false);
    scan(plugs);
    EXPECT_TRUE(examined().empty()) << "no child runs";
    EXPECT_EQ(typeLines().size(), 2u) << "a shell from the cache alone gives its first entry";

    // a cache naming a file outside the folder, or a missing one, loads neither
    auto cache = std::unique_ptr<XmlElement>(XmlParser(manager().getCacheFile()).getDocumentElement());
    ASSERT_NE(cache, nullptr);
    // Three ways to name a file that must not be used: one outside the folder, one that does not
    // exist, and one that starts with the folder's path as text but leaves it through "..".
    for (const String& path :
         { elsewhere.fullPath, plugs.getChildFile("Missing.so").fullPath, plugs.fullPath + "/../elsewhere/Evil.so" })
    {
        auto* evil = new XmlElement("VST");
        evil->setAttribute("file", path);
        evil->setAttribute("name", "Evil");
        // A uid that no test plug-in here uses, so finding it later would prove that a planted
        // entry got in.
        evil->setAttribute("uid", 777);
        cache->prependChild(evil);
    }
    ASSERT_TRUE(cache->saveToFile(manager().getCacheFile(), String(), "UTF-8"));
    scan(plugs);
    EXPECT_TRUE(examined().empty());
    for (auto& line : typeLines())
        EXPECT_EQ(line.find("Evil"), std::string::npos) << line;
    EXPECT_EQ(VSTPluginType::findTypeForUid(777), nullptr);

    // a cache of an older version is not used: the disk is
    cache->setAttribute("version", 1);
    // Scanning at start-up is still switched off. A cache with the wrong version counts as no
    // cache, so both files are examined in spite of the setting.
    ASSERT_TRUE(cache->saveToFile(manager().getCacheFile(), String(), "UTF-8"));
    scan(plugs);
    auto fromDisk = examined();
    std::sort(fromDisk.begin(), fromDisk.end());
    EXPECT_EQ(fromDisk, (std::vector<std::string> { "Gain", "Shell" }));
}

TEST_F(VSTScanTest, FilesSharingOneUidAreRenumberedAndOneFileReachedTwiceIsDroppedSilently)
{
    const File plugs = folder("plugs");
    const File a = plug("DupA", plugs.getChildFile("DupA.so"));
    const File b = plug("DupB", plugs.getChildFile("DupB.so"));
    // The same folder is on the path twice, so both files are reached twice. A repeated file must
    // not be mistaken for a clash of uids.
    FileSearchPath path(plugs.fullPath);
    path.add(plugs);
    manager().scanForPlugins(path);

    ASSERT_EQ(manager().getNumTypes(), 2);
    auto* first = VSTPluginType::findTypeForIdString("DupA");
    auto* second = VSTPluginType::findTypeForIdString("DupB");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getUid(), 0x42764470);
    // The replacement uid is the hash code of the second file's path, raised by one while it is 0
    // or equals the uid already taken. A hash of 0 would give 1, and a hash of 0x42764470 would
    // give 0x42764471.
    int expected = b.fullPath.hashCode();
    while (expected == 0 || expected == 0x42764470)
        ++expected;
    EXPECT_EQ(second->getUid(), expected) << "the second found gets its path's hash code";

    int reports = 0;
    for (auto& line : log.lines())
        if (line.rfind("The following VST plugins didn't have unique IDs:", 0) == 0)
        {
            // One report names both files, the one that keeps its uid first and the renumbered one
            // after it, with "\r\n" between the lines.
            ++reports;
            EXPECT_EQ(line, "The following VST plugins didn't have unique IDs:\r\n"
                                + std::string(a.fullPath.toCString()) + "\r\n" + b.fullPath.toCString());
        }
    EXPECT_EQ(reports, 1) << "the second walk of the same folder reports nothing more";
}

// Only the plug-in that really hangs gets a short time-out: however slow a
// busy machine makes the good ones, they answer within the product's.
TEST_F(VSTScanTest, PluginsThatCrashOrHangWhileExaminedLeaveTheHostRunningAndAreIgnored)
{
    VSTPluginManager::setScanTimeoutMsForFileName("HangOnOpen.so", 500);
    const File plugs = folder("plugs");
    const File crash = plug("CrashOnOpen", plugs.getChildFile("CrashOnOpen.so"));
    const File hang = plug("HangOnOpen", plugs.getChildFile("HangOnOpen.so"));
    plug("NullEntry", plugs.getChildFile("NullEntry.so"));
    plug("Gain", plugs.getChildFile("Gain.so"));
    // One answer for the crash warning and one for the hang warning. NullEntry shows no alert and
    // needs none.
    AlertWindow::queueScriptedButton("ok");
    AlertWindow::queueScriptedButton("ok");

    scan(plugs);
    examined();

    EXPECT_EQ(typeLines().size(), 1u);
    EXPECT_NE(VSTPluginType::findTypeForIdString("Gain"), nullptr);
    StringArray ignored;
    ignored.tokenise(getAppSetting("ignoredVSTFiles").toCString(), ",", "");
    std::vector<std::string> names;
    // The saved list may have a blank after each comma, so the pieces are trimmed before they are
    // sorted and compared.
    for (int i = 0; i < ignored.size(); ++i)
        names.push_back(ignored[i].trim().toCString());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "CrashOnOpen.so", "HangOnOpen.so", "NullEntry.so" }));
    EXPECT_TRUE(log.contains("! VST plugin crashed last time: " + std::string(crash.fullPath.toCString())));
    EXPECT_TRUE(log.contains("! VST plugin crashed last time: " + std::string(hang.fullPath.toCString())));
    // A time-out earns a second examination with no other child running. The plug-in hangs again
    // there, and then it is treated like one that crashed.
    EXPECT_TRUE(log.contains("! VST plugin ran past the time-out, examined again on its own: "
                             + std::string(hang.fullPath.toCString())));
    EXPECT_FALSE(log.contains("examined again on its own: " + std::string(crash.fullPath.toCString())))
        << "a crash is judged at once";
    EXPECT_FALSE(log.contains("NullEntry.so\"")) << "a plug-in without an instance is only ignored";
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 2);
    for (int i = 0; i < 2; ++i)
    {
        auto alert = AlertWindow::getScriptedAlertShown(i);
        EXPECT_EQ(alert.title, String("VST Plugin Warning"));
        EXPECT_TRUE(alert.message.startsWith("The VST Plugin \"" + String(plugs.fullPath)));
        ASSERT_EQ(alert.buttonTexts.size(), 1);
        EXPECT_EQ(alert.buttonTexts[0], String("ok"));
    }
    EXPECT_FALSE(manager().getStateFile().exists()) << "the crash marker is gone after each file";

    // ignored files are not examined again
    AlertWindow::clearScriptedAlertsShown();
    // The three bad files are skipped by name and Gain comes from the cache, so no child starts
    // and no alert appears.
    scan(plugs);
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
    EXPECT_TRUE(examined().empty());
}

TEST_F(VSTScanTest, AChildAnswerThatIsTooLongMalformedOrAboutAnotherFileGivesNoType)
{
    const File gain = plug("Gain", folder("plugs").getChildFile("Gain.so"));
    struct Case
    {
        const char* program;
        VSTPluginManager::Examination outcome;
    };
    // The outcome tells how the child ended, not whether it found anything. echo ends normally
    // with text that is no scanner answer, false ends with an error status, and a program that
    // cannot be started leaves the file unexamined.
    for (const Case c : { Case { "/bin/echo", VSTPluginManager::Examination::answered },
                          Case { "/bin/false", VSTPluginManager::Examination::crashed },
                          Case { "/no/such/scanner", VSTPluginManager::Examination::notExamined } })
    {
        SCOPED_TRACE(c.program);
        VSTPluginManager::setScannerProgram(File(c.program));
        auto outcome = VSTPluginManager::Examination::crashed;
        EXPECT_TRUE(VSTPluginManager::examineInChildProcess(gain, outcome).empty());
        EXPECT_EQ(outcome, c.outcome);
    }

    // a child that answers more than the cap, or answers for another file
    const File script(home.file("chatty.sh").c_str());
    {
        // The script's second argument is the file to examine, so its answer is valid XML about
        // the right file. The padding alone takes it past the size cap, which leaves size as the
        // one ground for refusing it. The inner block closes the stream before the script is run.
        std::ofstream out(script.fullPath.toCString(), std::ios::trunc);
        out << "#!/bin/sh\necho '<VSTSCAN><VST file=\"'\"$2\"'\" name=\"G\" uid=\"5\"/>'\n"
            << "head -c " << VSTPluginManager::maxScannerAnswerBytes << " /dev/zero | tr '\\0' ' '\n"
            << "echo '</VSTSCAN>'\n";
    }
    // A newly written file has no execute permission, and the scanner could not be started without
    // it.
    ASSERT_EQ(chmod(script.fullPath.toCString(), 0700), 0);
    VSTPluginManager::setScannerProgram(script);
    auto outcome = VSTPluginManager::Examination::crashed;
    EXPECT_TRUE(VSTPluginManager::examineInChildProcess(gain, outcome).empty());
    // Too long an answer yields no types but still counts as answered, so the plug-in is not taken
    // for one that crashed.
    EXPECT_EQ(outcome, VSTPluginManager::Examination::answered);
    EXPECT_TRUE(log.contains("! VST scanner answered too much for " + std::string(gain.fullPath.toCString())));

    // Well-formed, but about another file. An answer is accepted only for the file that was asked
    // about.
    const String other = "<VSTSCAN><VST file=\"/tmp/Other.so\" name=\"x\" uid=\"5\"/></VSTSCAN>";
    EXPECT_TRUE(VSTPluginType::readScannerAnswer(other, gain).empty());
    EXPECT_TRUE(VSTPluginType::readScannerAnswer("<VSTSCAN><VST file=", gain).empty());
    EXPECT_TRUE(VSTPluginType::readScannerAnswer("", gain).empty());
    // The control case: the same shape with the right path gives one type, so the refusals above
    // are not due to the format.
    const String good = "<VSTSCAN><VST file=\"" + gain.fullPath + "\" name=\"G\" uid=\"5\" synth=\"1\"/></VSTSCAN>";
    auto types = VSTPluginType::readScannerAnswer(good, gain);
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0]->getUid(), 5);
    EXPECT_TRUE(types[0]->isSynth());
}

TEST_F(VSTScanTest, ACrashMarkerNamingAnExistingFileIgnoresItOthersAreDeletedSilently)
{
    const File plugs = folder("plugs");
    const File gain = plug("Gain", plugs.getChildFile("Gain.so"));
    // A scan leaves this file behind if the host dies while a plug-in is being examined. The test
    // writes it by hand to play the start after such a crash.
    const File marker = manager().getStateFile();
    ASSERT_TRUE(marker.getParentDirectory().createDirectory());

    struct Case
    {
        std::string text;
        bool ignored;
    };
    // Blanks and the line break around a path are trimmed, so the first case still names Gain.so.
    // The last case names it too, but 2100 trailing blanks make the marker too long to be
    // accepted. Gone.so does not exist, so there is nothing to ignore.
    for (const Case& c : { Case { "  " + std::string(gain.fullPath.toCString()) + "\n", true },
                           Case { home.file("plugs/Gone.so"), false }, Case { "", false },
                           Case { std::string(gain.fullPath.toCString()) + std::string(2100, ' '), false } })
    {
        SCOPED_TRACE(c.text.substr(0, 60));
        // Each case has to start from the same ignored list. The first one puts Gain.so on it, and
        // the later ones would then find no type.
        setAppSetting("ignoredVSTFiles", "");
        manager().setIgnoredFilesText("");
        AlertWindow::clearScriptedAlertsShown();
        AlertWindow::queueScriptedButton("ok");
        ASSERT_TRUE(marker.replaceWithText(c.text.c_str()));
        scan(plugs);
        // The marker goes whether or not it was believed, otherwise the same warning would come
        // back at each start.
        EXPECT_FALSE(marker.exists());
        EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), c.ignored ? 1 : 0);
        EXPECT_EQ(manager().getIgnoredFilesText(), String(c.ignored ? "Gain.so" : ""));
        EXPECT_EQ(manager().getNumTypes(), c.ignored ? 0 : 1);
        // A case without an alert leaves its button in the queue. Dropping it keeps it from
        // answering an alert of a later case.
        AlertWindow::clearScriptedKeys();
    }
    EXPECT_TRUE(log.contains("! VST plugin crashed last time: " + std::string(gain.fullPath.toCString())));
}

TEST_F(VSTScanTest, IgnoredFilesAreTrimmedDeduplicatedAndAddingSavesAtOnce)
{
    // The blank entry is dropped, and A.SO counts as a repeat of a.so because names are compared
    // without regard to case. The first spelling is the one kept.
    manager().setIgnoredFilesText("a.so, , b.so, A.SO");
    EXPECT_EQ(getAppSetting("ignoredVSTFiles"), String("a.so,b.so"));
    EXPECT_EQ(manager().getIgnoredFilesText(), String("a.so, b.so"));

    // Just the file name goes on the list, and the file need not exist.
    manager().addToIgnoredFiles(File("/somewhere/c.so"));
    // Reads the settings file itself, since the in-memory setting would not show whether the
    // change had been saved.
    std::ifstream in(home.file("Library/Preferences/BrevaluneSettings"), std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("a.so, b.so, c.so"), std::string::npos) << "on disk without waiting";

    // a new manager reads the setting back
    VSTPluginManager::resetForTesting();
    EXPECT_EQ(manager().getIgnoredFilesText(), String("a.so, b.so, c.so"));
}

TEST_F(VSTScanTest, ARescanLeavesALiveInstanceWorkingUntilItIsGivenBack)
{
    const File plugs = folder("plugs");
    const std::string path = plug("Gain", plugs.getChildFile("Gain.so")).fullPath.toCString();
    scan(plugs);

    // The counted pointer plays the part of a filter that goes on using its type while rescans
    // replace the tree.
    VSTPluginType::Ptr type = VSTPluginType::findTypeForIdString("Gain");
    ASSERT_NE(type, nullptr);
    AEffect* effect = type->createInstance(nullptr, nullptr);
    ASSERT_NE(effect, nullptr);

    scan(plugs);
    scan(plugs);
    // The old type is now alive only through the pointer held here. Its library must stay loaded,
    // because the open instance still runs code from it.
    EXPECT_NE(VSTPluginType::findTypeForIdString("Gain"), type.get()) << "the tree holds new types";
    EXPECT_TRUE(isLoaded(path));

    float left[4] = { 1, 2, 3, 4 }, right[4] = { 4, 3, 2, 1 };
    float* channels[] = { left, right };
    effect->setParameter(effect, 0, 0.5f);
    // The same buffers serve as input and output. With the parameter at 0.5 the samples are
    // halved, so the 4 at left[3] and the 4 at right[0] both become 2.
    effect->processReplacing(effect, channels, channels, 4);
    EXPECT_EQ(left[3], 2.0f);
    EXPECT_EQ(right[0], 2.0f);

    // The instance goes back before the pointer is cleared, as the type is what takes it back.
    type->releaseInstance(effect, nullptr);
    type = nullptr; // the filter lets go of its type too
    EXPECT_TRUE(isLoaded(path)) << "the spare waits for the close timer";
    // Lets the close timer run. By then neither the instance nor the type is in use, so the
    // library is unloaded.
    pump.advance(1000);
    EXPECT_FALSE(isLoaded(path));
    EXPECT_TRUE(log.contains("VST closed: Gain"));
}

TEST_F(VSTScanTest, TheCrashMarkerNamesExactlyTheFileBeingExaminedAndNothingFromTheCache)
{
    const File plugs = folder("plugs");
    plug("Gain", plugs.getChildFile("Gain.so"));
    plug("Tone", plugs.getChildFile("Tone.so"));
    scan(plugs);
    examined();

    // a stand-in child that notes what the marker says while it runs
    const File seen(home.file("seen.txt").c_str());
    const File script(home.file("scanner.sh").c_str());
    {
        std::ofstream out(script.fullPath.toCString(), std::ios::trunc);
        // Each run appends the marker's content and then a bar with a line break. The file
        // seen.txt therefore counts the children as well as recording which path each was given.
        out << "#!/bin/sh\ncat '" << manager().getStateFile().fullPath.toCString() << "' >> '"
            << seen.fullPath.toCString() << "'\necho '|' >> '" << seen.fullPath.toCString() << "'\necho '<VSTSCAN/>'\n";
    }
    ASSERT_EQ(chmod(script.fullPath.toCString(), 0700), 0);
    VSTPluginManager::setScannerProgram(script);
    // A marker left from an earlier run, naming a file that is gone. It must be removed before the
    // scan writes its own, or the old path would show up in the record.
    ASSERT_TRUE(manager().getStateFile().replaceWithText("/a/stale/path/that/is/gone.so"));

    // A new file is the one thing the cache does not know, so exactly one child should run.
    plug("DupA", plugs.getChildFile("New.so"));
    scan(plugs);
    EXPECT_EQ(seen.readAsString(), plugs.getChildFile("New.so").fullPath + "|\n")
        << "one path, only for the file examined; the unchanged ones came from the cache";
    EXPECT_FALSE(manager().getStateFile().exists());
}

// A plug-in slowed past the time-out once (a busy machine, or the scan's own
// other children) is examined again on its own and kept: only one that runs
// past it twice is ignored for good.
TEST_F(VSTScanTest, APluginThatRunsPastTheTimeOutOnlyOnceIsKept)
{
    const File plugs = folder("plugs");
    const File slow = plug("Gain", plugs.getChildFile("Slow.so"));
    const File firstRun(home.file("first-run").c_str());
    const File script(home.file("scanner.sh").c_str());
    {
        std::ofstream out(script.fullPath.toCString(), std::ios::trunc);
        // The first run leaves a file behind and then sleeps far beyond the time-out; the second
        // run finds that file and answers at once. With exec the sleep takes the place of the
        // shell, so ending the child ends the sleep and leaves no process over.
        out << "#!/bin/sh\nif [ ! -e '" << firstRun.fullPath.toCString() << "' ]; then\n  : > '"
            << firstRun.fullPath.toCString() << "'\n  exec sleep 60\nfi\n"
            << "echo '<VSTSCAN><VST file=\"'\"$2\"'\" name=\"Slow\" uid=\"77\"/></VSTSCAN>'\n";
    }
    ASSERT_EQ(chmod(script.fullPath.toCString(), 0700), 0);
    VSTPluginManager::setScannerProgram(script);
    // Much shorter than the 60 seconds of sleep, yet long enough for a small shell script to start
    // and answer on the second run.
    VSTPluginManager::setScanTimeoutMsForFileName("Slow.so", 2500);

    scan(plugs);

    EXPECT_TRUE(firstRun.exists()) << "the first run was cut off";
    // Two runs of the child give a single start-up message for the file.
    EXPECT_EQ(examined(), (std::vector<std::string> { "Slow" }));
    // The script answers with the decimal uid 77, which is 4d in hex. It gives no synth attribute,
    // so the type is an effect.
    ASSERT_EQ(typeLines(), (std::vector<std::string> { "Slow|4d|effect|Slow.so" }));
    EXPECT_EQ(manager().getIgnoredFilesText(), String());
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
    EXPECT_TRUE(log.contains("examined again on its own: " + std::string(slow.fullPath.toCString())));
    EXPECT_FALSE(log.contains("! VST plugin crashed last time"));
}

// Several files examined at once give what one after another gives: the same
// tree, the same cache file byte for byte, the same ignored files, alerts and
// start-up messages, with crashing, hanging and empty plug-ins among them.
TEST_F(VSTScanTest, AParallelScanGivesTheSameTreeCacheIgnoredFilesAndMessagesAsOneFileAtATime)
{
    const File plugs = folder("plugs");
    plug("Gain", plugs.getChildFile("Gain.so"));
    plug("HangOnOpen", plugs.getChildFile("HangOnOpen.so"));
    EXPECT_TRUE(plugs.getChildFile("Broken.so").replaceWithText("not a shared object"));
    plug("CrashOnOpen", plugs.getChildFile("Sub/CrashOnOpen.so"));
    plug("Shell", plugs.getChildFile("Sub/Shell.so"));
    plug("NullEntry", plugs.getChildFile("Sub/Deeper/NullEntry.so"));
    plug("Gain", plugs.getChildFile("Sub/Deeper/Deep.so"));
    plug("CrashOnOpen", plugs.getChildFile("Sub/Deeper/CrashOnOpen.so")); // ignored by name already

    // The scanner starts under the sanitisers, and a crash report read out with
    // its source lines takes longer than the whole examination: reports here
    // keep bare addresses. The hanging plug-in never answers, so any short
    // time-out ends it the same way.
    const File scanner(home.file("scanner.sh").c_str());
    {
        std::ofstream out(scanner.fullPath.toCString(), std::ios::trunc);
        // The option is added after whatever the environment already sets. "$@" passes the scanner
        // its arguments unchanged, even paths with blanks.
        out << "#!/bin/sh\nASAN_OPTIONS=\"$ASAN_OPTIONS:symbolize=0\" UBSAN_OPTIONS=\"$UBSAN_OPTIONS:symbolize=0\" "
               "exec '"
            << BREVALUNE_VST_SCANNER << "' \"$@\"\n";
    }
    ASSERT_EQ(chmod(scanner.fullPath.toCString(), 0700), 0);

    // Everything a scan leaves that must not depend on how many children run at once.
    struct Outcome
    {
        std::vector<std::string> types, examined, alerts;
        std::string cache, ignored;
    };
    // Scans the same files from a fresh start with the given number of parallel children, and
    // returns the result for comparison. The files are not rewritten between runs, so their times
    // in the two caches can match.
    auto run = [&](int parallel) {
        VSTPluginManager::resetForTesting();
        VSTPluginManager::setScannerProgram(scanner);
        VSTPluginManager::setMaxParallelExaminations(parallel);
        VSTPluginManager::setScanTimeoutMsForFileName("HangOnOpen.so", 100);
        // The ignored list and the cache both outlive the manager. Left in place, they would let
        // the second run skip the bad files and take the good ones from the cache, and it would
        // compare nothing.
        manager().setIgnoredFilesText(String());
        (void) manager().getCacheFile().deleteFile();
        AlertWindow::clearScriptedAlertsShown();
        AlertWindow::queueScriptedButton("ok");
        AlertWindow::queueScriptedButton("ok");
        // Throws away messages collected before this scan, so that the outcome holds those of this
        // run alone.
        examined();

        scan(plugs);

        Outcome o;
        o.types = typeLines();
        o.examined = examined();
        for (int i = 0; i < AlertWindow::getNumScriptedAlertsShown(); ++i)
            o.alerts.push_back(AlertWindow::getScriptedAlertShown(i).message.toCString());
        o.cache = manager().getCacheFile().readAsString().toCString();
        o.ignored = manager().getIgnoredFilesText().toCString();
        EXPECT_FALSE(manager().getStateFile().exists());
        return o;
    };

    const Outcome one = run(1);
    const Outcome several = run(4);

    // Gain, the two types of Shell, and the copy of Gain named Deep.so.
    EXPECT_EQ(one.types.size(), 4u) << ::testing::PrintToString(one.types);
    for (const char* name : { "Broken.so", "HangOnOpen.so", "CrashOnOpen.so", "NullEntry.so" })
        EXPECT_NE(one.ignored.find(name), std::string::npos) << name << " in " << one.ignored;
    // One alert for the hanging file and one for the crashing name. The second CrashOnOpen.so has
    // the same file name, so it is already ignored and raises no alert even with several children
    // at work.
    EXPECT_EQ(one.alerts.size(), 2u);
    EXPECT_EQ(several.types, one.types);
    EXPECT_EQ(several.examined, one.examined);
    EXPECT_EQ(several.alerts, one.alerts);
    EXPECT_EQ(several.ignored, one.ignored);
    EXPECT_EQ(several.cache, one.cache);
    // Two buttons were queued per run and all are used up, so no alert was missing in either run.
    EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0);
}

//==============================================================================
namespace
{
/** Nothing names the scanner: it is found as the application finds it. */
class ScannerBesideTheProgramTest : public VSTScanTest
{
protected:
    // Set in the constructor because the test framework calls SetUp after construction.
    ScannerBesideTheProgramTest() { nameScanner = false; }
};
} // namespace

TEST_F(ScannerBesideTheProgramTest, TheScannerBesideTheProgramFindsTheInstalledPlugins)
{
    // The expected place is worked out from the running executable, not from the current folder,
    // so the test can be started from anywhere.
    const File beside = File::getExecutableFile().getSiblingFile("brevalune-vst-scanner");
    EXPECT_EQ(VSTPluginManager::getScannerProgram(), beside);
    ASSERT_TRUE(beside.existsAsFile()) << "the build copies the scanner beside the tests";

    const File plugs = folder("plugs");
    plug("Gain", plugs.getChildFile("Gain.so"));
    const char* const reverb = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";
    // The installed plug-in is optional. Where it exists it is copied into the test folder, so the
    // scan does not walk the system folder and pick up others.
    const bool haveReverb = File(reverb).existsAsFile();
    if (haveReverb)
        copyTo(reverb, plugs.getChildFile("DragonflyRoomReverb-vst.so"));

    FilterManager::setPluginSearchPath(FileSearchPath(plugs.fullPath));
    auto* filters = FilterManager::getInstance();
    ASSERT_NE(filters, nullptr);
    filters->scanForPlugins();

    std::vector<std::string> ids;
    for (auto& t : filters->getRoot().types)
        if (t->typeId == "vst")
            ids.push_back(t->uniqueId.toCString());
    std::vector<std::string> expected { "Gain" };
    if (haveReverb)
        expected.insert(expected.begin(), "DragonflyRoomReverb-vst");
    EXPECT_EQ(ids, expected) << ::testing::PrintToString(log.lines());
    // A scanner that fails to start would leave the file list short without saying why; checking
    // the log shows that cause directly.
    for (auto& line : log.lines())
        EXPECT_EQ(line.find("VST scanner could not be started"), std::string::npos) << line;
    // Comes after the checks on Gain, so those count on each machine. The skip just records that
    // the larger plug-in was not there to try.
    if (!haveReverb)
        GTEST_SKIP() << reverb << " needs dragonfly-reverb-vst; only the test plug-in was scanned";
}
