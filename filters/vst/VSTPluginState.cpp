// What the plug-in filter keeps of a plug-in's state: its FILTER element,
// bank and program data (the 'CcnK' formats, embedded in the element and
// written to .fxb/.fxp files), chunks and programs. Bank and program data
// come from files and pasted edits: every count and size is checked against
// the bytes there are before anything is read.
#include "filters/vst/VSTPlugin.h"

#include "library/core/Logger.h"
#include "library/core/Utf8.h"
#include "misc/Utilities.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace VOKA;

namespace
{
// Packs four letters with the first in the highest byte, the order readBE returns them in: "CcnK"
// is 0x43636E4B. The array length of 5 includes the closing NUL, so text of another length does
// not compile.
constexpr uint32 fourCC(const char (&c)[5]) noexcept
{
    return ((uint32) (uint8) c[0] << 24) | ((uint32) (uint8) c[1] << 16) | ((uint32) (uint8) c[2] << 8)
           | (uint32) (uint8) c[3];
}

constexpr uint32 magicCcnK = fourCC("CcnK"), magicKncC = fourCC("KncC");
constexpr uint32 kindFxCk = fourCC("FxCk"), kindFPCh = fourCC("FPCh"), kindFxBk = fourCC("FxBk"),
                 kindFBCh = fourCC("FBCh"), kindhCPF = fourCC("hCPF"), kindhCBF = fourCC("hCBF");

// Seven 4-byte fields make 28 bytes. A program adds a 28-byte name, giving 56; a bank adds 128
// bytes, giving 156. The chunk forms append a 4-byte chunk size, which is why that size is found
// at headerSize - 4.
constexpr int64 programHeaderSize = 56, programChunkHeaderSize = 60, bankHeaderSize = 156, bankChunkHeaderSize = 160;

// Working byte by byte gives the same result on any host byte order and needs no alignment, so p
// may point anywhere in a file's data.
uint32 readBE(const uint8* p) noexcept
{
    return ((uint32) p[0] << 24) | ((uint32) p[1] << 16) | ((uint32) p[2] << 8) | (uint32) p[3];
}

void writeBE(uint8* p, uint32 v) noexcept
{
    p[0] = (uint8) (v >> 24);
    p[1] = (uint8) (v >> 16);
    p[2] = (uint8) (v >> 8);
    p[3] = (uint8) v;
}

// The bits are copied with memcpy, since reading an integer through a float pointer is undefined.
// The bytes 3F 80 00 00 give 1.0.
float readFloatBE(const uint8* p) noexcept
{
    const uint32 bits = readBE(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void writeFloatBE(uint8* p, float f) noexcept
{
    uint32 bits;
    std::memcpy(&bits, &f, 4);
    writeBE(p, bits);
}

/** A 28-byte name field: at most 27 bytes of whole characters and a NUL. */
void writeName(uint8* p, const String& name)
{
    std::memset(p, 0, 28);
    std::strncpy(reinterpret_cast<char*>(p), utf8::cutToBytes(name, 27).toCString(), 27);
}

// Stops at 28 bytes even when the field has no NUL, as in a file written by another program.
String readName(const uint8* p)
{
    int n = 0;
    while (n < 28 && p[n] != 0)
        ++n;
    return String(reinterpret_cast<const char*>(p), n);
}

// Takes a name out of a buffer a plug-in has filled, without relying on a NUL within size.
String textWithin(const char* buffer, int size)
{
    int n = 0;
    while (n < size && buffer[n] != 0)
        ++n;
    return String(buffer, n).trim();
}

/** A level from the element: the default when missing or not a number, else held to 0 .. 1. */
float readLevel(const XmlElement& e, const char* attribute, float defaultValue)
{
    const double v = e.getAttributeDouble(attribute, defaultValue);
    if (!std::isfinite(v))
        return defaultValue;
    return (float) (v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v));
}
} // namespace

//==============================================================================
XmlElement* VSTPlugin::createXml() const
{
    // While no plug-in is loaded, the element kept by restoreFromXml is handed back as a copy, so
    // saving an edit whose plug-in is absent does not lose its state.
    if (effect == nullptr && pendingState != nullptr)
        return new XmlElement(*pendingState);

    // Reading the program and the bank goes through non-const methods. On plug-ins without chunks,
    // saving a bank even switches programs for a while and then switches back.
    auto& self = const_cast<VSTPlugin&>(*this);
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "vst");
    e->setAttribute("name", name);
    e->setAttribute("filename", filename);
    e->setAttribute("uid", String::toHex(uid));
    e->setAttribute("enabled", isEnabled() ? 1 : 0);
    // Nine significant digits are enough to bring a float back exactly.
    e->setAttribute("wet", String::format("%.9g", (double) wetLevel->getCurrentValue()));
    wetLevel->saveCurveToXml(*e);
    e->setAttribute("dry", String::format("%.9g", (double) dryLevel->getCurrentValue()));
    dryLevel->saveCurveToXml(*e);

