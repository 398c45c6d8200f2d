/*
 * Checks the host's handling of VST 2 against plug-ins installed on the machine, with the table in
 * RealPlugins.h as the expected answers. One test bypasses the host classes: it loads each module
 * with dlopen, calls its entry and compares the returned AEffect with the table. The others copy
 * plug-ins into a test folder, scan it, and work on the types that the scan produced. The fixture
 * decides what can run: plug-ins that are not installed, or that need a display when there is
 * none, are passed over. DISPLAY has to be set before any plug-in is loaded, so that happens in
 * SetUp.
 */
#include "tests/filters/vst/RealPlugins.h"
#include "tests/filters/vst/VstTestSupport.h"
#include "tests/support/XvfbServer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>

#include <sys/stat.h>

using namespace VOKA;
using namespace vsttest;

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define VST_TEST_LSAN 1
#endif

// Leaks inside a plug-in's own code (and the libraries it pulls in) are the
// plug-in's, while its module is still mapped at exit.
extern "C" const char* __lsan_default_suppressions()
{
    // Each entry is matched as a substring against the module, function and source names in a
    // leak's stack, so a short one such as "leak:Zyn" covers every name that contains it.
    return "leak:ZynAddSubFX\nleak:Zyn\nleak:amsynth\nleak:libgtk\nleak:libgdk\nleak:libglib\nleak:libgobject\n"
           "leak:libfontconfig\nleak:libX11\nleak:libpango\nleak:libcairo\nleak:liblo\nleak:libasound\n"
           "leak:libGL\nleak:libGLX\nleak:libEGL\nleak:libLLVM\nleak:dri\n";
}

namespace
{
/** A plug-in that leaks and is then unmapped leaves a leak no module name
    can claim: calls into real plug-ins run with leak detection off for this
    thread. Our own code on the same paths is checked with the test plug-ins. */
struct PluginLeaksIgnored
{
#ifdef VST_TEST_LSAN
    // The switch is a counter per thread, so these objects may nest, but each has to end on the
    // thread that made it. A failed ASSERT returns from the test and still runs the destructor,
    // which turns detection on again.
    PluginLeaksIgnored() { __lsan_disable(); }
    ~PluginLeaksIgnored() { __lsan_enable(); }
#else
    // The written-out empty bodies make this a type with its own constructor and destructor, so a
    // local that is only declared draws no unused-variable warning.
    PluginLeaksIgnored() {}
    ~PluginLeaksIgnored() {}
#endif
};

// A path may name a bundle folder such as ProM.vst, so this asks whether anything exists there,
// not whether it is a file.
bool installed(const RealPlugin& p) { return File(p.path).exists(); }

// Only the exact value "true" counts. With CI unset, or set to "1", a missing package is reported
// and its plug-ins are left out.
bool mustHaveRealPlugins()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

/** Same file: the same device and inode. */
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa
    {
    }, sb {};
    // A stat that fails gives false, so two missing paths do not count as the same file. Comparing
    // inodes and not the text lets a path through a symbolic link match the real one.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

std::vector<int32_t> recordedOpcodes;

// A plug-in may call this from inside its entry function, before the host has any AEffect to speak
// of, so the answers depend on the opcode alone.
intptr_t recordingCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    recordedOpcodes.push_back(opcode);
    switch (opcode)
    {
        case audioMasterVersion: return 2300;
        // This rate and the block size below are the values the test later sends with
        // effSetSampleRate and effSetBlockSize, so the plug-in hears the same from both sides.
        case audioMasterGetSampleRate: return 44100;
        case audioMasterGetBlockSize: return 512;
        default: return 0;
    }
}

class RealPluginTest : public VstTest
{
protected:
    std::string oldDisplay;
    // Tells a DISPLAY that was unset from one that was set to an empty text, which oldDisplay
    // alone cannot.
    bool hadDisplay = false;
    bool haveDisplay = false;

