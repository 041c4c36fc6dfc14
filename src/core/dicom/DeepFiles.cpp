/*
 * Loads 16-bit grey pictures for the analyses and writes a picture's stored values back as PGM or
 * TIFF. LoadDeepInput chooses between the DICOM, RAW and PGM readers, each of which gives a
 * DeepPicture, and turns its samples into floats scaled by 255 / maxval, in its own vector or in
 * memory the caller provides. Sizes are checked before the samples are allocated, and both readers
 * here work in 1 MiB chunks. The two writers differ only in the bytes around the samples and in
 * byte order, and share WriteValues.
 */
#include "dicom/DeepFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "dicom/DicomFile.h"
#include "raster/codecs/Codec.h"
#include "session/FileBudget.h"
#include "session/SafeFile.h"

namespace dornakell::dicom {

namespace {

// At two bytes a sample this is 512 MiB. With both sides at least 1 it also limits each side to
// 2^28, so the later casts to int lose nothing.
constexpr long long kMaxSamples = 1LL << 28;

// The numbers mean something only when ok is set, which happens after all three fields have been
// read.
struct PgmHeader {
    long long width = 0, height = 0, maxval = 0;
    long long dataOffset = 0;
    bool ok = false;
};

// Netpbm's header: "P5", then width, height and maxval, each after blanks
// and comments ("#" to the end of the line), then exactly one blank.
PgmHeader ReadPgmHeader(std::FILE* f)
{
    PgmHeader h;
    if (std::fgetc(f) != 'P' || std::fgetc(f) != '5') return h;
    long long* fields[3] = {&h.width, &h.height, &h.maxval};
    // One character is always read ahead: the one that ends a number is the first looked at for
    // the next field.
    int c = std::fgetc(f);
    for (long long* field : fields) {
        while (true) {
            if (c == '#') {
                while (c != EOF && c != '\n' && c != '\r') c = std::fgetc(f);
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                c = std::fgetc(f);
            } else {
                break;
            }
        }
        if (c < '0' || c > '9') return h;
        long long v = 0;
        while (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            // Stopping above 2^31 keeps the next multiplication by ten far from overflow, and the
            // product of two accepted sides is at most 2^62, which still fits.
            if (v > (1LL << 31)) return h;
            c = std::fgetc(f);
        }
        *field = v;
    }
    if (c == EOF) return h;   // the one blank after maxval
    // The character that ended maxval has already been taken, so this is the position of the first
    // sample byte.
    h.dataOffset = std::ftell(f);
    h.ok = true;
    return h;
}

std::string Name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

} // namespace

// Reads the header only. A result of 0 covers a file that cannot be opened or parsed, so callers
// test for the range they want.
long long PgmMaxval(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    const PgmHeader h = ReadPgmHeader(f);
    std::fclose(f);
    return h.ok ? h.maxval : 0;
}

DeepRead ReadDeepPgm(const std::string& path)
{
    DeepRead r;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::FILE* f = ec ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) {
        r.error = Name(path) + ": cannot be opened";
        return r;
    }
    const PgmHeader h = ReadPgmHeader(f);
    // Netpbm stores two bytes a sample only when maxval is above 255, so smaller values do not
    // belong to this reader.
    if (!h.ok || h.maxval < 256 || h.maxval > 65535 || h.width < 1 || h.height < 1) {
        std::fclose(f);
        r.error = Name(path) + ": not a PGM of 16-bit samples (P5 with maxval 256 ... 65535)";
        return r;
    }
    const long long n = h.width * h.height;
    // The samples must fit behind the header: 100 x 50 with data at byte 15 needs 10015 bytes.
    // Longer files pass, and the rest is not read.
    if (n > kMaxSamples || !FileCanJustify(uint64_t(n) * 2, size) ||
        uint64_t(h.dataOffset) + uint64_t(n) * 2 > size) {
        std::fclose(f);
        r.error = Name(path) + ": its header promises " + std::to_string(h.width) + " x " +
                  std::to_string(h.height) + " samples, more than the file holds";
        return r;
    }
    DeepPicture& p = r.picture;
    p.width = int(h.width);
    p.height = int(h.height);
    p.header.kind = SourceKind::Pgm16;
    p.header.maxval = uint32_t(h.maxval);
    // Finds the fewest bits that hold maxval: 4095 gives 12, 4096 gives 13.
    int bits = 1;
    while ((1LL << bits) - 1 < h.maxval) ++bits;
    p.header.bitsStored = bits;
    p.header.highBit = bits - 1;
    p.samples.resize(size_t(n));
    std::vector<uint8_t> chunk(size_t(1) << 20);
    size_t done = 0;
    while (done < size_t(n)) {
        // Both the chunk and what remains are even, so no sample is split between two reads.
        const size_t want = std::min(chunk.size(), 2 * (size_t(n) - done));
        if (std::fread(chunk.data(), 1, want, f) != want) break;
        for (size_t i = 0; i < want; i += 2) {
            // Netpbm puts the high byte first; the RAW reader below takes the low byte first.
            const uint32_t v = uint32_t(chunk[i]) << 8 | chunk[i + 1];
            // A sample above the stated maxval is lowered to it, so the samples keep to the range
            // the header gives.
            p.samples[done + i / 2] = uint16_t(std::min<uint32_t>(v, p.header.maxval));
        }
        done += want / 2;
    }
    std::fclose(f);
    if (done < size_t(n)) {
        // Drops the partly filled picture, so a failed read carries only its error.
        r = DeepRead{};
        r.error = Name(path) + ": cannot be read";
        return r;
    }
    r.ok = true;
    return r;
}

