// lifting_coefficients, flwt and iflwt: the lifting library's weights and
// transform on NumPy planes, with the command line's defaults and ranges.
#include <string>

#include "Binding.h"
#include "lifting/Coefficients.h"
#include "lifting/LiftContext.h"
#include "lifting/Levels.h"
#include "lifting/Transform.h"

namespace dornakell::python {

using namespace pybind11::literals;

namespace {

// Exposes the lifting weights and the forward and inverse transform to Python. Coefficients fills
// a LiftContext for one image size and copies its weight tables into new arrays; Transform lays
// row pointers over an array of its own and lets the library work in place. Both check their
// numbers first, run the library with the interpreter lock released, and turn the messages
// gathered in a BindingHost into warnings once the lock is back. The context lives for a single
// call, so it carries no weights over to the next.
py::array_t<float, py::array::c_style> Matrix(float** m, int rows, int cols) {
    auto out = NewFloats({rows, cols});
    float* d = out.mutable_data();
    // The table is an array of row pointers, while NumPy wants one block, row after row: with 3
    // columns, m[1][2] lands at 1 * 3 + 2 = 5.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) d[static_cast<size_t>(r) * cols + c] = m[r][c];
    return out;
}

// The range is checked in double before the value is narrowed to float, and NaN is refused with
// it.
float Trackbar(py::handle v, const char* name) { return static_cast<float>(RealArg(v, name, 0, 2)); }

// Works from the size alone, without a plane, so 65536 x 65536 is accepted here although ToPlane
// would refuse an array of that size.
py::dict Coefficients(py::handle widthArg, py::handle heightArg, py::handle NArg, py::handle NtArg,
                      py::handle levelsArg, py::handle startArg, py::handle spacingArg, py::handle valueArg) {
    const int width = IntArg(widthArg, "width", 1, 65536);
    const int height = IntArg(heightArg, "height", 1, 65536);
    const int N = IntArg(NArg, "N", 0, 20);
    const int Nt = IntArg(NtArg, "Nt", 0, 100);
    // None stands for 4 here. Transform has no such case and refuses None, since IntArg wants an
    // integer.
    const int levels = levelsArg.is_none() ? 4 : IntArg(levelsArg, "levels", 0, 1000);
    BindingHost host;
    lifting::LiftContext lift(&host);
    // The tuning values must be in the context before GetDual and GetReal run, as lift is what
    // carries them into those calls.
    lift.tuning.filterStart = Trackbar(startArg, "filter_start");
    lift.tuning.filterSpacing = Trackbar(spacingArg, "filter_spacing");
    lift.tuning.filterValue = Trackbar(valueArg, "filter_value");
    {
        py::gil_scoped_release release;
        lifting::GetDual(lift, width, height, N, Nt, false, levels);
        lifting::GetReal(lift, width, height, N, Nt, false, levels);
    }
    // Needs the interpreter lock, hence after the block. If a warning filter turns a message into
    // an exception, the call ends here and returns no dict.
    WarnMessages(host);
    py::dict out;
    // A table that is null becomes an empty array, so the dict has the same keys either way. The
    // arrays are copies, because the context ends with this call.
    out["filter_vector"] = lift.filter ? FloatsFrom(lift.filter, {lift.filterLength}) : NewFloats({0});
    out["levels_x"] = lifting::LiftLevelCount(width, N, Nt, levels);
    out["levels_y"] = lifting::LiftLevelCount(height, N, Nt, levels);
    out["row_coef"] = lift.rowCoef ? Matrix(lift.rowCoef, lift.rowCoefRows, lift.rowCoefCols) : NewFloats({0, 0});
    out["col_coef"] = lift.colCoef ? Matrix(lift.colCoef, lift.colCoefRows, lift.colCoefCols) : NewFloats({0, 0});
    return out;
}

// One body for flwt and iflwt. name is the Python argument's name for error messages, and the
// returned array is the one the library worked in.
py::array Transform(py::handle planeArg, const char* name, py::handle NArg, py::handle NtArg,
                    py::handle levelsArg, bool mallat, bool inverse) {
    int N = IntArg(NArg, "N", 0, 20);
    int Nt = IntArg(NtArg, "Nt", 0, 100);
    const int levels = IntArg(levelsArg, "levels", 0, 1000);
    PlaneArg in = ToPlane(planeArg, name);
    // The library overwrites its input, so it must not get the caller's memory. WritableCopy
    // copies unless ToPlane has already made a converted array.
    auto out = WritableCopy(in);
    const int w = in.width, h = in.height;
    // The pipeline's rule: an odd N means N = Nt = 1, an odd Nt then N = 1;
    // N = 1 runs the Haar transform.
    if (N % 2 != 0) Nt = 1;
    // Uses the Nt that the line above may have changed: N = 3, Nt = 4 becomes Nt = 1 and then N =
    // 1; N = 2, Nt = 3 becomes N = 1 and keeps Nt = 3; N = 2, Nt = 4 stays. With the two lines
    // swapped, the first case would end with N = 3.
    if (Nt % 2 != 0) N = 1;
    const bool haar = N % 2 != 0;
    BindingHost host;
    float* data = out.mutable_data();
    {
        py::gil_scoped_release release;
        // These pointers lead into out's memory, so rows and out must both outlive the library
        // calls.
        std::vector<float*> rows = Rows(data, w, h);
        float** plane = rows.data();
        lifting::LiftContext lift(&host);
        // FLWT2D is given the context with the weights prepared here for this size. HaarFLWT2D
        // takes no context, so the Haar case skips both calls.
        if (!haar) {
            lifting::GetDual(lift, w, h, N, Nt, false, levels);
            lifting::GetReal(lift, w, h, N, Nt, false, levels);
        }
        if (!inverse) {
            if (haar) lifting::HaarFLWT2D(plane, w, h, levels, false);
            else lifting::FLWT2D(lift, plane, w, h, N, Nt, levels, false);
            if (mallat) lifting::MallatReorder2D(plane, w, h, N, Nt, levels, false);
        } else {
            // The mirror image of the forward branch: reordering is the last step there and the
            // first one here, since the inverse transform works on the interleaved layout.
            if (mallat) lifting::MallatReorder2D(plane, w, h, N, Nt, levels, true);
            if (haar) lifting::HaarFLWT2D(plane, w, h, levels, true);
            else lifting::FLWT2D(lift, plane, w, h, N, Nt, levels, true);
        }
    }
    WarnMessages(host);
    return out;
}

const char* kCoefficientsDoc = R"(The lifting weights for an image size (GetDual, then GetReal).

Parameters
----------
width, height : int
    The image size, 1 ... 65536.
N : int
    Vanishing moments of the dual wavelet (prediction), 0 ... 20.
Nt : int
    Vanishing moments of the real wavelet (update), 0 ... 100.
levels : int, optional
    Most levels, 0 ... 1000; None means 4 (the transform's default).
filter_start, filter_spacing, filter_value : float, optional
    The dialog's tuning values s1, s2, s3 (0 ... 2, default 1).

Returns
-------
dict
    ``filter_vector`` (float32, N*(N/2+1) values in storage order),
    ``levels_x``, ``levels_y`` (int), ``row_coef`` and ``col_coef``
    (float32, one row per level, coarsest first, each its full length).

Raises
------
dornakell.Error
    A fatal error of the lifting library (e.g. ``Nt=0``), with its code.
)";

const char* kFlwtDoc = R"(The fast lifting wavelet transform of a plane (forward).

Parameters
----------
plane : array_like, shape (height, width)
    The values; converted once to float32 in C order (see the module's
    help for the rule). It is not changed.
N : int, optional
    Vanishing moments of the dual wavelet, 0 ... 20 (default 2).
Nt : int, optional
    Vanishing moments of the real wavelet, 0 ... 100 (default 4).
levels : int, optional
    Most levels, 0 ... 1000 (default 4).
mallat : bool, optional
    Return the coefficients in Mallat layout instead of interleaved
    (coarse samples at even positions).

Returns
-------
numpy.ndarray of float32, shape (height, width)
    The coefficients, exactly as ``dornakell-cli flwt`` writes them.

Notes
-----
As in the analysis, an odd N means N = Nt = 1 and an odd Nt then N = 1;
N = 1 runs the Haar transform.
)";

const char* kIflwtDoc = R"(The inverse fast lifting wavelet transform.

Parameters
----------
coeffs : array_like, shape (height, width)
    Coefficients as ``flwt`` returns them (converted once to float32 in C
    order; not changed).
N, Nt, levels, mallat
    As for ``flwt``; they must be the values of the forward transform.

Returns
-------
numpy.ndarray of float32, shape (height, width)
    The rebuilt plane.
)";

} // namespace

