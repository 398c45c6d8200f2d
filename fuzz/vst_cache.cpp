// Fuzzes the plug-in cache and the scanner child's answer: the bytes (with
// "$DIR" standing for a fixture folder of fake plug-in files) become the
// "VSTCache" document, which a cache-only scan walks over the fixture, and
// are read as a child's answer for one fixture file. No plug-in code is
// loaded: the scanner program does not exist, so a file the cache does not
// describe is left unexamined. Every type found must name a plug-in file
// inside the walked folder.
#include "filters/vst/VSTPluginManager.h"
#include "filters/vst/VSTPluginType.h"
#include "fuzz/FuzzHome.h"
#include "library/core/File.h"
#include "library/core/String.h"
#include "misc/AppSettings.h"

#include <cstdint>
#include <string>

using namespace VOKA;

namespace
{
File fixture()
{
    static const File folder = [] {
        fuzzsupport::useScratchHome("vst_cache");
        const File f(File::getUserHomeDirectoryPath() + "/plugs");
        for (const char* name : { "A.so", "B.so", "Sub/C.so", "Sub/Deeper/D.so", "X.vst/X.so", "Y.app/Y.so" })
        {
            fuzzsupport::check(f.getChildFile(name).getParentDirectory().createDirectory());
            fuzzsupport::check(f.getChildFile(name).replaceWithText("not a shared object"));
        }
        VSTPluginManager::setScannerProgram(File("/nonexistent/brevalune-vst-scanner"));
        setAppSettingBool("scanFiltersAtStartup", false);
        return f;
    }();
    return folder;
}

std::string withFolder(const uint8_t* data, size_t size, const std::string& folder)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t at = text.find("$DIR"); at != std::string::npos; at = text.find("$DIR", at + folder.size()))
        text.replace(at, 4, folder);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const File plugs = fixture();
    const std::string text = withFolder(data, size, plugs.fullPath.toCString());

    auto* manager = VSTPluginManager::getInstance();
    fuzzsupport::check(manager != nullptr);
    manager->setIgnoredFilesText(String());
    const File cache = manager->getCacheFile();
    fuzzsupport::check(cache.getParentDirectory().createDirectory());
    fuzzsupport::check(cache.replaceWithData(text.data(), (int64) text.size()));

    manager->scanForPlugins(FileSearchPath(plugs.fullPath));
    for (int i = 0; i < manager->getNumTypes(); ++i)
    {
        const VSTPluginType* t = manager->getType(i);
        fuzzsupport::check(t != nullptr);
        fuzzsupport::check(t->getFile().isAChildOf(plugs));
        fuzzsupport::check(t->getFile().exists());
        fuzzsupport::check(!t->getFile().fullPath.contains("/Y.app/"));
    }

    const File a = plugs.getChildFile("A.so");
    for (auto& t : VSTPluginType::readScannerAnswer(String(text.c_str()), a))
        fuzzsupport::check(t != nullptr && t->getFile() == a);
    return 0;
}