    if (effect != nullptr)
    {
        e->setAttribute("programNum", self.getCurrentProgram());
        MemoryBlock bank;
        self.saveToFxbData(bank, true, editChunkLimitMegabytes);
        String text;
        bank.toSixBitText(text);
        auto* data = new XmlElement("VSTDATA");
        data->appendTextNode(text);
        e->appendChild(data);
    }
    for (int i = 0; i < AudioFilter::getNumParameters(); ++i)
        AudioFilter::getParameter(i)->saveCurveToXml(*e);
    return e;
}

// Works in two ways: without a plug-in it only stores a copy of the element, with one it applies
// everything. The stored copy can therefore be passed back in once the plug-in is loaded.
void VSTPlugin::restoreFromXml(const XmlElement* e)
{
    if (e == nullptr)
        return;
    if (effect == nullptr)
    {
        // When the kept element itself is passed in, there is nothing to copy.
        if (e != pendingState.get())
            pendingState = std::make_unique<XmlElement>(*e);
        return;
    }

    // The program is selected before the children are read, because PARAM values go to whichever
    // program is current.
    if (getNumPrograms() > 1)
        setCurrentProgram(e->getAttributeInt("programNum", 0), false);

    wetLevel->restoreCurveFromXml(e, nullptr);
    wetLevel->setValue(readLevel(*e, "wet", 1.0f), false);
    dryLevel->restoreCurveFromXml(e, nullptr);
    dryLevel->setValue(readLevel(*e, "dry", 0.0f), false);

    for (auto* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling())
    {
        if (c->getTagName() == "VSTDATA")
        {
            MemoryBlock data;
            if (!data.fromSixBitText(c->collectChildText().trim()) || !loadFromFxbData(data))
                Logger::writeToLog("!VST - xml not loaded correctly: " + name);
        }
        else if (c->getTagName() == "PARAM")
        {
            const int index = c->getAttributeInt("index", 0);
            const double value = c->getAttributeDouble("value", 0.0);
            // The index and value come from the document, so an index outside the plug-in's
            // parameters or a value that is not finite is ignored.
            if (index >= 0 && index < getNumPluginParameters() && std::isfinite(value))
                setParameterValue(index, (float) value);
        }
        else if (c->getTagName() == "CHUNKDATA")
        {
            MemoryBlock chunk;
            chunk.loadFromHex(c->collectChildText());
            setChunk(chunk.getData(), chunk.getSize(), false);
            // The chunk replaces the whole bank and may bring its own current program, so the
            // saved one is selected again.
            if (getNumPrograms() > 1)
                setCurrentProgram(e->getAttributeInt("programNum", 0), false);
        }
    }

    // The plug-in's values may have changed without the filter's parameters hearing of it, as
    // after a chunk. Those that differ are made to follow; entries may be null.
    for (auto* p : parametersByIndex)
        if (p != nullptr && p->getCurrentValue() != getPluginParameter(p->getParameterIndex()))
            p->followPluginValue();

    for (int i = 0; i < AudioFilter::getNumParameters(); ++i)
        AudioFilter::getParameter(i)->restoreCurveFromXml(e, nullptr);

    // Must come after the last use of e, which may be this very element.
    pendingState.reset();
    cacheProgramNames();
    cancelPendingChange();
}

