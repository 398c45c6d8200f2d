// The streams against well-known peers on the same data: parsing and writing
// a 10 MB XML document (pugixml, libexpat), compressing and decompressing
// 50 MB through the GZIP streams (zlib's compress2 / uncompress called
// directly), and small buffered reads from a file (fread).
// Prints one ratio line (ours / peer, CPU time, so that a busy machine
// disturbs it less) per comparison after the table.
#include "bench/RatioReporter.h"
#include "library/core/BufferedInputStream.h"
#include "library/core/FileInputStream.h"
#include "library/core/GZIPCompressorOutputStream.h"
#include "library/core/GZIPDecompressorInputStream.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <map>
#include <cstring>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

//==============================================================================
// A document shaped like a large edit: tracks holding clips with attributes
// and a little text, about 10 MB in the written form.
const std::string& xmlDocument()
{
    // Built on the first call and kept for the whole run, so each parser, writer and compressor
    // sees the same bytes. The generator has a fixed seed, which makes the document identical from
    // run to run. Benchmarks call this once before their timed loop so that building it is never
    // timed.
    static const std::string text = [] {
        XmlElement edit("EDIT");
        edit.setAttribute("appVersion", "1.0");
        unsigned seed = 1;
        std::string written;

        // The size is only known after writing the tree, which happens on every twentieth track.
        // The document therefore ends on a multiple of 20 tracks, the first at which the text
        // reaches 10 MB, and may overshoot by part of a batch.
        for (int t = 0; written.size() < 10u << 20; ++t)
        {
            // Track and clip are created with new and handed to their parent through appendChild;
            // nothing in this function deletes them.
            auto* track = new XmlElement("TRACK");
            track->setAttribute("name", (String("Track ") << t).toCString());
            track->setAttribute("colour", "ff8040c0");

            for (int c = 0; c < 200; ++c)
            {
                // Unsigned arithmetic wraps, so the sequence is well defined. The first step gives
                // 1103527590: the name becomes "take 1052", the start 27590 / 7 = 3941.43 and the
                // length 228 / 3 = 76.
                seed = seed * 1103515245u + 12345u;
                auto* clip = new XmlElement("CLIP");
                clip->setAttribute("name", (String("take ") << (int) (seed >> 20)).toCString());
                clip->setAttribute("start", (double) (seed % 100000) / 7.0);
                clip->setAttribute("length", (double) (seed % 977) / 3.0);
                clip->setAttribute("mediaId", "1a2b3c/4d5e6f");
                clip->setAttribute("gain", -3.5);
                // The ampersand and the angle bracket have to be escaped in the written form, so
                // the writers do escaping work and the parsers resolve entities.
                clip->appendTextNode("note & comment <x>");
                track->appendChild(clip);
            }

            edit.appendChild(track);
            if (t % 20 == 19)
                written = edit.toDocumentText(String(), false, true, "UTF-8").toCString();
        }

        return edit.toDocumentText(String(), false, true, "UTF-8").toCString();
    }();
    return text;
}

//==============================================================================
// Both parsers must build the same document before their times mean anything:
// elements, attributes and text nodes are counted in both trees.
struct TreeCounts
{
    long elements = 0, attributes = 0, texts = 0;
    bool operator==(const TreeCounts& o) const
    {
        return elements == o.elements && attributes == o.attributes && texts == o.texts;
    }
};

// Counts the element passed in as well as everything below it, by recursion. A text node is a leaf
// that adds one text and no element.
TreeCounts countOurs(const XmlElement& e)
{
    TreeCounts c;
    if (e.isTextNode())
    {
        c.texts = 1;
        return c;
    }
    c.elements = 1;
    c.attributes = e.countAttributes();
    for (auto* child = e.getFirstChild(); child != nullptr; child = child->getNextSibling())
    {
        const TreeCounts inner = countOurs(*child);
        c.elements += inner.elements;
        c.attributes += inner.attributes;
        c.texts += inner.texts;
    }
    return c;
}

