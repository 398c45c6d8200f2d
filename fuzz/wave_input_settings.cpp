// Fuzzes a wave input's stored settings and its file name pattern: a
// "wavein_" SETTINGS text from the bytes is loaded and every row's text read;
// then the pattern is expanded with an edit and a track named from the same
// bytes. Every expansion must stay inside the pattern's folder, with the edit
// and track names each adding exactly one file-name component. The same
// bytes, read as samples, are searched for the sync test's pulse.
#include "fuzz/FuzzHome.h"
#include "library/core/MessageManager.h"
#include "library/core/StringArray.h"
#include "library/core/XmlElement.h"
#include "misc/AppSettings.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/SelectableUpdateTimer.h"
#include "model/Track.h"
#include "playback/RecordSyncSignal.h"
#include "ui/MainWindow.h"
#include "wave/WaveInputDevice.h"

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
using fuzzsupport::check;

void setUpOnce()
{
    static const bool done = [] {
        fuzzsupport::useScratchHome("wave-input-settings");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        return true;
    }();
    (void) done;
}

/** Splits the bytes at the first two 0x01 bytes. */
std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts(1);
    for (char c : text)
    {
        if (c == '\x01' && parts.size() < 3)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    parts.resize(3);
    return parts;
}

String toString(const std::string& s) { return String(s.c_str(), (int) s.size()); }

/** The path below folder splits into exactly n components, none of them
    empty, "." or "..". */
bool staysInside(const String& path, const String& folder, int n)
{
    if (!path.startsWith(folder + "/"))
        return false;
    StringArray parts;
    parts.tokenise(path.substring(folder.length() + 1).toCString(), "/", "");
    if (parts.size() != n)
        return false;
    for (int i = 0; i < parts.size(); ++i)
        if (parts[i].isEmpty() || parts[i].containsOnly("."))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    const auto parts = split(std::string(reinterpret_cast<const char*>(data), size));

    setAppSetting("wavein_Fuzz In", toString(parts[0]));

    {
        WaveInputDevice in("Fuzz In", 0, 1);

        const char* rows[] = { "treat as stereo channel pair",
                               "enable end-to-end",
                               "input gain",
                               "trigger level",
                               "time adjust",
                               "auto-detect...",
                               "record mode",
                               "filename",
                               "file format",
                               "reset filename",
                               "bit depth",
                               "alias" };
        for (const char* row : rows)
            (void) in.getPropertyValue(row);

        // Stored values are clamped and never reach the audio path as non-finite.
        check(std::isfinite(in.getGainDb()) && in.getGainDb() >= -12.0f && in.getGainDb() <= 12.0f);
        check(std::isfinite(in.getAdjustMs()) && std::fabs(in.getAdjustMs()) <= 500.0);
        check(std::isfinite(in.getTriggerDb()));
        check(in.getRecordMode() >= 0 && in.getRecordMode() <= 2);

        // Names from the same bytes, as an edit file would give them.
        // the project's folder lies in the run's own home: a project writes its file when released
        const String projectFolder = String(std::getenv("HOME")) + "/project";
        ProjectPtr project(new Project(File(projectFolder + "/p.brevalune")));
        project->setProjectId(0x7f01);
        auto item = project->addItemWithFilePath(String(), "edit", toString(parts[1]), String(), MediaId(1, 0x7f01));

        MainWindow window;
        auto edit = std::make_unique<Edit>(item);
        XmlElement e("EDIT");
        e.appendChild(new XmlElement("TRACK"));
        edit->restoreFromXml(e);
        if (auto* track = edit->getTrack(0))
            track->setName(toString(parts[2]));
        window.setCurrentEdit(edit.get());

        check(staysInside(in.expandFilenamePattern("/base/%edit%/%track%/take", 0), "/base", 3));
        check(staysInside(in.expandFilenamePattern("%projectdir%/%edit%_%track%", 0), projectFolder, 1));
        check(staysInside(in.expandFilenamePattern("/base/%track%", 7), "/base", 1));

        window.setCurrentEdit(nullptr);
        edit.reset();
    }

    saveAppSettings(true);

    // The pulse finder over whatever came back through an input: an index in
    // range or -1, whatever the samples (NaN, infinities) or the rate.
    {
        static const double rates[] = { 44100.0, 48000.0, 22050.0, 8000.0, 96000.0, 1000.0, 0.0, -1.0 };
        double rate = size > 0 ? rates[data[0] % 8] : 44100.0;
        if (size >= 9 && (data[0] & 0x80) != 0)
            std::memcpy(&rate, data + 1, sizeof(rate));

        std::vector<float> samples(size / sizeof(float));
        if (!samples.empty())
            std::memcpy(samples.data(), data, samples.size() * sizeof(float));
        const int n = (int) samples.size();
        const int k = findPulse(rate, samples.data(), n);
        check(k == -1 || (k >= 0 && k < n));
    }
    return 0;
}
