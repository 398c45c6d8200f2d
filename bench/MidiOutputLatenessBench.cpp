// How late a MIDI output device's sending thread delivers notes on the real
// clock: sixteenth notes at 120 bpm rendered by its thread and sent to a
// virtual destination, each arrival measured against the moment the device
// itself makes it due (start + edit time + the two-block delay). Beside it,
// a plain thread that sleeps until each due moment and sends the same notes
// through the same kind of port, in the same run.
// Usage: bench_midi_output_lateness [notes, default 1000]
#include "bench/BenchTable.h"
#include "library/audio/MidiOutput.h"
#include "library/core/Time.h"
#include "midi/MidiOutputDevice.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "platform/posix/SystemQueries.h"
#include "playback/MidiMessageArray.h"
#include "playback/PlayHead.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

using namespace VOKA;
namespace pm = platform::midi;

namespace
{
constexpr double noteSpacing = 0.125; // a sixteenth at 120 bpm
constexpr double firstNote = 0.25;    // past the render delay at the start

/** The counter's clock, with its fractions of a millisecond. */
double nowMs() { return (double) platform::posix::uptimeMicroseconds() / 1000.0; }

/** A destination that notes when each note-on arrives. */
struct StampingBackend : public pm::VirtualBackend
{
    std::mutex lock;
    std::vector<double> noteOnArrivals;

    pm::Status send(pm::PortRef port, pm::EndpointRef destination, const pm::PacketList& packets) override
    {
        const double at = nowMs();
        {
            const std::lock_guard<std::mutex> g(lock);
            for (int i = 0; i < packets.numPackets; ++i)
                if (packets.packets[i].length == 3 && (packets.packets[i].data[0] & 0xF0) == 0x90)
                    noteOnArrivals.push_back(at);
        }
        return VirtualBackend::send(port, destination, packets);
    }

    std::vector<double> take()
    {
        const std::lock_guard<std::mutex> g(lock);
        return std::move(noteOnArrivals);
    }
};

/** A graph of evenly spaced notes, each with its note-off half a step later. */
struct SixteenthsOutput : public MidiOutputDevice
{
    using MidiOutputDevice::MidiOutputDevice;
    ~SixteenthsOutput() override { closeDevice(); }

    int numNotes = 0;

    void renderGraph(double start, double end, SampleBuffer&, MidiMessageArray& messages) override
    {
        for (int n = std::max(0, (int) ((start - firstNote) / noteSpacing)); n < numNotes; ++n)
        {
            const double on = firstNote + n * noteSpacing, off = on + noteSpacing / 2.0;
            if (on >= end)
                break;
            if (on >= start)
                messages.addCopy(MidiMessage::noteOn(1, 60, (uint8) 100), on - start);
            if (off >= start && off < end)
                messages.addCopy(MidiMessage::noteOff(1, 60), off - start);
        }
    }
};

struct Figures
{
    double median = 0.0, p99 = 0.0, worst = 0.0;
    size_t count = 0;
};

Figures summarise(std::vector<double> lateness)
{
    Figures f;
    f.count = lateness.size();
    if (lateness.empty())
        return f;
    std::sort(lateness.begin(), lateness.end());
    f.median = lateness[lateness.size() / 2];
    f.p99 = lateness[std::min(lateness.size() - 1, lateness.size() * 99 / 100)];
    f.worst = lateness.back();
    return f;
}

Figures runDevice(StampingBackend& backend, int numNotes)
{
    SixteenthsOutput device("Lateness Out", 0);
    device.setEnabled(true);
    device.numNotes = numNotes;
    if (device.prepareToPlay(0.0).isNotEmpty())
        return {};

    // the device ties stream time 0 to this counter value
    const uint32 before = Time::getMillisecondCounter();
    device.startPlaying();
    const uint32 after = Time::getMillisecondCounter();
    if (before != after)
        std::printf("(the start straddled a millisecond: figures may be 1 ms out)\n");

    const double lengthMs = (firstNote + numNotes * noteSpacing + 0.2) * 1000.0;
    std::this_thread::sleep_until(std::chrono::steady_clock::now()
                                  + std::chrono::microseconds((long long) (lengthMs * 1000.0)));
    device.stopPlaying();

    const auto arrivals = backend.take();
    std::vector<double> lateness;
    for (size_t n = 0; n < arrivals.size(); ++n)
        lateness.push_back(arrivals[n]
                           - (before + (firstNote + (double) n * noteSpacing) * 1000.0 + device.getLatencyMs()));
    device.setEnabled(false);
    return summarise(lateness);
}

/** A thread that sleeps until each note is due and sends it. */
Figures runPlainThread(StampingBackend& backend, int numNotes, int delayMs)
{
    std::unique_ptr<MidiOutput> port(MidiOutput::openDevice(0));
    if (port == nullptr)
        return {};
    const double start = nowMs();
    const auto origin = std::chrono::steady_clock::now();
    std::thread sender([&] {
        for (int n = 0; n < numNotes; ++n)
        {
            const double dueMs = (firstNote + n * noteSpacing) * 1000.0 + delayMs;
            std::this_thread::sleep_until(origin + std::chrono::microseconds((long long) (dueMs * 1000.0)));
            port->sendMessageNow(MidiMessage::noteOn(1, 60, (uint8) 100));
            std::this_thread::sleep_until(
                origin + std::chrono::microseconds((long long) ((dueMs + noteSpacing * 500.0) * 1000.0)));
            port->sendMessageNow(MidiMessage::noteOff(1, 60));
        }
    });
    sender.join();

    const auto arrivals = backend.take();
    std::vector<double> lateness;
    for (size_t n = 0; n < arrivals.size(); ++n)
        lateness.push_back(arrivals[n] - (start + (firstNote + (double) n * noteSpacing) * 1000.0 + delayMs));
    return summarise(lateness);
}

void print(const char* who, const Figures& f, int expected)
{
    std::printf("%-13s notes %zu of %d; lateness ms: median %.2f, 99th %.2f, worst %.2f\n", who, f.count, expected,
                f.median, f.p99, f.worst);
}
} // namespace

int main(int argc, char** argv)
{
    // options meant for the timed programs (scripts/bench-all.sh passes them to all) are not a count
    const bool counted = argc > 1 && argv[1][0] != '-';
    const int numNotes = std::clamp(counted ? std::atoi(argv[1]) : bench::sized(1000, 80), 1, 100000);

    // the device keeps its settings: never in the user's own home
    std::string home = "/tmp/bench-midi-output-XXXXXX";
    if (mkdtemp(home.data()) == nullptr)
        return 2;
    setenv("HOME", home.c_str(), 1);

    StampingBackend backend;
    backend.addDestination("Lateness Out");
    auto* previous = pm::setBackend(&backend);
    PlayHead::getInstance()->playInStreamTime(0.0, 1.0e6); // edit time runs with stream time

    std::printf("%d sixteenth notes at 120 bpm, virtual destination, real clock\n", numNotes);
    const Figures ours = runDevice(backend, numNotes);
    print("device thread", ours, numNotes);
    const Figures plain = runPlainThread(backend, numNotes, 23);
    print("plain thread", plain, numNotes);
    std::printf("TABLE\tmidi output lateness (99th percentile)\t%.2f\tplain sleeping thread\t%.2f\tms\t%s\n", ours.p99,
                plain.p99, ours.count == (size_t) numNotes && plain.count == (size_t) numNotes ? "yes" : "NO");

    PlayHead::getInstance()->stop();
    pm::setBackend(previous);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return ours.count == (size_t) numNotes ? 0 : 1;
}
