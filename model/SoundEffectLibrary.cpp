/*
 * Turns tab-separated sound listings into library project files and prints progress, duplicates
 * and failures to standard output. buildSoundEffectLibraries finds the listings and passes each
 * one's text on to be built into a project. Each remaining line is parsed once, in the
 * SoundEffectListing constructor, and the later steps only read the resulting fields. Its key
 * decides whether the line is new, and a new line becomes a wave item. The two category tables and
 * the "catAB" words put on items must agree, because the project stores both.
 */
#include "model/SoundEffectLibrary.h"

#include "library/core/OwningArray.h"
#include "library/core/StringArray.h"
#include "model/MediaHistory.h"
#include "model/Project.h"

#include <cstdio>
#include <vector>

using namespace VOKA;

namespace
{
// The position in this array is the first digit of a category code, so changing the order changes
// the meaning of codes already used in listings and saved projects.
const char* const topLevelNames[10] = { "The Elements",   "Animals",    "Backgrounds", "Human Sounds", "Industry",
                                        "General Sounds", "Technology", "Cars",        "Transport",    "Warfare" };

// Rows follow topLevelNames and columns are the second digit: code 37 is row 3, column 7, "Human
// Sounds/Sports and Games".
const char* const subNames[10][10] = {
    { "Misc. Elements", "Water", "Underwater", "Oceans", "Rivers", "Wind", "Earth Movement", "Fire", "Thunder",
      "Rain" },
    { "Misc. Animals", "Farm Animals", "Horses", "Marine Mammals", "Wild Mammals", "Cats", "Dogs",
      "Amphibians and Reptiles", "Birds", "Insects" },
    { "Misc. Backgrounds", "Jungle and Swamps", "Desert and Arctic", "Forest and Rural", "City Skylines",
      "Shops and Markets", "Traffic", "Public Places - Ext", "Public Places - Int", "Private Places - Int" },
    { "Misc. Human Sounds", "Individual Voices", "Babies and Children", "Crowd Reactions", "General Crowds - Int",
      "General Crowds - Ext", "Broadcasts", "Sports and Games", "Body Sounds", "Footsteps and Clothes" },
    { "Misc. Industrial", "Factory - Ext", "Factory - Int", "Construction - General", "Construction Equipment", "Tools",
      "Drills and Servos", "Gears and Ratchets", "Motors and Machinery", "Clockwork" },
    { "Misc. Effects", "Creaks and Squeaks", "Glass and Ceramics", "Wood", "Metal", "Misc. Materials", "Air",
      "Doors and Lifts", "Electronic Sounds", "Comedy and Music" },
    { "Misc. Electronics", "Recording Equipment", "Office Equipment", "Switches and Clicks", "Arcing and Sparking",
      "Buzzers and Bells", "Horns and Sirens", "Domestic Appliances", "Telephones", "Communications" },
    { "Misc. Cars", "Tyres", "General Car Effects", "Antique Cars", "Cars 1946-1980", "Small Cars 1980 onwards",
      "Large Cars 1980 onwards", "Car Interiors", "Car Doors", "Special Cars" },
    { "Misc. Transport", "Non-motorised Vehicles", "Motorcycles", "Lorries and Buses", "Military Vehicles", "Trains",
      "Aircraft - prop", "Aircraft - jet", "Helicopters", "Boats and Ships" },
    { "Misc. War Effects", "Hand Weapons", "Misc. Gun Effects", "Antique Guns", "Handguns", "Rifles and Shotguns",
      "Machine Guns", "Cannon", "Rockets", "Explosions and Impact" },
};

// The whole line goes to standard output at once, so that a report read
// through a pipe never has half a line.
void printLine(const String& text)
{
    std::fputs((text + "\n").toCString(), stdout);
    // Output to a pipe is normally held in a buffer; without the flush a reader would see the
    // report late.
    std::fflush(stdout);
}

// Each end is tested on its own, so the quotes need not match and one missing at either end does
// no harm. The second test looks at the already shortened text, so a lone quote gives an empty
// string.
String withoutOneQuotePair(const String& text)
{
    String s(text);
    if (s.startsWithChar('"') || s.startsWithChar('\''))
        s = s.substring(1);
    if (s.endsWithChar('"') || s.endsWithChar('\''))
        s = s.withoutLastChars(1);
    return s;
}

// Only an empty field takes the fallback: "0" stays 0.
int numberOr(const String& text, int fallback) { return text.isEmpty() ? fallback : text.toInt(); }

// Pads a one-digit code to match the table's two digits: "7" adds " cat07" and "42" adds " cat42".
// An empty code adds nothing. The leading space separates the words, and addSoundEffectItem trims
// the first one off.
void addCategoryWord(String& categories, const String& code)
{
    if (code.length() >= 2)
        categories << " cat" << code;
    else if (code.length() == 1)
        categories << " cat0" << code;
}
} // namespace

//==============================================================================
String getTabSeparatedField(const String& line, int index)
{
    // Skips one tab per index, then takes the text up to the next tab. For "a", "b", "c" joined by
    // tabs and index 1, start becomes 2, end is 3 and the result is "b".
    int start = 0;
    for (int i = 0; i < index; ++i)
    {
        const int tab = line.indexOfChar(start, '\t');
        if (tab < 0)
            return String();
        start = tab + 1;
    }
    // The last field has no tab after it and runs to the end of the line.
    const int end = line.indexOfChar(start, '\t');
    return (end < 0 ? line.substring(start) : line.substring(start, end)).trim();
}