// Counts only what lies below the node, not the node itself. It must therefore be given the
// document, whose child is the root element; given the root, it would report one element fewer
// than countOurs and leave out the root's attributes.
TreeCounts countPugixml(const pugi::xml_node& n)
{
    TreeCounts c;
    for (auto child = n.first_child(); child; child = child.next_sibling())
    {
        // Plain text and CDATA both count as text nodes. Comments, declarations and other kinds
        // are passed over further down.
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
        {
            ++c.texts;
            continue;
        }
        if (child.type() != pugi::node_element)
            continue;
        ++c.elements;
        for (auto a = child.first_attribute(); a; a = a.next_attribute())
            ++c.attributes;
        const TreeCounts inner = countPugixml(child);
        c.elements += inner.elements;
        c.attributes += inner.attributes;
        c.texts += inner.texts;
    }
    return c;
}

/** What each side produced (sizes, sums), by benchmark: compared once the runs are over. */
std::map<std::string, long long>& outcome()
{
    // Reading a key that was never stored inserts 0, so a benchmark left out by a filter shows up
    // as 0 and fails the "greater than 0" part of the checks in printRatios.
    static std::map<std::string, long long> m;
    return m;
}

std::string& agreementLine()
{
    // Stays empty until treesAgree has run, which is how printRatios knows whether there is a line
    // to print.
    static std::string line;
    return line;
}

bool treesAgree()
{
    // The comparison runs once and its result is kept. The benchmarks ask for it before their
    // loops, so neither the two extra parses nor the building of the document falls into a timed
    // round.
    static const bool agree = [] {
        std::unique_ptr<XmlElement> root(XmlParser(String(xmlDocument().c_str())).getDocumentElement());
        pugi::xml_document doc;
        doc.load_buffer(xmlDocument().data(), xmlDocument().size());
        // A null root counts as zero of everything, which cannot equal the counts of a document
        // that pugixml has read.
        const TreeCounts ours = root != nullptr ? countOurs(*root) : TreeCounts();
        const TreeCounts peer = countPugixml(doc);
        char line[300];
        std::snprintf(
            line, sizeof(line),
            "CHECK XML trees (%.1f MB): ours %ld elements, %ld attributes, %ld text nodes; pugixml %ld, %ld, %ld: %s",
            (double) xmlDocument().size() / (1 << 20), ours.elements, ours.attributes, ours.texts, peer.elements,
            peer.attributes, peer.texts, ours == peer ? "equal" : "DIFFERENT");
        agreementLine() = line;
        return ours == peer;
    }();
    return agree;
}

void xmlParseOurs(benchmark::State& state)
{
    // Times for trees that differ would compare different work, so the benchmark is reported as an
    // error instead of being measured.
    if (!treesAgree())
    {
        state.SkipWithError("the trees differ from pugixml's");
        return;
    }
    // Converted once, outside the loop, so that only parsing is timed and not the making of the
    // String.
    const String text(xmlDocument().c_str());
    for (auto _ : state)
    {
        XmlParser parser(text);
        // The unique_ptr frees the tree at the end of each round, so the time covers building and
        // freeing, as the label in printRatios says.
        std::unique_ptr<XmlElement> root(parser.getDocumentElement());
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) xmlDocument().size());
}

void xmlParsePugixml(benchmark::State& state)
{
    if (!treesAgree())
    {
        state.SkipWithError("the trees differ from ours");
        return;
    }
    for (auto _ : state)
    {
        // The document lives for one round only, so its destruction is timed like the freeing of
        // our tree. load_buffer works on its own copy of the text, which leaves the shared string
        // intact for the next round.
        pugi::xml_document doc;
        auto result = doc.load_buffer(xmlDocument().data(), xmlDocument().size());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) xmlDocument().size());
}

void xmlParseExpat(benchmark::State& state)
{
    // Called for its side effect: the document is built here and not inside the first round.
    xmlDocument();
    // Expat builds no tree: the handlers count, so this is its raw scanning speed.
    struct Counts
    {
        long elements = 0, textBytes = 0;
    };
    for (auto _ : state)
    {
        Counts counts;
        // An Expat parser handles one document, so each round creates and frees its own. With a
        // null encoding, Expat goes by the document itself.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &counts);
        XML_SetElementHandler(
            parser, [](void* data, const XML_Char*, const XML_Char**) { ++static_cast<Counts*>(data)->elements; },
            [](void*, const XML_Char*) {});
        // Expat may deliver one piece of text in several calls, for example around an entity, so
        // the handler adds up bytes and does not count calls.
        XML_SetCharacterDataHandler(
            parser, [](void* data, const XML_Char*, int len) { static_cast<Counts*>(data)->textBytes += len; });
        // The last argument marks this as the final piece: the whole document goes in with a
        // single call.
        XML_Parse(parser, xmlDocument().data(), (int) xmlDocument().size(), 1);
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) xmlDocument().size());
}

