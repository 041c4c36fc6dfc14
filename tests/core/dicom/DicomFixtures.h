#pragma once
// The DICOM fixtures (tests/fixtures/dicom, made by make_fixtures.py) and
// the values their frames hold.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dktest::dicom {

inline std::string Fixture(const std::string& name)
{
    return std::string(DK_SOURCE_DIR) + "/tests/fixtures/dicom/" + name;
}

constexpr int kW = 40, kH = 30;

// make_fixtures.py's pattern(): the value at column x, row y.
inline int32_t Pattern(int bits, bool isSigned, int x, int y, int frame = 0)
{
    const int32_t span = int32_t(1) << bits;
    int32_t v = (x * 977 + y * 4099 + (x ^ y) * 13 + frame * 5) % span;
    return isSigned ? v - span / 2 : v;
}

// An 8-bit P5 file (the oracle renderings), or empty.
inline std::vector<uint8_t> ReadPgm8(const std::string& path, int* w, int* h)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic;
    auto number = [&]() {
        in >> std::ws;
        while (in.peek() == '#') { std::string line; std::getline(in, line); in >> std::ws; }
        int v = 0;
        in >> v;
        return v;
    };
    *w = number();
    *h = number();
    maxval = number();
    in.get();
    if (magic != "P5" || maxval != 255 || *w <= 0 || *h <= 0) return {};
    std::vector<uint8_t> px(size_t(*w) * size_t(*h));
    in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
    if (!in) return {};
    return px;
}

} // namespace dktest::dicom
