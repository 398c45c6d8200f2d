#pragma once

#include "platform/midi/MidiBackend.h"
#include "platform/midi/SequencerEventDecoder.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

typedef struct _snd_seq snd_seq_t;
typedef struct snd_midi_event snd_midi_event_t;

namespace platform::midi
{

/** MIDI ports through the ALSA sequencer.

    Sources are the other clients' readable ports, destinations their
    writable ones (our own ports left out). An input port is one of our
    ports subscribed to the source; a polling thread reads the events,
    turns them back into MIDI bytes and calls the port's read procedure,
    reassembling system-exclusive messages that arrive in pieces. Where the
    sequencer can't be opened (no /dev/snd/seq) there are no ports, and the
    log says why. */
class AlsaSequencerBackend : public Backend
{
public:
    AlsaSequencerBackend();
    ~AlsaSequencerBackend() override;

    /** False when the sequencer could not be opened. */
    bool isAvailable();

    const char* getName() const override { return "alsa-seq"; }
    int getNumberOfSources() override;
    EndpointRef getSource(int index) override;
    int getNumberOfDestinations() override;
    EndpointRef getDestination(int index) override;
    Status getEndpointName(EndpointRef endpoint, std::string& name) override;
    Status createClient(const std::string& name, ClientRef& client) override;
    Status createInputPort(ClientRef client, const std::string& name, ReadProc readProc, void* refCon,
                           PortRef& port) override;
    Status createOutputPort(ClientRef client, const std::string& name, PortRef& port) override;
    Status connectSource(PortRef port, EndpointRef source) override;
    Status disconnectSource(PortRef port, EndpointRef source) override;
    Status disposePort(PortRef port) override;
    Status send(PortRef port, EndpointRef destination, const PacketList& packets) override;

private:
    struct Endpoint
    {
        EndpointRef ref = 0;
        std::string name;
    };

    struct InputPort
    {
        ReadProc readProc = nullptr;
        void* refCon = nullptr;
        SequencerEventDecoder decoder;
    };

    bool open();                              // under lock
    std::vector<Endpoint> list(bool sources); // under lock
    void pollLoop();

    std::mutex lock;                   // guards the handle and the tables
    std::mutex sendLock;               // one sender at a time: the encoder keeps state between bytes
    std::recursive_mutex deliveryLock; // held while read procedures run
    snd_seq_t* seq = nullptr;
    bool triedToOpen = false;
    int ownClient = -1;
    std::map<PortRef, InputPort> inputPorts;
    std::map<PortRef, bool> outputPorts;
    snd_midi_event_t* encoder = nullptr;

    int wakePipe[2] = { -1, -1 };
    std::atomic<bool> shouldStop { false };
    std::thread thread;
};

} // namespace platform::midi