void xmlWriteOurs(benchmark::State& state)
{
    if (!treesAgree())
    {
        state.SkipWithError("the trees differ from pugixml's");
        return;
    }
    std::unique_ptr<XmlElement> root(XmlParser(String(xmlDocument().c_str())).getDocumentElement());
    // One stream serves all rounds, so the memory it has gained is there for the next one.
    MemoryOutputStream out(16 << 20, 1 << 20);
    for (auto _ : state)
    {
        // Going back to the start makes each round overwrite the previous text instead of
        // appending to it.
        out.setPosition(0);
        root->writeToStream(out, 0);
        benchmark::DoNotOptimize(out.getDataSize());
        outcome()["gzip_compress/ours"] = (long long) out.getPosition();
    }
    // Both writers report the size of the source document, not of their own output, so their byte
    // rates share one base even if their layouts differ a little.
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) xmlDocument().size());
}

void xmlWritePugixml(benchmark::State& state)
{
    struct StringWriter : pugi::xml_writer
    {
        std::string text;
        // pugixml hands over its output in chunks, so each call has to append.
        void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    };

    pugi::xml_document doc;
    doc.load_buffer(xmlDocument().data(), xmlDocument().size());
    StringWriter writer;
    // Room for 16 MB is reserved up front, and clear() in the loop leaves it in place, so the
    // string does not have to grow during the timed rounds.
    writer.text.reserve(16 << 20);
    for (auto _ : state)
    {
        writer.text.clear();
        doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
        benchmark::DoNotOptimize(writer.text.size());
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) xmlDocument().size());
}

// Output pages are touched before timing so neither side pays for first use.
std::string touchedBuffer(size_t size)
{
    std::string out(size, 0);
    // One write every 4096 bytes reaches each 4 KB page; for 50 MB that is 12800 writes. The
    // contents do not matter, since the callers overwrite them.
    for (size_t i = 0; i < size; i += 4096)
        out[i] = 1;
    return out;
}

//==============================================================================
// 50 MB of text-like data that compresses about as well as edit files do.
const std::string& plainData()
{
    static const std::string data = [] {
        const std::string& xml = xmlDocument();
        std::string d;
        d.reserve(50u << 20);
        // Whole copies of the document are appended until the last one is cut to fit, so the size
        // is exactly 52428800 bytes. The copies lie more than 10 MB apart, far beyond deflate's 32
        // KB window, so the repetition does not make the data easier to compress.
        while (d.size() < (50u << 20))
            d.append(xml, 0, std::min(xml.size(), (50u << 20) - d.size()));
        return d;
    }();
    return data;
}

const std::string& compressedData()
{
    static const std::string data = [] {
        // compressBound gives the worst-case size, so compress2 cannot run out of room. It
        // replaces len with the size really used, and the string is then cut to that.
        std::string out(compressBound((uLong) plainData().size()), 0);
        uLongf len = (uLongf) out.size();
        compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(plainData().data()),
                  (uLong) plainData().size(), 6);
        out.resize(len);
        return out;
    }();
    return data;
}

void compressOurs(benchmark::State& state)
{
    plainData();
    // One output block for all rounds, as the peer reuses its buffer.
    MemoryOutputStream out(16 << 20, 1 << 20);
    // Writing a worst-case amount once brings the stream's memory into use before timing, matching
    // the touched buffer that compressZlib writes into.
    const std::string touched = touchedBuffer(compressBound((uLong) plainData().size()));
    if (!out.write(touched.data(), (int) touched.size()))
        state.SkipWithError("the output block could not be touched");
    for (auto _ : state)
    {
        out.setPosition(0);
        {
            // The inner block ends the compressor before the position is read, so anything it
            // still writes on destruction is both timed and counted. Level 6 has to stay equal to
            // the level given to compress2.
            GZIPCompressorOutputStream gz(&out, 6, false);
            if (!gz.write(plainData().data(), (int) plainData().size()) || !gz.flush())
                state.SkipWithError("compression failed");
        }
        benchmark::DoNotOptimize(out.getDataSize());
        outcome()["gzip_compress/ours"] = (long long) out.getPosition();
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) plainData().size());
}

