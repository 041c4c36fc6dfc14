#include "session/SafeFile.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using namespace dornakell::safefile;

namespace {

struct Folder {
    std::string dir;
    Folder() {
        std::string t = (fs::temp_directory_path() / "safefile-XXXXXX").string();
        if (::mkdtemp(t.data())) dir = t;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string P(const std::string& n) const { return dir + "/" + n; }
};

std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void Put(const std::string& path, const std::string& s) { std::ofstream(path, std::ios::binary) << s; }

// Nothing but the named files is left in the folder (no part file).
size_t Entries(const std::string& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

} // namespace

TEST(SafeFile, ReplacesKeepingModeAndFollowsLinks) {
    Folder f;
    Put(f.P("a"), "old");
    ::chmod(f.P("a").c_str(), 0640);
    ASSERT_TRUE(WriteWhole(f.P("a"), "new!", 4));
    EXPECT_EQ(Get(f.P("a")), "new!");
    struct stat st {};
    ::stat(f.P("a").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A live link and a dangling one: the file they name is written, the link stays.
    fs::create_symlink("a", f.P("live"));
    fs::create_symlink("b", f.P("dangling"));
    ASSERT_TRUE(WriteWhole(f.P("live"), "via", 3));
    ASSERT_TRUE(WriteWhole(f.P("dangling"), "made", 4));
    EXPECT_TRUE(fs::is_symlink(f.P("live")));
    EXPECT_TRUE(fs::is_symlink(f.P("dangling")));
    EXPECT_EQ(Get(f.P("a")), "via");
    EXPECT_EQ(Get(f.P("b")), "made");
    // A link into a folder that does not exist is refused.
    fs::create_symlink(f.P("nowhere/x"), f.P("lost"));
    Refusal why{};
    EXPECT_FALSE(WriteWhole(f.P("lost"), "x", 1, true, &why));
    EXPECT_EQ(why, Refusal::NoFolder);
    EXPECT_FALSE(fs::exists(f.P("nowhere")));
    EXPECT_EQ(Entries(f.dir), 5u);
}

TEST(SafeFile, RefusesFoldersInputsAndAbandonedWritesLeaveNothing) {
    Folder f;
    fs::create_directory(f.P("d"));
    Refusal why{};
    EXPECT_FALSE(WriteWhole(f.P("d"), "x", 1, true, &why));
    EXPECT_EQ(why, Refusal::NotRegular);
    EXPECT_FALSE(WriteWhole("/dev/null", "x", 1, true, &why));

    Put(f.P("in"), "input");
    fs::create_symlink("in", f.P("alias"));
    NoteInput(f.P("in"));
    EXPECT_FALSE(WriteWhole(f.P("alias"), "x", 1, true, &why));
    EXPECT_EQ(why, Refusal::IsInput);
    ClearInputs();
    EXPECT_EQ(Get(f.P("in")), "input");

    {
        AtomicFile a;
        ASSERT_TRUE(a.Open(f.P("in")));
        ASSERT_TRUE(a.Write("half", 4));
    }  // not committed: the old file stays, the part goes
    EXPECT_EQ(Get(f.P("in")), "input");
    EXPECT_EQ(Entries(f.dir), 3u);

    // A 255-byte target name: the part's own name stays short.
    const std::string longName(255, 'n');
    ASSERT_TRUE(WriteWhole(f.P(longName), "x", 1));
    EXPECT_EQ(Get(f.P(longName)), "x");
}

TEST(SafeFile, ProtectedAndForeignTargetsAreRefusedAsCpDoes) {
    // Run as an unprivileged user in a child, since root may write anything.
    Folder f;
    ::chmod(f.dir.c_str(), 01777);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(77);
        Put(f.P("ro"), "keep");
        ::chmod(f.P("ro").c_str(), 0444);
        Refusal why{};
        const bool wrote = WriteWhole(f.P("ro"), "x", 1, true, &why);
        ::_exit(wrote ? 1 : why == Refusal::NotWritable && Get(f.P("ro")) == "keep" ? 0 : 2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A file of another user in the shared folder: refused, never taken over.
    if (::geteuid() == 0) {
        Put(f.P("foreign"), "theirs");
        ::chown(f.P("foreign").c_str(), 65533, 65533);
        ::chmod(f.P("foreign").c_str(), 0644);
        const pid_t p2 = ::fork();
        if (p2 == 0) {
            if (::setuid(65534) != 0) ::_exit(77);
            ::_exit(WriteWhole(f.P("foreign"), "x", 1) ? 1 : 0);
        }
        ::waitpid(p2, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(Get(f.P("foreign")), "theirs");
        struct stat st {};
        ::stat(f.P("foreign").c_str(), &st);
        EXPECT_EQ(st.st_uid, 65533u);
    }
}

TEST(SafeFile, FullDiskLeavesTheOldFileAndNoFragment) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    Folder f;
    const std::string mnt = f.P("mnt");
    fs::create_directory(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
    const std::string old(20000, 'o');
    Put(mnt + "/r.f32", old);
    const std::string big(200000, 'n');
    Refusal why{};
    EXPECT_FALSE(WriteWhole(mnt + "/r.f32", big.data(), big.size(), true, &why));
    EXPECT_EQ(why, Refusal::Io);
    EXPECT_EQ(Get(mnt + "/r.f32"), old);
    EXPECT_EQ(Entries(mnt), 1u);
    ::umount(mnt.c_str());
}

// A group lands together: a member that cannot be written leaves every old
// file; a process killed among the renames has them finished by the next
// start, and a list cut short before its end changes nothing but the parts.
TEST(SafeFile, AGroupLandsTogetherAndTheNextStartFinishesItsRenames) {
    Folder f;
    Put(f.P("a"), "old a");
    Put(f.P("b"), "old b");
    {
        FileGroup g;
        AtomicFile& a = g.Add();
        ASSERT_TRUE(a.Open(f.P("a")) && a.Write(std::string("new a")) && a.Finish());
        AtomicFile& b = g.Add();
        EXPECT_FALSE(b.Open(f.P("missing/b")));
        g.AbandonAll();
    }
    EXPECT_EQ(Get(f.P("a")), "old a");
    EXPECT_EQ(Entries(f.dir), 2u);
    {
        FileGroup g;
        for (const char* n : {"a", "b"}) {
            AtomicFile& m = g.Add();
            ASSERT_TRUE(m.Open(f.P(n)) && m.Write(std::string("new ") + n) && m.Finish());
        }
        EXPECT_TRUE(g.CommitAll());
    }
    EXPECT_EQ(Get(f.P("a")) + Get(f.P("b")), "new anew b");
    EXPECT_EQ(Entries(f.dir), 2u);

    // What a process killed after the first of two renames leaves: its
    // private folder with the list, one part still waiting; and a second
    // list without its end (killed while writing it).
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string tmp = f.P("tmp");
    fs::create_directory(tmp);
    const std::string priv = tmp + "/dornakell-" + std::to_string(dead) + "-abcdef";
    fs::create_directory(priv);
    const std::string part = f.P(".dornakell-" + std::to_string(dead) + "-1.part");
    const std::string cut = f.P(".dornakell-" + std::to_string(dead) + "-2.part");
    Put(f.P("a"), "newer a");
    Put(part, "newer b");
    Put(cut, "never");
    Put(priv + "/renames-0", f.P(".dornakell-" + std::to_string(dead) + "-0.part") + "\t" + f.P("a") + "\n" + part +
                                 "\t" + f.P("b") + "\nend\n");
    Put(priv + "/renames-1", cut + "\t" + f.P("a") + "\n");
    Put(priv + "/parts.list", part + "\n" + cut + "\n");
    const char* saved = std::getenv("TMPDIR");
    const std::string keep = saved ? saved : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    RemoveStaleLeftovers();
    if (saved) ::setenv("TMPDIR", keep.c_str(), 1);
    else ::unsetenv("TMPDIR");
    EXPECT_EQ(Get(f.P("a")) + Get(f.P("b")), "newer anewer b");
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_FALSE(fs::exists(priv));
    EXPECT_EQ(Entries(f.dir), 3u);  // a, b, tmp
}

TEST(SafeFile, DeferredFlushesStillLandWholeAndTheFolderFlushSkipsSpecialFiles) {
    Folder f;
    fs::create_directory(f.P("out"));
    DeferFlushesIn(f.P("out"));
    ASSERT_TRUE(WriteWhole(f.P("out/a"), "whole", 5));
    ASSERT_TRUE(WriteWhole(f.P("b"), "elsewhere", 9));  // another folder: flushed as before
    DeferFlushesIn("");
    EXPECT_EQ(Get(f.P("out/a")), "whole");
    EXPECT_EQ(Get(f.P("b")), "elsewhere");
    // A FIFO (opening it would wait for a writer), a link and a subfolder
    // beside the files: none is opened, the files and the folder are flushed.
    ASSERT_EQ(::mkfifo(f.P("out/fifo").c_str(), 0600), 0);
    fs::create_symlink("a", f.P("out/link"));
    fs::create_directory(f.P("out/sub"));
    EXPECT_TRUE(FlushFolder(f.P("out")));
    EXPECT_FALSE(FlushFolder(f.P("missing")));
    EXPECT_EQ(Entries(f.P("out")), 4u);
}
