#include "tests/support/MessagePump.h"
#include "tests/support/TestSelectables.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <thread>

using namespace VOKA;

namespace
{

class ChangeCounter : public ChangeListener
{
public:
    virtual ~ChangeCounter() = default;
    int count = 0;
    void changeCallback(void* source) override
    {
        ++count;
        lastSource = source;
    }
    void* lastSource = nullptr;
};

TEST(MainWindowTest, IsTheProcessWideSelectionManager)
{
    testsupport::MessagePump pump;
    EXPECT_EQ(mainWindow, nullptr);

    {
        MainWindow window;
        EXPECT_EQ(mainWindow, &window);
        EXPECT_EQ(window.getNumPropertyRows(), 7);
        EXPECT_EQ(window.getCurrentEdit(), nullptr);

        ChangeCounter counter;
        window.addListener(&counter);
        window.sendSelectionChangeMessage();
        pump.dispatchPending();
        EXPECT_EQ(counter.count, 1);
        EXPECT_EQ(counter.lastSource, static_cast<SelectionManager*>(&window));
        window.removeListener(&counter);
    }

    EXPECT_EQ(mainWindow, nullptr);
}

TEST(MainWindowTest, ErrorBubblesFromAnyThreadAreLoggedAndKept)
{
    testsupport::LogRecorder log;
    MainWindow window;

    std::thread other([&] { window.showErrorBubble("from a task"); });
    other.join();
    window.showErrorBubble("The clipboard is full!");

    EXPECT_EQ(window.getErrorBubbleTexts().join("|"), String("from a task|The clipboard is full!"));
    EXPECT_EQ(window.getLastErrorBubbleText(), String("The clipboard is full!"));
    EXPECT_TRUE(log.contains("from a task"));

    window.clearErrorBubbleTexts();
    EXPECT_EQ(window.getLastErrorBubbleText(), String());
}

} // namespace
