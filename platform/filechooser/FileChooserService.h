#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

// File-choosing service shared by the library's file choosers. Plain C++ so the
// class library can sit on top of it; the real dialogue and the scripted test
// backend both implement FileChooserBackend.
namespace filechooser
{

enum class Mode
{
    openFile,
    saveFile,
    chooseFolder
};

// Splits a pattern text: ',' and ':' separate like ';', parts are trimmed and
// empty parts dropped.
std::vector<std::string> splitFilePatterns(const std::string& patternText);

// True when the file name matches one of the patterns by shell wildcard rules,
// ignoring case on both sides. No patterns: nothing matches.
bool matchesFilePatterns(const std::string& fileName, const std::vector<std::string>& patterns);

// Where a dialogue starts: the file itself if it exists, else its parent folder
// if that exists, else "" (the backend chooses).
std::string chooseStartLocation(const std::string& initialPath);

// The result of a save dialogue: the chosen folder joined with the typed name.
// Empty when the name is empty or cannot be a file name (contains a NUL byte).
std::string joinSavePath(const std::string& folder, const std::string& typedName);

struct Request
{
    Mode mode = Mode::openFile;
    std::string title;
    std::string startLocation;
    std::vector<std::string> patterns;
    // The caller's preview panel, passed through untouched: only a backend that
    // knows the caller's types looks at it.
    void* preview = nullptr;
};

// One entry of a folder: its name and whether it is a folder (symbolic links
// count as what they point at; a dangling link is a file).
struct FolderEntry
{
    std::string name;
    bool isFolder = false;
};

// The entries of a folder, except "." and "..", folders first, each group in
// case-blind name order. False (and no entries) when the folder cannot be read.
bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// True when the path is a folder whose entries can be listed.
bool canListFolder(const std::string& folder);

class FileChooserBackend
{
public:
    virtual ~FileChooserBackend() = default;

    // Runs the dialogue modally; the full chosen path, or "" when cancelled.
    virtual std::string run(const Request& request) = 0;
};

// Installs the backend used by showFileChooser (nullptr: every dialogue cancels,
// unless a fallback is installed). Returns the previous one.
std::shared_ptr<FileChooserBackend> setBackend(std::shared_ptr<FileChooserBackend> backend);
std::shared_ptr<FileChooserBackend> getBackend();

// The backend used while none is installed with setBackend: the real dialogue,
// registered by the layer that can draw one. Returns the previous one.
std::shared_ptr<FileChooserBackend> setFallbackBackend(std::shared_ptr<FileChooserBackend> backend);
std::shared_ptr<FileChooserBackend> getFallbackBackend();

// Builds the request (pattern list, start location) and runs the current backend
// (or the fallback). folder takes precedence over save.
std::string showFileChooser(const std::string& title, const std::string& initialPath, const std::string& patternText,
                            bool selectsDirectory, bool isSaveDialogue, void* preview = nullptr);

// Test backend: answers from a queue and records every request it was given.
// With nothing queued it answers as if the user cancelled.
class ScriptedFileChooser : public FileChooserBackend
{
public:
    void queueCancel();
    void queuePath(const std::string& path);
    void queueSave(const std::string& folder, const std::string& typedName);

    std::string run(const Request& request) override;

    const std::vector<Request>& getRequests() const noexcept { return requests; }
    size_t getNumPendingAnswers() const noexcept { return answers.size(); }

private:
    struct Answer
    {
        bool cancel = true;
        std::string path, typedName;
        bool isSave = false;
    };

    std::deque<Answer> answers;
    std::vector<Request> requests;
};

} // namespace filechooser
