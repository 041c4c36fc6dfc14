#pragma once
// What the fuzz targets share. A target is one function
//   int Fuzz<Name>(const uint8_t* data, size_t size)
// that feeds the bytes to one reader and then runs the cheapest next step on
// what came back. The same function runs under libFuzzer (fuzz/FuzzMain.cpp)
// and in the ordinary replay test over fuzz/corpus/<name>/ and
// fuzz/seeds/<name>/ (tests/core/fuzzreplay), so a crash found once stays
// covered by the normal suite.
//
// A target returns 0. It catches only the failures a reader is allowed to
// report (its error return, dornakell::FatalError where the library would
// end the process); everything else escapes and is a finding.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace dornakell::fuzz {

using Entry = int (*)(const uint8_t* data, size_t size);

struct Target {
    std::string name;   // the file stem: fuzz/targets/<name>.cpp
    Entry entry;
};

// Every target linked into this program, in registration order.
std::vector<Target>& Registry();

struct Registrar {
    Registrar(const char* name, Entry entry);
};

// A promise of the reader that its result broke (a block shorter than its
// header says, a plane of the wrong size). Thrown, never caught by targets.
class InvariantBroken : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void Fail(const std::string& what, const char* file, int line);

// Writes the bytes to the file `name` in a folder of this process (made
// under $TMPDIR, removed at exit; it stands for the user's folder, so it is
// NOT the program's private temporary folder) and returns its full path.
// Rewritten for every input. The readers all take paths, as the program
// hands them the user's file.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size);
const std::string& InputDir();
void RemoveInputDir();

// Fails when a descriptor is still open on a file in the input folder or
// the program's private folder: the reader returned or threw without
// closing its file, which in the desktop program leaks one descriptor per
// opened picture. (lowestBefore, from LowestFreeDescriptor, is kept for the
// callers; the check looks at the files themselves.)
int LowestFreeDescriptor();

// Whether a PGM's header claims at most maxPixels pixels and no side past
// maxSide (true as well when no size can be read: the reader refuses it).
// The analysis targets analyse only such pictures, so that a run of minutes
// explores the many shapes of small pictures instead of waiting on one
// that a few bytes make millions of pixels large (the reader targets read
// those; bench/ and the memory tests measure the large narrow shapes).
bool PgmClaimsAtMost(const std::string& path, long long maxPixels, long long maxSide);
void CheckNoDescriptorLeak(int lowestBefore);

// Fails when the program's private temporary folder holds a file for which
// mustBeGone(full path) is true (a temporary picture the program should
// have removed); every other file there is removed quietly.
void CheckNoTemporaryLeftovers(bool (*mustBeGone)(const std::string& path));

// Takes small numbers off the front of an input (sizes, choices), so one
// input carries both the dialog's answers and the file's bytes.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte();
    int16_t Int16();       // little-endian
    const uint8_t* Rest() const { return m_data + m_pos; }
    size_t RestSize() const { return m_size - m_pos; }
private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Folds a signed 16-bit answer into -32768 ... limit, keeping small and
// negative values (-1 has meanings of its own) as they are.
int Bounded(int16_t value, int limit);

} // namespace dornakell::fuzz

#define DK_FUZZ_CHECK(cond)                                                        \
    do {                                                                           \
        if (!(cond)) ::dornakell::fuzz::Fail("check failed: " #cond, __FILE__, __LINE__); \
    } while (0)

// Registers the entry function under the target's name (the file stem).
#define DK_FUZZ_TARGET(name, entry) \
    static const ::dornakell::fuzz::Registrar dk_fuzz_registrar_##name(#name, entry)
