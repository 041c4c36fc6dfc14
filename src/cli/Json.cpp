#include "Json.h"

#include <cmath>
#include <cstdio>

namespace dornakell::cli {

Json& Json::Push(Json v) {
    m_kind = Kind::Array;
    m_items.push_back(std::move(v));
    return m_items.back();
}

Json& Json::Set(const std::string& key, Json v) {
    m_kind = Kind::Object;
    for (auto& [k, val] : m_members)
        if (k == key) { val = std::move(v); return val; }
    m_members.emplace_back(key, std::move(v));
    return m_members.back().second;
}

Json& Json::operator[](const std::string& key) {
    m_kind = Kind::Object;
    for (auto& [k, val] : m_members)
        if (k == key) return val;
    m_members.emplace_back(key, Json());
    return m_members.back().second;
}

std::string JsonEscape(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 2);
    for (unsigned char c : s) {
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
    if (!std::isfinite(v)) return "null";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

static std::string FormatDouble17(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

void Json::DumpTo(std::string& out) const {
    switch (m_kind) {
    case Kind::Null: out += "null"; break;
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
