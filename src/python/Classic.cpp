// banks, dwt and idwt: the 42 filter banks and the classical transform.
#include <string>

#include "Binding.h"
#include "classic/ClassicWavelet.h"
#include "classic/FilterTable.h"

namespace dornakell::python {

using namespace pybind11::literals;

namespace {

// first is the position of taps[0], so first = -1 with three taps covers the positions -1, 0 and
// 1. The shape has a single entry, which makes the array one-dimensional.
py::dict Filter(const FirFilter& f) {
    py::dict d;
    d["first"] = f.first;
    d["taps"] = FloatsFrom(f.taps.data(), {static_cast<py::ssize_t>(f.taps.size())});
    return d;
}

// Builds new dicts on every call, so a caller who changes one does not alter the next call's list.
// The keys are what Python code relies on and must agree with the docstring.
py::list Banks() {
    py::list out;
    for (const auto& e : FilterTable::Get().Entries()) {
        py::dict d;
        d["number"] = e.number;
        d["list_text"] = e.listText;
        d["description"] = e.description;
        d["kind"] = e.bank.kind;
        d["analysis_low"] = Filter(e.bank.analysisLow);
        d["analysis_high"] = Filter(e.bank.analysisHigh);
        d["synthesis_low"] = Filter(e.bank.synthesisLow);
        d["synthesis_high"] = Filter(e.bank.synthesisHigh);
        out.append(d);
    }
    return out;
}

// The common body of dwt and idwt; name is the plane's argument name as Python sees it, so that
// errors mention "plane" or "coeffs" correctly.
py::array Transform(py::handle planeArg, const char* name, py::handle bankArg, py::handle levelsArg,
                    py::handle extensionArg, bool inverse) {
    // The cheap number checks come before the plane is converted, so a wrong bank or level fails
    // without that work.
    const int bank = IntArg(bankArg, "bank", 1, FilterTable::kCount);
    const int levels = IntArg(levelsArg, "levels", 0, 100);
    // None and -1 mean the same, the bank's own rule.
    const int extension = extensionArg.is_none() ? -1 : IntArg(extensionArg, "extension", -1, 1);
    PlaneArg in = ToPlane(planeArg, name);
    auto out = NewFloats({in.height, in.width});
    // Pointers and sizes are fetched while the interpreter lock is held, so the block below works
    // on plain memory. in and out keep the arrays alive until the function returns.
    const float* src = in.array.data();
    float* dst = out.mutable_data();
    const int w = in.width, h = in.height;
    // Declared outside the block because its messages are needed after the engine is gone.
    BindingHost host;
    {
        py::gil_scoped_release release;
        // The engine is local to the call, and bank is the number counted from 1, not a list
        // position.
        ClassicWavelet engine(FilterTable::Get().Bank(bank), &host);
        if (inverse) engine.Inverse(src, dst, w, h, levels, extension);
        else engine.Forward(src, dst, w, h, levels, extension);
    }
    // Raises Python warnings, so it must stay after the block, with the interpreter lock held
    // again.
    WarnMessages(host);
    return out;
}

const char* kBanksDoc = R"(The 42 filter banks of the classical transform.

Returns
-------
list of dict
    In table order, each ``number`` (1 ... 42), ``list_text``,
    ``description``, ``kind`` (0 periodic extension, 1 symmetric, 2
    symmetric built from the analysis high-pass) and the four filters
    ``analysis_low``, ``analysis_high``, ``synthesis_low``,
    ``synthesis_high``, each ``{"first": int, "taps": float32 array}``
    (taps at positions first, first + 1, ...).
)";

const char* kDwtDoc = R"(The classical filter-bank wavelet transform of a plane (forward).

Parameters
----------
plane : array_like, shape (height, width)
    The values; converted once to float32 in C order (see the module's
    help for the rule). It is not changed.
bank : int
    The filter bank's number, 1 ... 42 (see ``banks()``).
levels : int
    Levels, 0 ... 100 (0 copies).
extension : int or None, optional
    None or -1 the bank's own rule, 0 periodic, 1 symmetric.

Returns
-------
numpy.ndarray of float32, shape (height, width)
    The coefficients (Mallat layout, low half of each line first),
    exactly as ``dornakell-cli dwt`` writes them.
)";

const char* kIdwtDoc = R"(The inverse classical filter-bank wavelet transform.

Parameters
----------
coeffs : array_like, shape (height, width)
    Coefficients as ``dwt`` returns them (converted once to float32 in C
    order; not changed).
bank, levels, extension
    As for ``dwt``; they must be the values of the forward transform.

Returns
-------
numpy.ndarray of float32, shape (height, width)
    The rebuilt plane.
)";

} // namespace

void BindClassic(py::module_& m) {
    m.def("banks", &Banks, kBanksDoc);
    // The lambda fixes the argument name and the direction, leaving Python with only the four
    // arguments it should see.
    m.def(
        "dwt",
        [](py::handle plane, py::handle bank, py::handle levels, py::handle extension) {
            return Transform(plane, "plane", bank, levels, extension, false);
        },
        kDwtDoc, "plane"_a, "bank"_a, "levels"_a, "extension"_a = py::none());
    m.def(
        "idwt",
        [](py::handle coeffs, py::handle bank, py::handle levels, py::handle extension) {
            return Transform(coeffs, "coeffs", bank, levels, extension, true);
        },
        kIdwtDoc, "coeffs"_a, "bank"_a, "levels"_a, "extension"_a = py::none());
}

} // namespace dornakell::python
