#pragma once

// The four-track edit of the time line's pictures, shared by the headless and
// the X11 picture tests.

#include "tests/filters/FilterTestSupport.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "tests/support/WaitLimit.h"
#include "tests/support/WaveEditFixtures.h"

#include "library/core/File.h"
#include "library/core/XmlParser.h"
#include "model/AutomationCurve.h"
#include "model/Edit.h"
#include "playback/DeviceManager.h"
#include "playback/InputDevice.h"
#include "playback/LevelMeasurer.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"
#include "ui/edit/RecordingStripComponent.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"
#include "wave/WaveAudioStrip.h"
#include "wave/WaveInputDevice.h"
#include "wave/WaveOverview.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace timeline
{
using namespace VOKA;

/** An input that shows in the inputs column and records nothing. */
class PictureInput final : public InputDevice
{
public:
    PictureInput(const char* deviceName, bool midi) : InputDevice(midi ? "midi" : "wave", deviceName), midiInput(midi)
    {
        setEnabled(true);
    }

    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const String&, const String&) override {}
    String getPropertyValue(const String& n) override { return n; }
    PropertySet getPropertyList(const Array<Selectable*>& items) override { return PropertySet("input", items); }
    void setEnabled(bool b) override { enabled.store(b ? 1 : 0); }
    bool isMidi() const override { return midiInput; }
    LevelMeasurer& getLevelMeasurer() override { return measurer; }
    String prepareToRecord(double, double, int) override { return {}; }
    void discardRecording() override {}
    bool startRecording() override { return false; }
    bool isRecording() override { return false; }
    void stopRecording() override {}
    void applyRecordingToEdit(Track*, double, double, bool, double, double, bool) override {}
    AudioNode* createLiveInputNode() override { return nullptr; }
    String openDevice() override { return {}; }
    void closeDevice() override {}

private:
    bool midiInput;
    LevelMeasurer measurer;
};

/** A recording strip standing still over a fixed span, for the picture. */
class FixedRecording final : public RecordingStripComponent
{
public:
    FixedRecording(TrackClipHolder& h, double s, double e) : RecordingStripComponent(h), start(s), end(e) {}
    double getStartTime() const override { return start; }
    double getEndTime() const override { return end; }

private:
    double start, end;
};

/** Wave clips with overviews (one selected, one too narrow for a strip), a
    MIDI clip, a frozen track, a recording strip, a lasso in progress,
    markers, a marked region, two tempo sections, a curve and two inputs. */
class TimeLineScene
{
public:
    explicit TimeLineScene(testsupport::TempHome& h) : home(h) {}

    ~TimeLineScene()
    {
        recording.reset();
        OverviewThread::deleteInstanceForTesting();
        project = nullptr;
    }

    /** The edit of a project item, with four named tracks. */
    std::unique_ptr<Edit> makeEdit()
    {
        project = testsupport::makeTestProject(0x6a, "picture");
        EXPECT_TRUE(File(home.file("Picture.bvxedit").c_str()).create());
        auto item =
            testsupport::addTestItem(*project, 4, "edit", "Picture", String(home.file("Picture.bvxedit").c_str()));
        auto e = std::make_unique<Edit>(item);
        while (e->getNumTracks() > 4)
            e->deleteTrack(e->getTrack(e->getNumTracks() - 1), false);
        e->ensureNumberOfTracks(4, false);
        const char* names[] = { "Drums", "Bass", "Pads (frozen)", "Vocal" };
        for (int i = 0; i < 4; ++i)
            e->getTrack(i)->setName(names[i]);
        return e;
    }