SoundEffectListing::SoundEffectListing(const String& rawLine)
{
    // Doubled quotes are halved first, so that stripping one quote from each end leaves the inner
    // ones: "Door ""slam"" 2" ends as Door "slam" 2.
    const String line(rawLine.replaceAll("\"\"", "\"", true));

    name = withoutOneQuotePair(getTabSeparatedField(line, 0));
    description = withoutOneQuotePair(getTabSeparatedField(line, 1));

    // "2:35" gives 2 * 60 + 35 = 155 seconds; without a colon the field is taken as seconds.
    const String length(getTabSeparatedField(line, 2));
    if (length.containsChar(':'))
        lengthSeconds = length.beforeFirstOccurrence(":", false, false).trim().toInt() * 60.0
                        + length.afterFirstOccurrence(":", false, true).trim().toInt();
    else
        lengthSeconds = length.toInt();

    // Spaces are dropped, so "CD 12" and "CD12" count as the same disc in the key below.
    cdName = getTabSeparatedField(line, 3).replaceAll(" ", "", true);
    if (cdName.isNotEmpty())
    {
        track = numberOr(getTabSeparatedField(line, 4), 1);
        index = numberOr(getTabSeparatedField(line, 5), 1);
    }

    addCategoryWord(categories, getTabSeparatedField(line, 7));
    addCategoryWord(categories, getTabSeparatedField(line, 8));

    fileStem = getTabSeparatedField(line, 9).toLowerCase();

    // A CD position identifies a sound whatever its name: disc CD12, track 3, index 1 hashes
    // "CD12x3x1". Without a disc, name and description stand in. The String copy keeps << from
    // changing cdName itself.
    if (cdName.isEmpty())
        key = (name + description).hashCode();
    else
        key = (String(cdName) << "x" << track << "x" << index).hashCode();
}

String SoundEffectListing::toReportLine() const
{
    return String(name) << " - " << description << "  cd " << cdName << "/" << track << "/" << index;
}

String getSoundEffectCategoryTable()
{
    String table;
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b)
            table << "cat" << a << b << "=" << topLevelNames[a] << "/" << subNames[a][b] << ";";
    return table;
}

int getSoundEffectLibraryProjectId(const String& name)
{
    // Folds the upper half of the hash into the lower and keeps 15 bits, so different names can
    // share an id. A hash of 0x00010001 folds to 0 and takes the replacement value.
    const int h = name.hashCode();
    const int id = (h ^ (h >> 16)) & 0x7fff;
    // 0 means "no project" and would never be saved: take a value the
    // formula cannot give instead
    return id != 0 ? id : 0x8000;
}

//==============================================================================
void addSoundEffectItem(const SoundEffectListing& line, Project& project)
{
    if (line.fileStem.isEmpty())
        return;

    // The stem gets a fixed ending: "ab01" refers to "ab014.wav".
    auto item = project.addItemWithFilePath(line.fileStem + "4.wav", "wave", line.name, line.description,
                                            project.createNewItemId());
    if (item == nullptr)
        return;

    if (line.cdName.isNotEmpty())
    {
        MediaHistory history;
        history.addFromCDIndex(0, line.cdName, line.track, line.index);
        item->setHistory(history);
    }
    if (line.categories.isNotEmpty())
        item->setCategories(line.categories.trim());
    item->setLength(line.lengthSeconds);
}

void buildSoundEffectLibraryProject(const String& name, int projectId, const File& projectFile,
                                    const String& listingText)
{
    // When the old file cannot be deleted, nothing is built from this listing.
    if (projectFile.exists() && !projectFile.deleteFile())
    {
        printLine("!!!couldn't delete file!!!");
        return;
    }

    // The project is made here rather than listed by the manager: listing a
    // new file can meet an id the user already lists, whose question box
    // would wait forever in a tool without a user interface, and the list
    // belongs to the user, not to this tool.
    ProjectPtr project(new Project(projectFile));
    if (!project->isValid() || project->isReadOnly())
    {
        printLine("!!!couldn't create the project file!!!");
        return;
    }

    project->setProjectId(projectId);
    project->setName(name);
    project->setCategory("sound effect library");
    project->setDataBlockText("categories", getSoundEffectCategoryTable());

    // Trimming comes before the blank check so that lines of spaces or tabs go too. Trailing tabs
    // lost here don't matter, as missing fields read as empty.
    StringArray lines;
    lines.addLinesOf(listingText.toCString());
    lines.trimAll();
    lines.removeBlank(false);

    std::vector<SoundEffectListing> added;
    added.reserve((size_t) lines.size());
    for (int i = 0; i < lines.size(); ++i)
    {
        const SoundEffectListing line(lines[i]);

        bool duplicate = false;
        // The first line with a key wins. Only the hashes are compared, and since kept keys are
        // unique, at most one earlier line can match.
        for (auto earlier = added.rbegin(); earlier != added.rend(); ++earlier)
        {
            if (earlier->key == line.key)
            {
                printLine(earlier->toReportLine());
                printLine(line.toReportLine());
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            continue;

        // The line is remembered even when it has no file stem and so yields no item.
        added.push_back(line);
        addSoundEffectItem(line, *project);
    }

    project->save();
    project->unload();
}

void buildSoundEffectLibraries(const String& listingDir, const String& projectDir)
{
    OwningArray<File> listings;
    File(listingDir).findChildFiles(listings, false, true, "*.txt");

    for (int i = listings.size(); --i >= 0;)
    {
        const File& listing = *listings[i];
        printLine(String::repeat("-", 69));
        printLine(listing.fullPath);

        // The project name, and with it the id, stops at the first dot of the file name, while the
        // project file is named from the file name without its extension.
        const String name(listing.getFileName().beforeFirstOccurrence(".", false, false));
        const File projectFile(File(projectDir).getChildFile(listing.getFileNameWithoutExtension() + ".brevalune"));
        buildSoundEffectLibraryProject(name, getSoundEffectLibraryProjectId(name), projectFile, listing.readAsString());
    }
    listings.clear(true);
}