    void SetUp() override
    {
        VstTest::SetUp();
        int present = 0;
        // Each package is named once: the four Dragonfly entries share one package, so the first
        // that is missing adds it and the search finds it for the other three.
        std::string missing;
        for (auto& p : realPlugins)
        {
            if (installed(p))
                ++present;
            else if (missing.find(p.package) == std::string::npos)
                missing += std::string(" ") + p.package;
        }
        // A partial installation is enough outside CI: the tests go on with the plug-ins that are
        // there.
        if (!missing.empty())
        {
            if (mustHaveRealPlugins())
                FAIL() << "missing plug-in packages (scripts/debian-packages.txt):" << missing;
            std::cout << "[ SKIPPED  ] plug-ins of these packages:" << missing << "\n";
        }
        if (present == 0)
            GTEST_SKIP() << "no real VST 2 plug-in is installed";

        // some plug-ins make their instance only with a display
        if (const char* d = std::getenv("DISPLAY"))
        {
            // The text is copied because the pointer from getenv may no longer be valid after the
            // setenv below.
            hadDisplay = true;
            oldDisplay = d;
        }
        auto& server = testsupport::XvfbServer::shared();
        haveDisplay = server.isRunning();
        // GTK 2 (amsynth's editor) cannot be unloaded and loaded again in one
        // process: keep it once any plug-in has pulled it in
        dlopen("libgtk-x11-2.0.so.0", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        // Plug-ins look up DISPLAY when they make an instance, so it must name the test server
        // before the first load. Without a server the variable stays as it was, but plug-ins that
        // need a display are still left out.
        if (haveDisplay)
            setenv("DISPLAY", server.getDisplayName().c_str(), 1);
        else
            std::cout << "[ SKIPPED  ] plug-ins that need a display: " << server.getFailure() << "\n";
    }

    void TearDown() override
    {
        if (hadDisplay)
            setenv("DISPLAY", oldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
        VstTest::TearDown();
    }

    // Without a display amsynth is unusable even when installed, while the Dragonfly reverbs,
    // which do not need one, still run.
    bool usable(const RealPlugin& p) const { return installed(p) && (haveDisplay || !p.needsDisplay); }
};
} // namespace

// Reads the structure through the host's own declaration of AEffect and checks each value by a
// second route: the table, the dynamic loader, or the plug-in's answers. A field declared at the
// wrong offset would break that agreement.
TEST_F(RealPluginTest, EveryFieldTheHostReadsAgreesWithWhatThePluginSaysOtherwise)
{
    for (auto& p : realPlugins)
    {
        if (!usable(p))
            continue;
        SCOPED_TRACE(p.path);
        const PluginLeaksIgnored pluginCode;
        // For a bundle this is the shared object inside the folder, since dlopen cannot open a
        // folder.
        const File module = VSTPluginType::findModuleFile(File(p.path));
        ASSERT_TRUE(module.existsAsFile());

        // RTLD_NOW makes a missing symbol fail here and not in the middle of a later call.
        // RTLD_LOCAL keeps the plug-in's symbols from being used to resolve those of plug-ins
        // loaded later in the loop.
        void* handle = dlopen(module.fullPath.toCString(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        void* withNewName = dlsym(handle, "VSTPluginMain");
        EXPECT_EQ(withNewName != nullptr, std::strcmp(p.entry, "VSTPluginMain") == 0);
        // The newer name is preferred. A lookup through the handle searches only the plug-in and
        // its dependencies, so "main" cannot turn out to be the test program's own.
        auto entry = reinterpret_cast<VstEntryPoint>(withNewName != nullptr ? withNewName : dlsym(handle, "main"));
        ASSERT_NE(entry, nullptr);

        recordedOpcodes.clear();
        AEffect* e = entry(recordingCallback);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->magic, kEffectMagic);

        // every function field points into the plug-in's own module (or its core)
        const std::string codeModule = p.codeIn != nullptr ? p.codeIn : module.fullPath.toCString();
        // For the LSP compressor these functions lie in the shared core, which is what codeIn is
        // for. A number misread as a pointer would give an address that dladdr cannot place, or
        // places in another module.
        const void* functions[] = { reinterpret_cast<const void*>(e->dispatcher),
                                    reinterpret_cast<const void*>(e->setParameter),
                                    reinterpret_cast<const void*>(e->getParameter),
                                    reinterpret_cast<const void*>(e->processReplacing) };
        for (const void* f : functions)
        {
            Dl_info info {};
            ASSERT_NE(f, nullptr);
            ASSERT_NE(dladdr(f, &info), 0);
            EXPECT_TRUE(sameFile(info.dli_fname, codeModule)) << info.dli_fname;
        }
        // Unlike the four functions above, this one may be null, so it is checked only when the
        // plug-in sets it.
        if (e->process != nullptr)
        {
            Dl_info info {};
            ASSERT_NE(dladdr(reinterpret_cast<const void*>(e->process), &info), 0);
            EXPECT_TRUE(sameFile(info.dli_fname, codeModule)) << info.dli_fname;
        }

        EXPECT_EQ(e->numInputs, p.numInputs);
        EXPECT_EQ(e->numOutputs, p.numOutputs);
        EXPECT_NE(e->uniqueID, 0);
        EXPECT_GE(e->numParams, 0);
        EXPECT_GE(e->numPrograms, 0);
        EXPECT_GE(e->initialDelay, 0);
        EXPECT_EQ(e->resvd2, 0) << "the host's own field starts empty";
        EXPECT_EQ((e->flags & effFlagsHasEditor) != 0, p.hasEditor);

        e->dispatcher(e, effIdentify, 0, 0, nullptr, 0.0f);
        // The sample rate travels in the last, floating-point argument and the block size in the
        // integer value argument. Both are sent before effOpen.
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        e->dispatcher(e, effSetBlockSize, 0, 512, nullptr, 0.0f);
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);

        const auto category = e->dispatcher(e, effGetPlugCategory, 0, 0, nullptr, 0.0f);
        // Either sign is enough: a plug-in that sets the flag but reports another category is
        // still a synth.
        EXPECT_EQ((e->flags & effFlagsIsSynth) != 0 || category == kPlugCategSynth, p.isSynth);
        // A shell offers several plug-ins from one file, while the table and the scan test count
        // one type for each.
        EXPECT_NE(category, kPlugCategShell);

        if (e->numParams > 0)
        {
            char name[256] = {};
            // The highest index is the telling one: if numParams were read too large, the plug-in
            // would have no name for it.
            e->dispatcher(e, effGetParamName, e->numParams - 1, 0, name, 0.0f);
            EXPECT_GT(std::strlen(name), 0u) << "the last parameter has a name";
        }

        // The LSP compressor has an editor but is left out here, because it gives no size until
        // the editor is open.
        if ((e->flags & effFlagsHasEditor) != 0 && p.sizeBeforeEditorOpens)
        {
            ERect* rect = nullptr;
            e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0.0f);
            ASSERT_NE(rect, nullptr);
            EXPECT_GT(rect->right - rect->left, 0);
            EXPECT_GT(rect->bottom - rect->top, 0);
        }

        // effClose ends the instance, so e is not used after it. It has to come before dlclose,
        // because the dispatcher's code is in the module being unloaded.
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
        dlclose(handle);
    }
}

