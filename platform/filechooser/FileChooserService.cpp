#include "platform/filechooser/FileChooserService.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <cctype>
#include <mutex>

namespace filechooser
{

namespace
{
std::string trim (const std::string& s)
{
    size_t start = 0, end = s.size();

    while (start < end && std::isspace ((unsigned char) s[start]))
        ++start;

    while (end > start && std::isspace ((unsigned char) s[end - 1]))
        --end;

    return s.substr (start, end - start);
}

std::string toLower (std::string s)
{
    for (auto& c : s)
        c = (char) std::tolower ((unsigned char) c);

    return s;
}

bool exists (const std::string& path)
{
    struct stat st;
    return ! path.empty() && ::stat (path.c_str(), &st) == 0;
}

std::string parentOf (const std::string& path)
{
    auto end = path.size();

    while (end > 1 && path[end - 1] == '/')
        --end;

    auto slash = path.rfind ('/', end - 1);

    if (slash == std::string::npos)
        return {};

    return slash == 0 ? std::string ("/") : path.substr (0, slash);
}

std::mutex backendLock;
std::shared_ptr<FileChooserBackend> currentBackend;
} // namespace

std::vector<std::string> splitFilePatterns (const std::string& patternText)
{
    std::vector<std::string> result;
    std::string part;

    auto flush = [&]
    {
        auto t = trim (part);

        if (! t.empty())
            result.push_back (t);

        part.clear();
    };

    for (char c : patternText)
    {
        if (c == ';' || c == ',' || c == ':')
            flush();
        else
            part += c;
    }

    flush();
    return result;
}

bool matchesFilePatterns (const std::string& fileName, const std::vector<std::string>& patterns)
{
    auto name = toLower (fileName);

    for (auto i = patterns.size(); i-- > 0;)
        if (::fnmatch (toLower (patterns[i]).c_str(), name.c_str(), 0) == 0)
            return true;

    return false;
}

std::string chooseStartLocation (const std::string& initialPath)
{
    if (initialPath.empty())
        return {};

    if (exists (initialPath))
        return initialPath;

    auto parent = parentOf (initialPath);
    return exists (parent) ? parent : std::string();
}

std::string joinSavePath (const std::string& folder, const std::string& typedName)
{
    if (folder.empty() || typedName.empty() || typedName.find ('\0') != std::string::npos
        || folder.find ('\0') != std::string::npos)
        return {};

    if (folder.back() == '/')
        return folder + typedName;

    return folder + "/" + typedName;
}

std::shared_ptr<FileChooserBackend> setBackend (std::shared_ptr<FileChooserBackend> backend)
{
    std::lock_guard<std::mutex> sl (backendLock);
    std::swap (backend, currentBackend);
    return backend;
}

std::shared_ptr<FileChooserBackend> getBackend()
{
    std::lock_guard<std::mutex> sl (backendLock);
    return currentBackend;
}

std::string showFileChooser (const std::string& title, const std::string& initialPath,
                             const std::string& patternText, bool selectsDirectory, bool isSaveDialogue)
{
    Request request;
    request.mode = selectsDirectory ? Mode::chooseFolder
                                    : (isSaveDialogue ? Mode::saveFile : Mode::openFile);
    request.title = title;
    request.startLocation = chooseStartLocation (initialPath);
    request.patterns = splitFilePatterns (patternText);

    auto backend = getBackend();
    return backend != nullptr ? backend->run (request) : std::string();
}

void ScriptedFileChooser::queueCancel()
{
    answers.push_back ({});
}

void ScriptedFileChooser::queuePath (const std::string& path)
{
    Answer a;
    a.cancel = false;
    a.path = path;
    answers.push_back (a);
}

void ScriptedFileChooser::queueSave (const std::string& folder, const std::string& typedName)
{
    Answer a;
    a.cancel = false;
    a.isSave = true;
    a.path = folder;
    a.typedName = typedName;
    answers.push_back (a);
}

std::string ScriptedFileChooser::run (const Request& request)
{
    requests.push_back (request);

    if (answers.empty())
        return {};

    auto a = answers.front();
    answers.pop_front();

    if (a.cancel)
        return {};

    if (a.isSave)
        return joinSavePath (a.path, a.typedName);

    return a.path;
}

} // namespace filechooser