void BindLifting(py::module_& m) {
    m.def("lifting_coefficients", &Coefficients, kCoefficientsDoc, "width"_a, "height"_a, "N"_a, "Nt"_a,
          "levels"_a = py::none(), py::kw_only(), "filter_start"_a = 1.0, "filter_spacing"_a = 1.0,
          "filter_value"_a = 1.0);
    // The handles arrive unconverted, so ToPlane and IntArg do the checking and word the errors;
    // mallat is converted to bool by pybind11.
    m.def(
        "flwt",
        [](py::handle plane, py::handle N, py::handle Nt, py::handle levels, bool mallat) {
            return Transform(plane, "plane", N, Nt, levels, mallat, false);
        },
        kFlwtDoc, "plane"_a, "N"_a = 2, "Nt"_a = 4, "levels"_a = 4, "mallat"_a = false);
    // The defaults equal those of flwt, so iflwt(flwt(a)) matches without further arguments. A
    // caller who changes one must pass it to both, as the array carries no record of it.
    m.def(
        "iflwt",
        [](py::handle coeffs, py::handle N, py::handle Nt, py::handle levels, bool mallat) {
            return Transform(coeffs, "coeffs", N, Nt, levels, mallat, true);
        },
        kIflwtDoc, "coeffs"_a, "N"_a = 2, "Nt"_a = 4, "levels"_a = 4, "mallat"_a = false);
}

} // namespace dornakell::python
