#include "midi/MidiSelectableClass.h"

#include "library/core/Mutex.h"

using namespace VOKA;

namespace
{
Mutex midiClassLock;
MidiSelectableClass* midiClassInstance = nullptr;
} // namespace

MidiSelectableClass* MidiSelectableClass::getInstance()
{
    const ScopedLock sl(midiClassLock);
    if (midiClassInstance == nullptr)
        midiClassInstance = new MidiSelectableClass();
    return midiClassInstance;
}

MidiSelectableClass::~MidiSelectableClass()
{
    const ScopedLock sl(midiClassLock);
    if (midiClassInstance == this)
        midiClassInstance = nullptr;
}

bool MidiSelectableClass::canShareSelectionWith(SelectableClass* other)
{
    return dynamic_cast<ClipSelectableClass*>(other) != nullptr;
}
