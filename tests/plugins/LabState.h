// What the "Lab" test plug-in is told and what it saw; shared by the plug-in
// and the tests that load it.
#pragma once

#include <cstdint>

constexpr int labMaxParams = 2048;
constexpr int labMaxCalls = 8192;
constexpr int labMaxEvents = 8192;

struct LabCall
{
    int opcode, index;
    intptr_t value;
    float opt;
};

struct LabEvent
{
    int delta;
    unsigned char data[4];
};

struct LabState
{
    // the shape of the next instance
    int numParams, numPrograms, numInputs, numOutputs, flags, category;
    /** 0 "Param n"; 1 Gain, gain, Mix, "", Bypass (not automatable); 2 every byte of a name filled. */
    int nameMode;
    int noIndexedNames, wantsMidi, echoMidi, idleAnswer, throwInProcess;
    /** The dispatcher throws on opcode throwOpcodePlusOne - 1 (0: never). */
    int throwOpcodePlusOne;
    /** Bytes effGetChunk answers; 1: a size without data, 2: a negative size. */
    long long chunkSize;
    int absurdChunk;

    // what it saw
    LabCall calls[labMaxCalls];
    int numCalls;
    int setParameterCalls, lastSetIndex, processCalls, replacingCalls, idleCalls, setChunkCalls, liveEffects;
    intptr_t lastSetChunkSize;
    char lastProgramNameSent[64];
    LabEvent events[labMaxEvents];
    int numEvents;
    // the editor: its rectangle (editorRect 0: 240 x 320, 1: editorWidth x editorHeight,
    // 2: none), what effKeysRequired answers, and an X11 child window made in
    // the parent window effEditOpen is given (on the plug-in's own display connection)
    int editorRect, editorWidth, editorHeight, keysRequiredAnswer, makesChildWindow;
    intptr_t parentWindow;
    unsigned long childWindow;
    /** Called (with the argument) from inside effEditMouse, for re-entry tests. */
    void (*onEditMouse)(void* arg);
    void* onEditMouseArg;
    /** What the host answered for the block size and sample rate while the entry point ran. */
    intptr_t blockSizeAtEntry, sampleRateAtEntry;
    /** The byte after the chunk effSetChunk was given was a NUL. */
    int chunkEndsInNul;
    /** Called (with the argument) from inside effEditIdle, for re-entry tests. */
    void (*onEditIdle)(void* arg);
    void* onEditIdleArg;
};
