#pragma once
// What lift() and classic() give back, and the candidate regions in their
// Python form (evaluate() takes them back).
#include <string>
#include <vector>

#include "Binding.h"
#include "evaluation/Candidates.h"

namespace dornakell::python {

struct Result {
    py::dict planes, pictures, used;
    float mse = 0, min = 0, max = 0;
    std::string psnr;
    py::list messages, files;
    py::object candidates = py::none();
    std::string console;
};

py::list CandidateList(const std::vector<evaluation::Candidate>& candidates);

} // namespace dornakell::python
