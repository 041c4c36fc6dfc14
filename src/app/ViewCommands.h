#pragma once
// Registry of the image window's commands.
//
// Every command the active image window handles (the image operations, the
// region of interest, the bit window, the analyses) is a handler of
// CDornakellView, but the handlers live in their own files: a file under
// src/app/commands/ registers its commands with a static registrar, and the
// view looks them up when a command reaches it. Nothing else needs editing:
// src/app/CMakeLists.txt globs the file and links the library as a whole
// archive, so the registrar runs at start-up.
//
//   // src/app/commands/FlipCommands.cpp
//   #include "ViewCommands.h"
//   #include "DornakellView.h"
//   #include "CommandIds.h"
//   namespace {
//   const ViewCommandRegistrar flipV(cmd::FlipVertical, [](CDornakellView& v) {
//       if (!v.Image()) return;
//       v.TakeUndoCopy();
//       v.Image()->FlipVertical();
//       v.Repaint();
//   });
//   }
//
// The optional update handler sets the menu state (enable, check mark) of the
// command while that view is active; without one, the command is enabled
// whenever an image window is active. Register each id once; a second
// registration of the same id replaces the first (and is reported on stderr).

#include <functional>

class CDornakellView;
struct CCmdUI;

using ViewCommandHandler = std::function<void(CDornakellView&)>;
using ViewCommandUpdate = std::function<void(CDornakellView&, CCmdUI&)>;

struct ViewCommand {
    ViewCommandHandler handler;
    ViewCommandUpdate update;  // may be empty
};

void RegisterViewCommand(int id, ViewCommandHandler handler, ViewCommandUpdate update = {});
// The registered command, or nullptr.
const ViewCommand* FindViewCommand(int id);

struct ViewCommandRegistrar {
    ViewCommandRegistrar(int id, ViewCommandHandler handler, ViewCommandUpdate update = {}) {
        RegisterViewCommand(id, std::move(handler), std::move(update));
    }
};
