/*
 * A recursive-descent JSON parser working on one cursor into the caller's text. Val looks at the
 * first character of a value and passes it to String, Number or Word, or calls itself for the
 * contents of arrays and objects. A method that fails records its reason through Fail and returns
 * false, and its callers pass that false straight up. Parse starts the descent and accepts the
 * result only when nothing but blanks follows it.
 */
#include "evaluation/MiniJson.h"

#include <cstdlib>
#include <cstring>

namespace dornakell::evaluation::json {
namespace {

// Bounds the recursion of Val, so deeply nested text cannot exhaust the stack. The outermost value
// has depth 0, so a value at depth 64 is still read and one at 65 is refused.
constexpr int kMaxDepth = 64;

struct Parser {
    const std::string& s;
    size_t i = 0;
    std::string err;

    // Keeps only the first message. It reports the cursor as it stands, so a caller that wants an
    // earlier position must move i back before calling.
    bool Fail(const std::string& what) {
        if (err.empty()) err = "at byte " + std::to_string(i) + ": " + what;
        return false;
    }
    void Blank() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    // The comparison stops at the end of the text, so a cut-off "tru" is simply unequal. The
    // cursor must not be past the end, or compare would throw.
    bool Word(const char* w) {
        const size_t n = std::strlen(w);
        if (s.compare(i, n, w) != 0) return Fail("unknown word");
        i += n;
        return true;
    }
    // Appends one code point as one to four bytes. For 0xE9 the two-byte branch gives 0xC0 | 3 =
    // 0xC3 and 0x80 | 0x29 = 0xA9.
    static void PutUtf8(std::string& out, unsigned c) {
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) { out += static_cast<char>(0xC0 | (c >> 6)); out += static_cast<char>(0x80 | (c & 0x3F)); }
        else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    bool Hex4(unsigned& v) {
        v = 0;
        // The cursor never passes the end of the text, so this unsigned subtraction cannot wrap.
        if (s.size() - i < 4) return Fail("short \\u escape");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s[i++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else return Fail("bad \\u escape");
        }
        return true;
    }
    // Expects the cursor on the opening quote and leaves it just after the closing one. Decoded
    // text is appended to out, so callers pass an empty string.
    bool String(std::string& out) {
        ++i;  // the opening quote
        while (true) {
            if (i >= s.size()) return Fail("unterminated string");
            const char c = s[i++];
            if (c == '"') return true;
            // The cast matters where char is signed: without it, UTF-8 bytes from 0x80 up would be
            // negative and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
            if (c != '\\') { out += c; continue; }
            if (i >= s.size()) return Fail("unterminated string");
            const char e = s[i++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned v = 0;
                if (!Hex4(v)) return false;
                if (v >= 0xD800 && v < 0xDC00 && s.compare(i, 2, "\\u") == 0) {
                    i += 2;
                    unsigned lo = 0;
                    if (!Hex4(lo)) return false;
                    if (lo >= 0xDC00 && lo < 0xE000) v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
                    else return Fail("bad surrogate pair");
                }
                PutUtf8(out, v);
                break;
            }
            default: return Fail("bad escape");
            }
        }
    }
    // Gathers every character that could occur in a number and lets strtod judge the run, which it
    // must consume whole: "1-2" is gathered but refused, since strtod stops at the second sign. An
    // empty run means that no value starts here.
    bool Number(double& out, std::string& written) {
        const size_t start = i;
        if (i < s.size() && s[i] == '-') ++i;
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.' || s[i] == 'e' || s[i] == 'E' ||
                                s[i] == '+' || s[i] == '-'))
            ++i;
        const std::string t = s.substr(start, i - start);
        if (t.empty() || t == "-") return Fail("expected a value");
        char* end = nullptr;
        out = std::strtod(t.c_str(), &end);
        // The cursor goes back first, so the error points at the start of the number instead of
        // its end.
        if (!end || *end != '\0') { i = start; return Fail("bad number"); }
        written = t;
        return true;
    }
    // Leaves the cursor directly after the value; blanks behind it are for the caller to skip.
    bool Val(Value& v, int depth) {
        if (depth > kMaxDepth) return Fail("nested too deeply");
        Blank();
        if (i >= s.size()) return Fail("expected a value");
        const char c = s[i];
        if (c == '{') {
            v.kind = Value::Kind::Object;
            ++i;
            Blank();
            // The empty object is handled ahead of the loop because the loop insists on a key.
            // That is also why a comma before the closing brace is refused.
            if (i < s.size() && s[i] == '}') { ++i; return true; }
            while (true) {
                Blank();
                if (i >= s.size() || s[i] != '"') return Fail("expected a key");
                std::string key;
                if (!String(key)) return false;
                Blank();
                if (i >= s.size() || s[i] != ':') return Fail("expected ':'");
                ++i;
                Value m;
                if (!Val(m, depth + 1)) return false;
                // Repeated keys are all kept in the order written; Find then returns the first.
                v.members.push_back({std::move(key), std::move(m)});
                Blank();
                if (i < s.size() && s[i] == ',') { ++i; continue; }
                if (i < s.size() && s[i] == '}') { ++i; return true; }
                return Fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            v.kind = Value::Kind::Array;
            ++i;
            Blank();
            if (i < s.size() && s[i] == ']') { ++i; return true; }
            while (true) {
                Value m;
                // After a comma another value is required, so "[1,]" ends in Number with "expected
                // a value".
                if (!Val(m, depth + 1)) return false;
                v.items.push_back(std::move(m));
                Blank();
                if (i < s.size() && s[i] == ',') { ++i; continue; }
                if (i < s.size() && s[i] == ']') { ++i; return true; }
                return Fail("expected ',' or ']'");
            }
        }
        if (c == '"') { v.kind = Value::Kind::String; return String(v.text); }
        if (c == 't') { v.kind = Value::Kind::Bool; v.boolean = true; return Word("true"); }
        if (c == 'f') { v.kind = Value::Kind::Bool; return Word("false"); }
        if (c == 'n') { v.kind = Value::Kind::Null; return Word("null"); }
        v.kind = Value::Kind::Number;
        return Number(v.number, v.text);
    }
};

} // namespace

// A value that is not an object has no members here and gives null. The pointer leads into members
// and is valid only while that vector is unchanged.
const Value* Value::Find(const std::string& key) const {
    for (const auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

// error may be null and is written only on failure. The parser refers to text without copying it.
std::optional<Value> Parse(const std::string& text, std::string* error) {
    Parser p{text, 0, {}};
    Value v;
    if (!p.Val(v, 0)) {
        if (error) *error = p.err;
        return std::nullopt;
    }
    p.Blank();
    if (p.i != text.size()) {
        p.Fail("text after the value");
        if (error) *error = p.err;
        return std::nullopt;
    }
    return v;
}

} // namespace dornakell::evaluation::json
