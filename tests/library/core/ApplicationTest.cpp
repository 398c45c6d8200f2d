/*
 * Runs whole application lives, from start through the message loop to shut-down, and checks the
 * order of what happens. Each scenario hands VOKAApplication::main a TestApp whose start step is a
 * small function, and the objects involved append to one global list of events. finish() then
 * turns the verdict into an exit code, which the death tests at the bottom compare, some along
 * with text on stderr. The last test needs no loop and checks argument quoting directly.
 */
#include "library/core/Application.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/MessageManager.h"
#include "library/core/Thread.h"
#include "library/core/Timer.h"
#include "library/native/MessageQueueGlue.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace VOKA;

// Each run of the application takes the whole process (the loop stops for
// good), so every scenario runs in a child process and reports by exit code.
namespace
{

std::vector<std::string> events;                     // what happened, in order
// Null unless a scenario wants the lines. The application object is already deleted when main
// returns, so they have to be copied out before that.
std::vector<std::string>* lastSecondLines = nullptr; // copied at shut-down

void note(const std::string& what) { events.push_back(what); }

// Ends the child process with 0 or 1 and never returns, so a scenario stops at its first failed
// check. The events go to stderr on failure to show how far the run got.
[[noreturn]] void finish(bool ok, const std::string& what)
{
    if (!ok)
    {
        std::fprintf(stderr, "FAILED: %s\nevents:", what.c_str());
        for (auto& e : events)
            std::fprintf(stderr, " [%s]", e.c_str());
        std::fprintf(stderr, "\n");
    }
    std::fflush(stderr);
    std::exit(ok ? 0 : 1);
}

// Reports its own deletion and can take another registered object with it. That makes the
// shut-down sweep meet an object that vanished while it was running.
class Singleton : public DeletedAtShutdown
{
public:
    explicit Singleton(std::string name, Singleton* alsoDeletes = nullptr)
        : name(std::move(name)), alsoDeletes(alsoDeletes)
    {}
    ~Singleton() override
    {
        note("delete " + name);
        delete alsoDeletes;
    }
    std::string name;
    Singleton* alsoDeletes;
};

// Stops only when told to, so its event shows when the shut-down ended the threads. The flag is
// checked again after each wake, so waking alone does not end the thread.
class Worker : public Thread
{
public:
    void run() override
    {
        while (!threadShouldExit())
            wait(-1);
        note("worker stopped");
    }
};

/** A test application; what each scenario does comes from a function. */
class TestApp : public VOKAApplication
{
public:
    using Step = void (*)(TestApp&);
    // Step is a plain function pointer, so the scenario lambdas cannot capture anything. What they
    // share with their scenario has to be static or global.
    explicit TestApp(Step onInitialise) : onInitialise(onInitialise) {}
    ~TestApp() override { note("app deleted"); }

    void initialise(const String& commandLine) override
    {
        note(std::string("initialise '") + commandLine.toCString() + "'");
        onInitialise(*this);
    }
    void shutdown() override
    {
        note("shutdown");
        if (lastSecondLines != nullptr)
            *lastSecondLines = secondCommandLines;
        // The text that several death tests look for on stderr, as proof that shutdown() ran in
        // the child.
        std::fprintf(stderr, "shutdown ran\n");
    }
    String getApplicationName() override { return "TestApp"; }
    void secondInstanceStarted(const String& commandLine) override
    {
        secondCommandLines.push_back(commandLine.toCString());
    }
    // Notes the request before quitting, so a test can tell a requested quit from a direct call.
    // Passing false lets main return to the scenario.
    void quitRequested() override
    {
        note("quit requested");
        VOKAApplication::quit(false);
    }

