// Loads and saves an edit of 64 tracks of 1000 clips each (a quarter of them
// MIDI clips with notes) through the edit model, and parses and writes the
// same file with pugixml and with our bare XML parser and writer.
//
// Prints ours/pugixml (CPU time) for the edit's load and save, and for our
// bare parse and write, so the model's own share of the work shows: work
// that grows with the square of the clips (per-clip id look-ups, clip
// ordering) makes the first pair grow apart from the second.
#include "bench/PeerProcess.h"
#include "bench/BenchTable.h"
#include "bench/RatioReporter.h"
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/SelectableUpdateTimer.h"

#include <pugixml.hpp>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace VOKA;

namespace
{
const int numTracks = 64;
const int clipsPerTrack = bench::sized(1000, 200);
const int projectId = 0x5eed;

/** The scratch folder (also HOME, so settings stay out of the user's), the
    project and the edit item whose file every benchmark reads. */
struct Fixture
{
    std::string folder = bench::scratchPath("edit_file", "home");
    ProjectPtr project;
    MediaObjectPtr item;
    File editFile, pugiCopy, xmlCopy;
    size_t fileSize = 0;

    Fixture()
    {
        if (!File(String(folder.c_str())).createDirectory())
            std::fprintf(stderr, "couldn't make %s\n", folder.c_str());
        setenv("HOME", folder.c_str(), 1);

        project = new Project(File(String((folder + "/bench.brevalune").c_str())));
        project->setProjectId(projectId);
        editFile = File(String((folder + "/Big.bvxedit").c_str()));
        pugiCopy = editFile.getSiblingFile("pugi.bvxedit");
        xmlCopy = editFile.getSiblingFile("xml.bvxedit");
        item = project->addItemWithFilePath(editFile.fullPath, "edit", "Big", String(), MediaId(1, projectId));

        (void) editFile.replaceWithText(String(generateText().c_str()));

        // the file every benchmark reads is the one our writer makes
        Edit edit(item);
        if (edit.save(false, false, true) != 1)
            std::fprintf(stderr, "couldn't write %s\n", editFile.fullPath.toCString());
        fileSize = (size_t) editFile.getSize();
    }

    ~Fixture()
    {
        item = nullptr;
        for (const File& f : { editFile, pugiCopy, xmlCopy, Edit::getTemporaryFileFor(editFile) })
            (void) f.deleteFile();
        (void) File(String(folder.c_str())).deleteRecursively();
    }

    static std::string generateText()
    {
        std::string text = "<EDIT appVersion=\"1.5.0\"><VIEWSTATE viewleft=\"0\" viewright=\"60\"/>"
                           "<TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"4\" denominator=\"4\"/>"
                           "</TEMPOSEQUENCE>";
        char line[512];
        int nextId = 100;
        for (int t = 0; t < numTracks; ++t)
        {
            std::snprintf(line, sizeof(line), "<TRACK name=\"track %d\" mediaId=\"%x/%x\">", t + 1, projectId,
                          nextId++);
            text += line;
            for (int c = 0; c < clipsPerTrack; ++c)
            {
                const bool midi = c % 4 == 3;
                std::snprintf(line, sizeof(line),
                              "<CLIP name=\"clip %d\" type=\"%s\" start=\"%.3f\" length=\"1.5\" offset=\"0.25\" "
                              "mediaId=\"%x/%x\" source=\"%x/%x\">",
                              c, midi ? "midi" : "wave", c * 2.0 + t * 0.001, projectId, nextId++, projectId,
                              2 + c % 50);
                text += line;
                if (midi)
                    text += "<SEQUENCE><NOTE p=\"60\" b=\"0\" l=\"1\"/><NOTE p=\"64\" b=\"1\" l=\"1\"/>"
                            "<NOTE p=\"67\" b=\"2\" l=\"1\"/><NOTE p=\"72\" b=\"3\" l=\"1\"/></SEQUENCE>";
                text += "</CLIP>";
            }
            const int volumeId = nextId++, levelId = nextId++;
            text += "<FILTER type=\"volume\" id=\"" + std::to_string(volumeId) + "\"/><FILTER type=\"level\" id=\""
                    + std::to_string(levelId) + "\"/></TRACK>";
        }
        return text + "</EDIT>";
    }
};

std::unique_ptr<Fixture> theFixture;

Fixture& fixture()
{
    if (theFixture == nullptr)
        theFixture = std::make_unique<Fixture>();
    return *theFixture;
}

void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) fixture().fileSize);
}

//==============================================================================
void editLoadOurs(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
    {
        Edit edit(f.item);
        benchmark::DoNotOptimize(edit.getLength());
    }
    setBytes(state);
}

void xmlParseOurs(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
    {
        XmlParser parser(f.editFile);
        std::unique_ptr<XmlElement> root(parser.getDocumentElement());
        benchmark::DoNotOptimize(root.get());
    }
    setBytes(state);
}

