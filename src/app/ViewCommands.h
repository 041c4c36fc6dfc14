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
//   #include "CommandIds.h"
//   #include "DornakellView.h"
//   #include "ViewCommands.h"
//   namespace {
//   const ViewCommandRegistrar flipV(cmd::FlipVertical, [](CDornakellView& v) {
//       if (!v.Image() || !v.Image()->HasImage()) return;
//       v.TakeUndoCopy();              // the undo convention: copy first
//       v.Image()->FlipVertical();     // change the block in place
//       v.Repaint();                   // and show it at once
//   });
//   }
//
// The optional update handler sets the menu state (enable, check mark) of the
// command while that view is active; without one, the command is enabled
// whenever an image window is active. Register each id once; a second
// registration of the same id replaces the first (and is reported on stderr).
// The first paint has always run before a handler is called.
//
// What a handler finds on the view (DornakellView.h):
//   Image(), UndoImage()      the current image and the undo copy (CDibImage)
//   TakeUndoCopy()            undo copy := current image
//   Repaint()                 repaint at once; FitFrameToImage() after a size
//                             change (scroll sizes, frame limits, refit)
//   Prompter()                message boxes, file and colour dialogs, and the
//                             modal dialogs by id: Prompter().RunDialog(id, s)
//   State()                   the application's AppState (current image path,
//                             filter indices, bRaw16, result counters)
//   Host()                    the core's Host for this window (messages,
//                             OpenResult, progress, dialog refresh)
//   DocPath(), m_strDocPath, m_strSourceName, m_bShowRegion, m_rcRegion,
//   Analysis(), Classic()     the window's analysis state, which the runs use
//   App(), Frame(), Document()
//   Owned<T>()                an object owned by the view, made on first use
//                             from (CDornakellView&) and destroyed with it:
//                             the modeless dialogs (CParametersDlg, CRaw16Dlg)
// Modal dialogs register themselves by id in src/app/dialogs/ (see
// dialogs/DialogRegistry.h) and are run through Prompter().RunDialog.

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