TEST_F(RealPluginTest, AScanOfAFixtureTreeFindsEveryPluginThroughTheChild)
{
    // copies in sub-folders, as a user's plug-in folder would hold them
    const File root = folder("vst");
    std::vector<const RealPlugin*> copied;
    for (auto& p : realPlugins)
    {
        // An LSP module is only a loader and needs its core beside it, so the next test lays those
        // files out separately.
        if (!usable(p) || std::strstr(p.path, "lsp-plugins") != nullptr)
            continue;
        const File source(p.path);
        const File target = root.getChildFile(String(p.package) + "/" + source.getFileName());
        // A bundle is rebuilt as a folder of the same name holding just its module, directly
        // inside, whatever its depth in the original.
        if (source.isDirectory())
        {
            ASSERT_TRUE(target.createDirectory());
            const File inner = VSTPluginType::findModuleFile(source);
            ASSERT_TRUE(inner.copyFileTo(target.getChildFile(inner.getFileName())));
        }
        else
        {
            ASSERT_TRUE(source.copyFileTo(target));
        }
        copied.push_back(&p);
    }
    // Guards against a pass with nothing tested, for example when only LSP plug-ins are installed.
    ASSERT_FALSE(copied.empty());
    VSTPluginManager::setScanTimeoutMs(VSTPluginManager::defaultScanTimeoutMs);

    const auto started = std::chrono::steady_clock::now();
    scan(root);
    const auto fromDisk = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(manager().getNumTypes(), (int) copied.size()) << ::testing::PrintToString(typeLines());
    EXPECT_EQ(manager().getIgnoredFilesText(), String());
    std::set<int> uids;
    for (auto* p : copied)
    {
        SCOPED_TRACE(p->path);
        const String id = File(p->path).getFileNameWithoutExtension();
        // The id is the file name without its extension, so ProM.vst is found as "ProM".
        VSTPluginType* t = VSTPluginType::findTypeForIdString(id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getName(), id);
        EXPECT_NE(t->getUid(), 0);
        uids.insert(t->getUid());
        EXPECT_EQ(t->isSynth(), p->isSynth);
        EXPECT_EQ(t->getFile().getParentDirectory().getFileName(), String(p->package)) << "found in its sub-folder";
        EXPECT_EQ(t->getFile().isDirectory(), File(p->path).isDirectory()) << "a bundle is known by its folder";
    }
    // The set drops duplicates, so two plug-ins with one id would make it smaller than the list.
    EXPECT_EQ(uids.size(), copied.size()) << "distinct ids";

    const auto again = std::chrono::steady_clock::now();
    // Nothing changed on disk, so a second scan must neither lose a type nor add one twice. The
    // two times are only printed, as a limit on them would depend on the machine.
    scan(root);
    const auto fromCache = std::chrono::steady_clock::now() - again;
    EXPECT_EQ(manager().getNumTypes(), (int) copied.size());
    std::cout << "[ FIGURES  ] scanning " << copied.size() << " real plug-ins: from disk "
              << std::chrono::duration_cast<std::chrono::milliseconds>(fromDisk).count() << " ms, from the cache "
              << std::chrono::duration_cast<std::chrono::milliseconds>(fromCache).count() << " ms\n";
}