// The size comes from the caller, as the file states none. A file that is too short still
// succeeds, with the remaining samples left at 0, and bytes past the size are ignored.
DeepRead ReadRaw16(const std::string& path, int width, int height)
{
    DeepRead r;
    if (width < 1 || height < 1 || (long long)width * height > kMaxSamples) {
        r.error = Name(path) + ": the RAW size is out of range";
        return r;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        r.error = Name(path) + ": cannot be opened";
        return r;
    }
    const size_t n = size_t(width) * size_t(height);
    DeepPicture& p = r.picture;
    p.width = width;
    p.height = height;
    p.header.kind = SourceKind::Raw16;
    p.header.maxval = 65535;
    p.samples.assign(n, 0);
    std::vector<uint8_t> chunk(size_t(1) << 20);
    size_t done = 0;
    while (done < n) {
        const size_t want = std::min(chunk.size(), 2 * (n - done));
        const size_t got = std::fread(chunk.data(), 1, want, f);
        for (size_t i = 0; i + 1 < got; i += 2) p.samples[done + i / 2] = uint16_t(chunk[i] | chunk[i + 1] << 8);
        // With 5 bytes the loop fills samples 0 and 1, this line puts the fifth byte in sample 2,
        // and done grows by 3. An odd count comes only from a short read, so the loop ends right
        // after.
        if (got % 2) p.samples[done + got / 2] = chunk[got - 1];   // a last half sample: its low byte
        done += (got + 1) / 2;
        if (got < want) break;
    }
    std::fclose(f);
    r.ok = true;
    return r;
}

// Writes one float for each sample, so out must have room for p.samples.size() of them.
void AnalysisPlaneInto(const DeepPicture& p, float* out)
{
    const size_t n = p.samples.size();
    // A maxval of 0 counts as 1 to avoid dividing by zero. With 4095, an analysis value of 4095
    // becomes 255.
    const double scale = 255.0 / double(p.header.maxval ? p.header.maxval : 1);
    // Up to this many samples, building the table would cost as many evaluations as computing each
    // sample directly.
    if (n <= 65536) {
        for (size_t i = 0; i < n; ++i) out[i] = float(double(p.AnalysisValue(i)) * scale);
        return;
    }
    // The plane value depends on the 16-bit sample alone: a table of every
    // sample's, made through the same steps, instead of the sign, clamp and
    // photometric tests for each of millions of samples.
    DeepPicture one;
    // The copied header makes AnalysisValue treat the table's samples as it does the picture's.
    // The table is right only while that value depends on the header and the sample, not on the
    // position.
    one.header = p.header;
    one.samples.resize(65536);
    for (size_t v = 0; v < 65536; ++v) one.samples[v] = uint16_t(v);
    std::vector<float> table(65536);
    for (size_t v = 0; v < 65536; ++v) table[v] = float(double(one.AnalysisValue(v)) * scale);
    const uint16_t* s = p.samples.data();
    const float* t = table.data();
    for (size_t i = 0; i < n; ++i) out[i] = t[s[i]];
}

