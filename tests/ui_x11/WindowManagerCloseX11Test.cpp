// Each kind of window the program opens beside its main window, closed as a
// window manager closes it (its close key, wmctrl -c, a frame's close
// button): a WM_DELETE_WINDOW client message, here sent twice as an impatient
// user would. The window goes, the code that opened it carries on as after a
// cancel, its owner deletes it once, and the program goes on answering with
// the open edit as it was.

#include "filters/FilterManager.h"
#include "library/core/File.h"
#include "library/core/Logger.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/ComboBox.h"
#include "library/gui/FileChooserDialog.h"
#include "library/gui/NativeDesktopWindow.h"
#include "library/gui/PopupMenu.h"
#include "midi/MidiListEditor.h"
#include "misc/AppSettings.h"
#include "misc/Setup.h"
#include "misc/Utilities.h"
#include "platform/launch/Launcher.h"
#include "tests/midi/MidiEditFixture.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ModalSteps.h"
#include "tests/support/PeerTools.h"
#include "tests/support/UnansweredAlerts.h"
#include "ui/SearchComponent.h"
#include "ui/StandardButton.h"

// last: Xlib's macros would clash with the application's names
#include "tests/support/X11TestSupport.h"
#undef KeyPress

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

using namespace VOKA;

namespace
{
class WindowManagerClose;

/** A window kind: the name of its component, and how the program opens it,
    answering what the code that opened it ended with; and what must be on
    the screen before, if anything. */
struct Kind
{
    const char* name;
    const char* windowName;
    std::function<std::string(WindowManagerClose&)> open;
    const char* afterCancel;
    std::function<void(WindowManagerClose&)> prepare = nullptr;
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

class WindowManagerClose : public miditest::MidiEditFixture, public ::testing::WithParamInterface<Kind>
{
public:
    testsupport::MessagePump pump;
    std::unique_ptr<x11test::Connection> x;
    MidiClip* clip = nullptr;
    /** A window of the test's own that a kind is opened from. */
    std::unique_ptr<Component> holder;

    void SetUp() override
    {
        const std::string why = x11test::whyX11IsUnavailable();
        SKIP_UNLESS_PEER_TOOL(why.empty(), why);
        x = std::make_unique<x11test::Connection>();
        ASSERT_TRUE(x->isOpen());
        clip = addMidiClip(0, 4);
        addNote(*clip, 60, 0.0, 1.0);
        // the close comes through the server, later than an alert waits for a test's answer
        testsupport::waitForUnansweredAlerts();
    }

    void TearDown() override
    {
        testsupport::failUnansweredAlerts();
        AlertWindow::clearScriptedKeys();
        if (holder != nullptr)
            holder->deleteAllChildren();
        holder.reset();
        if (x != nullptr)
            x11test::drainLibraryEvents(pump);
    }

    /** A shown window of the program with this name, or null. */
    static Component* findShown(const char* name)
    {
        for (int i = 0; i < NativeDesktopWindow::getNumWindows(); ++i)
            if (auto* c = NativeDesktopWindow::getWindow(i)->getComponent(); c->getName() == name && c->isVisible())
                return c;
        return nullptr;
    }

    /** Waits, from inside the loop that shows it, for the window; closes it
        twice through the server, and from then on gives the loop the bound's
        limit to end; then pumps until it is closed, stepping time only for
        the windows that go on their own timer. */
    Component* window = nullptr;
    ::Window xid = 0;
    bool closesSent = false, closed = false, stopLooking = false;
    testsupport::ModalBound* bound = nullptr;
    static constexpr int showLimitMs = testsupport::waitLimitMs, closeLimitMs = testsupport::waitLimitMs;