//==============================================================================
bool VSTPlugin::getChunk(MemoryBlock& dest, bool isPreset, int maxMegabytes)
{
    // True with dest unchanged means there was nothing to fetch, as does an empty answer below.
    // Only a chunk above the limit returns false.
    if (!usesChunks())
        return true;
    // under the filter's own lock, so no block runs meanwhile; the transport is left alone
    const ScopedLock sl(processLock);
    void* data = nullptr;
    // The plug-in sets the pointer to memory of its own, so the bytes are copied out before the
    // lock is released.
    const std::intptr_t size = dispatch(effGetChunk, isPreset ? 1 : 0, 0, &data, 0.0f);
    if (data == nullptr || size <= 0)
        return true;
    // The product is taken in 64 bits: 2048 megabytes are 2147483648 bytes, one more than a 32-bit
    // int holds.
    if ((int64) size > (int64) maxMegabytes * 1048576)
        return false;
    dest.append(data, (int) size);
    return true;
}

void VSTPlugin::setChunk(const void* data, int size, bool isPreset)
{
    if (size <= 0 || data == nullptr || !usesChunks())
        return;
    // Plug-ins that keep their chunk as text may read it up to a NUL their
    // own effGetChunk never counted: the copy they get always ends in one.
    std::vector<char> terminated((size_t) size + 1, 0);
    std::memcpy(terminated.data(), data, (size_t) size);
    // The size passed is the original one; the added NUL is not counted.
    dispatch(effSetChunk, isPreset ? 1 : 0, size, terminated.data(), 0.0f);
    // A bank chunk can replace all the programs, so their names are collected again. A program
    // chunk does not take this step.
    if (!isPreset)
        cacheProgramNames();
}

// Writes the current program, so callers select it first. dest needs 56 + 4 * numParams bytes: 10
// parameters take 96, the last one at offset 92.
void VSTPlugin::writeProgramRecord(uint8* dest, int numParams)
{
    writeBE(dest, magicCcnK);
    writeBE(dest + 4, 0);
    writeBE(dest + 8, kindFxCk);
    writeBE(dest + 12, 1);
    writeBE(dest + 16, (uint32) uid);
    writeBE(dest + 20, (uint32) getPluginVersion());
    writeBE(dest + 24, (uint32) numParams);
    writeName(dest + 28, getCurrentProgramName());
    for (int j = 0; j < numParams; ++j)
        writeFloatBE(dest + 56 + 4 * j, getPluginParameter(j));
}

bool VSTPlugin::saveToFxbData(MemoryBlock& dest, bool asBank, int maxChunkMegabytes)
{
    const int n = getNumPluginParameters(), p = getNumPrograms();
    auto header = [&](uint8* d, uint32 kind, int count) {
        writeBE(d, magicCcnK);
        writeBE(d + 4, 0);
        writeBE(d + 8, kind);
        writeBE(d + 12, 1);
        writeBE(d + 16, (uint32) uid);
        writeBE(d + 20, (uint32) getPluginVersion());
        writeBE(d + 24, (uint32) count);
    };

    // A plug-in with chunks stores its own opaque data behind a header. Any other is written as
    // plain parameter values, one record for each program.
    if (usesChunks())
    {
        MemoryBlock chunk;
        const bool fits = getChunk(chunk, !asBank, maxChunkMegabytes);
        const int headerSize = (int) (asBank ? bankChunkHeaderSize : programChunkHeaderSize);
        dest.setSize(headerSize + chunk.getSize(), true);
        dest.fill(0);
        auto* d = static_cast<uint8*>(dest.getData());
        // The count field means programs in a bank but parameters in a single program.
        header(d, asBank ? kindFBCh : kindFPCh, asBank ? p : n);
        if (!asBank)
            writeName(d + 28, getCurrentProgramName());
        // Chunks over the limit were never appended, so the size written is then 0 and the data is
        // a bare header. The false returned at the end tells the caller not to use it as a full
        // state.
        writeBE(d + headerSize - 4, (uint32) chunk.getSize());
        if (chunk.getSize() > 0)
            std::memcpy(d + headerSize, chunk.getData(), (size_t) chunk.getSize());
        if (!fits)
        {
            // the old state stays wherever it was: the caller hears of the failure
            const String message = "The state of the plug-in '" + name + "' is larger than " + String(maxChunkMegabytes)
                                   + " megabytes and could not be saved";
            Logger::writeToLog("! " + message);
            showErrorBubbleInMainWindow(message);
        }
        return fits;
    }

    const int64 recordSize = programHeaderSize + 4 * (int64) n;
    if (!asBank)
    {
        dest.setSize((int) recordSize, true);
        dest.fill(0);
        writeProgramRecord(static_cast<uint8*>(dest.getData()), n);
        return true;
    }

    // Computed in 64 bits and checked before the cast to int. 128 programs of 100 parameters take
    // 156 + 128 * 456 = 58524 bytes.
    const int64 total = bankHeaderSize + std::max(1, p) * recordSize;
    if (total > (int64) 0x3fffffff)
        return false;
    dest.setSize((int) total, true);
    dest.fill(0);
    header(static_cast<uint8*>(dest.getData()), kindFxBk, p);

    const int current = getCurrentProgram();
    // Walking through the programs below can cost the current one its unsaved edits. It is
    // therefore captured, and its record written, before the first switch; it is put back once the
    // walk is over.
    const MemoryBlock state = captureProgramState();
    const int numRecords = std::max(1, p);
    auto recordAt = [&](int i) { return static_cast<uint8*>(dest.getData()) + bankHeaderSize + i * recordSize; };
    if (current >= 0 && current < numRecords)
        writeProgramRecord(recordAt(current), n);
    for (int i = 0; i < numRecords; ++i)
    {
        if (i == current)
            continue;
        setCurrentProgram(i, false);
        writeProgramRecord(recordAt(i), n);
    }
    setCurrentProgram(current, false);
    restoreProgramState(state);
    return true;
}