void compressZlib(benchmark::State& state)
{
    std::string out = touchedBuffer(compressBound((uLong) plainData().size()));
    for (auto _ : state)
    {
        // len is the capacity going in and the compressed size coming out. It must be set again
        // each round, or the second round would offer only the space the first one used.
        uLongf len = (uLongf) out.size();
        compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(plainData().data()),
                  (uLong) plainData().size(), 6);
        benchmark::DoNotOptimize(len);
        outcome()["gzip_compress/zlib"] = (long long) len;
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) plainData().size());
}

void decompressOurs(benchmark::State& state)
{
    std::string out = touchedBuffer(plainData().size());
    compressedData();
    for (auto _ : state)
    {
        // Both decompressors read the same stream, made by zlib, so neither depends on what our
        // compressor writes.
        MemoryInputStream source(compressedData().data(), (int64) compressedData().size(), false);
        GZIPDecompressorInputStream in(&source, false);
        int64 total = 0;
        for (;;)
        {
            // Reads at most 1 MB at a time behind what is already there, never past the end of the
            // buffer. With full reads, fifty of them fill it and the next asks for 0 bytes; a
            // result of 0 or less ends the loop.
            const int n = in.read(out.data() + total, (int) std::min<int64>(1 << 20, (int64) out.size() - total));
            if (n <= 0)
                break;
            total += n;
        }
        benchmark::DoNotOptimize(total);
        // Stores the byte count only if size and contents match the original, otherwise -1.
        // printRatios needs a value above 0 that equals zlib's, so wrong bytes of the right length
        // still fail the check.
        outcome()["gzip_decompress/ours"] =
            total == (int64) plainData().size() && std::memcmp(out.data(), plainData().data(), (size_t) total) == 0
                ? (long long) total
                : -1;
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) plainData().size());
}

void decompressZlib(benchmark::State& state)
{
    std::string out = touchedBuffer(plainData().size());
    compressedData();
    for (auto _ : state)
    {
        // uncompress takes the capacity in len and returns the decompressed size there, so it is
        // reset each round.
        uLongf len = (uLongf) out.size();
        uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(compressedData().data()),
                   (uLong) compressedData().size());
        benchmark::DoNotOptimize(len);
        outcome()["gzip_decompress/zlib"] = (long long) len;
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) plainData().size());
}

