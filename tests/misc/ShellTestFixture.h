#pragma once

#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace shelltest
{

/** A fresh HOME and a message pump with a virtual clock; the settings stores
    and the cached values are dropped afterwards, so every test starts from
    nothing. */
class ShellTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    testsupport::MessagePump pump;

    void TearDown() override { dropSettings(); }

    /** Forgets every store and cache (pending changes are saved first), as a
        new run of the program would find them. */
    static void dropSettings()
    {
        UserSettings::resetInstanceForTesting();
        saveAppSettings(true);
        resetUtilitiesForTesting();
    }

    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    static void writeFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    std::string settingsPath() const { return home.file("Library/Preferences/BrevaluneSettings"); }
    std::string userSettingsPath() const
    {
        return home.file("Library/Caches/Brevalune/CurrentUserSettings.bvxsettings");
    }
};

} // namespace shelltest