    Step onInitialise;
    std::vector<std::string> secondCommandLines;
};

void runLoopScenario()
{
    // Static so that the lambda can reach it without a capture, and so that it can still be asked
    // about its state after main has returned.
    static Worker worker;
    char arg0[] = "app", argA[] = "a", argB[] = "b";
    char* argv[] = { arg0, argA, argB, nullptr };

    auto* app = new TestApp([](TestApp& self) {
        if (VOKAApplication::getInstance() != &self)
            finish(false, "the running application is not set");
        // Creation order is B, A, C. Deletion goes from the newest back, so C goes first and takes
        // B with it, then A follows. B must not be deleted a second time.
        auto* b = new Singleton("B");
        new Singleton("A");
        new Singleton("C", b); // deleting C deletes B too
        // Deleted by hand before the shut-down, so it has to leave the list of registered objects;
        // its event may appear only once.
        auto* early = new Singleton("early");
        delete early;
        worker.startThread();

        // Only posts the request: the step runs on to its end, which is why "quit posted" comes
        // before "shutdown" in the expected events.
        VOKAApplication::quit(false);
        VOKAApplication::quit(false); // a second quit does nothing
        note(MessageManager::getInstance()->isQuitPosted() ? "quit posted" : "no quit");
    });

    const int result = VOKAApplication::main(3, argv, app);
    note("main returned " + std::to_string(result));

    // The program name is left out of the command line. The application is deleted before the
    // worker is stopped, and both happen before main returns.
    const std::vector<std::string> expected = {
        "initialise 'a b'", "delete early", "quit posted", "shutdown",       "delete C",
        "delete B",         "delete A",     "app deleted", "worker stopped", "main returned 0",
    };
    if (events != expected)
        finish(false, "events out of order");
    if (VOKAApplication::getInstance() != nullptr)
        finish(false, "the application is still set");
    if (MessageManager::getInstance() != nullptr)
        finish(false, "the message manager outlived the shut-down");
    if (worker.isThreadRunning())
        finish(false, "the worker still runs");
    finish(true, "");
}

void noArgumentsScenario()
{
    char arg0[] = "app";
    char* argv[] = { arg0, nullptr };
    VOKAApplication::main(1, argv, new TestApp([](TestApp&) { VOKAApplication::quit(false); }));
    finish(!events.empty() && events[0] == "initialise ''", "no arguments give an empty command line");
}

void argumentsScenario()
{
    // The blank puts the first argument in quotes, and the inner quote of the last one also gets a
    // backslash. plain.wav needs neither and arrives bare.
    char arg0[] = "app", argA[] = "My Song.bvxedit", argB[] = "plain.wav", argC[] = "a\"b";
    char* argv[] = { arg0, argA, argB, argC, nullptr };
    VOKAApplication::main(4, argv, new TestApp([](TestApp&) { VOKAApplication::quit(false); }));
    finish(!events.empty() && events[0] == "initialise '\"My Song.bvxedit\" plain.wav \"a\\\"b\"'",
           "an argument with a blank arrives quoted: " + (events.empty() ? std::string() : events[0]));
}

// quit(true) must end the process with code 0 from inside main. Reaching the line after it means
// failure, and finish() then exits with 1.
void quitTerminatesScenario()
{
    VOKAApplication::main("x", new TestApp([](TestApp&) { VOKAApplication::quit(true); }));
    finish(false, "main returned although the quit asked to end the process");
}

void signalScenario()
{
    // The signal is raised during initialise, so its handler has to be in place before that; the
    // default action would kill the process. Event 0 is the initialise line, so the quit request
    // is expected as event 1.
    VOKAApplication::main("", new TestApp([](TestApp&) { raise(SIGTERM); }));
    finish(events.size() >= 2 && events[1] == "quit requested", "SIGTERM reaches quitRequested");
}

void openDocumentsScenario()
{
    static std::vector<std::string> lines;
    lastSecondLines = &lines;
    // The second path contains a quote, a blank and another quote. Without escaping it would fall
    // apart into two arguments.
    const std::vector<std::string> paths = { "/tmp/plain.bvxedit", "/tmp/with blank\" \"evil.bvxedit" };

    VOKAApplication::main("", new TestApp([](TestApp&) {
                              native::postOpenDocuments({ "/tmp/plain.bvxedit", "/tmp/with blank\" \"evil.bvxedit" });
                              struct Quitter : MessageListener
                              {
                                  void handleMessage(const Message&) override
                                  {
                                      // The first message sends the broadcasts and then posts a
                                      // second message behind them; only that one quits. Quitting
                                      // at once could end the loop before the other starts were
                                      // heard.
                                      if (++round == 1)
                                      {
                                          // Inside the loop the running instance also hears other
                                          // starts, as "name/command line".
                                          MessageManager::getInstance()->deliverBroadcastMessage("TestApp/x y");
                                          // Addressed to another application name, so it must not
                                          // be added to the lines.
                                          MessageManager::getInstance()->deliverBroadcastMessage("Other/z");
                                          postMessage(new Message());
                                      }
                                      else
                                          VOKAApplication::quit(false);
                                  }
                                  int round = 0;
                              };
                              // Static because its messages arrive after the start step has
                              // returned.
                              static Quitter quitter;
                              quitter.postMessage(new Message()); // behind the others
                          }));

    // Both documents arrive together as one quoted line, and the broadcast for TestApp makes the
    // second.
    if (lines.size() != 2)
        finish(false, "expected the documents and one other start, got " + std::to_string(lines.size()));
    const auto split = VOKAApplication::splitQuotedArguments(lines[0].c_str());
    if (split.size() != 2 || std::string(split[0].toCString()) != paths[0]
        || std::string(split[1].toCString()) != paths[1])
        finish(false, "document paths did not come back whole: " + lines[0]);
    finish(lines[1] == "x y", "the other start's command line: " + lines[1]);
}

} // namespace

