/*
 * Keeps the command table, scans arguments, parses numbers strictly and carries a command's
 * messages and text out. Args marks what it hands out in m_used, so a command asks for its flags
 * and values first, then calls Positionals, and Finish last, which throws for whatever is still
 * unmarked. Asked too early, Positionals would take an option's separate value as an argument of
 * its own. The number parsers throw UsageError on bad text. Messages go to standard error and into
 * a JSON list, while Print writes to standard output.
 */
#include "Cli.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

namespace dornakell::cli {

// Built on first call, since Register objects in other source files run during static
// initialization, whose order between files is not fixed.
static std::vector<Command>& Registry() {
    static std::vector<Command> r;
    return r;
}
Register::Register(Command c) { Registry().push_back(c); }
const std::vector<Command>& Commands() { return Registry(); }

namespace {
char* g_argArea = nullptr;
size_t g_argSize = 0;
} // namespace

void NoteArgumentArea(int argc, char** argv) {
    if (argc < 1 || !argv || !argv[0]) return;
    // The kernel lays the strings out one after another; stop at a gap.
    char* end = argv[0] + std::strlen(argv[0]) + 1;
    // With "ab" at address 100 and "c" at 103, end moves from 103 to 105 and the area is 5 bytes
    // long.
    for (int i = 1; i < argc && argv[i] == end; ++i) end = argv[i] + std::strlen(argv[i]) + 1;
    g_argArea = argv[0];
    g_argSize = static_cast<size_t>(end - argv[0]);
}

void SetProcessTitle(const std::vector<std::string>& args) {
    if (!g_argArea || g_argSize < 2) return;
    // The last byte stays a zero: the kernel reads on into the environment
    // behind it otherwise.
    size_t at = 0;
    for (const auto& a : args) {
        if (at + 1 >= g_argSize) break;
        // One byte is held back for the zero. In an 8-byte area "abc" takes 4 bytes, then "defgh"
        // is cut to min(5, 8-1-4) = 3 and its zero lands on the last byte.
        const size_t n = std::min(a.size(), g_argSize - 1 - at);
        std::memcpy(g_argArea + at, a.data(), n);
        at += n;
        g_argArea[at++] = '\0';
    }
    std::memset(g_argArea + at, 0, g_argSize - at);
}

bool Args::Flag(const std::string& name) {
    bool found = false;
    // Goes on after a match, so a repeated flag is consumed too and Finish does not reject it.
    // Without a "--", m_end is the largest size_t and limits nothing.
    for (size_t i = 0; i < m_args.size() && i < m_end; ++i)
        if (!m_used[i] && m_args[i] == "--" + name) { m_used[i] = true; found = true; }
    return found;
}

std::optional<std::string> Args::Value(const std::string& name) {
    auto all = Values(name);
    if (all.empty()) return std::nullopt;
    return all.back();
}

std::vector<std::string> Args::Values(const std::string& name) {
    std::vector<std::string> out;
    const std::string opt = "--" + name;
    for (size_t i = 0; i < m_args.size() && i < m_end; ++i) {
        if (m_used[i]) continue;
        if (m_args[i] == opt) {
            // The next item is taken as the value even if it starts with "--"; only the end of the
            // list or the "--" that ends the options counts as a missing value.
            if (i + 1 >= m_args.size() || i + 1 == m_end) throw UsageError("option " + opt + " needs a value");
            m_used[i] = m_used[i + 1] = true;
            out.push_back(m_args[i + 1]);
            ++i;
        } else if (m_args[i].rfind(opt + "=", 0) == 0) {
            m_used[i] = true;
            out.push_back(m_args[i].substr(opt.size() + 1));
        }
    }
    return out;
}

std::vector<std::string> Args::Positionals() {
    std::vector<std::string> out;
    // Items after the "--" count whatever they start with; the "--" itself was marked used by the
    // constructor.
    for (size_t i = 0; i < m_args.size(); ++i)
        if (!m_used[i] && (i > m_end || m_args[i].rfind("--", 0) != 0 || m_args[i] == "-")) {
            m_used[i] = true;
            out.push_back(m_args[i]);
        }
    return out;
}

void Args::Finish() const {
    for (size_t i = 0; i < m_args.size(); ++i)
        if (!m_used[i]) {
            if (m_args[i].rfind("--", 0) == 0) throw UsageError("unknown option " + m_args[i]);
            throw UsageError("unexpected argument " + m_args[i]);
        }
}

long long ParseInt(const std::string& text, long long lo, long long hi, const std::string& what) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // strtoll clamps on overflow and reports it only through errno, hence the reset above. The
    // test on *end refuses trailing text such as "12x".
    if (text.empty() || *end != '\0' || errno == ERANGE || v < lo || v > hi) {
        throw UsageError(what + ": " + text + ": expected an integer from " + std::to_string(lo) +
                         " to " + std::to_string(hi));
    }
    return v;
}

double ParseDouble(const std::string& text, double lo, double hi, const std::string& what) {
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan", and a NaN would pass both range comparisons, so isfinite has
    // to refuse it.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v) || v < lo || v > hi) {
        std::ostringstream s;
        s << what << ": " << text << ": expected a number from " << lo << " to " << hi;
        throw UsageError(s.str());
    }
    return v;
}

std::vector<long long> ParseIntList(const std::string& text, size_t n, long long lo, long long hi,
                                    const std::string& what) {
    std::vector<long long> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ',')) out.push_back(ParseInt(item, lo, hi, what));
    // getline yields no item after a final comma, so "1,2," would count as two; the back() test
    // catches it. An empty item inside, as in "1,,2", already fails in ParseInt.
    if (out.size() != n || (!text.empty() && text.back() == ','))
        throw UsageError(what + ": " + text + ": expected " + std::to_string(n) + " comma-separated integers");
    return out;
}

void CliHost::ShowMessage(const std::string& text, const std::string& caption, MessageIcon) {
    std::cerr << caption << ": " << text << std::endl;
    Json m = Json::Object();
    m.Set("caption", caption);
    // OpenOrFail looks at this list to tell whether a reason has already been shown.
    m.Set("text", text);
    messages.Push(std::move(m));
}

void CliHost::ConsoleOut(const std::string& text) {
    std::cerr << text;
    std::cerr.flush();
}

void Context::Print(const std::string& line) {
    if (!json) std::cout << line << '\n';
}

} // namespace dornakell::cli
