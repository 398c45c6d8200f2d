#pragma once

#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "platform/midi/MidiBackend.h"

namespace VOKA
{

/** What MidiInput and MidiOutput share: the program's one MIDI client and
    the "CoreMidi error: " log lines. */
struct MidiDevices
{
    /** Logs a failed MIDI call; true when status is a failure. */
    static bool checkStatus(platform::midi::Status status, int site);

    /** The client, made on first need with the application's name (a failed
        attempt is retried next time); false when there is none. */
    static bool getClient(platform::midi::ClientRef& client);

    /** An endpoint's name as 8-bit text of at most 512 bytes; false when it
        can't be read. */
    static bool getEndpointName(platform::midi::EndpointRef endpoint, String& name, int site);

    /** One name per source (or destination) in the system's order; unreadable
        names are listed as "<error>" so that indices always match. */
    static StringArray getEndpointNames(bool sources, int site);

    /** Sends the backend's own diagnostics to the log. */
    static void routeBackendLog();
};

} // namespace VOKA