// Applies one record to the current program, so the caller selects the target first. A record with
// 3 parameters at offset 156 needs 156 + 56 + 12 = 224 bytes.
bool VSTPlugin::applyProgramRecord(const uint8* data, int64 size, int64 offset, bool /*magicReversed*/)
{
    if (offset < 0 || offset + programHeaderSize > size)
        return false;
    const uint8* r = data + offset;
    if (readBE(r) != magicCcnK || readBE(r + 8) != kindFxCk)
        return false;
    // Read as signed, so a huge count shows up as negative, then widened so that 4 * count cannot
    // overflow.
    const int64 count = (int32) readBE(r + 24);
    if (count < 0 || offset + programHeaderSize + 4 * count > size)
        return false;
    setCurrentProgramName(readName(r + 28));
    // Values beyond the plug-in's parameters are ignored; with fewer values, the remaining
    // parameters keep theirs.
    const int64 numToSet = std::min<int64>(count, getNumPluginParameters());
    for (int j = 0; j < numToSet; ++j)
        setPluginParameter(j, readFloatBE(r + programHeaderSize + 4 * j));
    return true;
}

bool VSTPlugin::loadBankOrProgram(const uint8* data, int64 size)
{
    // 28 bytes cover the fields read before the kind is known, the last of which is the count at
    // offset 24.
    if (data == nullptr || size < 28)
        return false;
    const uint32 magic = readBE(data);
    if (magic != magicCcnK && magic != magicKncC)
        return false;
    const uint32 kind = readBE(data + 8);
    if ((int32) readBE(data + 12) > 1)
        return false;
    const int64 count = (int32) readBE(data + 24);

    if (kind == kindFxCk)
        return magic == magicCcnK && applyProgramRecord(data, size, 0, false);

    if (kind == kindFxBk)
    {
        if (count < 0 || size < bankHeaderSize + programHeaderSize)
            return false;
        // The first record's count sets the distance between all records. applyProgramRecord still
        // checks each record's own count against the data.
        const int64 recordCount = (int32) readBE(data + bankHeaderSize + 24);
        if (recordCount < 0)
            return false;
        const int64 recordSize = programHeaderSize + 4 * recordCount;
        const int64 numRecords = std::max<int64>(1, count);
        // by division: both counts come from the data, and their product can pass 64 bits
        if (recordSize > size - bankHeaderSize || numRecords > (size - bankHeaderSize) / recordSize)
            return false;
        // surplus records beyond the plug-in's programs are not applied
        const int limit = (int) std::min<int64>(numRecords, std::max(1, getNumPrograms()));
        // The current program is skipped in the loop and loaded last, so no later program switch
        // can disturb what was just applied to it.
        const int current = getCurrentProgram();
        for (int i = 0; i < limit; ++i)
        {
            if (i == current)
                continue;
            setCurrentProgram(i, false);
            if (!applyProgramRecord(data, size, bankHeaderSize + i * recordSize, magic == magicKncC))
                return false;
        }
        setCurrentProgram(current, false);
        if (current >= 0 && current < limit)
            return applyProgramRecord(data, size, bankHeaderSize + current * recordSize, magic == magicKncC);
        return true;
    }

    if (kind == kindFBCh || kind == kindhCBF || kind == kindFPCh || kind == kindhCPF)
    {
        const bool bank = kind == kindFBCh || kind == kindhCBF;
        const int64 headerSize = bank ? bankChunkHeaderSize : programChunkHeaderSize;
        if (size < headerSize)
            return false;
        const int64 chunkSize = (int32) readBE(data + headerSize - 4);
        // Bytes after the chunk are tolerated; a chunk that claims more than there is gets
        // refused.
        if (chunkSize < 0 || headerSize + chunkSize > size)
            return false;
        setChunk(data + headerSize, (int) chunkSize, !bank);
        // Set after the chunk, so that the name in the header wins over one the chunk may bring.
        if (!bank)
            setCurrentProgramName(readName(data + 28));
        return true;
    }
    return false;
}

