/*
 * Builds JSON values and writes them as compact text. Push and Set turn the value they are called
 * on into an array or object, and Dump walks the tree recursively through DumpTo. One UTF-8
 * decoder serves two places: JsonEscape uses it to replace bad bytes, and Set to decide whether a
 * string's raw bytes must be kept beside it in hex. The references returned by Push, Set and
 * operator[] point into vectors, so adding to the same value may invalidate them.
 */
#include "Json.h"

#include <cmath>
#include <cstdio>

namespace dornakell::cli {

Json& Json::Push(Json v) {
    m_kind = Kind::Array;
    m_items.push_back(std::move(v));
    return m_items.back();
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte starts none.
size_t Utf8At(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    size_t n = 0;
    // The smallest code point that needs n bytes; a longer encoding than necessary, such as C0 80
    // for 0, falls below it and is refused.
    unsigned min = 0, cp = 0;
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; min = 0x10000; }
    else return 0;
    // A sequence cut off by the end of the string is refused before its missing bytes are read.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9, which is at least 0x80, so 2 is returned. ED A0
    // 80 gives 0xD800, a surrogate, and is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8At(s, i);
        if (!n) return false;
        i += n;
    }
    return true;
}

} // namespace

Json& Json::Set(const std::string& key, Json v) {
    m_kind = Kind::Object;
    // A file name need not be UTF-8: the text shows U+FFFD for each bad
    // byte, and "path_bytes" keeps the name's bytes exactly (in hex). A
    // second such text in the same object (flwt's input and output) must not
    // overwrite the first's: it gets "<key>_bytes" of its own.
    if (v.m_kind == Kind::String && !IsUtf8(v.m_str) && key != "path_bytes") {
        static const char* hex = "0123456789abcdef";
        std::string bytes;
        // Two digits for each byte, high half first: 0xE9 becomes "e9".
        for (const unsigned char c : v.m_str) {
            bytes += hex[c >> 4];
            bytes += hex[c & 15];
        }
        // The key that first claimed "path_bytes" keeps it when it is set again. The nested Set
        // goes no deeper, as hex digits are valid UTF-8.
        if (m_pathBytesKey.empty() || m_pathBytesKey == key) {
            m_pathBytesKey = key;
            Set("path_bytes", Json(bytes));
        } else {
            Set(key + "_bytes", Json(bytes));
        }
    }
    // Searched only after the nested Set above, which may have grown m_members. A key already
    // there keeps its place and gets the new value.
    for (auto& [k, val] : m_members)
        if (k == key) { val = std::move(v); return val; }
    m_members.emplace_back(key, std::move(v));
    return m_members.back().second;
}

Json& Json::operator[](const std::string& key) {
    m_kind = Kind::Object;
    for (auto& [k, val] : m_members)
        if (k == key) return val;
    // An absent key is added as null, so even a mere look-up changes the object.
    m_members.emplace_back(key, Json());
    return m_members.back().second;
}

std::string JsonEscape(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 2);
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const size_t n = Utf8At(s, i);
            if (!n) {
                // i moves on by one byte only, so each bad byte gets a replacement character of
                // its own.
                out += "\ufffd";
            } else {
                out.append(s, i, n);
                // The loop's ++i adds the last step.
                i += n - 1;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

std::string FormatFloat9(double v) {
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(v)) return "null";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

static std::string FormatDouble17(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[40];
    // 17 significant digits are enough to read the same double back.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

void Json::DumpTo(std::string& out) const {
    switch (m_kind) {
    case Kind::Null: out += "null"; break;
    // A Bool keeps its value in m_int, as 0 or 1.
    case Kind::Bool: out += m_int ? "true" : "false"; break;
    case Kind::Int: out += std::to_string(m_int); break;
    case Kind::Float: out += FormatFloat9(m_double); break;
    case Kind::Double: out += FormatDouble17(m_double); break;
    case Kind::String: out += '"'; out += JsonEscape(m_str); out += '"'; break;
    case Kind::Array:
        out += '[';
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (i) out += ',';
            m_items[i].DumpTo(out);
        }
        out += ']';
        break;
    case Kind::Object:
        out += '{';
        for (size_t i = 0; i < m_members.size(); ++i) {
            if (i) out += ',';
            out += '"'; out += JsonEscape(m_members[i].first); out += "\":";
            m_members[i].second.DumpTo(out);
        }
        out += '}';
        break;
    }
}

std::string Json::Dump() const {
    std::string out;
    DumpTo(out);
    return out;
}

} // namespace dornakell::cli
