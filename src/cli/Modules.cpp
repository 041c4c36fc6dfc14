/*
 * Opens the DICOM decoders and the plots from shared libraries on first use, so a run that asks
 * for neither does not load them here. Get and Module go through OpenTable, which has Entry find
 * the library near the program and look up its entry function, then calls that function and checks
 * the table it returns. The outcome, good or bad, is kept for the rest of the process; a failure
 * comes back as null with its reason in why.
 */
#include "Modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "dicom/Codecs.h"
#include "plot/Module.h"

namespace dornakell::cli::modules {
namespace {

// The folder of the running program (symbolic links resolved), "" when the
// system does not say.
std::string ProgramFolder()
{
    char buf[PATH_MAX];
    // readlink adds no closing zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

} // namespace

// Writes through why without testing it, so it must point to a string; OpenTable passes one of its
// own.
void* Entry(const char* file, const char* entry, std::string* why)
{
    const std::string dir = ProgramFolder();
    if (dir.empty()) {
        *why = std::string(file) + " cannot be found: the program's own folder is unknown";
        return nullptr;
    }
    // DK_MODULE_SUBDIR is joined to its neighbours at compile time and so must be a string
    // literal. The program's own folder comes first.
    const std::vector<std::string> places = {dir + "/" + file, dir + "/" DK_MODULE_SUBDIR "/" + file};
    std::string tried;
    for (const std::string& place : places) {
        // Only a file that is not found lets the search go on; one that is there but does not load
        // or lacks the entry ends it with an error.
        if (::access(place.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + place;
            continue;
        }
        // RTLD_NOW: a module that lacks a symbol fails here, with the
        // loader's message, not in the middle of a command.
        void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = ::dlerror();
            *why = place + " cannot be loaded: " + (e ? e : "unknown error");
            return nullptr;
        }
        void* fn = ::dlsym(handle, entry);
        if (!fn) {
            *why = place + " is not this program's module (it has no " + entry + ")";
            return nullptr;
        }
        // The library stays open, because the function and the table it returns live in it.
        return fn;
    }
    *why = std::string(file) + " is missing (looked for " + tried + "); reinstall the program";
    return nullptr;
}

namespace {

// A module's table, opened once: T::size tells a module of another build.
template <class T>
const T* OpenTable(const char* file, const char* entry, const char* what, std::string* why)
{
    // Each T has its own set of these statics, so the decoders and the plots do not share a lock
    // or a result; two libraries with the same T would.
    static std::mutex lock;
    static const T* table = nullptr;
    static std::string failed;
    std::lock_guard<std::mutex> hold(lock);
    // A failure is remembered as well: later calls repeat its text and do not try to load again.
    if (!table && failed.empty()) {
        std::string e;
        // The cast is unchecked: the entry must take no arguments and return a pointer to T.
        auto fn = reinterpret_cast<const T* (*)()>(Entry(file, entry, &e));
        const T* t = fn ? fn() : nullptr;
        // e has text only when Entry failed, so a missing table or a size that differs gets the
        // other message.
        if (t && t->size == sizeof(T)) table = t;
        else failed = std::string(what) + ": " + (fn ? std::string(file) + " belongs to another build of the program" : e);
    }
    if (!table && why) *why = failed;
    return table;
}

} // namespace
} // namespace dornakell::cli::modules

// The program's own decoders and plots.
const dornakell::dicom::codecs::Table* dornakell::dicom::codecs::Get(std::string* why)
{
    // The last text opens the error, giving "the DICOM decoders cannot be loaded: " and then the
    // reason.
    return cli::modules::OpenTable<Table>("dornakell-dicom.so", "dornakell_dicom_codecs",
                                          "the DICOM decoders cannot be loaded", why);
}

const dornakell::plot::ModuleTable* dornakell::plot::Module(std::string* why)
{
    return cli::modules::OpenTable<ModuleTable>("dornakell-plot.so", "dornakell_plot_module",
                                                "the plots cannot be drawn", why);
}
