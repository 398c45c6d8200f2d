// brevalune-sfx-library: builds sound-effect library projects from CD
// listings. A maintenance tool; the application never starts it.
//
//   brevalune-sfx-library <listing folder> <project folder>

#include "library/core/DeletedAtShutdown.h"
#include "misc/AppSettings.h"
#include "model/SoundEffectLibrary.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fputs("usage: brevalune-sfx-library <listing folder> <project folder>\n", stderr);
        return 2;
    }

    buildSoundEffectLibraries(VOKA::String(argv[1]), VOKA::String(argv[2]));

    saveAppSettings(false);
    VOKA::DeletedAtShutdown::deleteAll();
    return 0;
}
