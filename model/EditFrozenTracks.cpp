// The edit's frozen tracks: their freeze files in the temporary folder and the
// checks that keep the tracks' frozen flags true to those files.

#include "library/core/BitSet.h"
#include "misc/TempDirectory.h"
#include "model/Edit.h"
#include "model/ProjectManager.h"
#include "model/Renderer.h"
#include "playback/DeviceManager.h"
#include "playback/OutputDevice.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"
#include "wave/AudioFileCache.h"
#include "wave/AudioFormatManager.h"

#include <algorithm>

using namespace VOKA;

namespace
{
// The id's text contains a "/", which cannot stand in a file name: "12/3" becomes "12-3".
// deleteStaleFreezeFiles turns it back.
String getFreezeFileIdText(const MediaId& editId) { return editId.toString().replaceChar('/', '-'); }

/** The device id a freeze file's name holds: after its second "_", up to the first ".". */
String getDeviceIdOfFreezeFile(const File& f)
{
    // "freeze_12-3_dev1.freeze" has its underscores at 6 and 11 and its dot at 16, so characters
    // 12 to 15 give "dev1". The edit id must not hold an underscore itself, or the second one
    // would be found too early.
    const String name(f.getFileName());
    const int first = name.indexOfChar('_');
    const int second = first >= 0 ? name.indexOfChar(first + 1, '_') : -1;
    if (second < 0)
        return String();
    const int dot = name.indexOfChar('.');
    return name.substring(second + 1, dot > second ? dot : name.length());
}

/** The edit's freeze files, deleted (as objects) with the list. */
struct FileList : public OwningArray<File>
{
    ~FileList() { clear(true); }
};

/** Whether an output device with that id is present. There are no output
    devices until the device manager exists, so no freeze file can match one
    before it (asking it here would open the audio hardware). */
bool outputDeviceExists(const String& deviceId)
{
    auto* devices = DeviceManager::getInstanceIfExists();
    return devices != nullptr && devices->findOutputDeviceById(deviceId) != nullptr;
}
} // namespace

void Edit::FrozenTrackManager::asyncUpdateCallback()
{
    // The call comes later than the postUpdate that asked for it, so the owner is tested first.
    if (owner == nullptr)
        return;
    owner->updateFrozenTracks();
    if (mainWindow != nullptr)
        mainWindow->sendSelectionChangeMessage();
}

void Edit::triggerFrozenTrackUpdate()
{
    // Requests during a load are dropped; restoreFromXml checks the freeze files itself near its
    // end.
    if (!loading)
        frozenTrackManager.postUpdate();
}

File Edit::getFreezeFile(const String& outputDeviceId) const
{
    auto* temp = TempDirectory::getInstance();
    if (temp == nullptr)
        return File::nonexistent;
    // getFreezeFiles and getDeviceIdOfFreezeFile rely on this pattern, so the three have to change
    // together.
    return temp->getChildFile("freeze_" + getFreezeFileIdText(getMediaId()) + "_" + outputDeviceId + ".freeze");
}

void Edit::getFreezeFiles(OwningArray<File>& result) const
{
    if (auto* temp = TempDirectory::getInstance())
        temp->getDirectory().findChildFiles(result, false, false, "freeze_" + getFreezeFileIdText(getMediaId()) + "_*");
}

