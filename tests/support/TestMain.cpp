// The one main() of every test executable.
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>

int main(int argc, char** argv)
{
    // A closed pipe in a test must fail the write, not kill the run.
    std::signal(SIGPIPE, SIG_IGN);
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
