// "flwt": the lifting transform alone, on a file the lifting readers know or
// on a raw float plane, forward or inverse, interleaved or in Mallat layout.
#include <cstdio>
#include <cstring>
#include <vector>

#include "session/SafeFile.h"
#include "Cli.h"
#include "CliCommon.h"
#include "lifting/Coefficients.h"
#include "lifting/Levels.h"
#include "lifting/Transform.h"
#include "lifting/files/Readers.h"
#include "lifting/support/ImgMem.h"
#include "session/Texts.h"

namespace dornakell::cli {
namespace {

// The type code the lifting readers take, from the file's first bytes.
int ReaderType(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw Failure(texts::CannotOpen(path));
    // Zeroed so that a file of fewer than three bytes leaves defined values; got then tells how
    // many of them were really read.
    unsigned char b[3] = {0, 0, 0};
    const size_t got = std::fread(b, 1, 3, f);
    std::fclose(f);
    // The letter and the digit decide together: "P5" gives 2 and "W3" gives 5, while "P7" matches
    // no case and reaches the throw. The name of the file plays no part.
    if (got >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6') return 2;
    if (got >= 3 && std::memcmp(b, "TXT", 3) == 0) return 4;
    if (got >= 2 && b[0] == 'W' && b[1] >= '1' && b[1] <= '4') return 5;
    throw Failure(path + ": not a PBM/PGM/PPM, TXT or W file (use --floats W,H for a raw float plane)");
}

// The file must hold exactly width x height floats, since a raw plane has no header that could
// reveal a wrong size. On success the image has one plane holding the values in the machine's own
// byte order.
void ReadFloats(const std::string& path, int width, int height, lifting::LiftImage* image) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw Failure(texts::CannotOpen(path));
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // ftell returns -1 on failure, so the sign is tested before the cast, which would turn it into
    // a huge number. For 4 x 2 floats a size of 32 passes, while 28 and 36 are both refused.
    if (size < 0 || static_cast<unsigned long>(size) != n * sizeof(float)) {
        // f is a plain FILE pointer with no owner to close it, so each path closes it before
        // throwing.
        std::fclose(f);
        throw Failure(path + ": expected " + std::to_string(n * sizeof(float)) + " bytes for " + std::to_string(width) +
                      " x " + std::to_string(height) + " floats, found " + std::to_string(size));
    }
    if (!lifting::IMG_InitMem(image, width, height, 1, 8)) {
        std::fclose(f);
        throw Failure(texts::OutOfMemory());
    }
    // One read fills the whole plane from its first row, which relies on the rows lying one after
    // the other in memory.
    const size_t got = std::fread(image->planes[0][0], sizeof(float), n, f);
    std::fclose(f);
    if (got != n) throw Failure(path + ": read error");
}

// Reads the image, transforms each plane in place and writes the planes to one file. The
// coefficients replace the samples, so no second image is needed.
int Run(Args& args, Context& ctx) {
    // N and Nt are not const because the parity rule below may change them. The defaults are given
    // as text and so pass through the same parsing as typed values.
    int N = static_cast<int>(ParseInt(args.Value("N").value_or("2"), 0, 20, "--N"));
    int Nt = static_cast<int>(ParseInt(args.Value("Nt").value_or("4"), 0, 100, "--Nt"));
    const int levels = static_cast<int>(ParseInt(args.Value("levels").value_or("4"), 0, 1000, "--levels"));
    const bool inverse = args.Flag("inverse");
    const bool mallat = args.Flag("mallat");
    auto floats = args.Value("floats");
    std::vector<long long> size;
    if (floats) size = ParseIntList(*floats, 2, 1, 65536, "--floats");
    auto pos = args.Positionals();
    if (pos.size() != 2) throw UsageError("expected IN and OUT.f32");
    args.Finish();
    const std::string in = pos[0], out = pos[1];
    CheckInput(in);
    CheckOutputNotInput(out);

    // The pipeline's rule: an odd N means N = Nt = 1; an odd Nt then means
    // N = 1; N = 1 runs the Haar transform.
    if (N % 2 != 0) Nt = 1;
    // This test must follow the one on N, because it also sees the Nt set there. N 3, Nt 4 becomes
    // 1, 1; N 2, Nt 3 becomes 1, 3; N 2, Nt 4 stays as it is. After both tests an odd N is enough
    // to recognise the Haar case.
    if (Nt % 2 != 0) N = 1;
    const bool haar = N % 2 != 0;

    lifting::ScopedLiftImage image;
    // With --floats the first bytes are not examined; otherwise they choose the reader, and a
    // result other than 1 counts as failure.
    if (floats) {
        ReadFloats(in, static_cast<int>(size[0]), static_cast<int>(size[1]), image.get());
    } else if (lifting::ReadFile(in.c_str(), ReaderType(in), image.get()) != 1) {
        throw Failure("cannot read " + in);
    }
    const int width = image->width, height = image->height;
    lifting::LiftContext lift(&ctx.host);
    // The lifting transform takes its prepared data from lift, so both calls must come before the
    // loop. Once is enough, as the planes share one width and height; the Haar functions do not
    // use lift.
    if (!haar) {
        lifting::GetDual(lift, width, height, N, Nt, false, levels);
        lifting::GetReal(lift, width, height, N, Nt, false, levels);
    }
    for (int p = 0; p < image->planeCount; ++p) {
        float** plane = image->planes[p];
        if (!inverse) {
            if (haar) lifting::HaarFLWT2D(plane, width, height, levels, false);
            else lifting::FLWT2D(lift, plane, width, height, N, Nt, levels, false);
            // Reordering follows the forward transform and precedes the inverse one. The inverse
            // works on the interleaved layout, so the steps have to be undone in the opposite
            // order.
            if (mallat) lifting::MallatReorder2D(plane, width, height, N, Nt, levels, false);
        } else {
            if (mallat) lifting::MallatReorder2D(plane, width, height, N, Nt, levels, true);
            if (haar) lifting::HaarFLWT2D(plane, width, height, levels, true);
            else lifting::FLWT2D(lift, plane, width, height, N, Nt, levels, true);
        }
    }

    safefile::AtomicFile f;
    bool ok = f.Open(out);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Planes follow each other without a header or separator, so a three-plane image of 4 x 2
    // gives 3 x 32 = 96 bytes. The first failed write ends the loop.
    for (int p = 0; ok && p < image->planeCount; ++p) ok = f.Write(image->planes[p][0], sizeof(float) * n);
    // Commit is reached after each plane has been written; a failed open or write skips it and
    // raises the error.
    if (!ok || !f.Commit()) throw Failure(texts::CannotWrite(out));

    // The levels are counted separately per axis because width and height can differ. The levels
    // field keeps the number asked for, beside these two computed from the size.
    const int levelsX = haar ? lifting::HaarLevelCount(width, levels) : lifting::LiftLevelCount(width, N, Nt, levels);
    const int levelsY = haar ? lifting::HaarLevelCount(height, levels) : lifting::LiftLevelCount(height, N, Nt, levels);
    ctx.out.Set("input", in);
    ctx.out.Set("output", out);
    ctx.out.Set("width", width);
    ctx.out.Set("height", height);
    ctx.out.Set("planes", image->planeCount);
    // These are the values after the parity rule, so a run with --N 3 reports N as 1.
    ctx.out.Set("N", N);
    ctx.out.Set("Nt", Nt);
    ctx.out.Set("levels", levels);
    ctx.out.Set("levels_x", levelsX);
    ctx.out.Set("levels_y", levelsY);
    ctx.out.Set("transform", haar ? "haar" : "lifting");
    ctx.out.Set("direction", inverse ? "inverse" : "forward");
    ctx.out.Set("layout", mallat ? "mallat" : "interleaved");
    ctx.Print(std::string(inverse ? "inverse " : "forward ") + (haar ? "Haar" : "lifting") + " transform of " +
              std::to_string(width) + " x " + std::to_string(height) + " (" + std::to_string(levelsX) + " x " +
              std::to_string(levelsY) + " levels) written to " + out);
    return 0;
}

// Registers the command while static objects are built, before main runs.
Register reg({"flwt", "the lifting wavelet transform alone, to a raw float file",
              "flwt IN OUT.f32 [--N n] [--Nt n] [--levels L] [--inverse] [--mallat] [--floats W,H] [--json]\n"
              "IN is read by the lifting library's readers (PBM/PGM/PPM, TXT, W1-W4) or, with --floats,\n"
              "as W x H little-endian 32-bit floats. Defaults N 2, Nt 4, levels 4; an odd N (or Nt)\n"
              "selects the Haar transform as the analysis does. Forward writes the coefficients\n"
              "(Mallat layout with --mallat); --inverse takes coefficients and writes the plane.\n"
              "A colour input writes its three planes one after the other.",
              Run});

} // namespace
} // namespace dornakell::cli