std::vector<float> AnalysisPlane(const DeepPicture& p)
{
    std::vector<float> plane(p.samples.size());
    AnalysisPlaneInto(p, plane.data());
    return plane;
}

DeepInput LoadDeepInput(const std::string& path, bool raw16Scan, int rawWidth, int rawHeight)
{
    return LoadDeepInput(path, raw16Scan, rawWidth, rawHeight, nullptr);
}

// The file's content comes first: what looks like DICOM is read as such even when raw16Scan is
// set, and raw16Scan in turn goes before the PGM test. The given RAW size is used in that branch
// only.
DeepInput LoadDeepInput(const std::string& path, bool raw16Scan, int rawWidth, int rawHeight, const PlacePlane& place)
{
    DeepInput in;
    DeepRead read;
    if (LooksLikeDicom(path)) {
        ReadResult r = ReadDicom(path);
        read.ok = r.ok;
        read.error = r.error;
        read.picture = std::move(r.picture);
        if (read.ok && read.picture.IsColour()) {
            read.ok = false;
            read.error = "DICOM file " + Name(path) + ": a colour picture; the analyses take grey ones";
        }
    } else if (raw16Scan) {
        read = ReadRaw16(path, rawWidth, rawHeight);
    } else if (const long long maxval = PgmMaxval(path); maxval >= 256 && maxval <= 65535) {
        read = ReadDeepPgm(path);
    } else {
        // No reader applies: the result goes back in its initial state without an error, which
        // callers can tell from Failed.
        return in;
    }
    if (!read.ok) {
        in.state = DeepInput::State::Failed;
        in.error = read.error;
        return in;
    }
    in.state = DeepInput::State::Ready;
    in.width = read.picture.width;
    in.height = read.picture.height;
    in.depth = read.picture.header.bitsStored;
    // place is called only after a successful read, with the final size, and must return room for
    // width x height floats. If it returns null the state is Failed and no error text is set here.
    if (!place) {
        in.plane = AnalysisPlane(read.picture);
    } else if (float* out = place(in.width, in.height)) {
        AnalysisPlaneInto(read.picture, out);
    } else {
        in.state = DeepInput::State::Failed;
    }
    return in;
}

namespace {

// Writes head, the picture's n stored values a block at a time (no copy of
// the whole picture: a full-field frame is 27 MB), then tail, through the
// program's one writer. bytesPerValue 1, or 2 in the given byte order; each
// value is StoredUnsigned, at most clampTo.
bool WriteValues(const DeepPicture& p, const std::string& path, const std::string& head, int bytesPerValue,
                 bool msbFirst, uint32_t clampTo, const std::string& tail)
{
    const size_t n = size_t(p.width) * size_t(p.height);
    safefile::AtomicFile f;
    bool ok = f.Open(path) && f.Write(head);
    constexpr size_t kBlock = size_t(1) << 16;
    std::vector<uint8_t> block(kBlock * 2);
    // ok guards each step, so after a failed write no further block is tried and Commit is not
    // reached.
    for (size_t i = 0; ok && i < n; i += kBlock) {
        const size_t k = std::min(kBlock, n - i);
        uint8_t* out = block.data();
        for (size_t j = 0; j < k; ++j) {
            // The clamp keeps each value within the bytes it gets, so the narrowing below cuts
            // nothing off.
            const uint32_t v = std::min(StoredUnsigned(p, i + j), clampTo);
            if (bytesPerValue == 1) {
                *out++ = uint8_t(v);
            } else if (msbFirst) {
                *out++ = uint8_t(v >> 8);
                *out++ = uint8_t(v);
            } else {
                *out++ = uint8_t(v);
                *out++ = uint8_t(v >> 8);
            }
        }
        ok = f.Write(block.data(), size_t(out - block.data()));
    }
    ok = ok && f.Write(tail) && f.Commit();
    if (!ok) imageload::detail::SetError(imageload::kPicCannotWrite);
    return ok;
}

} // namespace