bool VSTPlugin::loadFromFxbData(const MemoryBlock& data)
{
    return loadBankOrProgram(static_cast<const uint8*>(data.getData()), data.getSize());
}

bool VSTPlugin::loadFxbFile(const File& file)
{
    // a bank holds at most the largest chunk this host writes, plus its header
    const int64 cap = (int64) fileChunkLimitMegabytes * 1048576 + bankChunkHeaderSize;
    // The size is checked before reading, so an oversized file is never brought into memory.
    if (!file.existsAsFile() || file.getSize() > cap)
        return false;
    MemoryBlock data;
    if (!file.readAsData(data))
        return false;
    const ScopedLock sl(pluginLock);
    const bool ok = loadFromFxbData(data);
    // Called whatever the result, since a bank refused partway may already have altered some
    // programs.
    changed();
    return ok;
}

bool VSTPlugin::saveFxbFile(const File& file)
{
    // Only .fxb, in upper or lower case, writes a bank; any other extension writes the current
    // program.
    const bool asBank = file.getFileExtension().equalsIgnoreCase(".fxb");
    MemoryBlock data;
    if (!saveToFxbData(data, asBank, fileChunkLimitMegabytes))
        return false;
    // written beside and swapped in: a failed write keeps the old file
    return file.replaceWithData(data.getData(), data.getSize());
}

//==============================================================================
int VSTPlugin::getCurrentProgram() { return (int) dispatch(effGetProgram, 0, 0, nullptr, 0.0f); }

void VSTPlugin::setCurrentProgram(int index, bool notify)
{
    const int p = getNumPrograms();
    // Selecting the current program again is skipped, since a plug-in may reload it and lose
    // edits.
    if (p < 1 || index == getCurrentProgram())
        return;
    // Held to the programs there are: with 8 programs, 12 selects 7 and -3 selects 0.
    dispatch(effSetProgram, 0, index < 0 ? 0 : (index >= p ? p - 1 : index), nullptr, 0.0f);
    if (notify)
        changed();
}

String VSTPlugin::getCurrentProgramName()
{
    if (effect == nullptr)
        return {};
    char buffer[512];
    // The buffer is larger than the 256 bytes read from it, leaving room for a plug-in that writes
    // a long name.
    std::memset(buffer, 0, sizeof(buffer));
    dispatch(effGetProgramName, 0, 0, buffer, 0.0f);
    const String n = textWithin(buffer, 256);
    const int current = getCurrentProgram();
    // Bounds the cache, which is padded up to the current index, in case a plug-in reports an
    // absurd program number.
    if (current >= 0 && current < 100000)
    {
        while (programNameCache.size() <= current)
            programNameCache.add(String());
        if (programNameCache[current].isEmpty())
            programNameCache.set(current, n);
    }
    return n;
}

