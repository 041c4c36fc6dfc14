/*
 * Checks that TempDir's folder is open to its user alone, that ownership covers paths inside it
 * only, and that a forked child can get a separate one. The child reports through its exit status,
 * since failures recorded in its copy of the test framework would not reach the parent.
 */
#include "session/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using dornakell::TempDir;

TEST(TempDir, IsPrivateAndOwnsOnlyItsOwnFiles) {
    struct stat st {};
    ASSERT_EQ(::stat(TempDir::Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(TempDir::Owns(TempDir::File("x.pgm.bmp")));
    EXPECT_FALSE(TempDir::Owns("/tmp/x.pgm.bmp"));
    // The folder itself does not count as one of its own files.
    EXPECT_FALSE(TempDir::Owns(TempDir::Path()));
    EXPECT_FALSE(TempDir::Owns(""));
}

// A child forked without exec makes a private folder of its own on first
// use, under its TMPDIR, and leaves the parent's as it is.
TEST(TempDir, AForkedChildForgetsTheParentsFolder) {
    // Asking for the path before the fork makes the child start with the parent's folder already
    // set.
    const std::string parent = TempDir::Path();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("TMPDIR", parent.c_str(), 1);
        TempDir::ForgetAfterFork();
        const std::string mine = TempDir::Path();
        struct stat st {};
        const bool inside = mine != parent && mine.rfind(parent + "/dornakell-", 0) == 0 &&
                            ::stat(mine.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && TempDir::Owns(mine + "/x") &&
                            !TempDir::Owns(parent + "/x");
        TempDir::Remove();
        // Removing the child's folder must leave the parent's, which contains it.
        const bool removed = ::stat(mine.c_str(), &st) != 0 && ::stat(parent.c_str(), &st) == 0;
        ::_exit(inside && removed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st {};
    EXPECT_EQ(::stat(parent.c_str(), &st), 0);
    EXPECT_TRUE(TempDir::Owns(TempDir::File("x.pgm")));
}