    bool closeStep(const char* name)
    {
        if (stopLooking || closesSent)
            return true;
        window = findShown(name);
        if (window == nullptr)
            return false;
        xid = x11test::Connection::windowOf(*window);
        const bool wasModal = window->isCurrentlyModal();
        if (!x11test::pumpUntilSynced(pump, x->display(), [&] { return x->isViewable(xid); }))
        {
            ADD_FAILURE() << name << " never came on the screen";
            return true;
        }
        if (bound != nullptr)
            bound->restart(closeLimitMs);
        x->askToClose(xid);
        x->askToClose(xid);
        closesSent = true;
        const auto isClosed = [&] {
            return !Component::isValidComponent(window) || !window->isVisible()
                   || (wasModal && !window->isCurrentlyModal());
        };
        Display* library = x11test::libraryWindowSystem()->getDisplay();
        pump.runUntil([&] {
            x11test::Connection::syncLibrary();
            return isClosed() || XEventsQueued(library, QueuedAlready) == 0;
        });
        pump.dispatchPending();
        closed = isClosed() || pump.advanceUntil(isClosed, 3000);
        return true;
    }
};

TEST_P(WindowManagerClose, TheWindowGoesItsOwnerSeesACancelAndTheProgramGoesOn)
{
    const Kind& kind = GetParam();
    if (kind.prepare != nullptr)
    {
        ASSERT_NO_FATAL_FAILURE(kind.prepare(*this));
    }
    testsupport::Probe closer([&] { return closeStep(kind.windowName); });
    closer.start();
    std::string result;
    {
        testsupport::ModalBound guard(showLimitMs);
        bound = &guard;
        result = kind.open(*this);
        bound = nullptr;
        EXPECT_FALSE(guard.reached() && closesSent) << "the close did not end the " << kind.name << "'s loop";
    }
    stopLooking = true;
    ASSERT_TRUE(closesSent) << "the " << kind.name << " was never shown";
    EXPECT_TRUE(closed) << "the " << kind.name << " did not close";
    EXPECT_EQ(result, kind.afterCancel);

    ASSERT_TRUE(x11test::drainLibraryEvents(pump));
    EXPECT_EQ(findShown(kind.windowName), nullptr);
    EXPECT_FALSE(x->isShownTopLevel(xid)) << "the server still shows the " << kind.name;
    EXPECT_EQ(Component::getModalComponent(), nullptr);

    // the program still answers, with the edit as it was
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    AlertWindow::showMessageBox(1, "still here", "a later message", "ok");
    EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0);
    EXPECT_EQ(track().getNumClips(), 1);
    EXPECT_EQ(clip->getMidiList().getNumNotes(), 1);
}

/** A first start from an install with nothing to install but its help,
    which the recording launcher "opens". */
std::string runFirstStartInstall(WindowManagerClose& t)
{
    struct Quiet : public Logger
    {
        void logMessage(const String&) override {}
    } log;
    platform::launch::RecordingBackend launches;
    const File install(t.home.file("install").c_str());
    EXPECT_TRUE(install.getChildFile("docs").createDirectory());
    EXPECT_TRUE(install.getChildFile("docs/index.html").replaceWithText("<html/>"));
    platform::launch::setBackend(&launches);
    Logger::setCurrentLogger(&log);
    setApplicationFolderForTesting(&install);
    performFirstRunSetup();
    setApplicationFolderForTesting(nullptr);
    Logger::setCurrentLogger(nullptr);
    platform::launch::setBackend(nullptr);
    return getAppSetting("appPath") == File::getExecutableFile().fullPath ? "installed" : "not installed";
}

/** A combo box in a window of its own, on the screen with nothing left to
    handle before its list is opened. */
void showAComboBox(WindowManagerClose& t)
{
    t.holder = std::make_unique<Component>("combo holder");
    Component& holder = *t.holder;
    holder.setOpaque(true);
    auto* combo = new ComboBox("format");
    combo->addItem("WAV", 1);
    combo->addItem("AIFF", 2);
    combo->setSelectedItemIndex(0);
    holder.addVisibleChild(combo);
    combo->setBounds(20, 20, 160, 24);
    holder.setBounds(200, 200, 240, 120);
    holder.addToDesktop(0);
    holder.setVisible(true);
    const ::Window holderWindow = x11test::Connection::windowOf(holder);
    ASSERT_TRUE(x11test::pumpUntilSynced(t.pump, t.x->display(), [&] { return t.x->isViewable(holderWindow); }));
    ASSERT_TRUE(x11test::drainLibraryEvents(t.pump));
}

/** The combo box's list, opened with a click through the server. */
std::string chooseFromAComboBox(WindowManagerClose& t)
{
    auto* combo = dynamic_cast<ComboBox*>(t.holder->getChildComponent(0));
    t.x->motion(combo->getScreenX() + 40, combo->getScreenY() + 12);
    t.x->button(1, true);
    t.x->button(1, false);
    // the list's loop runs inside the click
    t.pump.runUntil([&] { return t.closesSent && combo->getPopup() == nullptr; }, t.showLimitMs);
    return combo->getText().toCString();
}

std::string excludedProjects(const SearchComponent& panel)
{
    std::string ids;
    for (int i = 0; i < panel.getExcludedProjectIds().size(); ++i)
        ids += std::to_string(panel.getExcludedProjectIds()[i]) + " ";
    return ids;
}

const Kind kinds[] = {
    { "MidiListEditor", "Midi List Editor",
      [](WindowManagerClose& t) { return std::to_string(MidiListEditorBox::show(t.clip)); }, "0" },
    { "ImportFileChooser", "Import",
      [](WindowManagerClose& t) {
          return std::string(FileChooserDialog::showModal("Import", File(t.home.path().c_str()), "*.wav;*.mid",
                                                          FileChooserDialog::openMode, nullptr)
                                 .toCString());
      },
      "" },
    { "FolderChooser", "Choose a folder",
      [](WindowManagerClose& t) {
          return std::string(FileChooserDialog::showModal("Folder", File(t.home.path().c_str()), "",
                                                          FileChooserDialog::folderMode, nullptr)
                                 .toCString());
      },
      "" },
    { "MessageBox", "Closing Edit",
      [](WindowManagerClose&) {
          return std::to_string(
              AlertWindow::showYesNoCancelBox(1, "Closing Edit", "Save the changes?", "save", "don't save", "cancel"));
      },
      "0" },
    { "AlertWhoseEscapeButtonHasAValue", "Rename",
      [](WindowManagerClose&) {
          AlertWindow alert("Rename", "A new name:", 1);
          alert.addButton("rename", 1, KeyPress(KeyPress::returnKey, ModifierKeys()));
          alert.addButton("keep the old name", 2, KeyPress(KeyPress::escapeKey, ModifierKeys()));
          return std::to_string(alert.runModal());
      },
      "2" },
    { "PopupMenu", "menu",
      [](WindowManagerClose&) {
          PopupMenu menu;
          menu.addItem(1, "save edit");
          menu.addItem(2, "save edit as...");
          return std::to_string(menu.showAt(300, 300));
      },
      "0" },
    { "ComboBoxList", "combo box popup", chooseFromAComboBox, "WAV", showAComboBox },
    { "FilterChooser", "filters",
      [](WindowManagerClose& t) {
          return FilterManager::getInstance()->chooseFilterType(t.edit.get()) == nullptr ? "no filter" : "a filter";
      },
      "no filter" },
    { "ProjectSelector", "project selector",
      [](WindowManagerClose&) {
          SearchComponent panel;
          const std::string before = excludedProjects(panel);
          panel.actionCallback(panel.getSelectProjectsButton()->getName());
          return excludedProjects(panel) == before ? "unchanged" : "changed";
      },
      "unchanged" },
    { "FirstStartInstallWindow", "Brevalune Installer", runFirstStartInstall, "installed" },
};

INSTANTIATE_TEST_SUITE_P(Kinds, WindowManagerClose, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

} // namespace
