#pragma once
// What the batch command keeps on disk and reads back: the input list and
// its folder names, the small JSON reader for result.json, atomic writes and
// summary.csv. The process pool lives in cmd_batch.cpp.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "evaluation/MiniJson.h"

namespace dornakell::cli::batch {

// One input of the sorted list.
struct Input {
    std::string given;     // the path as given (a folder's files as folder + "/" + name)
    std::string full;      // absolute, lexically normal
    std::string folder;    // its result folder's name under DIR
    long long position = 0;  // 0-based, in the whole list (not the shard)
};

// Arguments and --list lines expanded: a folder gives its picture files (not
// recursive, hidden files left out, sorted by name), a file itself; the same
// full path twice is kept once. Folder names are filled in.
std::vector<Input> ExpandInputs(const std::vector<std::string>& args);

// Name without extension; "<name>-<8 hex digits of FNV-1a of the full path>"
// for every input whose name is shared, or would clash with the summary.
void NameFolders(std::vector<Input>& inputs);

// A picture file a folder contributes: known picture extension (any case),
// or DICOM by content.
bool IsPictureFile(const std::string& path);

// Records are read with the evaluation module's bounded JSON reader; a
// number keeps its text, so figures reach the summary exactly as the
// command wrote them.
using JsonValue = evaluation::json::Value;
// Whole text as one value; nullopt when it is not valid JSON (or nests
// absurdly deep).
std::optional<JsonValue> ParseJson(const std::string& text);

// Writes text to path + ".part", flushes it to disk, renames it over path and
// flushes the folder: readers see the old file or the whole new one.
bool WriteAtomically(const std::string& path, const std::string& text, std::string& error);

// One summary row, read from a result.json.
struct Row {
    long long position = 0, count = -1;
    std::string image, status, mse, psnr, seconds, folder;
};

// Every DIR/*/result.json as rows, in input order (position, then image,
// then folder). Unreadable records are reported in `warnings`.
std::vector<Row> ReadRows(const std::string& dir, std::vector<std::string>& warnings);
// summary.csv's text for the rows.
std::string SummaryCsv(const std::vector<Row>& rows);
// Rebuilds DIR/summary.csv from every result.json under DIR, holding
// DIR/.summary.lock so that shards finishing together never lose rows.
bool RewriteSummary(const std::string& dir, std::vector<Row>& rows, std::vector<std::string>& warnings,
                    std::string& error);

} // namespace dornakell::cli::batch
