/*
 * Supports batch runs: it turns arguments into an ordered list of inputs, gives each an output
 * folder name, and gathers the result records into one CSV summary. ExpandInputs must come before
 * NameFolders, which needs the whole list to find clashing names. Later, RewriteSummary holds a
 * lock while it reads the records under the output directory and writes the table. The summary is
 * rebuilt from the records on disk each time, so separate processes need no shared memory.
 */
#include "Batch.h"

#include "session/SafeFile.h"
#include "session/Texts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>

namespace dornakell::cli::batch {

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only and ignores the locale; bytes of multi-byte characters pass
// unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Works on the text of the path: "x/../a.pgm" and "a.pgm" become equal, but symbolic links are not
// resolved. If no absolute path can be formed, the given one is normalised instead.
std::string FullPath(const std::string& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return (ec ? fs::path(p) : a).lexically_normal().string();
}

// The bytes are read as unsigned char because a signed one above 127 would sign-extend and change
// the upper bits of the hash. The multiplication is meant to wrap at 32 bits. Equal paths give
// equal values in any run.
uint32_t Fnv1a(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

} // namespace

// A known extension is enough and the file is not opened. Otherwise the marker is looked for at
// bytes 128 to 131, so a file shorter than 132 bytes is refused. O_NONBLOCK keeps the open from
// hanging on a named pipe without a writer.
bool IsPictureFile(const std::string& path) {
    static const std::set<std::string> kPictures = {".pgm", ".raw", ".bmp", ".gif", ".pcx", ".tga", ".jpg",
                                                    ".jpeg", ".tif", ".tiff", ".dcm", ".dicom"};
    const std::string ext = Lower(fs::path(path).extension().string());
    if (kPictures.count(ext)) return true;
    // DICOM is recognised by content whatever its name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char head[132];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    return n == 132 && std::memcmp(head + 128, "DICM", 4) == 0;
}

std::vector<Input> ExpandInputs(const std::vector<std::string>& args) {
    std::vector<Input> out;
    std::set<std::string> seen;
    // The first mention of a path wins and later ones are dropped, so positions run 0, 1, 2
    // without gaps.
    auto add = [&](const std::string& given) {
        Input in;
        in.given = given;
        in.full = FullPath(given);
        if (!seen.insert(in.full).second) return;
        in.position = static_cast<long long>(out.size());
        out.push_back(std::move(in));
    };
    for (const auto& a : args) {
        struct stat st {};
        // Files named directly skip the picture test; only names found inside a directory must
        // pass it.
        if (::stat(a.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            add(a);  // a file, or what the command will say it cannot open
            continue;
        }
        std::vector<std::string> names;
        if (DIR* d = ::opendir(a.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name.empty() || name[0] == '.') continue;
                names.push_back(name);
            }
            ::closedir(d);
        }
        // readdir promises no order. Sorting makes the positions the same on each run over the
        // same files.
        std::sort(names.begin(), names.end());
        // back() is valid here because stat fails for an empty string, which was therefore handled
        // above.
        const std::string prefix = a.back() == '/' ? a : a + "/";
        for (const auto& name : names) {
            const std::string p = prefix + name;
            struct stat fst {};
            // Only regular files count, so subdirectories are not entered.
            if (::stat(p.c_str(), &fst) != 0 || !S_ISREG(fst.st_mode)) continue;
            if (IsPictureFile(p)) add(p);
        }
    }
    return out;
}

void NameFolders(std::vector<Input>& inputs) {
    std::map<std::string, int> uses;
    std::vector<std::string> stems;
    for (const auto& in : inputs) {
        stems.push_back(fs::path(in.full).stem().string());
        ++uses[stems.back()];
    }
    // Names DIR itself uses, and names that are no folder of their own.
    static const std::set<std::string> kReserved = {"", ".", "..", "summary.csv", "summary.csv.part",
                                                    ".summary.lock"};
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Each input sharing a stem gets the suffix, not just the later ones, so a name does not
        // depend on the order. Example: a/x.pgm and b/x.bmp both become "x-" plus eight hex digits
        // of their own full path, while a single y.pgm stays "y".
        if (uses[stems[i]] > 1 || kReserved.count(stems[i])) {
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08x", Fnv1a(inputs[i].full));
            inputs[i].folder = stems[i] + "-" + hex;
        } else {
            inputs[i].folder = stems[i];
        }
    }
}

// ---- JSON reading -----------------------------------------------------------

std::optional<JsonValue> ParseJson(const std::string& text) {
    return evaluation::json::Parse(text, nullptr);
}

// ---- files --------------------------------------------------------------------

