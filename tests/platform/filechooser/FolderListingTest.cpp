/*
 * Checks how a folder is read for the chooser, and which backend answers while none is installed.
 * The listing tests build a small tree in a temporary home, then compare the sorted entries as
 * short strings. The fallback test swaps two process-wide backends and restores both. The
 * permission test works in a forked child, so giving up root there leaves the rest of the run as
 * it was.
 */
#include "platform/filechooser/FileChooserService.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace filechooser;

namespace
{
// Puts kind and name into one string, such as d:alpha, so a single comparison checks kind, name
// and order together.
std::vector<std::string> describe(const std::vector<FolderEntry>& entries)
{
    std::vector<std::string> result;
    for (auto& e : entries)
        result.push_back((e.isFolder ? "d:" : "f:") + e.name);
    return result;
}
} // namespace

TEST(FolderListing, FoldersFirstThenFilesInCaseBlindOrder)
{
    testsupport::TempHome home;
    const auto root = home.file("x");
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/Beta").c_str(), 0755);
    ::mkdir((root + "/alpha").c_str(), 0755);
    for (auto* name : { "b.wav", "A.wav", ".dot.wav", "c.txt" })
        std::ofstream(root + "/" + name) << "x";
    // A link to a folder is listed among the folders, while a dangling link is listed as a file.
    ASSERT_EQ(::symlink((root + "/alpha").c_str(), (root + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/missing").c_str(), (root + "/dangling").c_str()), 0);

    std::vector<FolderEntry> entries;
    ASSERT_TRUE(listFolder(root + "/", entries));
    EXPECT_EQ(describe(entries), (std::vector<std::string> { "d:alpha", "d:Beta", "d:link", "f:.dot.wav", "f:A.wav",
                                                             "f:b.wav", "f:c.txt", "f:dangling" }));
    EXPECT_TRUE(canListFolder(root));
}

TEST(FolderListing, WhatCannotBeListedGivesFalseAndNoEntries)
{
    testsupport::TempHome home;
    std::ofstream(home.file("plain")) << "x";

    // Starts with a leftover entry to show that a failed listing empties the vector instead of
    // leaving old content in it.
    std::vector<FolderEntry> entries { { "stale", false } };
    for (auto path : { home.file("plain"), home.file("missing"), std::string() })
    {
        EXPECT_FALSE(listFolder(path, entries)) << path;
        EXPECT_TRUE(entries.empty());
        EXPECT_FALSE(canListFolder(path));
    }
}

namespace
{
// Gives one fixed answer and keeps the preview pointer of its last request, which shows both which
// backend ran and what reached it.
class Fixed : public FileChooserBackend
{
public:
    explicit Fixed(std::string a) : answer(std::move(a)) {}
    std::string answer;
    void* previewSeen = nullptr;
    std::string run(const Request& r) override
    {
        previewSeen = r.preview;
        return answer;
    }
};
} // namespace

TEST(FileChooserFallback, UsedOnlyWhileNoBackendIsInstalled)
{
    auto fallback = std::make_shared<Fixed>("/from/fallback");
    auto installed = std::make_shared<Fixed>("/from/installed");
    auto oldBackend = setBackend(nullptr);
    auto oldFallback = setFallbackBackend(fallback);

    int previewThing = 0;
    EXPECT_EQ(showFileChooser("t", "", "*", false, false, &previewThing), "/from/fallback");
    EXPECT_EQ(fallback->previewSeen, &previewThing);

    setBackend(installed);
    EXPECT_EQ(showFileChooser("t", "", "*", false, false), "/from/installed");
    EXPECT_EQ(installed->previewSeen, nullptr);

    setBackend(oldBackend);
    setFallbackBackend(oldFallback);
}

// Run as another user when we are root, who reads every folder anyway.
TEST(FolderListing, AFolderWithoutReadRightsIsNotListed)
{
    testsupport::TempHome home;
    ::chmod(home.path().c_str(), 0755);
    const auto open = home.file("open"), locked = home.file("locked");
    ::mkdir(open.c_str(), 0755);
    ::mkdir(locked.c_str(), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);

    // The child leaves through _exit, so no destructor or exit handler copied from the parent runs
    // in it.
    if (child == 0)
    {
        // Exit code 3 tells a failed change of user apart from a failed check, which gives 1.
        if (::getuid() == 0 && ::setuid(65534) != 0)
            ::_exit(3);

        std::vector<FolderEntry> entries;
        const bool ok = listFolder(open, entries) && canListFolder(open) && !listFolder(locked, entries)
                        && entries.empty() && !canListFolder(locked);
        ::_exit(ok ? 0 : 1);
    }

    int status = 0;
    // Waiting comes before the chmod below, so the folder stays locked for as long as the child is
    // testing it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(locked.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
