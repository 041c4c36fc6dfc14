/*
 * Splits a filter string into label and pattern pairs, first cutting at each bar, then pairing the
 * pieces.
 */
#include "Prompter.h"

std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    std::vector<std::pair<std::string, std::string>> out;
    // "A|*.A||" gives the pieces "A", "*.A" and "", hence one pair.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;  // the "||" that ends the list
        out.emplace_back(parts[i], parts[i + 1]);
    }
    return out;
}
