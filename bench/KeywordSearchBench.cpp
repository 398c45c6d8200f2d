// 50 000 generated items (names and descriptions from a word list, category
// labels under "cats") in three projects, since a project holds at most
// 19 999 items. Ours: saving (building and writing the keyword index with the
// items), opening a project and reading its index, and queries evaluated on
// the read indexes. The peer: SQLite FTS5 holding the same items with the
// words our index extracts, so both tokenise alike; each query tree is
// written as a MATCH expression (an OR group per expansion, NOT through
// EXCEPT). Before timing, both must give the same items for every query.
//
// Prints ours/SQLite (CPU time) per operation.
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "library/core/BufferedInputStream.h"
#include "library/core/File.h"
#include "library/core/FileInputStream.h"
#include "library/core/MessageManager.h"
#include "model/KeywordIndex.h"
#include "model/Project.h"
#include "model/SearchOperation.h"
#include "model/SelectableUpdateTimer.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
const int numItems = 50000;
const int numProjects = 3;

const char* const wordList[] = { "kick",   "kicks",  "kicking", "snare",   "snares",  "wet",     "dry",   "room",
                                 "hall",   "tight",  "loose",   "car",     "cars",    "taxi",    "auto",  "engine",
                                 "fire",   "truck",  "gun",     "gunshot", "pistol",  "shotgun", "rifle", "door",
                                 "slam",   "creak",  "wind",    "rain",    "thunder", "crowd",   "cheer", "laugh",
                                 "bird",   "dog",    "bark",    "cat",     "glass",   "smash",   "metal", "wood",
                                 "bell",   "church", "water",   "river",   "splash",  "train",   "plane", "jet",
                                 "boat",   "horn",   "brush",   "brushes", "leaf",    "leaves",  "step",  "steps",
                                 "loop",   "hit",    "low",     "high",    "long",    "short",   "close", "distant",
                                 "stereo", "mono",   "take",    "01",      "02",      "03" };
const int numWords = (int) (sizeof(wordList) / sizeof(wordList[0]));

struct Query
{
    const char* label;
    const char* text;
};
const Query queries[] = {
    { "one word", "snare" },    { "inflected word", "kicking" },    { "thesaurus car", "car" },
    { "thesaurus gun", "gun" }, { "all not kick", "all not kick" }, { "or with and", "kick or snare wet" },
};

struct Fixture
{
    std::string folder = bench::scratchPath("keyword_search", "home");
    std::vector<ProjectPtr> projects;
    std::vector<std::unique_ptr<KeywordIndex>> indexes;
    sqlite3* db = nullptr;
    std::vector<std::vector<std::pair<sqlite3_int64, std::string>>> rows;

    Fixture()
    {
        (void) File(String(folder.c_str())).createDirectory();
        setenv("HOME", folder.c_str(), 1);

        std::mt19937 rng(1234);
        auto pick = [&](int n) {
            std::string s;
            for (int i = 0; i < n; ++i)
                s += std::string(i > 0 ? " " : "") + wordList[rng() % numWords];
            return s;
        };

        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE VIRTUAL TABLE fts USING fts5(words); CREATE TABLE items(id INTEGER PRIMARY KEY);",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO fts(rowid, words) VALUES(?, ?)", -1, &insert, nullptr);
        sqlite3_stmt* insertItem = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO items(id) VALUES(?)", -1, &insertItem, nullptr);