void loadPugixml(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
    {
        pugi::xml_document doc;
        auto result = doc.load_file(f.editFile.fullPath.toCString());
        benchmark::DoNotOptimize(result);
    }
    setBytes(state);
}

void editSaveOurs(benchmark::State& state)
{
    auto& f = fixture();
    Edit edit(f.item);
    for (auto _ : state)
    {
        if (edit.save(false, false, true) != 1)
        {
            state.SkipWithError("the edit could not be saved");
            break;
        }
    }
    setBytes(state);
}

void xmlWriteOurs(benchmark::State& state)
{
    auto& f = fixture();
    std::unique_ptr<XmlElement> root(XmlParser(f.editFile).getDocumentElement());
    for (auto _ : state)
    {
        if (!root->saveToFile(f.xmlCopy, String(), "UTF-8"))
        {
            state.SkipWithError("the XML could not be written");
            break;
        }
    }
    setBytes(state);
}

void savePugixml(benchmark::State& state)
{
    auto& f = fixture();
    pugi::xml_document doc;
    doc.load_file(f.editFile.fullPath.toCString());
    for (auto _ : state)
    {
        if (!doc.save_file(f.pugiCopy.fullPath.toCString(), "  ", pugi::format_indent, pugi::encoding_utf8))
        {
            state.SkipWithError("pugixml could not write the file");
            break;
        }
    }
    setBytes(state);
}
/** The clips in a file, as pugixml counts its CLIP elements. */
size_t clipElementsIn(const File& file)
{
    pugi::xml_document doc;
    if (!doc.load_file(file.fullPath.toCString()))
        return 0;
    return doc.select_nodes("//CLIP").size();
}

/** Both sides must load and write the whole edit: our edit holds every clip,
    pugixml finds them all in the file, and each side's written file holds
    them all again. */
bool checkSameWork()
{
    auto& f = fixture();
    const size_t expected = (size_t) numTracks * (size_t) clipsPerTrack;
    size_t ours = 0;
    {
        Edit edit(f.item);
        for (int t = 0; t < edit.getNumTracks(); ++t)
            ours += (size_t) edit.getTrack(t)->getNumClips();
        (void) edit.save(false, false, true);
    }
    const size_t theirs = clipElementsIn(f.editFile);
    {
        pugi::xml_document doc;
        doc.load_file(f.editFile.fullPath.toCString());
        doc.save_file(f.pugiCopy.fullPath.toCString(), "  ", pugi::format_indent, pugi::encoding_utf8);
    }
    const size_t oursWritten = clipElementsIn(f.editFile), theirsWritten = clipElementsIn(f.pugiCopy);
    const bool same = ours == expected && theirs == expected && oursWritten == expected && theirsWritten == expected;
    std::printf("clips: %zu expected; our edit loads %zu, pugixml parses %zu; written again: ours %zu, pugixml %zu: "
                "%s\n",
                expected, ours, theirs, oursWritten, theirsWritten, same ? "same work" : "NOT the same work");
    return same;
}
} // namespace

int main(int argc, char** argv)
{
    // As at start-up: the registry of selectables exists before any selectable.
    MessageManager::getInstance();
    new SelectableUpdateTimer();

    for (auto [name, fn] : { std::pair { "load/edit", editLoadOurs }, std::pair { "load/xml_parse", xmlParseOurs },
                             std::pair { "load/pugixml", loadPugixml }, std::pair { "save/edit", editSaveOurs },
                             std::pair { "save/xml_write", xmlWriteOurs }, std::pair { "save/pugixml", savePugixml } })
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    const bool same = checkSameWork();
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nedit file: %d tracks x %d clips, %.1f MB\n", numTracks, clipsPerTrack,
                (double) fixture().fileSize / (1 << 20));
    const struct
    {
        const char* label;
        const char* ours;
        const char* peer;
    } pairs[] = {
        { "edit load (parse and restore) vs pugixml parse", "load/edit", "load/pugixml" },
        { "bare XML parse vs pugixml parse", "load/xml_parse", "load/pugixml" },
        { "edit save (build and write) vs pugixml write", "save/edit", "save/pugixml" },
        { "bare XML write vs pugixml write", "save/xml_write", "save/pugixml" },
    };
    // CPU time: on a shared machine it is steadier than the wall clock.
    for (const auto& p : pairs)
    {
        if (const double ratio = reporter.ratio(p.ours, p.peer, true); ratio > 0)
            std::printf("RATIO %-50s ours/peer %.2f (CPU time)\n", p.label, ratio);
        reporter.tableRow(p.label, p.ours, p.peer,
                          std::string(p.peer) == "load/pugixml" ? "pugixml parse" : "pugixml write",
                          bench::Check::of(same), false);
    }

    theFixture.reset();
    return 0;
}
