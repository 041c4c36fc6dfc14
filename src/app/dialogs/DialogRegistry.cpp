/*
 * Keeps a map from dialog id to runner, filled by static registrars and searched by FindDialog,
 * beside the one prompter shared by the dialogs.
 */
#include "dialogs/DialogRegistry.h"

#include <cstdio>
#include <map>

namespace {
// A static inside the function is built on first use, so registrars in other source files can run
// in any order.
std::map<int, DialogRunner>& Registry() {
    static std::map<int, DialogRunner> registry;
    return registry;
}
CPrompter* g_dialogPrompter = nullptr;
} // namespace

CPrompter* DialogPrompter() { return g_dialogPrompter; }
void SetDialogPrompter(CPrompter* prompter) { g_dialogPrompter = prompter; }

void RegisterDialog(int dialogId, DialogRunner runner) {
    auto& reg = Registry();
    if (reg.count(dialogId))
        std::fprintf(stderr, "dialog %d registered twice; the last one wins\n", dialogId);
    reg[dialogId] = std::move(runner);
}

const DialogRunner* FindDialog(int dialogId) {
    auto& reg = Registry();
    auto it = reg.find(dialogId);
    return it == reg.end() ? nullptr : &it->second;
}
