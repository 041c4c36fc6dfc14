/*
 * Walk loads a file, reads its meta group for the transfer syntax, brings the data set into one
 * byte vector and runs a Walker over it. The Walker recurses: DataSet reads elements and passes
 * sequences to Sequence, which calls DataSet again for each item, while Fragments handles
 * encapsulated pixel data. They move a cursor passed by reference and test reads against the end
 * of the enclosing range; the first failure sets the error and false unwinds the recursion. Kept
 * elements hold offsets into the walked bytes rather than values, so Text, Texts and U16 need the
 * same DataSet the element came from.
 */
#include "dicom/DataSetWalk.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace dornakell::dicom::walk {

namespace {

constexpr uint32_t kItem = 0xFFFEE000u, kItemEnd = 0xFFFEE00Du, kSeqEnd = 0xFFFEE0DDu;
constexpr uint32_t kPixelData = 0x7FE00010u;
// The top level has depth 0, so items twelve levels down are still walked and the thirteenth
// fails; this bounds the recursion whatever the file holds.
constexpr int kMaxDepth = 12;
constexpr uint32_t kUndefined = 0xFFFFFFFFu;

// Sequences the walk keeps the items of; every other one is only checked.
bool KeepItems(uint32_t tag)
{
    return tag == Tag(0x0028, 0x3010) || tag == Tag(0x5200, 0x9229) || tag == Tag(0x5200, 0x9230) ||
           tag == Tag(0x0028, 0x9132) || tag == Tag(0x0028, 0x9145) || tag == Tag(0x0054, 0x0220);
}

// Elements a reader may read: the image pixel module, the display and the
// facts. Everything else (the patient's module above all) is walked past.
bool KeepValue(uint32_t tag)
{
    const uint16_t g = uint16_t(tag >> 16);
    // Tested before the list below, so that widening the list cannot let these through.
    if (g == 0x0010 || tag == Tag(0x0008, 0x0050)) return false;   // identity: never
    return g == 0x0028 || tag == kPixelData || tag == Tag(0x0008, 0x0068) ||
           tag == Tag(0x0008, 0x0070) || tag == Tag(0x0018, 0x5101) || tag == Tag(0x0018, 0x1164) ||
           tag == Tag(0x0020, 0x0060) || tag == Tag(0x0020, 0x0062) || tag == Tag(0x0054, 0x0220) ||
           tag == Tag(0x0008, 0x0100) || tag == Tag(0x0008, 0x0104) || g == 0x5200;
}

// After these representations come two reserved bytes and a 32-bit length, twelve header bytes in
// all; the others have a 16-bit length and eight header bytes.
bool LongVr(const char* vr)
{
    static const char* const longs[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* l : longs)
        if (vr[0] == l[0] && vr[1] == l[1]) return true;
    return false;
}

// Only the value representations of the standard: GDCM reads an element of
// any other as implicit, so the two walks would part ways.
bool ValidVr(const char* vr)
{
    static const char* const known[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT",
                                        "OB", "OD", "OF", "OL", "OV", "OW", "PN", "SH", "SL", "SQ", "SS", "ST",
                                        "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};
    for (const char* k : known)
        if (vr[0] == k[0] && vr[1] == k[1]) return true;
    return false;
}

// Implicit files: the sequences we know; any undefined length is one too.
bool ImplicitSequence(uint32_t tag) { return KeepItems(tag); }

// One Walker serves one walk: it keeps only a reference to the bytes, which must neither move nor
// change meanwhile, and its error stays at the first failure.
class Walker {
public:
    Walker(const std::vector<uint8_t>& b, bool big, bool implicit) : m_b(b), m_big(big), m_implicit(implicit) {}
    std::string error;

    // Walks elements from pos and leaves pos behind the last byte used. With untilItemEnd the data
    // set must close with an item end before end; without it the elements must fill the range up
    // to end exactly, and an item end is an error. A null keep means the same checks with nothing
    // stored.
    bool DataSet(uint64_t& pos, uint64_t end, bool untilItemEnd, int depth, std::map<uint32_t, Element>* keep)
    {
        if (depth > kMaxDepth) return Fail(pos, "sequences nested too deeply");
        while (pos < end) {
            uint32_t tag;
            if (!TagAt(pos, end, &tag)) return Fail(pos, "an element is cut short");
            if (tag == kItemEnd) {
                if (!untilItemEnd) return Fail(pos, "an item end outside an item");
                uint64_t zero;
                if (!U32(pos + 4, end, &zero) || zero != 0) return Fail(pos, "an item end with a length");
                pos += 8;
                return true;
            }
            if (tag == kItem || tag == kSeqEnd) return Fail(pos, "an item delimiter inside a data set");
            Element el;
            uint64_t len;
            uint64_t p = pos + 4;
            bool sq = false;
            if (m_implicit) {
                if (!U32(p, end, &len)) return Fail(pos, "an element length is cut short");
                p += 4;
                // An implicit file names no representation, so a sequence of known length is
                // recognised only by its tag. Any other element of known length is stepped over as
                // plain bytes.
                sq = ImplicitSequence(tag) || (len == kUndefined && tag != kPixelData);
            } else {
                if (p + 2 > end) return Fail(pos, "an element is cut short");
                el.vr[0] = char(m_b[p]); el.vr[1] = char(m_b[p + 1]);
                if (!ValidVr(el.vr)) return Fail(pos, "an element has no valid value representation");
                p += 2;
                // For an element at byte 100 the representation is at 104. A long one has its
                // length at 108 and its value at 112, a short one its length at 106 and its value
                // at 108.
                if (LongVr(el.vr)) {
                    if (!U32(p + 2, end, &len)) return Fail(pos, "an element length is cut short");
                    p += 6;
                } else {
                    uint16_t l16;
                    if (!U16At(p, end, &l16)) return Fail(pos, "an element length is cut short");
                    len = l16;
                    p += 2;
                }
                sq = el.vr[0] == 'S' && el.vr[1] == 'Q';
                if (!sq && len == kUndefined && (el.vr[0] == 'U' && el.vr[1] == 'N')) sq = true;
            }
            el.offset = p;
            // Undefined length in pixel data means encapsulated fragments rather than a sequence,
            // so this test has to come before the sequence branch. The element's length stays 0
            // and only its fragments say where the data lies.
            if (tag == kPixelData && len == kUndefined) {
                if (!Fragments(p, end, &el)) return false;
                pos = p;
            } else if (sq) {
                el.undefinedLength = len == kUndefined;
                // Without a stated length the enclosing range is the only bound, and Sequence must
                // then find the sequence end itself.
                const uint64_t send = el.undefinedLength ? end : p + len;
                if (!el.undefinedLength && send > end) return Fail(pos, "a sequence runs past the end of the file");
                // Once a sequence is not kept, null goes down to everything nested in it, so a
                // listed sequence inside an unlisted one is checked but not stored.
                const bool k = keep && KeepItems(tag);
                if (k) el.items = std::make_shared<Items>();
                if (!Sequence(p, send, el.undefinedLength, depth, k ? el.items.get() : nullptr)) return false;
                // Measured from the cursor, so for a sequence of undefined length it includes the
                // eight bytes of the closing delimiter.
                el.length = p - el.offset;
                pos = p;
            } else {
                if (len == kUndefined) return Fail(pos, "an element of undefined length");
                if (p + len > end) {
                    // Top-level pixel data gets its own message with the shortfall: a value at
                    // byte 1000 of length 5000 in 4000 bytes ends 2000 bytes early.
                    if (tag == kPixelData && depth == 0)
                        return Fail(pos, "the pixel data is cut short: the file ends "
                                    + std::to_string(p + len - end) + " bytes early");
                    return Fail(pos, "an element runs past the end of the file");
                }
                el.length = len;
                pos = p + len;
            }
            // At the top level the list decides; inside a kept item every element is stored, which
            // is why the identity tags are tested again here. A tag that occurs twice keeps its
            // last element.
            if (keep && (KeepValue(tag) || depth > 0)) {
                const uint16_t g = uint16_t(tag >> 16);
                if (g != 0x0010 && tag != Tag(0x0008, 0x0050))
                    (*keep)[tag] = std::move(el);
            }
        }
        if (untilItemEnd) return Fail(pos, "an item is not closed");
        return true;
    }

private:
    // Reads items until the sequence end delimiter when undefined is set, otherwise until pos
    // reaches end. Each item and delimiter starts with the same eight bytes, tag and 32-bit
    // length, so both are read before the tag is judged.
    bool Sequence(uint64_t& pos, uint64_t end, bool undefined, int depth, Items* keep)
    {
        while (pos < end) {
            uint32_t tag;
            if (!TagAt(pos, end, &tag)) return Fail(pos, "an item is cut short");
            uint64_t len;
            if (!U32(pos + 4, end, &len)) return Fail(pos, "an item length is cut short");
            if (tag == kSeqEnd) {
                if (!undefined) return Fail(pos, "a sequence end in a sequence of known length");
                if (len != 0) return Fail(pos, "a sequence end with a length");
                pos += 8;
                return true;
            }
            if (tag != kItem) return Fail(pos, "a sequence holds something other than items");
            pos += 8;
            std::map<uint32_t, Element> item;
            std::map<uint32_t, Element>* k = keep ? &item : nullptr;
            // An item of undefined length may run up to the end of its sequence and must close
            // itself; one of known length is walked within its own bytes only.
            if (len == kUndefined) {
                if (!DataSet(pos, end, true, depth + 1, k)) return false;
            } else {
                if (pos + len > end) return Fail(pos, "an item runs past its sequence");
                uint64_t iend = pos + len;
                if (!DataSet(pos, iend, false, depth + 1, k)) return false;
                pos = iend;
            }
            // An item without kept elements still adds an empty map, so an index into the items is
            // the item's position in the file.
            if (keep) keep->push_back(std::move(item));
        }
        if (undefined) return Fail(pos, "a sequence is not closed");
        return true;
    }

    // Collects the offset and length of each fragment after the first item and leaves pos behind
    // the sequence end. Because the first item is not collected, pixel data with an offset table
    // alone fails as having no fragment.
    bool Fragments(uint64_t& pos, uint64_t end, Element* el)
    {
        bool first = true;
        while (true) {
            uint32_t tag;
            uint64_t len;
            if (!TagAt(pos, end, &tag) || !U32(pos + 4, end, &len))
                return Fail(pos, "the compressed pixel data is cut short");
            // From here pos is at the item's value, so a failure about its header has to step back
            // eight bytes.
            pos += 8;
            // GDCM reads a delimiter's length as a fragment's: it must be 0.
            if (tag == kSeqEnd && len != 0) return Fail(pos - 8, "a sequence end with a length");
            if (tag == kSeqEnd) break;
            if (tag != kItem) return Fail(pos, "the compressed pixel data holds something other than fragments");
            if (len == kUndefined || pos + len > end)
                return Fail(pos, "a compressed fragment runs past the end of the file");
            if (!first) el->fragments.emplace_back(pos, len);   // the first is the offset table
            first = false;
            pos += len;
        }
        if (el->fragments.empty()) return Fail(pos, "the compressed pixel data holds no fragment");
        return true;
    }

    // Returns false so that callers can fail in one statement, and keeps the first message, the
    // one nearest the cause. The byte counts from the start of the walked data set, not of the
    // file.
    bool Fail(uint64_t pos, const std::string& what)
    {
        if (error.empty()) error = what + " (byte " + std::to_string(pos) + ")";
        return false;
    }
    bool U16At(uint64_t p, uint64_t end, uint16_t* v) const
    {
        if (p + 2 > end) return false;
        *v = m_big ? uint16_t(m_b[p] << 8 | m_b[p + 1]) : uint16_t(m_b[p + 1] << 8 | m_b[p]);
        return true;
    }
    // The 32-bit value is returned in 64 bits, so adding a length as large as 0xFFFFFFFF to a
    // position does not wrap and the comparison with end holds.
    bool U32(uint64_t p, uint64_t end, uint64_t* v) const
    {
        if (p + 4 > end) return false;
        uint32_t x = m_big ? (uint32_t(m_b[p]) << 24 | uint32_t(m_b[p + 1]) << 16 | uint32_t(m_b[p + 2]) << 8 | m_b[p + 3])
                           : (uint32_t(m_b[p + 3]) << 24 | uint32_t(m_b[p + 2]) << 16 | uint32_t(m_b[p + 1]) << 8 | m_b[p]);
        *v = x;
        return true;
    }
    bool TagAt(uint64_t p, uint64_t end, uint32_t* tag) const
    {
        uint16_t g, e;
        if (!U16At(p, end, &g) || !U16At(p + 2, end, &e)) return false;
        *tag = Tag(g, e);
        return true;
    }

    const std::vector<uint8_t>& m_b;
    bool m_big, m_implicit;
};

// Inflates into out through a 64 KiB chunk and succeeds only if the stream reaches its own end;
// input that stops earlier gives false. On false, out may hold part of the data.
bool Inflate(const uint8_t* in, size_t n, uint64_t budget, std::vector<uint8_t>* out)
{
    z_stream z{};
    // Negative window bits tell zlib to expect raw deflate data, without its header and checksum.
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(n);
    out->clear();
    uint8_t chunk[1 << 16];
    int rc;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) { inflateEnd(&z); return false; }
        out->insert(out->end(), chunk, chunk + (sizeof chunk - z.avail_out));
        // Checked after each chunk, so out exceeds the budget by at most one chunk before the work
        // stops.
        if (out->size() > budget) { inflateEnd(&z); return false; }
    } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

} // namespace