TEST_F(RealPluginTest, TheLspModulesAreFoundAndTheirCoreIgnoredWithoutAWarning)
{
    const File lspFolder("/usr/lib/vst/lsp-plugins");
    if (!File(lspCoreModule).existsAsFile())
        GTEST_SKIP() << "lsp-plugins-vst is not installed";

    // a few of its modules beside their core, as the package lays them out
    const File copy = folder("lsp");
    ASSERT_TRUE(File(lspCoreModule).copyFileTo(copy.getChildFile(File(lspCoreModule).getFileName())));
    const char* modules[] = { "compressor-stereo.so", "gate-mono.so", "limiter-stereo.so" };
    for (auto* m : modules)
        ASSERT_TRUE(lspFolder.getChildFile(m).copyFileTo(copy.getChildFile(m)));

    scan(copy);
    // Four files are in the folder, but the core yields no type.
    EXPECT_EQ(manager().getNumTypes(), 3) << ::testing::PrintToString(typeLines());
    for (auto* m : modules)
        EXPECT_NE(VSTPluginType::findTypeForIdString(File(m).getFileNameWithoutExtension()), nullptr) << m;
    EXPECT_EQ(manager().getIgnoredFilesText(), File(lspCoreModule).getFileName()) << "no entry: no type";
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
    EXPECT_FALSE(log.contains("! VST plugin crashed last time: "));
}

