#pragma once
// A small, bounded JSON reader for the evaluation's own files (candidate
// files): nesting is limited and every read stays inside the text.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dornakell::evaluation::json {

struct Member;

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // String: the decoded text; Number: its text as written
    std::vector<Value> items;
    // A named struct rather than std::pair: a vector of a pair of a type
    // still being defined is refused by some standard libraries.
    std::vector<Member> members;
    // The member of an object, or null.
    const Value* Find(const std::string& key) const;
};

struct Member {
    std::string key;
    Value value;
};

// nullopt with *error (a position and what was expected) for bad text.
std::optional<Value> Parse(const std::string& text, std::string* error);

} // namespace dornakell::evaluation::json