// The caller measures fileSize: a file that yields fewer bytes is an error, and bytes beyond that
// size are not read. On return the error must be looked at first, since top may already hold the
// elements found before a failure.
DataSet Walk(const std::string& path, uint64_t fileSize)
{
    DataSet ds;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) { ds.error = "cannot be opened"; return ds; }
    std::vector<uint8_t> file(static_cast<size_t>(fileSize));
    const size_t got = fileSize ? std::fread(file.data(), 1, file.size(), f) : 0;
    std::fclose(f);
    if (got != file.size()) { ds.error = "cannot be read"; return ds; }
    if (file.size() < 132 || std::memcmp(file.data() + 128, "DICM", 4) != 0) {
        ds.error = "not a DICOM file (no \"DICM\" at byte 128)";
        return ds;
    }
    // File meta information: explicit VR little endian, group 0002.
    std::map<uint32_t, Element> meta;
    uint64_t pos = 132, end = file.size();
    {
        uint64_t metaEnd = pos;
        // The group ends at the first element whose group is not 0002; its stated group length is
        // not relied on. This part is little endian whatever the transfer syntax says of the rest.
        while (metaEnd + 4 <= end && file[metaEnd] == 0x02 && file[metaEnd + 1] == 0x00) {
            const uint64_t p = metaEnd;
            if (metaEnd + 8 > end) { ds.error = "damaged: the file meta information is cut short"; return ds; }
            char vr[2] = {char(file[p + 4]), char(file[p + 5])};
            uint64_t len;
            uint64_t vp;
            if (LongVr(vr)) {
                if (p + 12 > end) { ds.error = "damaged: the file meta information is cut short"; return ds; }
                len = uint32_t(file[p + 8]) | uint32_t(file[p + 9]) << 8 | uint32_t(file[p + 10]) << 16 | uint32_t(file[p + 11]) << 24;
                vp = p + 12;
            } else {
                len = uint32_t(file[p + 6]) | uint32_t(file[p + 7]) << 8;
                vp = p + 8;
            }
            if (!ValidVr(vr) || len == kUndefined || vp + len > end) {
                ds.error = "damaged: the file meta information is broken (byte " + std::to_string(p) + ")";
                return ds;
            }
            const uint32_t tag = Tag(0x0002, uint16_t(file[p + 2] | file[p + 3] << 8));
            Element el;
            el.vr[0] = vr[0]; el.vr[1] = vr[1];
            el.offset = vp;
            el.length = len;
            meta[tag] = el;
            metaEnd = vp + len;
        }
        pos = metaEnd;
    }
    auto mt = meta.find(Tag(0x0002, 0x0010));
    if (mt == meta.end()) { ds.error = "damaged: no transfer syntax in the file meta information"; return ds; }
    {
        // The offset refers to the file buffer, so the text must be copied out before that buffer
        // is shifted or released below.
        std::string uid(reinterpret_cast<const char*>(file.data() + mt->second.offset), size_t(mt->second.length));
        while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' ')) uid.pop_back();
        ds.transferSyntax = uid;
    }
    // Every syntax other than these two, compressed and deflated ones included, is walked as
    // explicit little endian.
    ds.implicitVr = ds.transferSyntax == "1.2.840.10008.1.2";
    ds.bigEndian = ds.transferSyntax == "1.2.840.10008.1.2.2";
    if (ds.transferSyntax == "1.2.840.10008.1.2.1.99") {
        // Everything after the meta information is one raw deflate stream.
        const uint64_t budget = 64 * uint64_t(file.size()) + (uint64_t(16) << 20);
        if (!Inflate(file.data() + pos, size_t(end - pos), budget, &ds.bytes)) {
            ds.error = "damaged: its deflated data set cannot be inflated";
            return ds;
        }
    } else {
        // The file's own buffer, moved down: no second copy of a large frame.
        file.erase(file.begin(), file.begin() + std::ptrdiff_t(pos));
        ds.bytes = std::move(file);
        // An element's offset plus this gives its place in the file. For a deflated data set it
        // stays 0, as its offsets have no counterpart there.
        ds.fileOffset = pos;
    }
    // After inflation this still holds the compressed bytes, which are released before the walk.
    file.clear();
    file.shrink_to_fit();
    Walker w(ds.bytes, ds.bigEndian, ds.implicitVr);
    uint64_t p = 0;
    if (!w.DataSet(p, ds.bytes.size(), false, 0, &ds.top))
        ds.error = "damaged: " + w.error;
    return ds;
}

