// The module dornakell: its docstring, dornakell.Error, the warning class
// and the helpers every part uses.
#include <pybind11/eval.h>

#include <cstring>
#include <limits>

#include "Binding.h"
#include "lifting/support/ImgMem.h"
#include "session/FatalError.h"

namespace dornakell::python {

using namespace pybind11::literals;

namespace {

// Sets up the Python module and holds the conversions its bindings share. The init code creates
// two Python classes from source text, keeps them in g_error and g_message, installs the exception
// translator and then lets the parts add their functions. Planes enter through ToPlane and numbers
// through IntArg and RealArg. A StopError or FatalError thrown in a binding reaches the
// translator, which raises g_error, while WarnMessages turns messages into warnings of g_message.
// Both globals must therefore be set before a bound function can run.
py::object g_error;    // dornakell.Error
py::object g_message;  // dornakell.Message

const char* kModuleDoc = R"(Dornakell's core for NumPy: wavelet analysis of mammograms.

Every function converts its arrays and calls the same core library as the
desktop program and ``dornakell-cli``, so it gets exactly their numbers.

Arrays
------
Planes go in and come out as 2-D ``numpy.float32`` arrays in C order,
shape ``(height, width)``, row 0 at the top. Any other real dtype (bool,
integers, float16, float64) or layout is converted once with
``numpy.ascontiguousarray(a, dtype=numpy.float32)`` (float64 rounds to the
nearest float32); complex, object and text arrays raise ``TypeError``, a
shape that is not 2-D (or is empty) raises ``ValueError``. Input arrays are
never changed.

Errors
------
``dornakell.Error`` carries the system's message (``.text``, also
``str(e)``) and code (``.code``): a fatal error of the lifting library or
of the PGM reader has its own code, every other stop code 1, as the
command line's exit status. Wrong arguments raise ``TypeError`` or
``ValueError`` naming the argument. Message boxes of the plain transforms
become warnings of category ``dornakell.Message``.

Threads
-------
The interpreter lock is released around every core call, so transforms
in several Python threads run at once. Each call uses the kernels'
threads as ``DORNAKELL_THREADS`` says (read at each call, as for the
command line; unset means one per core). ``read``, ``lift`` and
``classic`` go through the program's private temporary folder and run one
at a time.
)";

// RaiseError calls Error with text, code and messages in this order, so __init__ and that call
// have to change together.
const char* kErrorClass = R"(
class Error(Exception):
    """A stop of the core with the system's message.

    Attributes
    ----------
    code : int
        The library's own code for its fatal errors, else 1 (as the
        command line's exit status).
    text : str
        The message, exactly as the system shows it.
    messages : list of (str, str)
        Every message shown before the stop, as (caption, text).
    """

    def __init__(self, text, code=1, messages=()):
        super().__init__(text)
        self.text = text
        self.code = code
        self.messages = list(messages)


class Message(UserWarning):
    """A message box the core showed during a plain transform."""
)";

// Builds the complete exception object first, so that code and messages are on it as attributes,
// then sets it as the Python error and throws error_already_set to carry it out. Needs the
// interpreter lock.
[[noreturn]] void RaiseError(const std::string& text, int code, const std::vector<Message>& messages) {
    py::object e = g_error(py::str(text), code, MessageList(messages));
    PyErr_SetObject(g_error.ptr(), e.ptr());
    throw py::error_already_set();
}

} // namespace

void WarnMessages(const BindingHost& host) {
    for (const auto& [caption, text] : host.messages) {
        const std::string line = caption.empty() ? text : caption + ": " + text;
        // A nonzero return means that a warning filter made the warning an error. The Python
        // exception is already set and is passed on, and the remaining messages are dropped.
        if (PyErr_WarnEx(g_message.ptr(), line.c_str(), 2) != 0) throw py::error_already_set();
    }
}

py::list MessageList(const std::vector<Message>& messages) {
    py::list out;
    for (const auto& [caption, text] : messages) out.append(py::make_tuple(caption, text));
    return out;
}

// The checks go from kind through dimensions to size, and the conversion to float32 comes last, so
// a refused array costs no conversion.
PlaneArg ToPlane(py::handle obj, const char* name) {
    py::module_ np = py::module_::import("numpy");
    py::array a;
    try {
        a = np.attr("asarray")(obj);
    } catch (py::error_already_set&) {
        throw py::type_error(std::string(name) + ": expected an array of numbers");
    }
    const char kind = a.dtype().kind();
    // NumPy's kind letters: b is bool, i and u are integers, f is floating point. Complex, object
    // and text arrays have other letters and stop here.
    if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f')
        throw py::type_error(std::string(name) + ": expected a real-valued array, got dtype " +
                             py::str(a.dtype()).cast<std::string>());
    if (a.ndim() != 2)
        throw py::value_error(std::string(name) + ": expected a 2-D array (height, width), got shape " +
                              py::str(a.attr("shape")).cast<std::string>());
    const py::ssize_t h = a.shape(0), w = a.shape(1);
    if (h < 1 || w < 1) throw py::value_error(std::string(name) + ": the array is empty");
    // The product is formed in size_t, as an int would overflow for large sides. A plane can keep
    // the side limit and still be too large: 65536 x 2048 is already 2^27 values.
    if (h > 65536 || w > 65536 || static_cast<size_t>(h) * static_cast<size_t>(w) > lifting::kMaxImageFloats)
        throw py::value_error(std::string(name) + ": " + std::to_string(w) + " x " + std::to_string(h) +
                              " is too large (at most 65536 a side and 2^27 values)");
    PlaneArg p;
    p.array = np.attr("ascontiguousarray")(a, "dtype"_a = np.attr("float32"));
    // ascontiguousarray returns its argument itself when that is float32 in C order already, and
    // the memory may then be the caller's. A different object is a converted copy that may be
    // overwritten.
    p.fresh = p.array.ptr() != a.ptr();
    p.width = static_cast<int>(w);
    p.height = static_cast<int>(h);
    return p;
}

