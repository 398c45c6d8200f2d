#include "library/audio/AudioFileFormat.h"

namespace VOKA
{

AudioFileFormat::AudioFileFormat(const String& name, const String& extensions)
    : formatName(name), fileExtensions(extensions)
{
}

AudioFileFormat::~AudioFileFormat() = default;

bool AudioFileFormat::isCompressed()
{
    return false;
}

} // namespace VOKA
