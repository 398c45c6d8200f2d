/*
 * Turns a caller's arguments into a Request, hands it to a replaceable backend and returns the
 * path that comes back, an empty string meaning that nothing was chosen. A backend set with
 * setBackend wins over the fallback; both pointers are guarded by backendLock, which is not held
 * while the dialogue runs. The path, pattern and folder helpers keep no state and report failure
 * as false or an empty result. ScriptedFileChooser plugs into the same interface and replays
 * queued answers in order.
 */
#include "platform/filechooser/FileChooserService.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace filechooser
{

namespace
{
std::string trim(const std::string& s)
{
    size_t start = 0, end = s.size();

    // isspace() is undefined for negative values other than EOF and char may be signed, hence the
    // cast.
    while (start < end && std::isspace((unsigned char) s[start]))
        ++start;

    while (end > start && std::isspace((unsigned char) s[end - 1]))
        --end;

    return s.substr(start, end - start);
}

std::string toLower(std::string s)
{
    for (auto& c : s)
        c = (char) std::tolower((unsigned char) c);

    return s;
}

bool exists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Works on the text alone. "/a/b/" loses its last slash and gives "/a"; "/a" gives "/"; a bare "b"
// has no slash and gives an empty string.
std::string parentOf(const std::string& path)
{
    auto end = path.size();

    while (end > 1 && path[end - 1] == '/')
        --end;

    auto slash = path.rfind('/', end - 1);

    if (slash == std::string::npos)
        return {};

    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::mutex backendLock;
std::shared_ptr<FileChooserBackend> currentBackend;
std::shared_ptr<FileChooserBackend> fallbackBackend;

bool isFolderPath(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

std::vector<std::string> splitFilePatterns(const std::string& patternText)
{
    std::vector<std::string> result;
    std::string part;

    auto flush = [&] {
        auto t = trim(part);

        if (!t.empty())
            result.push_back(t);

        part.clear();
    };

    for (char c : patternText)
    {
        if (c == ';' || c == ',' || c == ':')
            flush();
        else
            part += c;
    }

    // The last part has no separator after it, so it is flushed here: "*.wav; *.aif" gives "*.wav"
    // and "*.aif".
    flush();
    return result;
}

bool matchesFilePatterns(const std::string& fileName, const std::vector<std::string>& patterns)
{
    auto name = toLower(fileName);

    // The index is tested before it is decremented, so an empty list runs no round. With flags 0 a
    // "*" also matches a leading dot, so hidden files are not excluded.
    for (auto i = patterns.size(); i-- > 0;)
        if (::fnmatch(toLower(patterns[i]).c_str(), name.c_str(), 0) == 0)
            return true;

    return false;
}

std::string chooseStartLocation(const std::string& initialPath)
{
    if (initialPath.empty())
        return {};

    if (exists(initialPath))
        return initialPath;

    // For a bare name the parent is empty, which exists() refuses, so the result is empty too.
    auto parent = parentOf(initialPath);
    return exists(parent) ? parent : std::string();
}

std::string joinSavePath(const std::string& folder, const std::string& typedName)
{
    // A NUL would cut the path short once it is passed on as a C string.
    if (folder.empty() || typedName.empty() || typedName.find('\0') != std::string::npos
        || folder.find('\0') != std::string::npos)
        return {};

    if (folder.back() == '/')
        return folder + typedName;

    return folder + "/" + typedName;
}

std::shared_ptr<FileChooserBackend> setBackend(std::shared_ptr<FileChooserBackend> backend)
{
    std::lock_guard<std::mutex> sl(backendLock);
    // After the swap the parameter holds the previous backend, so the caller receives its
    // ownership and any destruction happens after the lock is released.
    std::swap(backend, currentBackend);
    return backend;
}

std::shared_ptr<FileChooserBackend> getBackend()
{
    std::lock_guard<std::mutex> sl(backendLock);
    return currentBackend;
}

std::shared_ptr<FileChooserBackend> setFallbackBackend(std::shared_ptr<FileChooserBackend> backend)
{
    std::lock_guard<std::mutex> sl(backendLock);
    std::swap(backend, fallbackBackend);
    return backend;
}

std::shared_ptr<FileChooserBackend> getFallbackBackend()
{
    std::lock_guard<std::mutex> sl(backendLock);
    return fallbackBackend;
}

bool canListFolder(const std::string& folder)
{
    if (!isFolderPath(folder))
        return false;

    // Opening it is the real test: stat() can succeed on a folder whose read permission is
    // missing.
    auto* d = ::opendir(folder.c_str());

    if (d == nullptr)
        return false;

    ::closedir(d);
    return true;
}

bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries)
{
    entries.clear();

    if (!isFolderPath(folder))
        return false;

    auto* d = ::opendir(folder.c_str());

    if (d == nullptr)
        return false;

    // isFolderPath() has refused an empty path, so back() is valid here. "/" stays as it is and
    // "/home" becomes "/home/".
    const auto prefix = folder.back() == '/' ? folder : folder + "/";

    while (auto* e = ::readdir(d))
    {
        std::string name(e->d_name);

        if (name == "." || name == "..")
            continue;

        FolderEntry entry;
        entry.name = name;

        // The directory entry usually tells the type without a stat(). Links need one to follow
        // their target, and some file systems report DT_UNKNOWN.
        if (e->d_type == DT_DIR)
            entry.isFolder = true;
        else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
            entry.isFolder = isFolderPath(prefix + name);

        entries.push_back(std::move(entry));
    }

    ::closedir(d);

    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;

        auto la = toLower(a.name), lb = toLower(b.name);
        // Names equal but for case fall back to byte order, so "A.txt" comes before "a.txt" and
        // the order does not depend on readdir().
        return la != lb ? la < lb : a.name < b.name;
    });

    return true;
}

std::string showFileChooser(const std::string& title, const std::string& initialPath, const std::string& patternText,
                            bool selectsDirectory, bool isSaveDialogue, void* preview)
{
    Request request;
    request.mode = selectsDirectory ? Mode::chooseFolder : (isSaveDialogue ? Mode::saveFile : Mode::openFile);
    request.title = title;
    request.startLocation = chooseStartLocation(initialPath);
    request.patterns = splitFilePatterns(patternText);
    request.preview = preview;

    // This shared_ptr keeps the backend alive during run(), even if another one is installed
    // meanwhile.
    auto backend = getBackend();

    if (backend == nullptr)
        backend = getFallbackBackend();

    return backend != nullptr ? backend->run(request) : std::string();
}

// A default Answer has cancel set, which is why the other two queue methods clear it.
void ScriptedFileChooser::queueCancel() { answers.push_back({}); }

void ScriptedFileChooser::queuePath(const std::string& path)
{
    Answer a;
    a.cancel = false;
    a.path = path;
    answers.push_back(a);
}

void ScriptedFileChooser::queueSave(const std::string& folder, const std::string& typedName)
{
    Answer a;
    a.cancel = false;
    a.isSave = true;
    a.path = folder;
    a.typedName = typedName;
    answers.push_back(a);
}

std::string ScriptedFileChooser::run(const Request& request)
{
    // Recorded before the queue is looked at, so a request that finds no answer is still counted.
    requests.push_back(request);

    if (answers.empty())
        return {};

    auto a = answers.front();
    answers.pop_front();

    if (a.cancel)
        return {};

    // The join happens here rather than when queued, so an empty typed name comes out as an empty
    // result, just like a cancel.
    if (a.isSave)
        return joinSavePath(a.path, a.typedName);

    return a.path;
}

} // namespace filechooser
