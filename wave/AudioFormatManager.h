#pragma once

#include "library/audio/AudioFileFormat.h"
#include "library/core/Array.h"
#include "library/core/DeletedAtShutdown.h"

/** The audio file formats the system knows: which one reads a file, which
    one a stored name means, and the built-in ones other code uses directly
    (WAV for in-memory images, AIFF as the default and for decoded copies,
    the raw-float format for frozen tracks). */
class AudioFormatManager : public VOKA::DeletedAtShutdown
{
public:
    /** Made on first use. Null while the constructor runs (a nested call) and
        after it has been deleted at shut-down: it is never made twice. */
    static AudioFormatManager* getInstance();

    ~AudioFormatManager() override;

    /** The first format, in the order AIFF, WAV, raw-float, Ogg-Vorbis, that
        takes the file's name; null when none does. */
    VOKA::AudioFileFormat* findFormatForFile(const VOKA::File& file) const;

    /** The format with exactly this display name; the AIFF format otherwise. */
    VOKA::AudioFileFormat* findFormatByName(const VOKA::String& name) const;

    VOKA::AudioFileFormat* getWavFormat() const noexcept { return wavFormat; }
    VOKA::AudioFileFormat* getAiffFormat() const noexcept { return aiffFormat; }
    VOKA::AudioFileFormat* getFloatFormat() const noexcept { return floatFormat; }

    /** The formats offered for writing recordings and renders: AIFF, WAV. */
    const VOKA::Array<VOKA::AudioFileFormat*>& getWritableFormats() const noexcept { return writableFormats; }

private:
    AudioFormatManager();

    VOKA::Array<VOKA::AudioFileFormat*> formats, writableFormats;
    VOKA::AudioFileFormat* wavFormat = nullptr;
    VOKA::AudioFileFormat* aiffFormat = nullptr;
    VOKA::AudioFileFormat* floatFormat = nullptr;
};
