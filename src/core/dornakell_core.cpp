// The core library is the union of its modules (see src/core/*/CMakeLists.txt).
namespace dornakell { const char* CoreVersion() { return "0.1.0"; } }
