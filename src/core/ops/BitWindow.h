#pragma once
// The 16-bit bit window: a window of up to 8 consecutive bits of every
// 16-bit sample, scaled to 0 ... 255. Samples are 2 bytes each, little-endian
// (first byte bits 1 ... 8, second byte bits 9 ... 16), in picture order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dornakell::ops {

// The window actually used: `bits` 1 ... 8, `low` 1 ... 16 (bit 1 is the
// least significant); a window reaching past bit 16 is moved down so that it
// ends at bit 16 (low = 17 - bits).
struct BitWindowRange {
    int low = 1;
    int bits = 8;
};
// Applies the "ends at bit 16" rule; false when bits is not 1 ... 8 or low is
// not 1 ... 16 (nothing to compute then).
bool NormaliseBitWindow(int bits, int& low);

// The byte one field value (the window's bits read as a number,
// 0 ... 2^bits - 1) becomes: the weights weight * 255.99 / (2^bits - 1) of its
// set bits summed from the lowest bit up, each term in extended precision and
// the running sum rounded to a 32-bit float after every addition, then the
// fraction cut off.
uint8_t BitWindowByte(unsigned field, int bits);

// Fills out[0 .. count) from samples[0 .. 2 * count). Returns false (and
// writes nothing) when bits/low are outside their ranges.
bool ExtractBitWindow(const uint8_t* samples, size_t count, int bits, int low, uint8_t* out);
// The same into a new buffer of samples.size() / 2 bytes (a trailing odd
// byte is ignored); empty when the range is refused.
std::vector<uint8_t> ExtractBitWindow(const std::vector<uint8_t>& samples, int bits, int low);

// The trackbar rule of the "Raw 16bits" dialog: when low + bits > 16 the
// lower slider moves to 17 - bits. Returns the (possibly moved) low.
inline int Raw16SliderLow(int low, int bits) { return low + bits > 16 ? 17 - bits : low; }

// True when the window's document path names the temporary bitmap of a RAW
// file ("X.RAW.BMP": 8th character from the end ".", then r, a, w in any case).
bool IsRawBitmapPath(const std::string& docPath);
// The RAW file behind such a path: the path without its last 4 characters.
std::string RawPathOfBitmap(const std::string& docPath);

// Texts of the bit-window command.
inline const char* NotRaw16Text() { return "To nie jest RAW 16bit"; }
inline const char* NotRaw16Caption() { return "UWAGA"; }

} // namespace dornakell::ops
