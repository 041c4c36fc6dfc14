/*
 * Finds the connected marked regions of a picture, measures each one, and carries the list to and
 * from a JSON candidate file. FindCandidates labels the pixels, gathers sums and boxes per label
 * in a single pass, and sorts the result. Writing goes through CandidateJson; reading goes through
 * ParseCandidateJson, which checks types and limits before the caller's object is replaced.
 * Coordinates are zero-based pixel positions, and boxes include their last row and column.
 */
#include "evaluation/Candidates.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "evaluation/MiniJson.h"
#include "evaluation/TextFile.h"

namespace dornakell::evaluation {

// Scans for an unlabelled non-zero pixel, gives it the next number and floods its region from
// there. The flood keeps its own stack of pixel indexes instead of recursing, so a large region
// cannot exhaust the call stack. The outer scan runs in index order, which is what fixes the
// numbering.
int LabelComponents(const uint8_t* pixels, int width, int height, std::vector<int32_t>& labels) {
    labels.assign(width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0, 0);
    // An empty or negative size returns before pixels is read.
    if (labels.empty()) return 0;
    int count = 0;
    std::vector<size_t> stack;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    for (size_t start = 0; start < labels.size(); ++start) {
        if (!pixels[start] || labels[start]) continue;
        if (count == std::numeric_limits<int32_t>::max()) break;  // cannot happen below 2^31 pixels
        const int32_t label = ++count;
        labels[start] = label;
        stack.push_back(start);
        while (!stack.empty()) {
            const size_t p = stack.back();
            stack.pop_back();
            const size_t px = p % w, py = p / w;
            for (int dy = -1; dy <= 1; ++dy) {
                // Coordinates are unsigned, so the borders are tested before any step. Without the
                // column test below, the left neighbour of column 0 would be the last pixel of the
                // row above.
                if ((dy < 0 && py == 0) || (dy > 0 && py + 1 >= h)) continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((dx < 0 && px == 0) || (dx > 0 && px + 1 >= w) || (dx == 0 && dy == 0)) continue;
                    const size_t q = (py + dy) * w + (px + dx);
                    if (pixels[q] && !labels[q]) {
                        // Marked when pushed, not when popped, so a pixel enters the stack once
                        // even if several neighbours reach it.
                        labels[q] = label;
                        stack.push_back(q);
                    }
                }
            }
        }
    }
    return count;
}

// Position breaks ties between equal scores, which keeps the order repeatable: scores 9, 9, 7 with
// y 40, 12, 3 come out as y 12, 40, 3. Entries equal in all three keep their earlier order.
void SortCandidates(std::vector<Candidate>& c) {
    std::stable_sort(c.begin(), c.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.y != b.y) return a.y < b.y;
        return a.x < b.x;
    });
}

std::vector<Candidate> FindCandidates(const uint8_t* marked, int width, int height) {
    std::vector<int32_t> labels;
    const int n = LabelComponents(marked, width, height, labels);
    struct Acc {
        double sx = 0, sy = 0;
        long long area = 0;
        // The box starts inside out, lows at the maximum and highs at -1, so the first pixel of a
        // region sets all four sides.
        int x1 = std::numeric_limits<int>::max(), y1 = std::numeric_limits<int>::max(), x2 = -1, y2 = -1;
        int score = 0;
    };
    std::vector<Acc> acc(static_cast<size_t>(n));
    for (int y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            const int32_t l = labels[row + x];
            if (!l) continue;
            // Labels start at 1 because 0 is background, hence the shift by one.
            Acc& a = acc[static_cast<size_t>(l - 1)];
            a.sx += x;
            a.sy += y;
            ++a.area;
            a.x1 = std::min(a.x1, x);
            a.x2 = std::max(a.x2, x);
            a.y1 = std::min(a.y1, y);
            a.y2 = std::max(a.y2, y);
            a.score = std::max(a.score, static_cast<int>(marked[row + x]));
        }
    }
    std::vector<Candidate> out;
    out.reserve(acc.size());
    for (const Acc& a : acc) {
        Candidate c;
        // The area is at least 1 here, since a label is given out only for a pixel that exists.
        // Pixels at x 3, 4, 5 and 5 give 17 / 4 = 4.25.
        c.x = a.sx / static_cast<double>(a.area);
        c.y = a.sy / static_cast<double>(a.area);
        c.x1 = a.x1;
        c.y1 = a.y1;
        c.x2 = a.x2;
        c.y2 = a.y2;
        c.area = a.area;
        c.score = a.score;
        out.push_back(c);
    }
    SortCandidates(out);
    return out;
}

