#pragma once
// A small JSON value for the command line's --json output.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dornakell::cli {

class Json {
public:
    enum class Kind { Null, Bool, Int, Float, Double, String, Array, Object };

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool b) : m_kind(Kind::Bool), m_int(b) {}
    Json(int v) : m_kind(Kind::Int), m_int(v) {}
    Json(long v) : m_kind(Kind::Int), m_int(v) {}
    Json(long long v) : m_kind(Kind::Int), m_int(v) {}
    Json(unsigned v) : m_kind(Kind::Int), m_int(v) {}
    Json(unsigned long v) : m_kind(Kind::Int), m_int(static_cast<long long>(v)) {}
    // A 32-bit float is written with 9 significant digits (round-trips).
    Json(float v) : m_kind(Kind::Float), m_double(v) {}
    Json(double v) : m_kind(Kind::Double), m_double(v) {}
    Json(const char* s) : m_kind(Kind::String), m_str(s) {}
    Json(std::string s) : m_kind(Kind::String), m_str(std::move(s)) {}

    // A double written with 9 significant digits, as the contract's floats.
    static Json Float9(double v) { Json j; j.m_kind = Kind::Float; j.m_double = v; return j; }
    static Json Array() { Json j; j.m_kind = Kind::Array; return j; }
    static Json Object() { Json j; j.m_kind = Kind::Object; return j; }
    template <class T> static Json ArrayOf(const std::vector<T>& v) {
        Json j = Array();
        for (const auto& x : v) j.Push(Json(x));
        return j;
    }

    // Arrays.
    Json& Push(Json v);
    // Objects keep their keys in insertion order.
    Json& Set(const std::string& key, Json v);
    Json& operator[](const std::string& key);

    Kind kind() const { return m_kind; }
    std::string Dump() const;

private:
    void DumpTo(std::string& out) const;
    Kind m_kind = Kind::Null;
    long long m_int = 0;
    double m_double = 0;
    std::string m_str;
    std::vector<Json> m_items;
    std::vector<std::pair<std::string, Json>> m_members;
    std::string m_pathBytesKey; // the member whose bytes "path_bytes" holds
};

std::string JsonEscape(const std::string& s);
// 9 significant digits, as the contract asks for floats; non-finite as null.
std::string FormatFloat9(double v);

} // namespace dornakell::cli
