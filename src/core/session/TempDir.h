#pragma once
// The per-process private folder (mode 0700) for every temporary file the
// program writes: gray bitmaps, aaa.pgm, result bitmaps, in_place.m. The
// names stay as described; only the folder differs.
#include <string>

namespace dornakell {

class TempDir {
public:
    // The folder of this process, made on first use under $TMPDIR or /tmp.
    static const std::string& Path();
    // Path() + "/" + name.
    static std::string File(const std::string& name);
    // True when path names a file directly inside the private folder, i.e. a
    // file this program wrote itself and may delete.
    static bool Owns(const std::string& path);
    // Removes the folder and everything in it (also done at normal exit).
    static void Remove();
    // The same from a signal handler: only system calls on a buffer made
    // when the folder was (the folder holds files only).
    static void RemoveInHandler();
    // In a child forked without exec, before any other thread: forgets the
    // parent's folder (it stays the parent's to remove), so that this
    // process makes a folder of its own under $TMPDIR on first use.
    static void ForgetAfterFork();

private:
    static void SweepInHandler();  // unlinks every file in it, once
};

} // namespace dornakell
