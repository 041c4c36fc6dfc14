// lift() and classic(): the two analyses as the command line runs them, the
// settings as keyword arguments named after its options, the results as
// arrays.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>

#include "Binding.h"
#include "Picture.h"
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

namespace {

// ---- the settings ------------------------------------------------------------

// One keyword argument of an analysis: its command-line option with "_" for
// "-", how a Python value becomes the dialog's, and its help line.
struct Setting {
    const char* name;
    const char* type;     // for the docstring
    std::string range;    // for the docstring and the messages
    std::function<std::string(const ParametersSettings&)> shownDefault;
    std::function<void(ParametersSettings&, py::handle, struct Clicks&)> apply;
    const char* help;
};

// The clicks an option stands for, made after every value is stored (as the
// command line makes them), with their reminders.
struct Clicks {
    std::optional<Rule> rule;
    bool mallatThreshold = false;
    std::optional<Arith> arith;
    std::optional<bool> linear;
};

std::string Num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

Setting IntField(const char* name, Field f, int ParametersSettings::*member, const char* help) {
    const FieldRange r = RangeOf(f);
    return {name, "int", Num(r.lo) + " ... " + Num(r.hi),
            [member](const ParametersSettings& s) { return std::to_string(s.*member); },
            [name, r, member](ParametersSettings& s, py::handle v, Clicks&) {
                s.*member = IntArg(v, name, static_cast<long long>(r.lo), static_cast<long long>(r.hi));
            },
            help};
}

Setting RealField(const char* name, Field f, float ParametersSettings::*member, const char* help) {
    const FieldRange r = RangeOf(f);
    return {name, "float", Num(r.lo) + " ... " + Num(r.hi),
            [member](const ParametersSettings& s) { return Num(s.*member); },
            [name, r, member](ParametersSettings& s, py::handle v, Clicks&) {
                s.*member = static_cast<float>(RealArg(v, name, r.lo, r.hi));
            },
            help};
}

// A value backed by a trackbar lies in the trackbar's range.
Setting TrackbarField(const char* name, Trackbar t, float ParametersSettings::*member, const char* help) {
    const TrackbarInfo& i = TrackbarSpec(t);
    const double lo = static_cast<double>(i.minPos) / i.divisor, hi = static_cast<double>(i.maxPos) / i.divisor;
    return {name, "float", Num(lo) + " ... " + Num(hi),
            [member](const ParametersSettings& s) { return Num(s.*member); },
            [name, lo, hi, member](ParametersSettings& s, py::handle v, Clicks&) {
                s.*member = static_cast<float>(RealArg(v, name, lo, hi));
            },
            help};
}

bool BoolArg(py::handle v, const char* name) {
    if (!PyBool_Check(v.ptr()) && !py::isinstance<py::int_>(v))
        throw py::type_error(std::string(name) + ": expected True or False");
    return PyObject_IsTrue(v.ptr()) == 1;
}

Setting Check(const char* name, int ParametersSettings::*member, const char* help) {
    return {name, "bool", "True or False",
            [member](const ParametersSettings& s) { return std::string(s.*member ? "True" : "False"); },
            [name, member](ParametersSettings& s, py::handle v, Clicks&) { s.*member = BoolArg(v, name) ? 1 : 0; },
            help};
}

std::string ChoiceArg(py::handle v, const char* name, std::initializer_list<const char*> choices) {
    std::string list;
    for (const char* c : choices) list += std::string(list.empty() ? "" : ", ") + "'" + c + "'";
    if (!py::isinstance<py::str>(v)) throw py::type_error(std::string(name) + ": expected one of " + list);
    const std::string s = v.cast<std::string>();
    for (const char* c : choices)
        if (s == c) return s;
    throw py::value_error(std::string(name) + ": '" + s + "': expected one of " + list);
}

const std::vector<Setting>& LiftSettings() {
    static const std::vector<Setting> table = [] {
        using S = ParametersSettings;
        std::vector<Setting> t;
        t.push_back(IntField("N", Field::FirstMoments, &S::m_firstMoments, "vanishing moments of the dual wavelet"));
        t.push_back(IntField("Nt", Field::SecondMoments, &S::m_secondMoments, "vanishing moments of the real wavelet"));
        t.push_back(IntField("levels", Field::Levels, &S::m_levels, "most levels of the transform"));
        t.push_back({"threshold", "str", "'hard', 'soft', 'semisoft' or 'garrote'",
                     [](const S&) { return std::string("None (no thresholding)"); },
                     [](S&, py::handle v, Clicks& c) {
                         const std::string r = ChoiceArg(v, "threshold", {"hard", "soft", "semisoft", "garrote"});
                         c.rule = r == "hard" ? Rule::Hard : r == "soft" ? Rule::Soft
                                : r == "semisoft" ? Rule::SemiSoft : Rule::Garrote;
                     },
                     "the thresholding rule of \"Progowania\""});
        t.push_back(TrackbarField("upper", Trackbar::Upper, &S::m_upperThreshold, "upper threshold T1"));
        t.push_back(TrackbarField("lower", Trackbar::Lower, &S::m_lowerThreshold, "lower threshold T2 (semisoft)"));
        t.push_back({"linear", "bool", "True or False",
                     [](const S& s) { return std::string(s.m_linear ? "True" : "False"); },
                     [](S&, py::handle v, Clicks& c) { c.linear = BoolArg(v, "linear"); },
                     "\"Linear\" filter scaling (applied after arith, as an explicit click)"});
        t.push_back(Check("circular", &S::m_circular, "\"Circular\" filter scaling"));
        t.push_back(Check("mallat", &S::m_mallat, "Mallat layout of the coefficients"));
        t.push_back(Check("scale_image", &S::m_scaleImage, "scale the coefficients to 0 ... 255"));
        t.push_back(RealField("gamma", Field::Gamma, &S::m_gamma, "gamma of the scaling"));
        t.push_back(Check("show_transform", &S::m_showTransform, "write the forward result picture"));
        t.push_back(Check("gradients", &S::m_gradients, "gradients of the rebuilt picture"));
        t.push_back({"mallat_threshold", "float", "0 ... 255", [](const S&) { return std::string("None (off)"); },
                     [](S& s, py::handle v, Clicks& c) {
                         s.m_threshold = static_cast<float>(RealArg(v, "mallat_threshold", 0, 255));
                         c.mallatThreshold = true;
                     },
                     "Mallat-layout threshold (\"On/Off\" checked, \"Wybierz Próg\" T)"});
        t.push_back(TrackbarField("predict_scale", Trackbar::PredictScale, &S::m_predictScale, "prediction scale P"));
        t.push_back(TrackbarField("update_high", Trackbar::UpdateHigh, &S::m_updateHigh, "update boost upper bound H"));
        t.push_back(TrackbarField("update_low", Trackbar::UpdateLow, &S::m_updateLow, "update boost lower bound L"));
        t.push_back(TrackbarField("filter_start", Trackbar::FilterStart, &S::m_filterStart, "filter start S1"));
        t.push_back(TrackbarField("filter_spacing", Trackbar::FilterSpacing, &S::m_filterSpacing, "filter spacing S2"));
        t.push_back(TrackbarField("filter_value", Trackbar::FilterValue, &S::m_filterValue, "filter value S3"));
        t.push_back(Check("to_file", &S::m_toFile, "write in_place.m (into out_dir)"));
        t.push_back(RealField("beta_x", Field::BetaX, &S::m_betaX, "filter scaling beta along X"));
        t.push_back(RealField("beta_y", Field::BetaY, &S::m_betaY, "filter scaling beta along Y"));
        t.push_back(Check("disjoint", &S::m_disjoint, "one-level transform with separate subbands"));
        t.push_back({"pathologies", "float", "0 ... 500", [](const S&) { return std::string("None (off)"); },
                     [](S& s, py::handle v, Clicks&) {
                         s.m_pathologyLevel = static_cast<float>(RealArg(v, "pathologies", 0, 500));
                         s.m_pathologiesOnly = 1;
                     },
                     "\"Wybierz tylko Patologie\" checked, with that level"});
        t.push_back(Check("equalize_coefficients", &S::m_histEqualize, "equalise the coefficients"));
        t.push_back({"arith", "str", "'or', 'and' or 'off'", [](const S&) { return std::string("'off'"); },
                     [](S&, py::handle v, Clicks& c) {
                         const std::string a = ChoiceArg(v, "arith", {"or", "and", "off"});
                         c.arith = a == "or" ? Arith::Or : a == "and" ? Arith::And : Arith::Off;
                     },
                     "image arithmetic of input and rebuilt picture (or/and clear \"Linear\", off checks it)"});
        t.push_back(IntField("classic_levels", Field::ClassicLevels, &S::m_classicLevels,
                             "levels of the Mallat-layout threshold"));
        return t;
    }();
    return table;
}

const std::vector<Setting>& ClassicSettings() {
    static const std::vector<Setting> table = [] {
        using S = ParametersSettings;
        std::vector<Setting> t;
        t.push_back({"bank", "int", "1 ... 42", [](const S& s) { return std::to_string(s.m_select); },
                     [](S& s, py::handle v, Clicks&) {
                         const int n = IntArg(v, "bank", 1, FilterTable::kCount);
                         const auto& e = FilterTable::Get().Entry(n);
                         SelectFilter(s, n - 1, e.listText, e.description, e.number);
                     },
                     "the filter bank (see banks())"});
        t.push_back(IntField("levels", Field::ClassicLevels, &S::m_classicLevels, "levels of the transform"));
        t.push_back(Check("infiltrations", &S::m_infiltrations, "\"Nacieki\": blacken the dark rebuilt pixels"));
        t.push_back(Check("microcalcifications", &S::m_microcalcifications, "enhance microcalcifications"));
        t.push_back(Check("detection", &S::m_detection, "\"Wykrywanie\": the overlay on the input"));
        t.push_back(IntField("lifting_levels", Field::Levels, &S::m_levels,
                             "the lifting levels the enhancement uses"));
        return t;
    }();
    return table;
}

std::string SettingsDoc(const std::vector<Setting>& table) {
    ParametersSettings fresh;
    ApplyInitialValues(fresh, "");
    std::string out;
    for (const auto& s : table) {
        out += std::string(s.name) + " : " + s.type + ", " + s.range + ", default " + s.shownDefault(fresh) + "\n";
        out += std::string("    ") + s.help + ".\n";
    }
    return out;
}

// Stores every keyword argument (all first, so a wrong one stops before any
// work); unknown names are a TypeError as for any Python function.
Clicks ApplySettings(const std::vector<Setting>& table, ParametersSettings& dlg, const py::kwargs& settings,
                     const char* function) {
    Clicks clicks;
    for (const auto& [key, value] : settings) {
        const std::string name = py::str(key).cast<std::string>();
        const Setting* found = nullptr;
        for (const auto& s : table)
            if (name == s.name) found = &s;
        if (!found)
            throw py::type_error(std::string(function) + "() got an unexpected keyword argument '" + name + "'");
        if (!value.is_none()) found->apply(dlg, value, clicks);
    }
    return clicks;
}

// ---- inputs and results ------------------------------------------------------

struct Input {
    std::string path;
    document::RawParams raw;
};

Input InputOf(py::handle obj, py::handle rawSize) {
    Input in;
    if (py::isinstance<Picture>(obj)) {
        const Picture& p = obj.cast<const Picture&>();
        in.path = p.path;
        in.raw = p.raw;
    } else {
        py::object fs;
        try {
            fs = py::module_::import("os").attr("fspath")(obj);
        } catch (py::error_already_set&) {
            throw py::type_error("picture_or_path: expected a dornakell.Picture, str or os.PathLike");
        }
        if (!py::isinstance<py::str>(fs))
            throw py::type_error("picture_or_path: expected a dornakell.Picture, str or os.PathLike");
        std::error_code ec;
        in.path = std::filesystem::absolute(fs.cast<std::string>(), ec).lexically_normal().string();
        if (ec) throw py::value_error("picture_or_path: cannot resolve " + fs.cast<std::string>());
    }
    if (!rawSize.is_none()) {
        if (!py::isinstance<py::sequence>(rawSize) || py::isinstance<py::str>(rawSize) || py::len(rawSize) != 2)
            throw py::type_error("raw_size: expected (width, height)");
        py::sequence wh = rawSize.cast<py::sequence>();
        in.raw.width = IntArg(wh[0], "raw_size", 1, document::kMaxRawSide);
        in.raw.height = IntArg(wh[1], "raw_size", 1, document::kMaxRawSide);
    }
    return in;
}

// The folder the result files go to: out_dir, or a fresh one in the private
// temporary folder removed after the call.
struct ResultFolder {
    std::string path;
    bool temporary = false;
    ~ResultFolder() {
        if (temporary) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};

void OpenFolder(ResultFolder& f, py::handle outDir, BindingHost& host) {
    if (outDir.is_none()) {
        std::string pattern = TempDir::File("results-XXXXXX");
        if (!mkdtemp(pattern.data())) {
            host.ShowMessage(texts::CannotWrite(pattern), texts::AppCaption(), MessageIcon::Stop);
            throw StopError{texts::CannotWrite(pattern), 1, host.messages};
        }
        f.path = pattern;
        f.temporary = true;
        return;
    }
    const std::string dir = py::module_::import("os").attr("fspath")(outDir).cast<std::string>();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    f.path = std::filesystem::absolute(dir, ec).lexically_normal().string();
    if (!std::filesystem::is_directory(f.path)) {
        host.ShowMessage(texts::CannotWrite(f.path), texts::AppCaption(), MessageIcon::Stop);
        throw StopError{texts::CannotWrite(f.path), 1, host.messages};
    }
}

struct Result {
    py::dict planes, pictures, used;
    float mse = 0, min = 0, max = 0;
    std::string psnr;
    py::list messages, files;
    py::object candidates = py::none();
    std::string console;
};

[[noreturn]] void Stopped(const BindingHost& host, const std::string& fallback) {
    StopError e;
    e.text = !host.stops.empty() ? host.stops.back() : !host.messages.empty() ? host.messages.back().second : fallback;
    e.messages = host.messages;
    throw e;
}

std::vector<py::ssize_t> Shape(int w, int h) { return {h, w}; }

// ---- lift ------------------------------------------------------------------------

Result Lift(py::handle pictureOrPath, py::handle rawSize, py::handle outDir, const py::kwargs& settings) {
    Input in = InputOf(pictureOrPath, rawSize);
    ParametersSettings dlg;
    AnalysisViewState view;
    OpenParametersDialog(dlg, view);
    const Clicks clicks = ApplySettings(LiftSettings(), dlg, settings, "lift");
    view.m_strSourceName = in.path;
    dlg.m_imageName = in.path;

    BindingHost host;
    // The clicks, with their reminders.
    if (clicks.rule) {
        if (*clicks.rule == Rule::SemiSoft) host.ShowMessage(SemiSoftReminder(), texts::AppCaption(), MessageIcon::Warning);
        SelectRule(dlg, *clicks.rule);
    }
    if (clicks.mallatThreshold) {
        host.ShowMessage(MallatReminder(), MallatReminderCaption(), MessageIcon::Information);
        dlg.m_thresholdOn = 1;
    }
    if (clicks.arith) SelectArith(dlg, *clicks.arith);
    if (clicks.linear) dlg.m_linear = *clicks.linear ? 1 : 0;

    ResultFolder folder;
    AppState state;
    LiftingRun run(dlg, view, state, host);
    {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(FolderLock());
        if (access(in.path.c_str(), R_OK) != 0) {
            host.ShowMessage(texts::CannotOpen(in.path), texts::AppCaption(), MessageIcon::Stop);
            Stopped(host, texts::CannotOpen(in.path));
        }
        {
            py::gil_scoped_acquire acquire;
            OpenFolder(folder, outDir, host);
        }
        state.currentImagePath = in.path;
        run.resultDir = folder.path;
        run.dumpDir = folder.path;
        run.summariseFilterWarnings = false;
        run.undoWidth = in.raw.width;
        run.undoHeight = in.raw.height;
        run.undoColors = 256;
        try {
            OnLiftingAnalysis(run);
        } catch (const FatalError& e) {
            throw StopError{e.what(), e.Code(), host.messages};
        }
        auto wrote = [&](ResultKind k) {
            for (const auto& r : run.results)
                if (r.kind == k) return true;
            return false;
        };
        const bool done = wrote(ResultKind::Inverse) && (!dlg.m_bArithOr || wrote(ResultKind::Or)) &&
                          (!dlg.m_bArithAnd || wrote(ResultKind::And));
        if (!done) Stopped(host, in.path + ": the analysis did not complete");
    }
    const int w = run.used.width, h = run.used.height;
    Result r;
    r.planes["input"] = FloatsFrom(view.m_pInputFloats.data(), Shape(w, h));
    r.planes["coefficients"] = FloatsFrom(view.m_pCoefFloats.data(), Shape(w, h));
    r.planes["inverse"] = FloatsFrom(view.m_pInverseFloats.data(), Shape(w, h));
    for (const auto& rec : run.results) {
        const std::vector<uint8_t>& bytes = rec.kind == ResultKind::Forward   ? view.m_pCoefBytes
                                            : rec.kind == ResultKind::Inverse ? view.m_pInverseBytes
                                                                              : view.m_pArithBytes;
        r.pictures[ResultKindName(rec.kind)] = BytesFrom(bytes.data(), Shape(w, h));
        if (!folder.temporary) r.files.append(py::make_tuple(ResultKindName(rec.kind), rec.path));
    }
    r.mse = dlg.m_mse;
    r.psnr = dlg.m_psnrText;
    r.min = run.shownMin;
    r.max = run.shownMax;
    r.used = py::dict("image"_a = in.path, "width"_a = w, "height"_a = h, "N"_a = run.used.N, "Nt"_a = run.used.Nt,
                      "levels"_a = run.used.levels);
    r.messages = MessageList(host.messages);
    r.console = host.console;
    return r;
}

// ---- classic -----------------------------------------------------------------------

Result Classic(py::handle pictureOrPath, py::handle rawSize, py::handle outDir, const py::kwargs& settings) {
    Input in = InputOf(pictureOrPath, rawSize);
    if (static_cast<long long>(in.raw.width) * in.raw.height > kMaxGrayPixels)
        throw py::value_error("raw_size: picture too large");
    ParametersSettings dlg;
    ApplyInitialValues(dlg, in.path);
    ApplySettings(ClassicSettings(), dlg, settings, "classic");

    BindingHost host;
    ResultFolder folder;
    OpenFolder(folder, outDir, host);
    AnalysisViewState view;
    view.m_strSourceName = in.path;
    AppState state;
    state.currentImagePath = in.path;
    ClassicViewState classic;
    ClassicRun run(dlg, view, classic, state, host);
    run.resultDir = folder.path;
    run.rasterWidth = in.raw.width;
    run.rasterHeight = in.raw.height;
    run.keepPlanes = true;
    {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(FolderLock());
        try {
            OnClassicAnalysis(run);
        } catch (const FatalError& e) {
            throw StopError{e.what(), e.Code(), host.messages};
        }
        if (!run.completed) Stopped(host, in.path + ": the analysis did not complete");
    }
    const int w = run.width, h = run.height;
    Result r;
    r.planes["input"] = FloatsFrom(run.inputPlane.data(), Shape(w, h));
    r.planes["coefficients"] = FloatsFrom(run.coefficientPlane.data(), Shape(w, h));
    r.planes["inverse"] = FloatsFrom(run.rebuiltPlane.data(), Shape(w, h));
    for (const auto& rec : run.results) {
        r.pictures[ClassicResultKindName(rec.kind)] = BytesFrom(rec.pixels.data(), Shape(w, h));
        if (!folder.temporary) r.files.append(py::make_tuple(ClassicResultKindName(rec.kind), rec.path));
    }
    r.mse = dlg.m_mse;
    r.psnr = dlg.m_psnrText;
    r.min = view.m_fMin;
    r.max = view.m_fMax;
    r.used = py::dict("image"_a = in.path, "width"_a = w, "height"_a = h, "bank"_a = dlg.m_select,
                      "levels"_a = dlg.m_classicLevels);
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
    The values the run used (image, width, height, and N, Nt, levels or
    bank, levels).
messages : list of (str, str)
    Every message the run showed, as (caption, text), in order.
files : list of (str, str)
    (kind, path) of the result files when ``out_dir`` was given.
candidates : list or None
    The regions the diagnosis aid marks (classic), once available.
console : str
    Text the steps wrote to standard output.
)";

std::string AnalysisDoc(const char* head, const std::vector<Setting>& table, const char* tail) {
    return std::string(head) + SettingsDoc(table) + tail;
}

} // namespace

void BindAnalyses(py::module_& m) {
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
out_dir : str or os.PathLike, optional
    Keep the result files there (named as the program names them);
    without it they go to a temporary folder that is removed.
**settings
    The command line's options, "-" written "_"; None leaves a setting
    as it is:

)",
        LiftSettings(),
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
    m.def("lift", &Lift, liftDoc.c_str(), "picture_or_path"_a, py::kw_only(), "raw_size"_a = py::none(),
          "out_dir"_a = py::none());

    static const std::string classicDoc = AnalysisDoc(
        R"(The classical analysis, as "P&olicz i pokaz" runs it in a new window.

Exactly as ``dornakell-cli classic`` runs it.

Parameters
----------
picture_or_path : Picture, str or os.PathLike
    The picture (from ``read``) or the gray file (PGM, or RAW) to analyse.
raw_size : (int, int), optional
    Size of a RAW scan (default the picture's, else (512, 512)).
out_dir : str or os.PathLike, optional
    Keep the result files there; without it they go to a temporary
    folder that is removed.
**settings
    The command line's options, "-" written "_"; None leaves a setting
    as it is:

)",
        ClassicSettings(),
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
    m.def("classic", &Classic, classicDoc.c_str(), "picture_or_path"_a, py::kw_only(), "raw_size"_a = py::none(),
          "out_dir"_a = py::none());
}

} // namespace dornakell::python
