#include "session/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using dornakell::TempDir;

TEST(TempDir, IsPrivateAndOwnsOnlyItsOwnFiles) {
    struct stat st {};
    ASSERT_EQ(::stat(TempDir::Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(TempDir::Owns(TempDir::File("x.pgm.bmp")));
    EXPECT_FALSE(TempDir::Owns("/tmp/x.pgm.bmp"));
    EXPECT_FALSE(TempDir::Owns(TempDir::Path()));
    EXPECT_FALSE(TempDir::Owns(""));
}
