/*
 * Maps command ids to their handler and update callbacks; static registrars fill the map at
 * start-up and the view reads it afterwards.
 */
#include "ViewCommands.h"

#include <cstdio>
#include <map>

namespace {
// Function-local so that registrars in other files may run first.
std::map<int, ViewCommand>& Registry() {
    static std::map<int, ViewCommand> registry;
    return registry;
}
} // namespace

void RegisterViewCommand(int id, ViewCommandHandler handler, ViewCommandUpdate update) {
    auto& reg = Registry();
    if (reg.count(id))
        std::fprintf(stderr, "view command %d registered twice; the last one wins\n", id);
    reg[id] = ViewCommand{std::move(handler), std::move(update)};
}

const ViewCommand* FindViewCommand(int id) {
    auto& reg = Registry();
    auto it = reg.find(id);
    // An id whose handler is empty counts as not registered.
    return it == reg.end() || !it->second.handler ? nullptr : &it->second;
}