        const int perProject = numItems / numProjects + 1;
        rows.resize(numProjects);
        for (int p = 0; p < numProjects; ++p)
        {
            ProjectPtr project(new Project(File(String((folder + "/p" + std::to_string(p) + ".brevalune").c_str()))));
            for (int i = 1; i <= perProject && p * perProject + i <= numItems; ++i)
            {
                const std::string cats = "cat" + std::to_string(rng() % 40);
                auto item =
                    project->addItemWithFilePath("f.wav", "wave", pick(2).c_str(), (pick(4) + "|cats|" + cats).c_str(),
                                                 MediaId(i, project->getProjectId()));

                // the peer holds the very words our index extracts
                StringArray raw;
                item->getKeywords(raw);
                std::string words;
                for (int w = 0; w < raw.size(); ++w)
                {
                    const String n(KeywordIndex::normaliseWord(raw[w]));
                    if (n.isNotEmpty() && !KeywordIndex::isStopWord(n))
                        words += std::string(n.toCString()) + " ";
                }
                const sqlite3_int64 rowid = globalId(p, i);
                rows[(size_t) p].emplace_back(rowid, words);
                sqlite3_bind_int64(insert, 1, rowid);
                sqlite3_bind_text(insert, 2, words.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(insert);
                sqlite3_reset(insert);
                sqlite3_bind_int64(insertItem, 1, rowid);
                sqlite3_step(insertItem);
                sqlite3_reset(insertItem);
            }
            projects.push_back(project);
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(insertItem);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        for (auto& p : projects)
            p->save();
        (void) readIndexes();
    }

    ~Fixture()
    {
        projects.clear();
        sqlite3_close(db);
        (void) File(String(folder.c_str())).deleteRecursively();
    }

    static sqlite3_int64 globalId(int project, int item) { return (sqlite3_int64) project * 100000 + item; }

    bool readIndexes()
    {
        indexes.clear();
        for (auto& p : projects)
        {
            // one buffered reader for the header and the index, as a project reads its file
            auto index = std::make_unique<KeywordIndex>(p->getProjectId());
            BufferedInputStream in(new FileInputStream(p->getProjectFile()), 16384, true);
            in.setPosition(12);
            const int offset = in.readInt();
            in.setPosition(offset);
            if (!index->readFromStream(in))
                return false;
            indexes.push_back(std::move(index));
        }
        return true;
    }

    std::set<sqlite3_int64> ours(const SearchOperation& op) const
    {
        std::set<sqlite3_int64> ids;
        for (int p = 0; p < (int) indexes.size(); ++p)
        {
            Array<MediaId> found;
            indexes[(size_t) p]->search(op, found);
            for (int i = 0; i < found.size(); ++i)
                ids.insert(globalId(p, found[i].getItemId()));
        }
        return ids;
    }

    std::set<sqlite3_int64> peer(const std::string& sql) const
    {
        std::set<sqlite3_int64> ids;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            ids.insert(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        return ids;
    }
};

std::unique_ptr<Fixture> theFixture;
Fixture& fixture()
{
    if (theFixture == nullptr)
        theFixture = std::make_unique<Fixture>();
    return *theFixture;
}

/** A tree as an FTS5 expression; an empty text for a tree that matches nothing. */
std::string toMatch(const SearchOperation* op)
{
    if (op == nullptr || dynamic_cast<const FalseOperation*>(op) != nullptr)
        return std::string();
    if (auto* w = dynamic_cast<const WordMatchOperation*>(op))
        return std::string("\"") + w->word.toCString() + "\"";
    const std::string a = toMatch(op->getLeft()), b = toMatch(op->getRight());
    if (dynamic_cast<const OrOperation*>(op) != nullptr)
        return a.empty() ? b : b.empty() ? a : "(" + a + " OR " + b + ")";
    if (dynamic_cast<const AndOperation*>(op) != nullptr)
        return a.empty() || b.empty() ? std::string() : "(" + a + " AND " + b + ")";
    return std::string();
}

bool hasNot(const SearchOperation* op)
{
    return op != nullptr
           && (dynamic_cast<const NotOperation*>(op) != nullptr || hasNot(op->getLeft()) || hasNot(op->getRight()));
}

/** The query as SQL: parts without NOT as one MATCH, NOT through EXCEPT and
    the operators around it as INTERSECT and UNION. */
std::string toSql(const SearchOperation* op)
{
    if (!hasNot(op))
    {
        const std::string m = toMatch(op);
        return m.empty() ? "SELECT rowid AS id FROM fts WHERE 0"
                         : "SELECT rowid AS id FROM fts WHERE fts MATCH '" + m + "'";
    }
    const auto sub = [](const SearchOperation* o) { return "SELECT id FROM (" + toSql(o) + ")"; };
    if (dynamic_cast<const NotOperation*>(op) != nullptr)
        return "SELECT id FROM items EXCEPT " + sub(op->getLeft());
    if (dynamic_cast<const AndOperation*>(op) != nullptr)
        return sub(op->getLeft()) + " INTERSECT " + sub(op->getRight());
    return sub(op->getLeft()) + " UNION " + sub(op->getRight());
}

void saveOurs(benchmark::State& state)
{
    auto& f = fixture();
    int n = 0;
    for (auto _ : state)
    {
        auto& p = f.projects[(size_t) (n++ % numProjects)];
        p->setDescription(n % 2 ? "a" : "b");
        if (!p->save())
            state.SkipWithError("save failed");
    }
}

/** One project's items in a fresh SQLite store on disk. Without a journal:
    the store is new, nothing in it can be lost; synchronous=FULL makes the
    commit wait until the data is on the disk, as our save's sync does. */
bool writePeerStore(const std::string& path, const std::vector<std::pair<sqlite3_int64, std::string>>& rows)
{
    (void) File(String(path.c_str())).deleteFile();
    sqlite3* disk = nullptr;
    bool ok = sqlite3_open(path.c_str(), &disk) == SQLITE_OK
              && sqlite3_exec(disk,
                              "PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL;"
                              " CREATE VIRTUAL TABLE fts USING fts5(words); BEGIN",
                              nullptr, nullptr, nullptr)
                     == SQLITE_OK;
    sqlite3_stmt* ins = nullptr;
    ok = ok && sqlite3_prepare_v2(disk, "INSERT INTO fts(rowid, words) VALUES(?, ?)", -1, &ins, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < rows.size(); ++i)
    {
        sqlite3_bind_int64(ins, 1, rows[i].first);
        sqlite3_bind_text(ins, 2, rows[i].second.c_str(), -1, SQLITE_STATIC);
        ok = sqlite3_step(ins) == SQLITE_DONE && sqlite3_reset(ins) == SQLITE_OK;
    }
    sqlite3_finalize(ins);
    ok = ok && sqlite3_exec(disk, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    return sqlite3_close(disk) == SQLITE_OK && ok;
}

/** What our save promises, given to the peer: the old store stays whole
    until the new one is on the disk. The new store is built beside it
    (synced at its commit), renamed over it, and the folder synced so the
    rename itself survives a crash. */
bool savePeerStore(const std::string& folder, const std::string& path,
                   const std::vector<std::pair<sqlite3_int64, std::string>>& rows)
{
    const std::string temporary = path + ".new";
    if (!writePeerStore(temporary, rows) || ::rename(temporary.c_str(), path.c_str()) != 0)
        return false;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0)
        ::close(dir);
    return synced;
}

void savePeer(benchmark::State& state)
{
    auto& f = fixture();
    const std::string path = f.folder + "/peer.sqlite";
    int n = 0;
    for (auto _ : state)
    {
        // the same work: index one project's items and replace its store on disk as safely as ours
        if (!savePeerStore(f.folder, path, f.rows[(size_t) (n++ % numProjects)]))
            state.SkipWithError("peer save failed");
    }
}

void openOurs(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
        if (!f.readIndexes())
            state.SkipWithError("reading an index failed");
}

void openPeer(benchmark::State& state)
{
    // Like for like with ours: each project's index in a file of its own,
    // opened and read whole into memory (every block of the FTS5 index, the
    // data any query could need), not just the part one lookup touches.
    auto& f = fixture();
    std::vector<std::string> paths;
    for (int p = 0; p < numProjects; ++p)
    {
        paths.push_back(f.folder + "/peer_open" + std::to_string(p) + ".sqlite");
        if (!writePeerStore(paths.back(), f.rows[(size_t) p]))
            state.SkipWithError("peer store not written");
    }
    int64_t bytes = 0;
    for (auto _ : state)
    {
        for (const auto& path : paths)
        {
            sqlite3* disk = nullptr;
            sqlite3_open_v2(path.c_str(), &disk, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(disk, "SELECT block FROM fts_data", -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                bytes += sqlite3_column_bytes(st, 0);
            sqlite3_finalize(st);
            sqlite3_close(disk);
        }
    }
    benchmark::DoNotOptimize(bytes);
    for (const auto& path : paths)
        (void) File(String(path.c_str())).deleteFile();
}

void queryOurs(benchmark::State& state, const char* text)
{
    auto& f = fixture();
    for (auto _ : state)
    {
        std::unique_ptr<SearchOperation> op(createSearchOperation(text));
        size_t n = 0;
        for (auto& index : f.indexes)
        {
            Array<MediaId> found;
            index->search(*op, found);
            n += (size_t) found.size();
        }
        benchmark::DoNotOptimize(n);
    }
}

void queryPeer(benchmark::State& state, const char* text)
{
    auto& f = fixture();
    std::unique_ptr<SearchOperation> op(createSearchOperation(text));
    const std::string sql = toSql(op.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(f.peer(sql).size());
}
} // namespace

int main(int argc, char** argv)
{
    MessageManager::getInstance();
    new SelectableUpdateTimer();

    // both sides must find the same items before anything is timed
    auto& f = fixture();
    for (const Query& q : queries)
    {
        std::unique_ptr<SearchOperation> op(createSearchOperation(q.text));
        const auto a = f.ours(*op);
        const auto b = f.peer(toSql(op.get()));
        std::printf("%-16s %zu items (SQLite %zu)\n", q.label, a.size(), b.size());
        if (a != b)
        {
            std::fprintf(stderr, "results differ for '%s': %s\n", q.text, toSql(op.get()).c_str());
            return 1;
        }
    }

    benchmark::RegisterBenchmark("save/ours", saveOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/sqlite", savePeer)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("open/ours", openOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("open/sqlite", openPeer)->Unit(benchmark::kMillisecond);
    for (const Query& q : queries)
    {
        benchmark::RegisterBenchmark((std::string("query/ours/") + q.label).c_str(), queryOurs, q.text)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("query/sqlite/") + q.label).c_str(), queryPeer, q.text)
            ->Unit(benchmark::kMicrosecond);
    }

    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%d items in %d projects\n", numItems, numProjects);
    auto ratio = [&](const std::string& label, const std::string& ours, const std::string& peer) {
        if (const double r = reporter.ratio(ours, peer, true); r > 0)
            std::printf("RATIO %-34s ours/sqlite %.2f (CPU time)\n", label.c_str(), r);
        // the queries were checked to give the same items before timing
        reporter.tableRow("keyword " + label, ours, peer, "SQLite FTS5", bench::Check::of(true), false);
    };
    ratio("save (index build and write)", "save/ours", "save/sqlite");
    ratio("open and read the index", "open/ours", "open/sqlite");
    for (const Query& q : queries)
        ratio(std::string("query ") + q.label, std::string("query/ours/") + q.label,
              std::string("query/sqlite/") + q.label);

    theFixture.reset();
    return 0;
}
