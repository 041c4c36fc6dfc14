// evaluate(): the FROC evaluation of the diagnosis aid's regions against a
// truth file, as the command line's evaluate computes it.
#include <set>
#include <stdexcept>

#include "Binding.h"
#include "Result.h"
#include "evaluation/Froc.h"
#include "evaluation/Truth.h"

namespace dornakell::python {

using namespace pybind11::literals;

// Turns a Python call into an FROC evaluation and its result back into Python dicts. Evaluate
// checks its arguments under the interpreter lock and copies them into plain C++ values, with
// CandidatesOf bringing a Result, a dict or a file path to one CandidateFile form. It then
// releases the lock, reads the truth, narrows it to the wanted classes and computes, so nothing in
// that stretch may touch a Python object. Failures of the core leave as StopError, wrong arguments
// as TypeError or ValueError. CandidateList goes the opposite way, from regions to dicts with the
// keys FromDict reads.
py::list CandidateList(const std::vector<evaluation::Candidate>& candidates) {
    py::list out;
    for (const auto& c : candidates)
        out.append(py::dict("x"_a = c.x, "y"_a = c.y, "x1"_a = c.x1, "y1"_a = c.y1, "x2"_a = c.x2, "y2"_a = c.y2,
                            "area"_a = c.area, "score"_a = c.score));
    return out;
}

namespace {

// Accepts what os.fspath accepts and then insists on text, so a pathlib.Path works while bytes,
// which fspath passes through, is refused. name opens the error message and tells the caller which
// argument was wrong.
std::string PathText(py::handle obj, const char* name) {
    py::object fs;
    try {
        fs = py::module_::import("os").attr("fspath")(obj);
    } catch (py::error_already_set&) {
        throw py::type_error(std::string(name) + ": expected a str or os.PathLike");
    }
    if (!py::isinstance<py::str>(fs)) throw py::type_error(std::string(name) + ": expected a str or os.PathLike");
    return fs.cast<std::string>();
}

// {"image", "width", "height", "candidates": [...]}, as a candidate file holds it.
evaluation::CandidateFile FromDict(py::handle image, py::handle width, py::handle height, py::handle list) {
    evaluation::CandidateFile f;
    f.image = PathText(image, "candidates: image");
    f.width = IntArg(width, "candidates: width", 0, 1 << 30);
    f.height = IntArg(height, "candidates: height", 0, 1 << 30);
    if (!py::isinstance<py::sequence>(list)) throw py::type_error("candidates: expected a list of regions");
    for (py::handle item : list) {
        if (!py::isinstance<py::dict>(item)) throw py::type_error("candidates: a region is a dict");
        py::dict d = py::reinterpret_borrow<py::dict>(item);
        evaluation::Candidate c;
        // x, y and score are required and tested first, so a missing one is reported by name and
        // not as a bare KeyError from the lookups below.
        for (const char* key : {"x", "y", "score"})
            if (!d.contains(key)) throw py::value_error(std::string("candidates: a region without \"") + key + "\"");
        c.x = RealArg(d["x"], "candidates: x", -1e12, 1e12);
        c.y = RealArg(d["y"], "candidates: y", -1e12, 1e12);
        // The bounds are wide but finite, so RealArg refuses infinities and NaN and none gets into
        // a score.
        c.score = RealArg(d["score"], "candidates: score", -1e300, 1e300);
        // The box corners and the area are optional; a key left out keeps the value a new
        // Candidate starts with. Limits of 2^30 fit in the int that IntArg returns.
        if (d.contains("x1")) c.x1 = IntArg(d["x1"], "candidates: x1", -(1LL << 30), 1LL << 30);
        if (d.contains("y1")) c.y1 = IntArg(d["y1"], "candidates: y1", -(1LL << 30), 1LL << 30);
        if (d.contains("x2")) c.x2 = IntArg(d["x2"], "candidates: x2", -(1LL << 30), 1LL << 30);
        if (d.contains("y2")) c.y2 = IntArg(d["y2"], "candidates: y2", -(1LL << 30), 1LL << 30);
        if (d.contains("area")) c.area = IntArg(d["area"], "candidates: area", 0, 1LL << 30);
        f.candidates.push_back(c);
    }
    return f;
}

// Tries a Result, then a dict, and takes whatever remains as a path, so an entry of a wrong type
// is reported by PathText. Both in-memory forms go through FromDict and meet the same range
// checks.
evaluation::CandidateFile CandidatesOf(py::handle item) {
    if (py::isinstance<Result>(item)) {
        const Result& r = item.cast<const Result&>();
        // Without this test FromDict would ask for a list of regions and hide the real cause.
        if (r.candidates.is_none()) throw py::value_error("candidates: a lift() result has no candidates");
        return FromDict(r.used["image"], r.used["width"], r.used["height"], r.candidates);
    }
    if (py::isinstance<py::dict>(item)) {
        py::dict d = py::reinterpret_borrow<py::dict>(item);
        for (const char* key : {"image", "width", "height", "candidates"})
            if (!d.contains(key)) throw py::value_error(std::string("candidates: a dict without \"") + key + "\"");
        return FromDict(d["image"], d["width"], d["height"], d["candidates"]);
    }
    const std::string path = PathText(item, "candidates");
    evaluation::CandidateFile f;
    std::string error;
    bool ok;
    {
        // path, f and error are plain C++ objects, so the file can be read without the interpreter
        // lock.
        py::gil_scoped_release release;
        ok = evaluation::ReadCandidateFile(path, f, &error);
    }
    if (!ok) throw StopError{"candidate file " + error, 1, {}};
    return f;
}

// Arguments are handled in the order truth, candidates, fp_rates, classes. Candidate files are
// read on the way, so an unreadable one is reported before a wrong rate and before the truth file
// is opened.
py::dict Evaluate(py::handle truthArg, py::handle candidatesArg, py::handle ratesArg, py::handle classesArg) {
    const std::string truthPath = PathText(truthArg, "truth");
    // A str is a sequence to Python and needs its own refusal; otherwise a single path would be
    // taken apart into one-letter file names. A generator fails here too, as it is no sequence.
    if (py::isinstance<py::str>(candidatesArg) || !py::isinstance<py::sequence>(candidatesArg) ||
        py::isinstance<Result>(candidatesArg))
        throw py::type_error("candidates: expected a list of classic() results, candidate files or dicts");
    std::vector<evaluation::CandidateFile> files;
    for (py::handle item : candidatesArg) files.push_back(CandidatesOf(item));
    if (files.empty()) throw py::value_error("candidates: the list is empty");
    std::vector<double> rates;
    if (!py::isinstance<py::sequence>(ratesArg) || py::isinstance<py::str>(ratesArg))
        throw py::type_error("fp_rates: expected a sequence of numbers");
    // Rates keep the caller's order and duplicates. Zero is allowed, negative numbers and NaN are
    // not.
    for (py::handle r : ratesArg) rates.push_back(RealArg(r, "fp_rates", 0, 1e9));
    if (rates.empty()) throw py::value_error("fp_rates: expected numbers such as (0.5, 1, 2, 4)");
    std::set<std::string> classes;
    // None leaves the set empty, which further down means no filtering. An empty sequence is
    // therefore an error, as it would otherwise keep every lesion.
    if (!classesArg.is_none()) {
        if (py::isinstance<py::str>(classesArg) || !py::isinstance<py::sequence>(classesArg))
            throw py::type_error("classes: expected a sequence of names such as ('CALC', 'CIRC')");
        // Items go through str(), so the number 1 becomes the label "1"; the set drops repeated
        // names.
        for (py::handle c : classesArg) classes.insert(py::str(c).cast<std::string>());
        if (classes.empty()) throw py::value_error("classes: expected names such as ('CALC', 'CIRC')");
    }

    evaluation::FrocResult r;
    {
        // An exception thrown in this block unwinds through release, which takes the interpreter
        // lock back before pybind11 builds the Python error.
        py::gil_scoped_release release;
        evaluation::TruthSet truth;
        try {
            truth = evaluation::ReadTruth(truthPath);
        } catch (const evaluation::TruthError& e) {
            throw StopError{e.what(), 1, {}};
        }
        // Filtering has to come before the evaluation, so that EvaluateFroc is given the kept
        // lesions alone.
        if (!classes.empty()) truth.KeepLabels(classes);
        try {
            r = evaluation::EvaluateFroc(truth, files, rates);
        } catch (const std::invalid_argument& e) {
            throw StopError{e.what(), 1, {}};
        }
    }
    py::dict out;
    out["truth"] = truthPath;
    out["images"] = r.images;
    out["lesions"] = r.lesions;
    out["unlocalised"] = r.unlocalised;
    out["candidates"] = r.candidates;
    py::list froc, at, perImage;
    for (const auto& p : r.froc)
        froc.append(py::dict("threshold"_a = p.threshold, "fpi"_a = p.fpi, "sensitivity"_a = p.sensitivity));
    for (const auto& a : r.at) at.append(py::dict("fpi"_a = a.fpi, "sensitivity"_a = a.sensitivity));
    for (const auto& row : r.perImage)
        perImage.append(py::dict("image"_a = row.image, "lesions"_a = row.lesions, "found"_a = row.found,
                                 "false_positives"_a = row.falsePositives));
    out["froc"] = froc;
    out["at"] = at;
    out["per_image"] = perImage;
    return out;
}

const char* kEvaluateDoc = R"(The FROC evaluation of the diagnosis aid's regions against a truth file.

The same computation as ``dornakell-cli evaluate``.

Parameters
----------
truth : str or os.PathLike
    The truth: the MIAS ``Info.txt`` layout, a CSV
    (``image,x,y,radius[,label]``, ``image,x1,y1,x2,y2[,label]`` or
    ``image,mask[,label]``) or a folder of mask pictures.
candidates : sequence
    One entry per image: a ``classic()`` Result, a candidate file
    (``classic --candidates``) or a dict ``{"image", "width", "height",
    "candidates": [{"x", "y", "score", ...}]}``. Images are matched to the
    truth by their file name without extension.
fp_rates : sequence of float, optional
    The false positives per image at which to read the sensitivity.
classes : sequence of str, optional
    Keep only lesions of these classes (MIAS) or labels (CSV).

Returns
-------
dict
    ``images``, ``lesions``, ``unlocalised``, ``candidates``, ``froc``
    (``[{"threshold", "fpi", "sensitivity"}]``, one point per distinct
    score, highest first), ``at`` (``[{"fpi", "sensitivity"}]`` for each
    rate) and ``per_image`` (``[{"image", "lesions", "found",
    "false_positives"}]`` at the lowest threshold).

Raises
------
dornakell.Error
    A truth or candidate file that cannot be read, or two entries of one
    image (code 1).
)";

} // namespace

void BindEvaluation(py::module_& m) {
    // fp_rates may be passed by position, classes by keyword only. The defaults go through the
    // same checks in Evaluate as a caller's values.
    m.def("evaluate", &Evaluate, kEvaluateDoc, "truth"_a, "candidates"_a,
          "fp_rates"_a = py::make_tuple(0.5, 1, 2, 4), py::kw_only(), "classes"_a = py::none());
}

} // namespace dornakell::python
