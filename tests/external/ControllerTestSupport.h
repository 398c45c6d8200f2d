// A main window showing an edit on its edit screen, and controllers made over
// test surfaces and handed to the manager for the length of one test.
#pragma once

#include "external/ExternalController.h"
#include "external/ExternalControllerManager.h"
#include "filters/VolumeAndPanFilter.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "tests/external/SurfaceTestSupport.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace surfacetest
{
/** "<EDIT>" with n tracks named "t0", "t1" ... unless named here. */
inline std::string tracksXml(int n, const std::vector<std::pair<int, std::string>>& names = {})
{
    std::string s = "<EDIT>";
    for (int i = 0; i < n; ++i)
    {
        std::string name = "t" + std::to_string(i);
        for (auto& p : names)
            if (p.first == i)
                name = p.second;
        s += "<TRACK name=\"" + name + "\"><FILTER type=\"volume\" id=\"" + std::to_string(500 + i) + "\"/></TRACK>";
    }
    return s + "</EDIT>";
}

inline ExternalControllerManager& manager() { return *ExternalControllerManager::getInstance(); }

class ControllerFixture : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    std::unique_ptr<Edit> edit;
    // outlive the controllers, which the manager deletes in TearDown
    std::vector<std::unique_ptr<TestSurface>> surfaces;

    TestSurface& newSurface(const char* name = "Test Surface", int channels = 8, int nameLength = 6,
                            bool wantsOutput = true)
    {
        surfaces.push_back(std::make_unique<TestSurface>(name, channels, nameLength, wantsOutput));
        return *surfaces.back();
    }

    void showEdit(int numTracks, const std::vector<std::pair<int, std::string>>& names = {})
    {
        window.setCurrentEdit(nullptr);
        edit = edittest::makeEdit(tracksXml(numTracks, names).c_str());
        window.setCurrentEdit(edit.get());
        window.setEditScreenShowing(true);
    }

    void SetUp() override { showEdit(3); }

    void TearDown() override
    {
        manager().deleteControllersForTesting();
        window.deselectAll();
        window.setEditScreenShowing(false);
        window.setCurrentEdit(nullptr);
    }

    /** A controller over the surface, owned by the manager until the test ends. */
    ExternalController& addController(TestSurface& surface)
    {
        manager().addControllerForTesting(std::make_unique<ExternalController>(&surface));
        return *manager().getController(manager().getNumControllers() - 1);
    }
};
} // namespace surfacetest