std::string CandidateJson(const CandidateFile& file) {
    std::string s = "{\"image\":" + JsonString(file.image) + ",\"width\":" + std::to_string(file.width) +
                    ",\"height\":" + std::to_string(file.height) + ",\"candidates\":[";
    for (size_t i = 0; i < file.candidates.size(); ++i) {
        const Candidate& c = file.candidates[i];
        // The comma goes before each entry but the first, so an empty list still gives valid JSON.
        if (i) s += ',';
        s += "\n{\"x\":" + Number9(c.x) + ",\"y\":" + Number9(c.y) + ",\"x1\":" + std::to_string(c.x1) +
             ",\"y1\":" + std::to_string(c.y1) + ",\"x2\":" + std::to_string(c.x2) + ",\"y2\":" +
             std::to_string(c.y2) + ",\"area\":" + std::to_string(c.area) + ",\"score\":" + Number9(c.score) + "}";
    }
    s += "]}\n";
    return s;
}

bool WriteCandidateFile(const std::string& path, const CandidateFile& file, std::string* error) {
    return WriteTextAtomically(path, CandidateJson(file), error);
}

// Fills a local CandidateFile and moves it into out at the very end, so any failure leaves out
// untouched. Each failure goes through fail, which tolerates a null error pointer.
bool ParseCandidateJson(const std::string& text, CandidateFile& out, std::string* error) {
    std::string err;
    auto root = json::Parse(text, &err);
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    if (!root) return fail("not JSON (" + err + ")");
    if (root->kind != json::Value::Kind::Object) return fail("not a candidate file (no object)");
    const json::Value* image = root->Find("image");
    const json::Value* width = root->Find("width");
    const json::Value* height = root->Find("height");
    const json::Value* list = root->Find("candidates");
    if (!image || image->kind != json::Value::Kind::String) return fail("not a candidate file (no \"image\")");
    if (!list || list->kind != json::Value::Kind::Array) return fail("not a candidate file (no \"candidates\")");
    auto size = [](const json::Value* v, int& to) {
        if (!v || v->kind != json::Value::Kind::Number) return false;
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // The range test also makes the cast to int below well defined.
        if (!(v->number >= 1 && v->number <= (1 << 20)) || v->number != std::floor(v->number)) return false;
        to = static_cast<int>(v->number);
        return true;
    };
    CandidateFile f;
    f.image = image->text;
    if (!size(width, f.width) || !size(height, f.height))
        return fail("\"width\" and \"height\" must be whole numbers 1 ... 1048576");
    f.candidates.reserve(list->items.size());
    for (size_t k = 0; k < list->items.size(); ++k) {
        const json::Value& item = list->items[k];
        // Messages count from 1, so list index 0 is reported as "candidate 1".
        const std::string which = "candidate " + std::to_string(k + 1);
        if (item.kind != json::Value::Kind::Object) return fail(which + " is not an object");
        auto num = [&](const char* key, double& to, bool required) {
            const json::Value* v = item.Find(key);
            // A missing key passes only when it is optional, and the target then keeps its
            // starting value of 0.
            if (!v) return !required;
            if (v->kind != json::Value::Kind::Number || !std::isfinite(v->number)) return false;
            to = v->number;
            return true;
        };
        Candidate c;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, area = 0;
        if (!num("x", c.x, true) || !num("y", c.y, true) || !num("score", c.score, true))
            return fail(which + " needs numbers \"x\", \"y\" and \"score\"");
        if (!num("x1", x1, false) || !num("y1", y1, false) || !num("x2", x2, false) || !num("y2", y2, false) ||
            !num("area", area, false))
            return fail(which + " has a box or area that is not a number");
        // Converting a double outside the int range is undefined, so the value is limited first;
        // 2e9 still fits below 2147483647. Fractions are cut toward zero: 12.7 becomes 12.
        auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -2e9, 2e9)); };
        c.x1 = clampInt(x1);
        c.y1 = clampInt(y1);
        c.x2 = clampInt(x2);
        c.y2 = clampInt(y2);
        // A negative area becomes 0, and 9e15 fits easily in a long long.
        c.area = static_cast<long long>(std::clamp(area, 0.0, 9e15));
        f.candidates.push_back(c);
    }
    out = std::move(f);
    return true;
}

bool ReadCandidateFile(const std::string& path, CandidateFile& out, std::string* error) {
    std::string text, err;
    // The helpers report into a local string, so the path can be put in front of the reason for
    // the caller.
    if (!ReadTextFile(path, kMaxEvaluationFileBytes, text, &err)) {
        if (error) *error = path + ": " + err;
        return false;
    }
    if (!ParseCandidateJson(text, out, &err)) {
        if (error) *error = path + ": " + err;
        return false;
    }
    return true;
}

} // namespace dornakell::evaluation
