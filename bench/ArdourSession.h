#pragma once

// Ardour 7 as a benchmark peer. Its own tools make the session: the session
// tool a stereo master bus, its Lua interpreter the stereo tracks (and
// whatever a Lua snippet adds to each, such as plug-ins at given settings, so
// that Ardour writes their state itself). Its Lua has no way to import audio
// without the GUI, so each track's file is then added to the saved session as
// text: two sources, a region in the track's playlist and the session range.
// Our XML parser cannot read the session (it stops at attribute names with
// "-" in them), but Ardour's own writer's layout is known. The exporter then
// renders the session range from the master bus. Every program is started by
// an argument vector, never through a shell.

#include "bench/PeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench
{
namespace ardour
{
inline const char* const newSessionTool = "/usr/bin/ardour7-new_session";
inline const char* const luaTool = "/usr/bin/ardour7-lua";
inline const char* const exportTool = "/usr/bin/ardour7-export";

/** Sample times in a session are superclock ticks, this many per second. */
constexpr long long superclockRate = 282240000;

inline bool available()
{
    return access(newSessionTool, X_OK) == 0 && access(luaTool, X_OK) == 0 && access(exportTool, X_OK) == 0;
}

/** Installs Debian packages with apt-get (as root, or through sudo without a
    password); false when that could not be done. */
inline bool installPackages(const std::vector<std::string>& packages)
{
    std::vector<std::string> args;
    if (getuid() != 0)
        args = { "sudo", "-n" };
    args.insert(args.end(), { "apt-get", "install", "-y", "--no-install-recommends" });
    args.insert(args.end(), packages.begin(), packages.end());
    return runPeer(args) == 0;
}

/** Installs Ardour and its own plug-ins when the tools are missing; false
    when they are still missing afterwards. */
inline bool installWhenMissing()
{
    if (!available() || access("/usr/lib/lv2/a-reverb.lv2", F_OK) != 0)
    {
        std::printf("installing ardour and ardour-lv2-plugins ...\n");
        std::fflush(stdout);
        if (!installPackages({ "ardour", "ardour-lv2-plugins" }))
            std::printf("ardour: apt-get install failed\n");
    }
    return available();
}

/** A session of one stereo track per file, each holding one region of its
    whole file at 0 s. */
struct SessionSpec
{
    std::string dir, name = "bench";
    std::vector<std::string> files;
    long long fileFrames = 0;  ///< the length of every file
    long long rangeFrames = 0; ///< the session range, from 0
    int sampleRate = 44100;
    std::string luaPrelude; ///< Lua run once after the session is loaded (helper functions)
    std::string trackLua;   ///< Lua run for each new track, which is `t`
};

/** A double-quoted Lua string holding s. */
inline std::string luaQuoted(const std::string& s)
{
    std::string e = "\"";
    for (char c : s)
        e += c == '\\' ? "\\\\" : c == '"' ? "\\\"" : c == '\n' ? "\\n" : std::string(1, c);
    return e + "\"";
}

inline std::string xmlEscaped(const std::string& s)
{
    std::string e;
    for (char c : s)
        e += c == '&' ? "&amp;" : c == '"' ? "&quot;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return e;
}

/** Makes the session; false when a step failed (said on stdout). */
inline bool makeSession(const SessionSpec& spec)
{
    const int numTracks = (int) spec.files.size();
    if (runPeer({ newSessionTool, "-s", std::to_string(spec.sampleRate), "-m", "2", spec.dir, spec.name }) != 0)
    {
        std::printf("ardour: ardour7-new_session failed for %s\n", spec.dir.c_str());
        return false;
    }
    const std::string script = spec.dir + "-tracks.lua";
    {
        std::ofstream lua(script);
        lua << "s = load_session (" << luaQuoted(spec.dir) << ", " << luaQuoted(spec.name) << ")\n"
            << "assert (s)\n"
            << spec.luaPrelude << "\n"
            << "local tl = s:new_audio_track (2, 2, nil, " << numTracks
            << ", \"T\", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)\n"
            << "assert (tl:size () == " << numTracks << ")\n"
            << "for t in tl:iter () do\n"
            << spec.trackLua << "\nend\n"
            << "s:save_state (\"\", false, false, false, false, false)\n"
            << "close_session ()\n";
    }
    if (runPeer({ luaTool, script }) != 0)
    {
        std::printf("ardour: the Lua script %s failed (run it with ardour7-lua to see why)\n", script.c_str());
        return false;
    }

    const std::string sessionPath = spec.dir + "/" + spec.name + ".ardour";
    std::string text;
    {
        std::ifstream in(sessionPath.c_str(), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t counterAt = text.find("id-counter=\"");
    if (counterAt == std::string::npos || text.find("<Sources/>") == std::string::npos
        || text.find("<Locations/>") == std::string::npos)
    {
        std::printf("ardour: the saved session %s does not look as expected\n", sessionPath.c_str());
        return false;
    }
    long long nextId = std::atoll(text.c_str() + counterAt + 12) + 10;

    const long long fileLength = spec.fileFrames * superclockRate / spec.sampleRate;
    std::string sources;
    for (int i = 0; i < numTracks; ++i)
    {
        const std::string path = xmlEscaped(spec.files[(size_t) i]);
        long long ids[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            ids[ch] = nextId++;
            sources += "<Source name=\"" + path + "\" type=\"audio\" flags=\"\" id=\"" + std::to_string(ids[ch])
                       + "\" origin=\"" + path + "\" channel=\"" + std::to_string(ch) + "\"/>\n";
        }

        const std::string region =
            "<Region name=\"file " + std::to_string(i + 1) + "\" id=\"" + std::to_string(nextId++)
            + "\" type=\"audio\" position=\"a0\" start=\"a0\" length=\"a" + std::to_string(fileLength)
            + "@a0\" source-0=\"" + std::to_string(ids[0]) + "\" source-1=\"" + std::to_string(ids[1])
            + "\" master-source-0=\"" + std::to_string(ids[0]) + "\" master-source-1=\"" + std::to_string(ids[1])
            + "\" channels=\"2\" opaque=\"1\" muted=\"0\" scale-amplitude=\"1\" fade-in-active=\"0\" "
              "fade-out-active=\"0\" envelope-active=\"0\"/>";

        // Track i's playlist is empty ("<Playlist .../>") and named after it.
        const std::string name = "name=\"T " + std::to_string(i + 1) + "\"";
        size_t at = text.find("<Playlist ");
        while (at != std::string::npos)
        {
            const size_t close = text.find('>', at);
            if (close == std::string::npos)
            {
                at = std::string::npos;
                break;
            }
            const std::string tag = text.substr(at, close - at);
            if (tag.find(name) != std::string::npos && text[close - 1] == '/')
            {
                text.replace(close - 1, 2, ">" + region + "</Playlist>");
                break;
            }
            at = text.find("<Playlist ", close);
        }
        if (at == std::string::npos)
        {
            std::printf("ardour: no empty playlist for track %d\n", i + 1);
            return false;
        }
    }

    const long long rangeLength = spec.rangeFrames * superclockRate / spec.sampleRate;
    text.replace(text.find("<Sources/>"), 10, "<Sources>\n" + sources + "</Sources>");
    text.replace(text.find("<Locations/>"), 12,
                 "<Locations><Location id=\"" + std::to_string(nextId++) + "\" name=\"session\" start=\"a0\" end=\"a"
                     + std::to_string(rangeLength)
                     + "\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\"/></Locations>");
    const size_t counterEnd = text.find('"', counterAt + 12);
    text.replace(counterAt + 12, counterEnd - (counterAt + 12), std::to_string(nextId + 10));

    std::ofstream out(sessionPath.c_str(), std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.good())
    {
        std::printf("ardour: the edited session %s could not be written\n", sessionPath.c_str());
        return false;
    }
    return true;
}

enum class ExportResult
{
    ok,
    failed,
    hung
};

inline const char* describe(ExportResult r)
{
    return r == ExportResult::ok ? "finished" : r == ExportResult::hung ? "hung" : "failed";
}

/** Runs `ardour7-export -s rate -b bits -o out dir name`, killed after
    timeoutSeconds; the wall and CPU seconds (user and system, with any
    children it waited for) of the exporter. */
inline ExportResult exportSession(const std::string& dir, const std::string& name, const std::string& out, int bits,
                                  int sampleRate, double timeoutSeconds, double& wall, double& cpu)
{
    std::vector<std::string> args = {
        "ardour7-export", "-s", std::to_string(sampleRate), "-b", std::to_string(bits), "-o", out, dir, name
    };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double start = now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exportTool, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return ExportResult::failed;

    int status = 0;
    rusage usage {};
    for (;;)
    {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0)
            return ExportResult::failed;
        if (now() - start > timeoutSeconds)
        {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return ExportResult::hung;
        }
        usleep(20000);
    }
    wall = now() - start;
    cpu = (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + (double) usage.ru_stime.tv_sec
          + usage.ru_stime.tv_usec * 1e-6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ExportResult::ok : ExportResult::failed;
}
} // namespace ardour
} // namespace bench
