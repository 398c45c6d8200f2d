/*
 * Keeps one MIDI client per backend generation behind a lock and turns endpoint queries into
 * strings. Backend results go through checkStatus, and the site number handed in by a caller ends
 * up in the log line, which is how a failure is traced to its call.
 */
#include "library/audio/MidiDevices.h"

#include "library/core/Application.h"
#include "library/core/Logger.h"

#include <mutex>

namespace VOKA
{

namespace pm = platform::midi;

namespace
{
// Held for the whole of getClient, so two threads asking at once cannot both create a client.
std::mutex clientLock;
uint64_t clientGeneration = 0; // the backend generation the client belongs to
pm::ClientRef clientRef = 0;

void logLine(const char* line) { Logger::writeToLog(String(line)); }
} // namespace

bool MidiDevices::checkStatus(pm::Status status, int site)
{
    if (status == pm::status::ok)
        return false;
    Logger::writeToLog("CoreMidi error: " + String(site) + " - " + String::toHex(int(status)));
    return true;
}

void MidiDevices::routeBackendLog() { pm::setLogSink(&logLine); }

bool MidiDevices::getClient(pm::ClientRef& client)
{
    std::lock_guard<std::mutex> guard(clientLock);
    auto& backend = pm::getBackend();
    const uint64_t generation = pm::getBackendGeneration();
    // A changed generation means the stored reference belonged to an earlier backend. The new
    // generation is recorded before the attempt, but a failure leaves clientRef at 0, and that
    // alone makes the next call try again.
    if (clientGeneration != generation || clientRef == 0)
    {
        clientRef = 0;
        clientGeneration = generation;
        auto* app = VOKAApplication::getInstance();
        const String name = app != nullptr ? app->getApplicationName() : String("Brevalune");
        pm::ClientRef made = 0;
        if (!checkStatus(backend.createClient(name.toCString(), made), 86))
            clientRef = made;
    }
    client = clientRef;
    return clientRef != 0;
}

bool MidiDevices::getEndpointName(pm::EndpointRef endpoint, String& name, int site)
{
    std::string text;
    if (checkStatus(pm::getBackend().getEndpointName(endpoint, text), site))
        return false;
    // 511 bytes of text plus the closing zero make 512, so a 600-byte name loses its last 89
    // bytes.
    if (text.size() > 511)
        text.resize(511); // as a 512-byte buffer would hold it
    name = String(text.c_str());
    return true;
}

StringArray MidiDevices::getEndpointNames(bool sources, int site)
{
    routeBackendLog();
    auto& backend = pm::getBackend();
    StringArray names;
    const int count = sources ? backend.getNumberOfSources() : backend.getNumberOfDestinations();
    for (int i = 0; i < count; ++i)
    {
        String name;
        if (!getEndpointName(sources ? backend.getSource(i) : backend.getDestination(i), name, site))
            name = "<error>";
        names.add(name);
    }
    return names;
}

} // namespace VOKA
