#pragma once

#include "filters/vst/VSTPluginManager.h"
#include "filters/vst/VSTPluginType.h"
#include "library/core/File.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "misc/TempDirectory.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestSelectables.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace vsttest
{

/** What the test plug-ins record (tests/plugins/TestPlugin.cpp). */
struct TestPluginRecord
{
    int entryCalls;
    intptr_t versionDuringEntry, rateDuringEntry, blockDuringEntry, currentIdDuringEntry;
    int opens, closes, identifies, liveEffects;
};

inline std::string testPluginPath(const std::string& name)
{
    return std::string(BREVALUNE_TEST_PLUGINS) + "/" + name + ".so";
}

/** True while the file's code is mapped in this process (a no-load open). */
inline bool isLoaded(const std::string& path)
{
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr)
        return false;
    dlclose(h);
    return true;
}

/** The record of a test plug-in that is loaded now; null otherwise. */
inline TestPluginRecord* recordOf(const std::string& path)
{
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr)
        return nullptr;
    auto get = reinterpret_cast<TestPluginRecord* (*) ()>(dlsym(h, "testPluginRecord"));
    dlclose(h); // still held by the host
    return get != nullptr ? get() : nullptr;
}

/** A fresh HOME, a pump with a virtual clock, a log recorder, the scanner
    child of this build with the product's time-out (a test that hangs a
    plug-in gives that one file a short one) and no plug-in manager left
    over. */
class VstTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    testsupport::LogRecorder log;
    /** False for tests of the application's own way to the scanner, which name none. */
    bool nameScanner = true;

    void SetUp() override
    {
        VSTPluginManager::resetForTesting();
        TempDirectory::resetInstanceForTesting();
        if (nameScanner)
            VSTPluginManager::setScannerProgram(VOKA::File(BREVALUNE_VST_SCANNER));
        VSTPluginManager::setScanTimeoutMs(VSTPluginManager::defaultScanTimeoutMs);
        VOKA::AlertWindow::clearScriptedAlertsShown();
    }

    void TearDown() override
    {
        VSTPluginManager::resetForTesting();
        VSTPluginManager::setScannerProgram(VOKA::File::nonexistent);
        VSTPluginType::setEntryHookForTesting(nullptr);
        VSTPluginManager::setScanTimeoutMs(VSTPluginManager::defaultScanTimeoutMs);
        VOKA::AlertWindow::clearScriptedKeys();
        VOKA::AlertWindow::clearScriptedAlertsShown();
        TempDirectory::resetInstanceForTesting();
        UserSettings::resetInstanceForTesting();
        saveAppSettings(true);
        resetUtilitiesForTesting();
    }

    VSTPluginManager& manager() { return *VSTPluginManager::getInstance(); }

    /** A folder in the temporary home. */
    VOKA::File folder(const std::string& relative) const
    {
        const VOKA::File f(home.file(relative).c_str());
        EXPECT_TRUE(f.createDirectory());
        return f;
    }

    /** A copy of a test plug-in (or any file) under another path. */
    static VOKA::File copyTo(const std::string& source, const VOKA::File& target)
    {
        EXPECT_TRUE(target.getParentDirectory().createDirectory());
        EXPECT_TRUE(VOKA::File(source.c_str()).copyFileTo(target)) << source;
        return target;
    }

    void scan(const VOKA::File& f) { manager().scanForPlugins(VOKA::FileSearchPath(f.fullPath)); }

    /** The tree's types as "name|uid hex|synth|file name" lines, in flattened order. */
    std::vector<std::string> typeLines()
    {
        std::vector<std::string> lines;
        for (int i = 0; i < manager().getNumTypes(); ++i)
        {
            auto* t = manager().getType(i);
            lines.push_back(std::string(t->getName().toCString()) + "|" + VOKA::String::toHex(t->getUid()).toCString()
                            + "|" + (t->isSynth() ? "synth" : "effect") + "|" + t->getFile().getFileName().toCString());
        }
        return lines;
    }
};

} // namespace vsttest