// Hands a fresh, writeable array on as it is, so a float64 input is copied once and not twice;
// plane.array then shares its memory with the result.
py::array_t<float, py::array::c_style> WritableCopy(PlaneArg& plane) {
    if (plane.fresh && plane.array.writeable()) return plane.array;
    py::array_t<float, py::array::c_style> out = NewFloats({plane.height, plane.width});
    float* dst = out.mutable_data();
    const float* src = plane.array.data();
    const size_t bytes = static_cast<size_t>(plane.width) * static_cast<size_t>(plane.height) * sizeof(float);
    py::gil_scoped_release release;  // both arrays are held; the copy needs no interpreter
    std::memcpy(dst, src, bytes);
    return out;
}

py::array_t<float, py::array::c_style> NewFloats(std::vector<py::ssize_t> shape) {
    return py::array_t<float, py::array::c_style>(shape);
}

// data must hold as many floats as the shape multiplies out to. With an empty shape it is not
// read. The result is a copy and does not depend on data afterwards.
py::array_t<float, py::array::c_style> FloatsFrom(const float* data, std::vector<py::ssize_t> shape) {
    auto out = NewFloats(shape);
    if (out.size() > 0) std::memcpy(out.mutable_data(), data, static_cast<size_t>(out.size()) * sizeof(float));
    return out;
}

py::array_t<uint8_t, py::array::c_style> BytesFrom(const uint8_t* data, std::vector<py::ssize_t> shape) {
    py::array_t<uint8_t, py::array::c_style> out(shape);
    if (out.size() > 0) std::memcpy(out.mutable_data(), data, static_cast<size_t>(out.size()));
    return out;
}

// Copies nothing: rows[r] points at data + r * width and is valid as long as data is.
std::vector<float*> Rows(float* data, int width, int height) {
    std::vector<float*> rows(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r) rows[static_cast<size_t>(r)] = data + static_cast<size_t>(r) * width;
    return rows;
}

// Takes Python ints and objects with __index__, such as NumPy integers, but not bool, which Python
// counts as an int, nor floats such as 4.0. lo and hi must fit in an int, since the checked value
// is narrowed to one.
int IntArg(py::handle value, const char* name, long long lo, long long hi) {
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        throw py::type_error(std::string(name) + ": expected an integer, got " +
                             py::str(py::type::of(value).attr("__name__")).cast<std::string>());
    long long v;
    try {
        v = py::int_(py::reinterpret_borrow<py::object>(value)).cast<long long>();
    } catch (py::cast_error&) {
        // An integer that does not fit, such as 2**70, becomes the largest long long and so lies
        // above hi; the range error then prints the caller's own number.
        v = std::numeric_limits<long long>::max();
    }
    if (v < lo || v > hi)
        throw py::value_error(std::string(name) + ": " + py::str(value).cast<std::string>() + " is outside " +
                              std::to_string(lo) + " ... " + std::to_string(hi));
    return static_cast<int>(v);
}

// Wider than IntArg: floats, integers and objects with __float__ pass, while bool and text such as
// "1.5" do not.
double RealArg(py::handle value, const char* name, double lo, double hi) {
    if (PyBool_Check(value.ptr()) || !(PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr()) ||
                                       py::hasattr(value, "__float__")))
        throw py::type_error(std::string(name) + ": expected a number, got " +
                             py::str(py::type::of(value).attr("__name__")).cast<std::string>());
    const double v = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
    // Both comparisons are false for NaN, so the negated form refuses it where v < lo || v > hi
    // would let it through.
    if (!(v >= lo && v <= hi))
        throw py::value_error(std::string(name) + ": " + py::str(value).cast<std::string>() + " is outside " +
                              py::str(py::float_(lo)).cast<std::string>() + " ... " +
                              py::str(py::float_(hi)).cast<std::string>());
    return v;
}

// One mutex for the whole process. Take it after releasing the interpreter lock, as Read does;
// waiting here with that lock held could block the thread that has the mutex.
std::mutex& FolderLock() {
    static std::mutex lock;
    return lock;
}

} // namespace dornakell::python

using namespace dornakell::python;

PYBIND11_MODULE(dornakell, m) {
    m.doc() = kModuleDoc;
    m.attr("__version__") = DORNAKELL_VERSION;
    py::dict ns;
    // A class takes its __module__ from __name__ in the namespace it is executed in, so tracebacks
    // show dornakell.Error.
    ns["__name__"] = "dornakell";
    py::exec(kErrorClass, ns);
    g_error = ns["Error"];
    g_message = ns["Message"];
    m.attr("Error") = g_error;
    m.attr("Message") = g_message;

    // Rethrows to find the type. What leaves the lambda, be it RaiseError's error_already_set or
    // an exception of another type, goes on to pybind11's next translator, so type_error and
    // value_error still become TypeError and ValueError.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const StopError& e) {
            RaiseError(e.text, e.code, e.messages);
        } catch (const dornakell::FatalError& e) {
            RaiseError(e.what(), e.Code(), {});
        }
    });

    BindLifting(m);
    BindClassic(m);
    BindPicture(m);
    BindAnalyses(m);
    BindEvaluation(m);
}