bool WriteAtomically(const std::string& path, const std::string& text, std::string& error) {
    // error is written only on failure; after success it keeps whatever it held.
    if (safefile::WriteWhole(path, text.data(), text.size())) return true;
    error = texts::CannotWrite(path);
    return false;
}

namespace {

// Numbers are passed on as text, without a conversion that could round them. A missing value or
// another kind gives an empty cell.
std::string Text(const JsonValue* v) {
    if (!v) return "";
    if (v->kind == JsonValue::Kind::String || v->kind == JsonValue::Kind::Number) return v->text;
    return "";
}

// A field holding a comma, quote or line break is wrapped in quotes and inner quotes are doubled:
// a"b,c becomes "a""b,c".
std::string CsvField(const std::string& f) {
    if (f.find_first_of(",\"\r\n") == std::string::npos) return f;
    std::string q = "\"";
    for (char c : f) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

} // namespace

// A directory that cannot be opened gives no rows and no warning. Subfolders without a regular
// result.json are passed over silently, while a record that is too large or has no numeric batch
// position is left out with a warning.
std::vector<Row> ReadRows(const std::string& dir, std::vector<std::string>& warnings) {
    std::vector<Row> rows;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return rows;
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        folders.push_back(name);
    }
    ::closedir(d);
    for (const auto& folder : folders) {
        const std::string path = dir + "/" + folder + "/result.json";
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // The limit is 64 MiB, 67108864 bytes, checked before the whole file is read into memory.
        if (st.st_size > (64 << 20)) {
            warnings.push_back(path + ": too large for a result record, left out");
            continue;
        }
        std::ifstream f(path, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(f), {}};
        const auto json = ParseJson(text);
        // Each lookup passes a null on, so one test below covers bad JSON, no batch object and no
        // position.
        const JsonValue* b = json ? json->Find("batch") : nullptr;
        const JsonValue* pos = b ? b->Find("position") : nullptr;
        if (!b || !pos || pos->kind != JsonValue::Kind::Number) {
            warnings.push_back(path + ": not a batch result record, left out");
            continue;
        }
        Row r;
        r.position = std::strtoll(pos->text.c_str(), nullptr, 10);
        if (const JsonValue* c = b->Find("count"); c && c->kind == JsonValue::Kind::Number)
            r.count = std::strtoll(c->text.c_str(), nullptr, 10);
        r.image = Text(b->Find("input"));
        r.status = Text(b->Find("status"));
        r.seconds = Text(b->Find("seconds"));
        r.folder = folder;
        // For any other status the two quality cells stay empty, even if the record holds such
        // numbers.
        if (r.status == "done") {
            r.mse = Text(json->Find("mse"));
            r.psnr = Text(json->Find("psnr"));
        }
        rows.push_back(std::move(r));
    }
    // Records of different input lists interleave by position: say so.
    for (const auto& r : rows)
        if (r.count != rows.front().count) {
            // One record that differs from the first is enough, so the warning appears once at
            // most.
            warnings.push_back("the records under " + dir +
                               " come from input lists of different lengths; their order mixes them");
            break;
        }
    // Image and folder break ties between equal positions, so the result does not depend on the
    // order readdir gave.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tie(a.position, a.image, a.folder) < std::tie(b.position, b.image, b.folder);
    });
    return rows;
}

std::string SummaryCsv(const std::vector<Row>& rows) {
    std::string out = "image,status,mse,psnr,seconds,result\n";
    for (const auto& r : rows) {
        // The fields must keep the order of the heading above; the folder name goes under
        // "result".
        out += CsvField(r.image) + "," + CsvField(r.status) + "," + CsvField(r.mse) + "," + CsvField(r.psnr) +
               "," + CsvField(r.seconds) + "," + CsvField(r.folder) + "\n";
    }
    return out;
}

bool RewriteSummary(const std::string& dir, std::vector<Row>& rows, std::vector<std::string>& warnings,
                    std::string& error) {
    const std::string lockPath = dir + "/.summary.lock";
    // The lock uses a separate file whose name NameFolders reserves. O_CLOEXEC keeps a program
    // started meanwhile from inheriting the descriptor and holding the lock on. The wait below is
    // repeated when a signal interrupts it.
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (lock >= 0)
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {}
    // Read under the lock: the last shard to write has seen every record.
    rows = ReadRows(dir, warnings);
    // Still under the lock. Otherwise one process could read three records, another write a
    // summary of four, and the first then replace it with its older three.
    const bool ok = WriteAtomically(dir + "/summary.csv", SummaryCsv(rows), error);
    if (lock >= 0) ::close(lock);  // releases the lock
    return ok;
}

} // namespace dornakell::cli::batch
