#pragma once
// What the picture commands (convert, histogram, op) share: the RAW options,
// the output name's check, opening as the Open command does and the bit window.
#include <optional>
#include <string>

#include "Cli.h"
#include "document/Window.h"

namespace dornakell::cli {

// "--raw-size W,H" and "--raw-bits 8|16" (consumed), as the RAW dialog takes them.
document::RawParams RawOptions(Args& args);

// "--raw-bits 8|16" (consumed): 1 for 16, else 0.
int RawBitsOption(Args& args);

// The saved file's type is taken from its extension (or .ppm for the dump
// of the displayed pixels): a UsageError when out names none.
void CheckSaveName(const std::string& out);
// The command's input file: once links are followed it must be a regular
// file (a device or a FIFO would be read for ever); it is noted so that no
// output of the command replaces it. A name that does not exist is left to
// the reader's own message.
void CheckInput(const std::string& path);
// Before a run writes into dir: refuses when the input is one of the files
// the run would replace there (its results, their copies, in_place.m), so
// that nothing at all is written.
void CheckInputNotAmongOutputs(const std::string& input, const std::string& dir);
// The output named out is not the input (same device and inode).
void CheckOutputNotInput(const std::string& out);

// in opened as the Open command opens it, never empty: a Failure when nothing
// opens (without text when the messages have already said why).
std::optional<document::WindowImage> OpenOrFail(const std::string& in, const document::RawParams& raw,
                                                Context& ctx, const dicom::VoiChoice& voi = {});

// "--voi N" and "--window C,W" (consumed): the display step of a deep source.
dicom::VoiChoice VoiOptions(Args& args);

// "--bit-window LOW,BITS" applied to in's window as the bit-window dialog
// applies it; a Failure when it cannot be (with its own text when the window
// is no RAW scan, else without: the messages have said why).
void BitWindowOrFail(document::WindowImage& w, int low, int bits, const std::string& in, Context& ctx);

} // namespace dornakell::cli
