// lift() and classic(): the two analyses as the command line runs them, the
// settings as keyword arguments named after its options, the results as
// arrays.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <system_error>

#include "Binding.h"
#include "Picture.h"
#include "Result.h"
#include "evaluation/Candidates.h"
#include "analysis/LiftingAnalysis.h"
#include "classic/ClassicAnalysis.h"
#include "classic/FilterTable.h"
#include "document/OpenRules.h"
#include "gray/PgmFile.h"
#include "session/FatalError.h"
#include "session/TempDir.h"
#include "session/Texts.h"

namespace dornakell::python {

using namespace pybind11::literals;
using namespace dornakell::analysis;
using namespace dornakell::settings;

namespace {

// Default stream formatting, six significant digits: 48.130804 comes out as "48.1308". It serves
// docstrings and the repr only; values on their way to the exchanger are turned into text by
// OptionText instead.
std::string Num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// ---- the settings ------------------------------------------------------------
// The keyword arguments are the rows of the settings table that are options
// of the command, named as the options with "_" for "-". Every value goes as
// text through the dialog's own exchanger, as the command line's do, so both
// accept and refuse the same values.

const char* PyName(const Setting& row, CliCommand command, std::string& storage) {
    // The name is built in the caller's storage, so the returned pointer holds only until that
    // string changes, for instance by the next call with the same storage.
    const char* option = OptionName(row, command);
    // Null means that this command has no such keyword; FindOption and SettingsDoc skip the row on
    // it.
    if (!option || row.option == Option::None) return nullptr;
    storage = option;
    for (char& c : storage)
        if (c == '-') c = '_';
    return storage.c_str();
}

// Compares against each row's Python spelling, so "some_name" matches the option "some-name". One
// storage serves the whole loop because each name is compared before the next one overwrites it.
// Null means no row matched, which ReadSettings turns into the TypeError.
const Setting* FindOption(CliCommand command, const std::string& name) {
    std::string storage;
    for (int k = 0; k < SettingCount(); ++k) {
        const Setting& r = Settings()[k];
        const char* n = PyName(r, command, storage);
        if (n && name == n) return &r;
    }
    return nullptr;
}

// Splits the row's choices at "|" and keeps their order, because a choice's position is the value
// OptionText passes on: "a|b|c" gives a, b, c at 0, 1, 2. A row without choices gives an empty
// list.
std::vector<std::string> Choices(const Setting& row) {
    std::vector<std::string> out;
    std::string item;
    for (const char* c = row.choices; c && *c; ++c) {
        if (*c == '|') {
            out.push_back(item);
            item.clear();
        } else {
            item += *c;
        }
    }
    // The last choice has no "|" after it, so the loop leaves it in item.
    if (row.choices) out.push_back(item);
    return out;
}

std::string ChoiceText(const Setting& row) {
    std::string out;
    const auto c = Choices(row);
    // The separator also carries the opening quote. For three choices i = 0 adds only the quote, i
    // = 1 a comma and i = 2, the last, " or ", which gives 'a', 'b' or 'c'. A single choice is
    // just 'a'.
    for (size_t i = 0; i < c.size(); ++i) out += (i ? i + 1 == c.size() ? " or '" : ", '" : "'") + c[i] + "'";
    return out;
}

std::string TypeName(const py::handle v) { return py::str(py::type::of(v).attr("__name__")).cast<std::string>(); }

// The text the option would carry on a command line (a Choice: its index).
std::string OptionText(const Setting& row, const std::string& name, py::handle v) {
    // Only the type is judged here, plus finiteness for Real and membership for Choice. Ranges
    // wait for Store, where the exchanger sees the text.
    switch (row.kind) {
    case Kind::Int:
        // Python's bool is a subclass of int and would pass the index check, so it is refused by
        // name. PyIndex_Check also admits integer types other than int, such as NumPy's, but not
        // floats: 3.0 is a TypeError.
        if (PyBool_Check(v.ptr()) || !PyIndex_Check(v.ptr()))
            throw py::type_error(name + ": expected an integer, got " + TypeName(v));
        // Python writes the digits itself, so no C integer type narrows the value before the
        // exchanger reads it.
        return py::str(py::int_(py::reinterpret_borrow<py::object>(v))).cast<std::string>();
    case Kind::Real: {
        // bool has a __float__ method and must be refused explicitly. Integers have one too, and
        // are welcome for a Real setting.
        if (PyBool_Check(v.ptr()) || py::isinstance<py::str>(v) || !py::hasattr(v, "__float__"))
            throw py::type_error(name + ": expected a number, got " + TypeName(v));
        const py::float_ f(py::reinterpret_borrow<py::object>(v));
        // float accepts nan and inf, which are stopped here so that they never become text for the
        // exchanger.
        if (!std::isfinite(f.cast<double>())) throw py::value_error(name + ": " + py::str(v).cast<std::string>() + " is not finite");
        // repr gives the shortest text that reads back as the same double, so 0.1 travels as "0.1"
        // and no digits are lost on the way.
        return py::repr(f).cast<std::string>();
    }
    case Kind::Check:
        // Besides True and False the integers 0 and 1 pass; 2 is a TypeError.
        if (!PyBool_Check(v.ptr()) && !(py::isinstance<py::int_>(v) && (v.cast<long long>() == 0 || v.cast<long long>() == 1)))
            throw py::type_error(name + ": expected True or False, got " + TypeName(v));
        return PyObject_IsTrue(v.ptr()) == 1 ? "1" : "0";
    case Kind::Choice: {
        if (!py::isinstance<py::str>(v)) throw py::type_error(name + ": expected " + ChoiceText(row));
        const std::string text = v.cast<std::string>();
        const auto c = Choices(row);
        // The match is exact, including case. With the choices "a|b|c" the text "b" becomes "1",
        // which Given::ChoiceOf later reads back as a number.
        for (size_t i = 0; i < c.size(); ++i)
            if (c[i] == text) return std::to_string(i);
        throw py::value_error(name + ": '" + text + "': expected " + ChoiceText(row));
    }
    // Every other kind takes a str and passes it on unchanged.
    default:
        if (!py::isinstance<py::str>(v)) throw py::type_error(name + ": expected a str");
        return v.cast<std::string>();
    }
}

// The settings given, by row of the table (as SettingOptions holds them).
struct Given {
    CliCommand command;
    // One slot for each row of the table, addressed by SettingIndex. An empty slot means the
    // setting was not given or was None, which differs from a given empty string.
    std::vector<std::optional<std::string>> text = std::vector<std::optional<std::string>>(SettingCount());
    // The lookup result is dereferenced unchecked, so member must be the name of a row in the
    // settings table.
    const std::optional<std::string>& Of(const char* member) const { return text[SettingIndex(*FindSetting(member))]; }
    // Gives -1 when the setting was not given. Use it for Choice rows only: their text is an index
    // written by OptionText, so std::stoi can read it.
    int ChoiceOf(const char* member) const { return Of(member) ? std::stoi(*Of(member)) : -1; }
};

// Reads every keyword argument (None leaves a setting as it is); an unknown
// name is a TypeError as for any Python function.
Given ReadSettings(CliCommand command, const py::kwargs& settings, const char* function) {
    Given g{command};
    for (const auto& [key, value] : settings) {
        const std::string name = py::str(key).cast<std::string>();
        const Setting* row = FindOption(command, name);
        // Checked before the None test, so a misspelt name is reported even when its value is
        // None.
        if (!row) throw py::type_error(std::string(function) + "() got an unexpected keyword argument '" + name + "'");
        if (!value.is_none()) g.text[SettingIndex(*row)] = OptionText(*row, name, value);
    }
    return g;
}

// Stores one member's value through the exchanger; a refusal is a ValueError
// with the framework's message and the range.
void Store(ParametersSettings& s, const Given& g, const char* member) {
    const Setting& r = *FindSetting(member);
    const auto& text = g.text[SettingIndex(r)];
    // Choice rows are not stored here, because their text is an index and not a member's value.
    // Lift fetches them with ChoiceOf and applies them as clicks through SelectRule and
    // SelectArith, which may change other settings as well.
    if (!text || r.kind == Kind::Choice) return;
    std::string name;
    // Fetches the Python spelling for the message. The slot is filled, so ReadSettings found this
    // row under a keyword of the same command and the name exists.
    PyName(r, g.command, name);
    double lo = 0, hi = 0;
    const bool ranged = OptionRange(r, lo, hi);
    // A row with a range hands its limits to the exchanger; the others go through the overload
    // without limits. Either way an empty result means the value was accepted and stored.
    const auto error = ranged ? ExchangeText(s, r, *text, lo, hi) : ExchangeText(s, r, *text);
    if (!error) return;
    std::ostringstream m;
    // A Check value travels as "1" or "0" but is reported as the True or False the caller would
    // write.
    m << name << ": " << (r.kind == Kind::Check ? (*text == "1" ? "True" : "False") : *text) << ": " << *error;
    if (ranged) m << " (expected " << (r.kind == Kind::Int ? "an integer" : "a number") << " from " << lo << " to " << hi << ")";
    throw py::value_error(m.str());
}

// Stores in table order and stops at the first refusal, which Store throws. Members named in later
// are left out, and the caller must store them itself at the right moment, as Lift does with
// "m_linear".
void StoreAll(ParametersSettings& s, const Given& g, const std::vector<std::string>& later = {}) {
    for (int k = 0; k < SettingCount(); ++k) {
        const Setting& r = Settings()[k];
        if (std::find(later.begin(), later.end(), r.member) == later.end()) Store(s, g, r.member);
    }
}

// The settings part of a docstring: every option of the command with its
// type, range, value on opening and help, from the table.
std::string SettingsDoc(CliCommand command) {
    std::string out, storage;
    for (int k = 0; k < SettingCount(); ++k) {
        const Setting& r = Settings()[k];
        // name points into storage and is used up before the next pass rewrites it.
        const char* name = PyName(r, command, storage);
        if (!name) continue;
        // The value on opening is initial for a row marked reset and fresh for the others.
        const double number = r.reset ? r.initial : r.fresh;
        std::string type, range, value;
        double lo = 0, hi = 0;
        switch (r.kind) {
        case Kind::Int: type = "int"; break;
        case Kind::Real: type = "float"; break;
        case Kind::Check: type = "bool"; range = "True or False"; value = number ? "True" : "False"; break;
        case Kind::Choice: type = "str"; range = ChoiceText(r); value = "None (not clicked)"; break;
        default: type = "str"; break;
        }
        if (OptionRange(r, lo, hi)) range = Num(lo) + " ... " + Num(hi);
        // value is still empty for the kinds that did not set it in the switch. Whole numbers
        // print without a fraction; the rest pass through float first, so the docstring shows the
        // default in single precision.
        if (value.empty()) value = r.kind == Kind::Int ? std::to_string(static_cast<long long>(number))
                                                       : FloatText(static_cast<float>(number));
        out += std::string("    ") + name + " : " + type + (range.empty() ? "" : ", " + range) + ", default " + value +
               "\n        " + r.help + "\n";
    }
    return out;
}

// ---- inputs and results ------------------------------------------------------

struct Input {
    std::string path;
    document::RawParams raw;
};

// A Picture brings its path and RAW description along; a plain path starts from the defaults of
// RawParams. raw_size and raw_bits are applied afterwards and so override either source, each
// independently of the other.
Input InputOf(py::handle obj, py::handle rawSize, py::handle rawBits) {
    Input in;
    if (py::isinstance<Picture>(obj)) {
        const Picture& p = obj.cast<const Picture&>();
        in.path = p.path;
        in.raw = p.raw;
    } else {
        py::object fs;
        try {
            // os.fspath takes str and path objects, but it also lets bytes through, which the str
            // check below refuses.
            fs = py::module_::import("os").attr("fspath")(obj);
        } catch (py::error_already_set&) {
            throw py::type_error("picture_or_path: expected a dornakell.Picture, str or os.PathLike");
        }
        if (!py::isinstance<py::str>(fs))
            throw py::type_error("picture_or_path: expected a dornakell.Picture, str or os.PathLike");
        std::error_code ec;
        // Resolved against the current folder now, so the path kept in the results is absolute.
        // The normalising is purely textual: "a/../b.pgm" becomes "b.pgm" in the current folder
        // without looking at the disk.
        in.path = std::filesystem::absolute(fs.cast<std::string>(), ec).lexically_normal().string();
        if (ec) throw py::value_error("picture_or_path: cannot resolve " + fs.cast<std::string>());
    }
    if (!rawSize.is_none()) {
        // A str is a sequence too, and one of two characters would pass the length test, so it is
        // excluded by name.
        if (!py::isinstance<py::sequence>(rawSize) || py::isinstance<py::str>(rawSize) || py::len(rawSize) != 2)
            throw py::type_error("raw_size: expected (width, height)");
        py::sequence wh = rawSize.cast<py::sequence>();
        // The order is width, height, the reverse of the (height, width) shape of the arrays
        // returned.
        in.raw.width = IntArg(wh[0], "raw_size", 1, document::kMaxRawSide);
        in.raw.height = IntArg(wh[1], "raw_size", 1, document::kMaxRawSide);
    }
    if (!rawBits.is_none()) {
        const int bits = IntArg(rawBits, "raw_bits", 8, 16);
        // IntArg only checks the limits, so 12 gets past it and is refused here.
        if (bits != 8 && bits != 16) throw py::value_error("raw_bits: expected 8 or 16");
        // raw.bits is a flag and not a count: 1 for 16 bits, 0 for 8. Lift and Classic copy it
        // straight into bRaw16.
        in.raw.bits = bits == 16 ? 1 : 0;
    }
    return in;
}

// The folder the result files go to: out_dir, or a fresh one in the private
// temporary folder removed after the call.
struct ResultFolder {
    std::string path;
    bool temporary = false;
    // Runs on every way out, exceptions included, and so uses the error_code form, which reports a
    // failed removal without throwing. Pass the struct by reference: a copy's destructor would
    // remove the folder as well.
    ~ResultFolder() {
        if (temporary) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};

// out_dir as a path text (before the interpreter lock is released).
std::optional<std::string> FolderArg(py::handle outDir) {
    // No value means a temporary folder, which OpenFolder creates. This function calls into Python
    // and needs the interpreter lock.
    if (outDir.is_none()) return std::nullopt;
    py::object fs;
    try {
        fs = py::module_::import("os").attr("fspath")(outDir);
    } catch (py::error_already_set&) {
        throw py::type_error("out_dir: expected a str or os.PathLike");
    }
    if (!py::isinstance<py::str>(fs)) throw py::type_error("out_dir: expected a str or os.PathLike");
    return fs.cast<std::string>();
}

void OpenFolder(ResultFolder& f, const std::optional<std::string>& outDir, BindingHost& host) {
    if (!outDir) {
        std::string pattern = TempDir::File("results-XXXXXX");
        // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards and
        // must be a writable string.
        if (!mkdtemp(pattern.data())) {
            host.ShowMessage(texts::CannotWrite(pattern), texts::AppCaption(), MessageIcon::Stop);
            throw StopError{texts::CannotWrite(pattern), 1, host.messages};
        }
        f.path = pattern;
        // Set only once mkdtemp has made the folder, so the destructor removes nothing that was
        // not created here.
        f.temporary = true;
        return;
    }
    const std::string& dir = *outDir;
    std::error_code ec;
    // The error code is not examined, as an existing folder is fine. What decides is the check
    // below, whether a folder is there in the end.
    std::filesystem::create_directories(dir, ec);
    f.path = std::filesystem::absolute(dir, ec).lexically_normal().string();
    if (!std::filesystem::is_directory(f.path)) {
        host.ShowMessage(texts::CannotWrite(f.path), texts::AppCaption(), MessageIcon::Stop);
        throw StopError{texts::CannotWrite(f.path), 1, host.messages};
    }
}

// Picks the most telling text: the last one shown with the stop icon, else the last message of any
// kind, else the fallback. The error carries all messages so far and keeps the default code 1.
[[noreturn]] void Stopped(const BindingHost& host, const std::string& fallback) {
    StopError e;
    e.text = !host.stops.empty() ? host.stops.back() : !host.messages.empty() ? host.messages.back().second : fallback;
    e.messages = host.messages;
    throw e;
}

// NumPy order, rows first: a picture 640 wide and 480 high has the shape (480, 640).
std::vector<py::ssize_t> Shape(int w, int h) { return {h, w}; }

// ---- lift ------------------------------------------------------------------------

Result Lift(py::handle pictureOrPath, py::handle rawSize, py::handle rawBits, py::handle outDir,
            const py::kwargs& settings) {
    Input in = InputOf(pictureOrPath, rawSize, rawBits);
    ParametersSettings dlg;
    AnalysisViewState view;
    // Fills in the dialog's starting values. It must come before StoreAll, which overwrites only
    // the settings that were given.
    OpenParametersDialog(dlg, view);
    // Every value first, so that a wrong one stops before any work; "Linear"
    // after the arithmetic's click, which changes it (as the command line).
    const Given given = ReadSettings(CliCommand::Lift, settings, "lift");
    StoreAll(dlg, given, {"m_linear"});
    // Whether a threshold was given counts, not its value: an explicit value equal to the default
    // still switches thresholding on below.
    const bool mallatThreshold = given.Of("m_threshold").has_value();
    // Giving a pathology level implies the pathologies-only mode. As this follows StoreAll, it
    // wins over a False passed for that mode.
    if (given.Of("m_pathologyLevel")) dlg.m_pathologiesOnly = 1;
    view.m_strSourceName = in.path;
    dlg.m_imageName = in.path;

    BindingHost host;
    // The clicks, with their reminders.
    if (const int rule = given.ChoiceOf("rule"); rule >= 0) {
        const Rule r = static_cast<Rule>(rule);  // the choices in Rule's order
        if (r == Rule::SemiSoft) host.ShowMessage(SemiSoftReminder(), texts::AppCaption(), MessageIcon::Warning);
        SelectRule(dlg, r);
    }
    if (mallatThreshold) {
        host.ShowMessage(MallatReminder(), MallatReminderCaption(), MessageIcon::Information);
        dlg.m_thresholdOn = 1;
    }
    // Translates the index of the choice into Arith: 0 is Or, 1 is And, 2 is Off. The order must
    // stay that of the row's choices in the settings table.
    constexpr Arith kArithChoices[] = {Arith::Or, Arith::And, Arith::Off};
    if (const int arith = given.ChoiceOf("arith"); arith >= 0) SelectArith(dlg, kArithChoices[arith]);
    Store(dlg, given, "m_linear");

    const std::optional<std::string> folderArg = FolderArg(outDir);
    // Declared outside the block below so that a temporary folder lasts until the function
    // returns, after the results have been collected.
    ResultFolder folder;
    AppState state;
    LiftingRun run(dlg, view, state, host);
    {
        // From here to the end of the block no Python object may be touched; messages gather in
        // host. The guards unwind in reverse order, so the folder mutex is freed before the
        // interpreter lock is taken back, and waiting for the mutex does not hold up other Python
        // threads.
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(FolderLock());
        if (access(in.path.c_str(), R_OK) != 0) {
            host.ShowMessage(texts::CannotOpen(in.path), texts::AppCaption(), MessageIcon::Stop);
            Stopped(host, texts::CannotOpen(in.path));
        }
        OpenFolder(folder, folderArg, host);
        state.currentImagePath = in.path;
        state.bRaw16 = in.raw.bits;  // a 16-bit RAW scan is analysed from its values
        run.resultDir = folder.path;
        run.dumpDir = folder.path;
        run.summariseFilterWarnings = false;
        run.undoWidth = in.raw.width;
        run.undoHeight = in.raw.height;
        run.undoColors = 256;
        try {
            OnLiftingAnalysis(run);
        } catch (const FatalError& e) {
            // A fatal error keeps its own code, while the stops raised through Stopped have code
            // 1.
            throw StopError{e.what(), e.Code(), host.messages};
        }
        // The analysis can also return without throwing and yet be incomplete. Then the last
        // message it showed becomes the error text, and the fallback serves only if it showed
        // none.
        if (!RunComplete(run)) Stopped(host, in.path + ": the analysis did not complete");
    }
    // The size the run really used, which shapes all the arrays below; the RAW size in the input
    // need not be that of the picture.
    const int w = run.used.width, h = run.used.height;
    Result r;
    r.planes["input"] = FloatsFrom(view.m_pInputFloats.data(), Shape(w, h));
    r.planes["coefficients"] = FloatsFrom(view.m_pCoefFloats.data(), Shape(w, h));
    r.planes["inverse"] = FloatsFrom(view.m_pInverseFloats.data(), Shape(w, h));
    for (const auto& rec : run.results) {
        // Forward and inverse pictures have their own buffers; the remaining kinds share the
        // arithmetic one.
        const std::vector<uint8_t>& bytes = rec.kind == ResultKind::Forward   ? view.m_pCoefBytes
                                            : rec.kind == ResultKind::Inverse ? view.m_pInverseBytes
                                                                              : view.m_pArithBytes;
        r.pictures[ResultKindName(rec.kind)] = BytesFrom(bytes.data(), Shape(w, h));
        // Paths in a temporary folder are left out, since they would no longer exist when the
        // caller sees them.
        if (!folder.temporary) r.files.append(py::make_tuple(ResultKindName(rec.kind), rec.path));
    }
    r.mse = dlg.m_mse;
    r.psnr = dlg.m_psnrText;
    r.min = run.shownMin;
    r.max = run.shownMax;
    r.used = py::dict("image"_a = in.path, "width"_a = w, "height"_a = h, "N"_a = run.used.N, "Nt"_a = run.used.Nt,
                      "levels"_a = run.used.levels, "depth"_a = run.depth);
    r.messages = MessageList(host.messages);
    r.console = host.console;
    return r;
}

// ---- classic -----------------------------------------------------------------------

Result Classic(py::handle pictureOrPath, py::handle rawSize, py::handle rawBits, py::handle outDir,
               const py::kwargs& settings) {
    Input in = InputOf(pictureOrPath, rawSize, rawBits);
    // Multiplied in 64 bits, because two int sides can overflow: 65536 x 65536 is 4294967296. The
    // test comes before any folder is made or analysis started.
    if (static_cast<long long>(in.raw.width) * in.raw.height > kMaxGrayPixels)
        throw py::value_error("raw_size: picture too large");
    ParametersSettings dlg;
    ApplyInitialValues(dlg, in.path);
    StoreAll(dlg, ReadSettings(CliCommand::Classic, settings, "classic"));
    // contains comes first because indexing a missing key would raise KeyError. Without an
    // explicit bank the initial selection stays as it is.
    if (settings.contains("bank") && !settings["bank"].is_none()) {
        // The bank is chosen as its item of the filter list is.
        const auto& e = FilterTable::Get().Entry(dlg.m_select);
        // Bank numbers start at 1 and list items at 0, so bank 7 is item 6. This must follow
        // StoreAll, which has put the checked number into m_select.
        SelectFilter(dlg, dlg.m_select - 1, e.listText, e.description, e.number);
    }

    BindingHost host;
    ResultFolder folder;
    OpenFolder(folder, FolderArg(outDir), host);
    AnalysisViewState view;
    view.m_strSourceName = in.path;
    AppState state;
    state.currentImagePath = in.path;
    state.bRaw16 = in.raw.bits;  // a 16-bit RAW scan is analysed from its values
    ClassicViewState classic;
    ClassicRun run(dlg, view, classic, state, host);
    run.resultDir = folder.path;
    run.rasterWidth = in.raw.width;
    run.rasterHeight = in.raw.height;
    // The input, coefficient and rebuilt planes are read from the run after it has finished, for
    // the result's planes.
    run.keepPlanes = true;
    std::vector<evaluation::Candidate> candidates;
    {
        // As in Lift, only C++ data may be used inside this block. The candidates are therefore
        // gathered in a plain vector declared outside it and become Python objects later.
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(FolderLock());
        try {
            OnClassicAnalysis(run);
        } catch (const FatalError& e) {
            throw StopError{e.what(), e.Code(), host.messages};
        }
        if (!run.completed) Stopped(host, in.path + ": the analysis did not complete");
        // Done only after the completion check, as it reads the marked picture at the run's final
        // width and height.
        candidates = evaluation::FindCandidates(run.markedBytes.data(), run.width, run.height);
    }
    const int w = run.width, h = run.height;
    Result r;
    r.planes["input"] = FloatsFrom(run.inputPlane.data(), Shape(w, h));
    r.planes["coefficients"] = FloatsFrom(run.coefficientPlane.data(), Shape(w, h));
    r.planes["inverse"] = FloatsFrom(run.rebuiltPlane.data(), Shape(w, h));
    for (const auto& rec : run.results) {
        // Each record carries its own pixels here, whereas Lift picks them from the view by kind.
        r.pictures[ClassicResultKindName(rec.kind)] = BytesFrom(rec.pixels.data(), Shape(w, h));
        if (!folder.temporary) r.files.append(py::make_tuple(ClassicResultKindName(rec.kind), rec.path));
    }
    r.mse = dlg.m_mse;
    r.psnr = dlg.m_psnrText;
    r.min = view.m_fMin;
    r.max = view.m_fMax;
    r.used = py::dict("image"_a = in.path, "width"_a = w, "height"_a = h, "bank"_a = dlg.m_select,
                      "levels"_a = dlg.m_classicLevels, "depth"_a = run.depth);
    // Builds Python objects, so it has to wait until the interpreter lock is held again.
    r.candidates = CandidateList(candidates);
    r.messages = MessageList(host.messages);
    r.console = host.console;
    return r;
}

const char* kResultDoc = R"(What an analysis gives back.

Attributes
----------
planes : dict of str to numpy.ndarray
    float32 (height, width): ``input`` (the values analysed),
    ``coefficients`` (as the result picture shows them) and ``inverse``
    (the rebuilt plane).
pictures : dict of str to numpy.ndarray
    uint8 (height, width), row 0 at the top: the result pictures by kind
    (lift: forward, inverse, or, and; classic: transform, inverse or
    overlay), the bytes the result files hold.
mse : float
    The mean squared error of the rebuilt plane (float32 value).
psnr : str
    The PSNR text, e.g. "48.130804 dB".
min, max : float
    The numbers behind "Min:" and "Max:".
used : dict
    The values the run used (image, width, height, depth - the bits of
    the analysed values, 8 for 8-bit sources - and N, Nt, levels or bank,
    levels).
messages : list of (str, str)
    Every message the run showed, as (caption, text), in order.
files : list of (str, str)
    (kind, path) of the result files when ``out_dir`` was given.
candidates : list of dict or None
    classic: the regions the diagnosis aid marks (the 8-connected
    components of the marked picture), each ``x``, ``y`` (centroid, pixel
    centres, top-left origin), ``x1``, ``y1``, ``x2``, ``y2`` (inclusive
    box), ``area`` and ``score`` (its largest marked value), highest score
    first; ``evaluate`` takes the Result itself. None for lift.
console : str
    Text the steps wrote to standard output.
)";

// Puts the generated settings between the fixed texts. SettingsDoc indents its entries by four
// spaces, so head must end right under the "**settings" entry for them to line up.
std::string AnalysisDoc(const char* head, CliCommand command, const char* tail) {
    return std::string(head) + SettingsDoc(command) + tail;
}

} // namespace

void BindAnalyses(py::module_& m) {
    // Read-only means the attributes cannot be reassigned from Python; the dicts and lists behind
    // them can still be modified.
    py::class_<Result>(m, "Result", kResultDoc)
        .def_readonly("planes", &Result::planes)
        .def_readonly("pictures", &Result::pictures)
        .def_readonly("mse", &Result::mse)
        .def_readonly("psnr", &Result::psnr)
        .def_readonly("min", &Result::min)
        .def_readonly("max", &Result::max)
        .def_readonly("used", &Result::used)
        .def_readonly("messages", &Result::messages)
        .def_readonly("files", &Result::files)
        .def_readonly("candidates", &Result::candidates)
        .def_readonly("console", &Result::console)
        .def("__repr__", [](const Result& r) {
            return "<dornakell.Result MSE " + Num(r.mse) + ", PSNR " + r.psnr + ">";
        });

    // Built once, from the settings table, when the module is set up, so a new row with a lift
    // option appears in the help without an edit here.
    static const std::string liftDoc = AnalysisDoc(
        R"(The lifting analysis, as the parameter dialog's "&OK" runs it.

The dialog's starting values, changed by the settings, exactly as
``dornakell-cli lift`` runs it (reminder messages included).

Parameters
----------
picture_or_path : Picture, str or os.PathLike
    The picture (from ``read``) or the file to analyse; the analysis reads
    the file with its own readers.
raw_size : (int, int), optional
    Size of a RAW scan (default the picture's, else (512, 512)).
raw_bits : {8, 16}, optional
    Depth of a RAW scan (default the picture's, else 8); a 16-bit scan
    is analysed from its values, as a DICOM file or a deep PGM is.
out_dir : str or os.PathLike, optional
    Keep the result files there (named as the program names them);
    without it they go to a temporary folder that is removed.
**settings
    The command line's options, "-" written "_"; None leaves a setting
    as it is:

)",
        CliCommand::Lift,
        R"(
Returns
-------
Result

Raises
------
dornakell.Error
    When the run stops with a message (code 1) or a fatal error of the
    lifting library (its code).
TypeError, ValueError
    An unknown setting, or a value of the wrong type or out of range.
)");
    // Everything after the picture must be passed by keyword. Keywords other than the three named
    // here land in the settings argument, where ReadSettings accepts or refuses them.
    m.def("lift", &Lift, liftDoc.c_str(), "picture_or_path"_a, py::kw_only(), "raw_size"_a = py::none(),
          "raw_bits"_a = py::none(), "out_dir"_a = py::none());

    static const std::string classicDoc = AnalysisDoc(
        R"(The classical analysis, as "P&olicz i pokaz" runs it in a new window.

Exactly as ``dornakell-cli classic`` runs it.

Parameters
----------
picture_or_path : Picture, str or os.PathLike
    The picture (from ``read``) or the gray file (PGM, or RAW) to analyse.
raw_size : (int, int), optional
    Size of a RAW scan (default the picture's, else (512, 512)).
raw_bits : {8, 16}, optional
    Depth of a RAW scan (default the picture's, else 8); a 16-bit scan
    is analysed from its values, as a DICOM file or a deep PGM is.
out_dir : str or os.PathLike, optional
    Keep the result files there; without it they go to a temporary
    folder that is removed.
**settings
    The command line's options, "-" written "_"; None leaves a setting
    as it is:

)",
        CliCommand::Classic,
        R"(
Returns
-------
Result

Raises
------
dornakell.Error
    When the run stops with a message (code 1) or a fatal error of the
    gray reader (its code).
TypeError, ValueError
    An unknown setting, or a value of the wrong type or out of range.
)");
    // Same signature as lift; which further keywords are accepted depends on the command Classic
    // hands to ReadSettings.
    m.def("classic", &Classic, classicDoc.c_str(), "picture_or_path"_a, py::kw_only(), "raw_size"_a = py::none(),
          "raw_bits"_a = py::none(), "out_dir"_a = py::none());
}

} // namespace dornakell::python