// The parameter is an index into realPlugins, which makes every plug-in a test of its own that can
// fail or be skipped without stopping the others.
class RealPluginOpenTest : public RealPluginTest, public ::testing::WithParamInterface<int>
{};

TEST_P(RealPluginOpenTest, OpensClosesAndUnloadsRepeatedly)
{
    const RealPlugin& p = realPlugins[GetParam()];
    if (!usable(p))
        GTEST_SKIP() << p.path << " needs " << p.package << (p.needsDisplay ? " and a display" : "");
    SCOPED_TRACE(p.path);

    // a scan of a folder holding only this plug-in finds its type
    const File root = folder("open");
    const File source(p.path);
    const File target = root.getChildFile(source.getFileName());
    const File inner = VSTPluginType::findModuleFile(source);
    ASSERT_TRUE(inner.copyFileTo(source.isDirectory() ? target.getChildFile(inner.getFileName()) : target));
    VSTPluginManager::setScanTimeoutMs(VSTPluginManager::defaultScanTimeoutMs);
    scan(root);

    VSTPluginType::Ptr type = VSTPluginType::findTypeForIdString(source.getFileNameWithoutExtension());
    ASSERT_NE(type, nullptr);
    // The scanned copy is what gets loaded, so the later check for a mapped module needs the
    // copy's path and not the one in the table.
    const std::string module = VSTPluginType::findModuleFile(type->getFile()).fullPath.toCString();

    std::string entryUsed;
    // Reports which entry name createInstance chose, to compare with the table in each round.
    VSTPluginType::setEntryHookForTesting([&](const char* e) { entryUsed = e; });
    const PluginLeaksIgnored pluginCode;
    // the first load, a load after an unload, and one more to show nothing
    // builds up from round to round
    for (int round = 0; round < 3; ++round)
    {
        int isNew = 0;
        AEffect* e = type->createInstance(&isNew, nullptr);
        ASSERT_NE(e, nullptr);
        // The previous round ended with the module closed, so no spare instance can be handed out
        // again.
        EXPECT_EQ(isNew, 1);
        EXPECT_EQ(entryUsed, p.entry);
        {
            // The inner block ends this scope before releaseInstance, so it covers only the direct
            // calls to the dispatcher.
            const VSTPluginType::PluginCallScope inside;
            e->dispatcher(e, effIdentify, 0, 0, nullptr, 0.0f);
            e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
            if ((e->flags & effFlagsHasEditor) != 0 && p.sizeBeforeEditorOpens)
            {
                ERect* rect = nullptr;
                e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0.0f);
                ASSERT_NE(rect, nullptr);
                EXPECT_GT(rect->right - rect->left, 0);
                EXPECT_GT(rect->bottom - rect->top, 0);
            }
        }
        type->releaseInstance(e, nullptr);
        // A released instance is kept for a while in case it is wanted again. This step goes past
        // the close timer, which then closes the module.
        pump.advance(1100);
        EXPECT_FALSE(type->isModuleLoaded()) << "closed by the close timer, round " << round;
        // The host closing its handle does not oblige the loader to unmap: amsynth and the Zyn
        // plug-ins stay mapped, so only the host's own state is checked for them.
        if (p.unloadable)
        {
            EXPECT_FALSE(isLoaded(module)) << "unmapped, round " << round;
        }
    }
    EXPECT_TRUE(log.contains("VST closed: " + std::string(type->getName().toCString())));
}

INSTANTIATE_TEST_SUITE_P(EachRealPlugin, RealPluginOpenTest,
                         ::testing::Range(0, (int) (sizeof(realPlugins) / sizeof(realPlugins[0]))));