    /** Fills the shown edit; settle lets the edit's notices and repaints through. */
    void fill(Edit& edit, StripWindow& strip, MainWindow& window, const std::function<void()>& settle)
    {
        auto& holder = *strip.getTrackComponentHolder();
        auto track = [&](int i) -> Track& { return *edit.getTrack(i); };
        auto clipArea = [&](int i) -> TrackClipHolder& { return *holder.getTrackComponent(i)->getClipHolder(); };

        sources.push_back(writeSource("drums.wav", 8.0, 90.0, 2.0));
        sources.push_back(writeSource("bass.wav", 12.0, 55.0, 0.5));
        sources.push_back(writeSource("pads.wav", 16.0, 220.0, 0.25));

        for (int i = 0; i < 4; ++i)
            edit.setTrackHeight(i, i == 0 ? 150 : (i == 2 ? 90 : 130));

        // the inputs column: the machine's own inputs hidden, a microphone on the vocal track and a keyboard
        auto& devices = *DeviceManager::getInstance();
        for (int i = 0; i < devices.getNumWaveInputs(); ++i)
            devices.getWaveInput(i)->setEnabled(false);
        auto mic = std::make_unique<PictureInput>("Mic", false);
        auto keys = std::make_unique<PictureInput>("Keys", true);
        auto* micRaw = mic.get();
        auto* keysRaw = keys.get();
        devices.addInputDeviceForTesting(std::move(mic));
        devices.addInputDeviceForTesting(std::move(keys));
        micRaw->setTargetTrackPosition(&edit, 3.4);
        micRaw->setPanelPosition(0.9);
        keysRaw->setTargetTrackPosition(&edit, 1.5);
        keysRaw->setPanelPosition(0.3);

        waveClip(track(0), sources[0], 1.0, 7.5, "drums 1");
        auto* selected = waveClip(track(0), sources[0], 9.0, 7.5, "drums 2");
        waveClip(track(0), sources[0], 17.0, 0.4, "hit"); // a block: too narrow for a strip
        waveClip(track(1), sources[1], 2.0, 11.0, "bass");
        edittest::addClip(track(1), 14.0, 6.0, "midi");
        waveClip(track(2), sources[2], 0.0, 16.0, "pads");
        waveClip(track(3), sources[1], 4.0, 6.0, "vocal take 1");
        track(2).setFrozen(true);

        auto& tempo = edit.getTempoSequence();
        tempo.insertTempoAtTime(20.0, nullptr)->setBpm(96.0, nullptr);
        edit.setMarker(1, 8.0);
        edit.setMarker(2, 24.0);
        edit.setMarkIn(4.0);
        edit.setMarkOut(12.0);
        edit.setCursorPosition(10.5, false);
        edit.setMasterFadeIn(2.0);

        auto* curveFilter = new filtertest::TestFilter();
        track(3).getFilterList().insertFilter(curveFilter, 0);
        auto& curve = curveFilter->level->getCurve();
        for (const auto& [t, v] : { std::pair { 2.0, 0.2f }, { 8.0, 0.9f }, { 14.0, 0.5f }, { 26.0, 0.8f } })
            curve.addPoint(t, v, nullptr);
        track(3).setShownAutomationParameter(curveFilter->level);

        window.select(selected, false);
        settle();
        holder.refreshAutomationEditors();

        recording = std::make_unique<FixedRecording>(clipArea(3), 22.0, 30.0);
        clipArea(3).addChildComponent(recording.get());
        recording->setVisible(true);
        recording->timerTick();

        // a lasso in progress over the bass track
        holder.dragLasso(holder.clipTimeToX(18.0), holder.getTrackTop(1) + 30, {});
        holder.dragLasso(holder.clipTimeToX(28.0), holder.getTrackTop(2) + 20, {});
        settle();

        if (auto* thread = OverviewThread::getInstanceWithoutCreating())
        {
            for (auto* s : StripManager::getInstance()->getStrips())
                if (auto* wave = dynamic_cast<WaveAudioStrip*>(s); wave != nullptr && wave->getOverview() != nullptr)
                {
                    EXPECT_TRUE(thread->waitForTask(wave->getOverview(), testsupport::waitLimitMs));
                }
        }
        settle();
    }

    /** Two wave clips on the first two tracks, for the real-display drags. */
    std::vector<Clip*> fillTwoWaveClips(Edit& edit)
    {
        sources.push_back(writeSource("left.wav", 8.0, 110.0, 1.0));
        sources.push_back(writeSource("right.wav", 8.0, 165.0, 1.5));
        for (int i = 0; i < 4; ++i)
            edit.setTrackHeight(i, 120);
        return { waveClip(*edit.getTrack(0), sources[0], 2.0, 6.0, "left"),
                 waveClip(*edit.getTrack(1), sources[1], 4.0, 6.0, "right") };
    }

    /** Removes the recording strip before its holder goes. */
    void clear() { recording.reset(); }

private:
    testsupport::TempHome& home;
    ProjectPtr project;
    std::vector<String> sources;
    int nextItem = 10;
    std::unique_ptr<FixedRecording> recording;

    String writeSource(const std::string& name, double seconds, double hz, double beatHz)
    {
        const int frames = (int) (seconds * 44100.0);
        std::vector<std::int16_t> samples((size_t) frames * 2);
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / 44100.0;
            const double envelope = 0.25 + 0.75 * std::pow(0.5 + 0.5 * std::cos(2.0 * M_PI * beatHz * t), 3.0);
            const double v = 0.8 * envelope * std::sin(2.0 * M_PI * hz * t);
            samples[(size_t) i * 2] = (std::int16_t)(v * 32000.0);
            samples[(size_t) i * 2 + 1] = (std::int16_t)(0.7 * v * 32000.0);
        }
        const std::string path = home.file(name);
        EXPECT_TRUE(testsupport::writeWav16(path, samples, 44100.0));
        auto item = testsupport::addTestItem(*project, nextItem++, "wave", name.c_str(), String(path.c_str()));
        return item->getMediaId().toString();
    }

    Clip* waveClip(Track& t, const String& source, double start, double length, const char* name)
    {
        XmlParser parser { "<CLIP type=\"wave\" name=\"" + String(name) + "\" source=\"" + source + "\" start=\""
                           + String(start, 6) + "\" length=\"" + String(length, 6) + "\" offset=\"0\"/>" };
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        auto clip = Clip::createFromXml(*e, &t, project->getProjectId());
        t.addClip(clip.get());
        return clip.get();
    }
};
} // namespace timeline