// Asks the plug-in first, directly for the current program and by index for others. The name cache
// is the fallback for plug-ins that do not answer by index.
String VSTPlugin::getProgramName(int index)
{
    if (effect != nullptr && index == getCurrentProgram())
        return getCurrentProgramName();
    if (effect != nullptr)
    {
        const int p = getNumPrograms();
        char buffer[256];
        std::memset(buffer, 0, sizeof(buffer));
        if (dispatch(effGetProgramNameIndexed, index < 0 ? 0 : (index >= p ? std::max(0, p - 1) : index), -1, buffer,
                     0.0f)
            != 0)
            return textWithin(buffer, 64);
    }
    return index >= 0 && index < programNameCache.size() ? programNameCache[index] : String();
}

void VSTPlugin::setCurrentProgramName(const String& newName)
{
    if (getNumPrograms() < 1 || getCurrentProgramName() == newName)
        return;
    char buffer[64];
    std::memset(buffer, 0, sizeof(buffer));
    // At most 24 bytes of whole characters are copied into a zeroed buffer of 64, so the name
    // always ends in a NUL.
    std::strncpy(buffer, utf8::cutToBytes(newName, 24).toCString(), 24);
    dispatch(effSetProgramName, 0, 0, buffer, 0.0f);
    changed();
}

void VSTPlugin::cacheProgramNames()
{
    if (effect == nullptr || getNumPrograms() < 1)
        return;
    char buffer[256];
    std::memset(buffer, 0, sizeof(buffer));
    // A plug-in that answers by index needs no cache. This also spares it the walk through all its
    // programs below.
    if (dispatch(effGetProgramNameIndexed, 0, -1, buffer, 0.0f) != 0)
        return;
    const int current = getCurrentProgram();
    const MemoryBlock state = captureProgramState();
    for (int i = 0; i < getNumPrograms(); ++i)
    {
        setCurrentProgram(i, false);
        // Called for its side effect: it stores the selected program's name in the cache.
        getCurrentProgramName();
    }
    setCurrentProgram(current, false);
    restoreProgramState(state);
}

// Holds the name in 64 bytes, then one float per parameter in host byte order, as the block never
// leaves memory. With 10 parameters it takes 104 bytes, the last value at offset 100.
MemoryBlock VSTPlugin::captureProgramState()
{
    const int n = getNumPluginParameters();
    MemoryBlock state;
    state.setSize(64 + 4 * n, true);
    state.fill(0);
    auto* d = static_cast<uint8*>(state.getData());
    std::strncpy(reinterpret_cast<char*>(d), getCurrentProgramName().toCString(), 63);
    for (int i = 0; i < n; ++i)
    {
        const float v = getPluginParameter(i);
        std::memcpy(d + 64 + 4 * i, &v, 4);
    }
    return state;
}

// Writes to the current program, so callers switch back to the captured one first.
void VSTPlugin::restoreProgramState(const MemoryBlock& state)
{
    if (state.getSize() < 64)
        return;
    const auto* d = static_cast<const uint8*>(state.getData());
    const String saved = textWithin(reinterpret_cast<const char*>(d), 64);
    if (getNumPrograms() > 0 && getCurrentProgramName() != saved)
    {
        char buffer[64];
        std::memset(buffer, 0, sizeof(buffer));
        std::strncpy(buffer, utf8::cutToBytes(saved, 24).toCString(), 24);
        dispatch(effSetProgramName, 0, 0, buffer, 0.0f);
        changed();
    }
    // Held to the values stored as well as to the plug-in's present count: 104 bytes hold (104 -
    // 64) / 4 = 10 values.
    const int n = std::min(getNumPluginParameters(), (state.getSize() - 64) / 4);
    for (int i = 0; i < n; ++i)
    {
        float v;
        std::memcpy(&v, d + 64 + 4 * i, 4);
        setPluginParameter(i, v);
    }
}

// False means the plug-in takes no MIDI, and nameOut is then untouched. A program outside the
// range still returns true, with a placeholder name.
bool VSTPlugin::getNameForMidiProgram(int program, String& nameOut)
{
    if (!wantsMidiInput())
        return false;
    nameOut = program >= 0 && program < getNumPrograms() ? getProgramName(program) : String("unnamed");
    return true;
}