// Trims the padding: spaces and NULs at the end, but only spaces at the start. An empty value
// gives an empty string.
std::string Text(const DataSet& ds, const Element& e)
{
    std::string s(reinterpret_cast<const char*>(ds.bytes.data() + e.offset), size_t(e.length));
    while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
    size_t a = 0;
    while (a < s.size() && s[a] == ' ') ++a;
    return s.substr(a);
}

// Keeps empty parts so that positions hold: "1\\3" with two backslashes gives "1", "" and "3". An
// empty value gives one empty string, so the result has at least one entry.
std::vector<std::string> Texts(const DataSet& ds, const Element& e)
{
    std::vector<std::string> out;
    const std::string s = Text(ds, e);
    size_t a = 0;
    while (true) {
        const size_t b = s.find('\\', a);
        std::string part = s.substr(a, b == std::string::npos ? std::string::npos : b - a);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\0')) part.pop_back();
        size_t k = 0;
        while (k < part.size() && part[k] == ' ') ++k;
        out.push_back(part.substr(k));
        if (b == std::string::npos) break;
        a = b + 1;
    }
    return out;
}

// The index counts values from 0: a length of 6 holds indexes 0 to 2, and index 3 would need 8
// bytes, so it returns false and leaves out untouched. Encapsulated pixel data, with length 0, has
// no values here.
bool U16(const DataSet& ds, const Element& e, size_t index, uint16_t* out)
{
    if (e.length < 2 * (index + 1)) return false;
    const uint8_t* p = ds.bytes.data() + e.offset + 2 * index;
    *out = ds.bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    return true;
}

} // namespace dornakell::dicom::walk