TEST(ApplicationDeathTest, RunsTheLoopAndShutsDownInOrder)
{
    // In this style the child starts the test program afresh instead of carrying on from a fork,
    // which suits scenarios that start threads. It is set again in each death test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runLoopScenario(), testing::ExitedWithCode(0), "shutdown ran");
}

TEST(ApplicationDeathTest, NoArgumentsGiveAnEmptyCommandLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(noArgumentsScenario(), testing::ExitedWithCode(0), "");
}

TEST(ApplicationDeathTest, ArgumentsWithBlanksOrQuotesArriveQuoted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(argumentsScenario(), testing::ExitedWithCode(0), "");
}

TEST(ApplicationDeathTest, QuitTrueEndsTheProcessAfterShutDown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 alone would not show that the application closed properly, so the stderr text
    // from shutdown() is required too.
    EXPECT_EXIT(quitTerminatesScenario(), testing::ExitedWithCode(0), "shutdown ran");
}

TEST(ApplicationDeathTest, SigtermAsksTheApplicationToQuit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(signalScenario(), testing::ExitedWithCode(0), "shutdown ran");
}

TEST(ApplicationDeathTest, OpenedDocumentsArriveQuotedAndWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(openDocumentsScenario(), testing::ExitedWithCode(0), "shutdown ran");
}

TEST(Application, QuotedArgumentsSurviveAnyFileName)
{
    // The hard cases are names with quotes and blanks that look like a boundary between arguments,
    // and a name ending in a backslash, which must not escape its own closing quote.
    const std::vector<std::string> names = {
        "plain", "with blank", "quote\" inside", "\" \"evil", "back\\slash\\", "", "tab\tand\nnewline",
    };
    String joined;
    for (auto& n : names)
        joined += VOKAApplication::quoteArgument(n.c_str()) + " ";

    const auto split = VOKAApplication::splitQuotedArguments(joined);
    ASSERT_EQ(split.size(), int(names.size()));
    for (int i = 0; i < split.size(); ++i)
        EXPECT_EQ(std::string(split[i].toCString()), names[size_t(i)]);

    // Extra blanks make no arguments, and a closing quote does not end one: "b c" followed
    // directly by d is the single argument b cd, which leaves three in all.
    const auto loose = VOKAApplication::splitQuotedArguments("  a  \"b c\"d e ");
    ASSERT_EQ(loose.size(), 3);
    EXPECT_TRUE(loose[1] == "b cd");
}
