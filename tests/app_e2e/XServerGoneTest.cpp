// The X server goes away under the real program, as at a logout with the
// program open or when an ssh -X connection drops: the program says so and
// ends with the status for a lost display, with no sanitiser report, and
// leaves an unsaved edit's temporary copy for the next start.

#include "tests/app_e2e/ProgramSession.h"

#include "library/core/File.h"
#include "model/Edit.h"
#include "platform/window/X11WindowSystem.h"

#include <string>

namespace e2e
{
namespace
{

class XServerGone : public ProgramSession
{
protected:
    XServerGone() : ProgramSession("app_e2e_x_server_gone_") {}
};

TEST_F(XServerGone, TheProgramEndsCleanlyAndLeavesTheUnsavedEditsTemporaryCopy)
{
    usePluginFolder(home.file("Library")); // nothing to scan
    if (auto f = startWithANewEdit("song"); !f.empty())
        FAIL() << f;
    const std::string saved = readWholeFile(editFile);

    // track 1's fader turned down a notch; leaving the edit screen writes
    // the changed edit's temporary copy
    desktop->click(fader.x, fader.y);
    desktop->click(fader.x, fader.y, wheelDown);
    const size_t mark = program->getLogMark();
    desktop->click(projectsTab.x, projectsTab.y);
    ASSERT_TRUE(program->waitForLog("screen: projects", mark, windowLimitMs))
        << failure("the \"projects\" tab did not show the projects screen");
    const std::string copyPath = Edit::getTemporaryFileFor(VOKA::File(editFile.c_str())).fullPath.toCString();
    std::string copy;
    ASSERT_TRUE(desktop->waitUntil(
        [&] {
            copy = readWholeFile(copyPath);
            return copy.find("</EDIT>") != std::string::npos;
        },
        windowLimitMs))
        << failure("leaving the changed edit wrote no temporary copy " + copyPath);
    desktop->moveTo(restingPlace.x, restingPlace.y);
    desktop->moveTo(firstMediaRow.x, firstMediaRow.y);
    picture("1_before");

    // the test's own connection goes first, then the server
    desktop.reset();
    server.reset();

    EXPECT_EQ(program->waitForCleanExit(exitLimitMs, platform::window::X11WindowSystem::lostConnectionExitStatus), "")
        << describeFailure("after the X server ended", {}, program.get());
    EXPECT_NE(program->getOutput().find("X connection lost\n"), std::string::npos) << program->getOutput();
    EXPECT_TRUE(program->waitForLog("X connection lost", mark, 0)) << "the program's log does not say why it ended";
    EXPECT_EQ(readWholeFile(copyPath), copy) << "the temporary copy is kept as it was";
    EXPECT_EQ(readWholeFile(editFile), saved) << "nothing was saved into the edit";
}

} // namespace
} // namespace e2e