// Renders from scratch: playback is stopped and suspended, the edit's freeze files are deleted,
// and each wave output with frozen tracks gets a new one. Playback resumes only after the last
// render, and no path returns in between.
void Edit::updateFrozenTracks()
{
    auto* transport = TransportControl::getInstance();
    transport->stop(false, true);
    transport->suspendPlayback();

    layoutTracks();
    trackLayoutChangePending = true;
    startNotificationTimer();

    FileList files;
    getFreezeFiles(files);
    for (int i = files.size(); --i >= 0;)
    {
        // The cache lets go of the file before it is deleted, as an open file cannot be removed on
        // some platforms.
        if (auto* cache = AudioFileCache::getInstance())
            cache->releaseFile(AudioFile(*files[i], 0));
        (void) files[i]->deleteFile();
    }

    // each wave output with frozen tracks gets one file of all of them
    auto* devices = DeviceManager::getInstanceIfExists();
    auto* formats = AudioFormatManager::getInstance();
    for (int d = devices != nullptr ? devices->getNumOutputDevices() : 0; --d >= 0;)
    {
        auto* device = devices->getOutputDevice(d);
        if (device == nullptr || device->isMidi())
            continue;

        // Bits are track indexes, and the end is the latest one among the chosen tracks, counting
        // what feeds them.
        BitSet frozenHere;
        double end = 0.0;
        for (int i = 0; i < tracks.size(); ++i)
        {
            auto* t = tracks[i];
            if (t->isFrozen() && t->getOutput().isOutputName(device->getName(), true))
            {
                frozenHere.setBit(i);
                end = std::max(end, t->getEndIncludingFeedingTracks());
            }
        }

        if (frozenHere.isEmpty() || !(end > 0.0))
            continue;

        if (mainWindow != nullptr)
            mainWindow->deselectAll();

        const File freezeFile(getFreezeFile(device->getDeviceId()));
        // The range runs 5 s past the latest end: tracks ending at 42 s are rendered up to 47 s.
        Renderer::renderTracks("updating frozen tracks for output device \"" + device->getName() + "\"...", *this, 0.0,
                               end + 5.0, 0.0, &frozenHere, nullptr, false, false, 0.0f, false, false, 44100, 16,
                               formats != nullptr ? formats->getFloatFormat() : nullptr, freezeFile, false, true, false,
                               false, false);

        if (!freezeFile.existsAsFile())
            checkFrozenTrackFiles();
    }

    transport->resumePlayback();
}

void Edit::checkFrozenTrackFiles()
{
    FileList files;
    getFreezeFiles(files);

    // No file at all counts as missing too. One file for an absent device is enough to unfreeze
    // the whole edit, since the flags are cleared together below.
    bool missing = files.size() == 0;
    for (int i = files.size(); --i >= 0;)
    {
        if (!outputDeviceExists(getDeviceIdOfFreezeFile(*files[i])))
        {
            missing = true;
            break;
        }
    }

    bool anyFrozen = false;
    for (auto* t : tracks)
        anyFrozen = anyFrozen || t->isFrozen();

    // Returns only if nothing is missing and some track is frozen. With no frozen track the files
    // are leftovers, and they are deleted below.
    if (!missing && anyFrozen)
        return;

    for (int i = files.size(); --i >= 0;)
        (void) files[i]->deleteFile();

    for (int i = tracks.size(); --i >= 0;)
    {
        if (tracks[i]->isFrozen())
        {
            tracks[i]->clearFrozenQuietly();
            tracks[i]->changed();
        }
    }

    layoutTracks();
    trackLayoutChangePending = true;
    startNotificationTimer();
}

void Edit::deleteStaleFreezeFiles()
{
    auto* temp = TempDirectory::getInstance();
    if (temp == nullptr)
        return;

    FileList files;
    temp->getDirectory().findChildFiles(files, false, false, "freeze_*.wav");
    auto* projects = ProjectManager::getInstance();

    for (int i = files.size(); --i >= 0;)
    {
        const String name(files[i]->getFileName());
        // The search starts at 7, the length of "freeze_". In a name that starts "freeze_12-3_"
        // the next underscore is at 11, so characters 7 to 10 give "12-3" and then the id "12/3".
        const int idEnd = name.indexOfChar(7, '_');
        const MediaId editId(name.substring(7, idEnd >= 0 ? idEnd : name.length()).replaceChar('-', '/'));

        // Files whose id does not parse, or whose edit a project still knows, are kept.
        if (!editId.isValid() || (projects != nullptr && projects->findMediaObject(editId) != nullptr))
            continue;

        if (auto* cache = AudioFileCache::getInstance())
            cache->releaseFile(AudioFile(*files[i], 0));
        (void) files[i]->deleteFile();
    }
}
