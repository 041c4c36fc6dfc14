#pragma once
// What the parts of the Python module share: the Host that keeps the core's
// messages while the interpreter lock is released, the conversion of array
// arguments (once, with the rule the docstrings state), and the errors.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "session/Host.h"

namespace dornakell::python {

namespace py = pybind11;

using Message = std::pair<std::string, std::string>;  // caption, text

// Collects what the core shows; nothing reaches Python until the lock is
// held again.
class BindingHost : public Host {
public:
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
        messages.emplace_back(caption, text);
        if (icon == MessageIcon::Stop) stops.push_back(text);
    }
    void OpenResult(const std::string& path) override { opened.push_back(path); }
    void SetProgress(int) override {}
    void RefreshDialog() override {}
    void ConsoleOut(const std::string& text) override { console += text; }

    std::vector<Message> messages;
    std::vector<std::string> stops;  // texts shown with the stop icon
    std::vector<std::string> opened;
    std::string console;
};

// A stop with the system's message: raised as dornakell.Error (code 1 like
// the command line's exit status unless given).
struct StopError {
    std::string text;
    int code = 1;
    std::vector<Message> messages;
};

// Raises the messages as Python warnings (category dornakell.Message);
// call with the lock held.
void WarnMessages(const BindingHost& host);
py::list MessageList(const std::vector<Message>& messages);

// A 2-D plane argument as float32, C order; `name` is the argument's name
// for the TypeError/ValueError.
struct PlaneArg {
    py::array_t<float, py::array::c_style> array;
    bool fresh = false;  // array is a new copy made by the conversion
    int width = 0, height = 0;
};
PlaneArg ToPlane(py::handle obj, const char* name);
// The plane's values in a new array the core may change (the caller's
// array is never changed).
py::array_t<float, py::array::c_style> WritableCopy(PlaneArg& plane);
// A new float32 array of that shape.
py::array_t<float, py::array::c_style> NewFloats(std::vector<py::ssize_t> shape);
py::array_t<float, py::array::c_style> FloatsFrom(const float* data, std::vector<py::ssize_t> shape);
py::array_t<uint8_t, py::array::c_style> BytesFrom(const uint8_t* data, std::vector<py::ssize_t> shape);
// Row pointers into a contiguous height x width block, as the lifting
// library addresses its planes.
std::vector<float*> Rows(float* data, int width, int height);

// A whole-number argument in lo ... hi (ValueError naming it otherwise).
int IntArg(py::handle value, const char* name, long long lo, long long hi);
double RealArg(py::handle value, const char* name, double lo, double hi);

// The calls that use the program's private temporary folder (gray bitmaps,
// aaa.pgm) run one at a time, as there is one such folder per process.
std::mutex& FolderLock();

// The parts of the module.
void BindLifting(py::module_& m);
void BindClassic(py::module_& m);
void BindPicture(py::module_& m);
void BindAnalyses(py::module_& m);
void BindEvaluation(py::module_& m);

} // namespace dornakell::python
