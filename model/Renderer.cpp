#include "model/Renderer.h"

#include "model/Edit.h"
#include "model/Project.h"

using namespace VOKA;

std::atomic<bool> Renderer::isRendering { false };

namespace
{
Renderer::Request& lastRequest()
{
    static Renderer::Request request;
    return request;
}
} // namespace

const Renderer::Request& Renderer::getLastRequest() noexcept { return lastRequest(); }

MediaObjectPtr Renderer::renderTracks(const String& taskName, Edit& edit, double start, double end, double tailSeconds,
                                      const BitSet* tracks, const Array<Clip*>* clips, bool normalise, bool useRMS,
                                      float rmsLevelDb, bool isMidi, bool trimSilence, int sampleRate,
                                      int bitsPerSample, AudioFileFormat* format, const File& file,
                                      bool applyMasterFilters, bool monoWhenSourceIsMono, bool forceMono,
                                      bool addToProject, bool realtime)
{
    auto& r = lastRequest();
    r.taskName = taskName;
    r.edit = &edit;
    r.start = start;
    r.end = end;
    r.tailSeconds = tailSeconds;
    r.tracks = tracks != nullptr ? *tracks : BitSet();
    r.allClips = clips == nullptr;
    r.normalise = normalise;
    r.useRMS = useRMS;
    r.rmsLevelDb = rmsLevelDb;
    r.isMidi = isMidi;
    r.trimSilence = trimSilence;
    r.sampleRate = sampleRate;
    r.bitsPerSample = bitsPerSample;
    r.format = format;
    r.file = file;
    r.applyMasterFilters = applyMasterFilters;
    r.monoWhenSourceIsMono = monoWhenSourceIsMono;
    r.forceMono = forceMono;
    r.addToProject = addToProject;
    r.realtime = realtime;

    auto project = edit.getProject();
    if (!addToProject || project == nullptr)
        return MediaObjectPtr();

    auto item =
        project->createNewItem(file, isMidi ? "midi" : "wave", file.getFileNameWithoutExtension(), String(), false);
    if (item != nullptr)
        item->setLength(end - start);
    return item;
}