//==============================================================================
// Small reads (a 4-byte integer at a time) from a 16 MB file.
const std::string& dataFile()
{
    static const std::string path = [] {
        // mkstemp replaces the X characters in place, so the name must be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/bench-streams-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        const std::string& d = plainData();
        // Writes the first 16 MB of the plain data. A short write aborts, because both readers
        // count on the full length.
        if (write(fd, d.data(), 16u << 20) != (ssize_t) (16u << 20))
            std::abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

void smallReadsOurs(benchmark::State& state)
{
    // Creates the file before the clock starts; later calls only return its path.
    dataFile();
    for (auto _ : state)
    {
        // The file is opened anew each round, as in the fread version, with the same 32 KB buffer
        // size. The FileInputStream is handed over here, and nothing in this function deletes it.
        BufferedInputStream in(new FileInputStream(File(dataFile().c_str())), 32768, true);
        long sum = 0;
        // 16 MB is a multiple of 4, so the file holds exactly 4194304 integers with no remainder
        // at the end.
        while (!in.isExhausted())
            sum += in.readInt();
        benchmark::DoNotOptimize(sum);
        outcome()["small_reads/ours"] = sum;
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (16 << 20));
}

void smallReadsFread(benchmark::State& state)
{
    dataFile();
    for (auto _ : state)
    {
        FILE* f = std::fopen(dataFile().c_str(), "rb");
        // setvbuf has to come before the first read; with a null pointer the C library provides
        // the buffer.
        std::setvbuf(f, nullptr, _IOFBF, 32768);
        long sum = 0;
        unsigned char b[4];
        // Builds a little-endian signed integer, so the sums agree only if readInt uses that order
        // too. The bytes 10 00 00 80 (hex) give 0x80000010, which is -2147483632 as an int. The
        // top byte is made unsigned first so that its shift cannot overflow an int.
        while (std::fread(b, 1, 4, f) == 4)
            sum += (int) (b[0] | (b[1] << 8) | (b[2] << 16) | ((unsigned) b[3] << 24));
        std::fclose(f);
        benchmark::DoNotOptimize(sum);
        outcome()["small_reads/fread"] = sum;
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (16 << 20));
}

//==============================================================================
void printRatios(const benchsupport::RatioReporter& reporter)
{
    // The names must match those registered in main letter for letter. The part before the slash
    // selects the check below, and the part after it names the peer in the table.
    const struct
    {
        const char* label;
        const char* ours;
        const char* peer;
    } pairs[] = {
        { "XML parse, tree built and freed, vs pugixml", "xml_parse/ours", "xml_parse/pugixml" },
        { "XML parse, tree built and freed, vs expat (builds no tree)", "xml_parse/ours", "xml_parse/expat_no_tree" },
        { "XML write of the tree vs pugixml", "xml_write/ours", "xml_write/pugixml" },
        { "GZIP compress, level 6, vs zlib compress2", "gzip_compress/ours", "gzip_compress/zlib" },
        { "GZIP decompress vs zlib uncompress", "gzip_decompress/ours", "gzip_decompress/zlib" },
        { "4-byte reads through a 32 KB buffer vs fread", "small_reads/ours", "small_reads/fread" },
    };

    std::printf("\n");
    if (!agreementLine().empty())
        std::printf("%s\n", agreementLine().c_str());
    for (const auto& p : pairs)
    {
        // No ratio line is printed unless the reporter returns a positive value for the pair.
        if (const double ratio = reporter.ratio(p.ours, p.peer, true); ratio > 0)
            std::printf("RATIO %-60s ours/peer %.2f (CPU time)\n", p.label, ratio);
        const std::string kind = std::string(p.ours).substr(0, std::string(p.ours).find('/'));
        auto& o = outcome();
        // The XML pairs keep this check; the other kinds replace it with one on their stored
        // outcomes.
        bench::Check check = bench::Check::of(treesAgree());
        // The division is in integers: a peer size of 5000000 allows a difference below 100000. A
        // missing peer counts as 0, which leaves no room at all, so the check fails.
        if (kind == "gzip_compress") // the same level: sizes within 2 % (the gzip and zlib wrappers differ)
            check = bench::Check::of(o[p.ours] > 0 && std::abs(o[p.ours] - o[p.peer]) < o[p.peer] / 50);
        else if (kind == "gzip_decompress" || kind == "small_reads")
            check = bench::Check::of(o[p.ours] > 0 && o[p.ours] == o[p.peer]);
        if (kind == "gzip_compress" || kind == "gzip_decompress" || kind == "small_reads")
            std::printf("CHECK %s: ours %lld, peer %lld\n", kind.c_str(), o[p.ours], o[p.peer]);
        // For "xml_parse/expat_no_tree" the peer column reads "expat_no_tree".
        reporter.tableRow(p.label, p.ours, p.peer, std::string(p.peer).substr(std::string(p.peer).find('/') + 1), check,
                          false);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("xml_parse/ours", xmlParseOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("xml_parse/pugixml", xmlParsePugixml)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("xml_parse/expat_no_tree", xmlParseExpat)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("xml_write/ours", xmlWriteOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("xml_write/pugixml", xmlWritePugixml)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gzip_compress/ours", compressOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gzip_compress/zlib", compressZlib)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gzip_decompress/ours", decompressOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gzip_decompress/zlib", decompressZlib)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("small_reads/ours", smallReadsOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("small_reads/fread", smallReadsFread)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, since the outcomes and times it prints are filled in by the benchmarks.
    printRatios(reporter);
    benchmark::Shutdown();
    // dataFile() returns the path kept since the file was made, or makes the file now if no small
    // read ran, so the temporary file is gone in either case.
    std::remove(dataFile().c_str());
    return 0;
}
