#pragma once
// The one way the program writes a file. The bytes go to a part file created
// exclusively in the target's folder, are flushed, and the part is renamed
// over the target; on any failure the part is removed and the old file is
// untouched. The rules, the same for every writer (as cp has them):
//  - a symbolic link is followed, also a dangling one, as long as the folder
//    its target would be in exists;
//  - an existing target this user may not write is refused, as is one that
//    is not a regular file, and one that is an input of the running command;
//  - the target's permissions are kept.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace dornakell::safefile {

// Why a write was refused or failed (errno-like, kept for messages).
enum class Refusal { None, NoFolder, NotWritable, NotRegular, IsInput, Io };

class FileGroup;

class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();  // an uncommitted part file is removed

    // durable: fsync the file and, after the rename, its folder (user
    // outputs); the private folder's files skip that.
    bool Open(const std::string& path, bool durable = true);
    bool Write(const void* data, size_t n);
    bool Write(const std::string& s) { return Write(s.data(), s.size()); }
    // Flushes and closes the part (the first half of Commit); a group of
    // files can all be finished before any is renamed.
    bool Finish();
    // Finish, then rename over the target (and fsync the folder).
    bool Commit();
    // The second half of Commit, for a finished file.
    bool Rename();
    void Abandon();
    bool IsOpen() const { return file_ != nullptr || finished_; }
    Refusal Why() const { return why_; }
    const std::string& Target() const { return target_; }

private:
    friend class FileGroup;
    std::FILE* file_ = nullptr;
    bool finished_ = false;
    bool durable_ = true;
    bool failed_ = false;
    Refusal why_ = Refusal::None;
    std::string target_, part_;
    int slot_ = -1;  // the part's entry in the signal handler's table
};

// Files that land together (the results of one run): each is written and
// finished as a part file, then all are renamed at once, so that a stop
// before that leaves every old file and one after it every new one. The
// renames are listed first in the private folder: a process killed among
// them has the rest done by the next start (RemoveStaleLeftovers).
class FileGroup {
public:
    FileGroup() = default;
    FileGroup(const FileGroup&) = delete;
    FileGroup& operator=(const FileGroup&) = delete;
    // A new member; the group owns it. Parts not committed are removed with
    // the group.
    AtomicFile& Add();
    // A member the caller owns (it must outlive the group's use of it).
    void Include(AtomicFile& file) { members_.push_back(&file); }
    // Renames every member, which must all be finished; false (nothing
    // renamed, every part removed) when one is not.
    bool CommitAll();
    void AbandonAll();
    bool Empty() const { return members_.empty(); }

private:
    std::vector<std::unique_ptr<AtomicFile>> owned_;
    std::vector<AtomicFile*> members_;
};

// Writes the bytes through an AtomicFile.
bool WriteWhole(const std::string& path, const void* data, size_t n, bool durable = true,
                Refusal* why = nullptr);
inline bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, bool durable = true,
                       Refusal* why = nullptr) {
    return WriteWhole(path, bytes.data(), bytes.size(), durable, why);
}

// Files of the running command that no output may replace (same device and
// inode). NoteInput ignores a path that does not exist.
void NoteInput(const std::string& path);
void ClearInputs();
// True when path (followed through links) is a noted input.
bool IsNotedInput(const std::string& path);

// Files written into this folder (the one given, not those below it) skip
// their flushes: a batch's child writes its input's folder this way and the
// batch flushes the folder's files before it records the input as done, off
// the child's path. The part file and the rename stay as they are, so a
// stopped or killed process still never leaves a torn file. Empty: none.
void DeferFlushesIn(const std::string& folder);
// fsync of every regular file in the folder, then of the folder; false when
// one could not be flushed (the folder's record must then wait).
bool FlushFolder(const std::string& folder);

// Removes every part file this process has open, and lets no new one be
// made (the process is ending). Not for a signal handler.
void RemoveOpenParts();
// The same from a signal handler (only unlink on fixed buffers).
void RemoveOpenPartsInHandler();

// At start-up: removes the private folders (and the part files they list)
// that processes of this program, now gone, left behind.
void RemoveStaleLeftovers();

} // namespace dornakell::safefile
