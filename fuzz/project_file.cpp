// Fuzzes the project file: the bytes are a ".brevalune" file, opened as a
// project, every item read, a fixed set of queries searched, then saved and
// read back. Whatever they hold, nothing may crash or hang, an unreadable
// file must stay byte for byte, and a file that opened must save and reopen
// with the same items.
#include "fuzz/FuzzHome.h"
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "model/Project.h"
#include "model/SearchOperation.h"
#include "model/SelectableUpdateTimer.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace VOKA;
using fuzzsupport::check;

namespace
{
std::string folder()
{
    static const std::string path = [] {
        fuzzsupport::useScratchHome("project-file");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        return std::string(std::getenv("HOME"));
    }();
    return path;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = folder() + "/fuzz.brevalune";
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(input.data(), (std::streamsize) input.size());
    }

    int numItems = 0;
    bool readOnly = false;
    {
        ProjectPtr project(new Project(File(path.c_str())));
        // a header with the id 0 reads, but makes a project that writes nothing
        readOnly = project->isReadOnly() || !project->isValid();
        project->loadAllItems();
        numItems = project->getNumItems();
        for (int i = 0; i < numItems; ++i)
            (void) project->getItem(i);

        for (const char* q : { "kick", "all", "all not kick", "kick or snare wet", "car", "-snare", "fire engine" })
        {
            std::unique_ptr<SearchOperation> op(createSearchOperation(q));
            Array<MediaId> found;
            if (op != nullptr)
                project->searchKeywords(found, *op);
            // ids come from the file's own index, so any count is possible; each must be of this project
            for (int i = 0; i < found.size(); ++i)
                check(found[i].getProjectId() == project->getProjectId());
        }

        if (!readOnly)
        {
            project->setDescription("fuzzed");
            check(project->save());
        }
    }

    if (readOnly && !input.empty())
        check(readAll(path) == input);

    if (!readOnly)
    {
        ProjectPtr again(new Project(File(path.c_str())));
        check(!again->isReadOnly());
        check(again->getNumItems() == numItems);
        check(again->getDescription() == String("fuzzed"));
    }
    return 0;
}