bool WriteValuesPgm(const DeepPicture& p, const std::string& path)
{
    const size_t n = size_t(p.width) * size_t(p.height);
    // Refused before any file is opened, and without setting the error that WriteValues sets. The
    // sample count must match the size, because the writer indexes by width x height.
    if (p.IsColour() || n == 0 || p.samples.size() != n) return false;
    const uint32_t maxval = p.header.maxval;
    const std::string head = "P5\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n" +
                             std::to_string(maxval) + "\n";
    // The sample width follows the PGM rule: maxval 255 gives one byte a sample, 4095 gives two
    // with the high byte first.
    return WriteValues(p, path, head, maxval > 255 ? 2 : 1, true, maxval, "");
}

bool WriteValuesTiff(const DeepPicture& p, const std::string& path)
{
    const size_t n = size_t(p.width) * size_t(p.height);
    // TIFF offsets are 32 bits wide. The 256 bytes left free hold the 8-byte header and the
    // directory of 138 bytes: a 2-byte count, 11 entries of 12 bytes and a 4-byte end.
    if (p.IsColour() || n == 0 || p.samples.size() != n || n * 2 > 0xFFFFFF00u) return false;
    // Little-endian TIFF: header, the samples as one strip, then the IFD.
    std::string b;
    auto put16 = [&](uint32_t v) { b.push_back(char(uint8_t(v))); b.push_back(char(uint8_t(v >> 8))); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    const uint32_t strip = 8, stripBytes = uint32_t(n * 2);
    uint32_t ifd = strip + stripBytes;
    ifd += ifd & 1;
    b = "II";
    put16(42);
    put32(ifd);
    // Both lambdas append to b, so the finished header is copied out before b is emptied and used
    // again for the directory.
    const std::string head = b;
    b.clear();
    if (strip + stripBytes < ifd) b.push_back('\0');
    struct Entry { uint16_t tag, type; uint32_t count, value; };
    // TIFF wants the entries in ascending tag order, so a new one has to go in at its place; the
    // count written below follows the array.
    const Entry entries[] = {
        {256, 4, 1, uint32_t(p.width)},   // ImageWidth
        {257, 4, 1, uint32_t(p.height)},  // ImageLength
        {258, 3, 1, 16},                  // BitsPerSample
        {259, 3, 1, 1},                   // Compression: none
        {262, 3, 1, 1},                   // Photometric: black is zero
        {273, 4, 1, strip},               // StripOffsets
        {277, 3, 1, 1},                   // SamplesPerPixel
        {278, 4, 1, uint32_t(p.height)},  // RowsPerStrip
        {279, 4, 1, stripBytes},          // StripByteCounts
        {284, 3, 1, 1},                   // PlanarConfiguration
        {339, 3, 1, 1},                   // SampleFormat: unsigned
    };
    put16(uint16_t(std::size(entries)));
    for (const Entry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        // Type 3 is a 16-bit value and sits in the first two bytes of the four-byte field, with
        // zeros after it; type 4 fills the field.
        if (e.type == 3) { put16(e.value); put16(0); } else { put32(e.value); }
    }
    // A next-directory offset of 0 ends the chain: the file holds one picture.
    put32(0);
    return WriteValues(p, path, head, 2, false, 0xFFFF, b);
}

} // namespace dornakell::dicom
