#pragma once
// Command routing in the manner of the framework the program was designed on:
// a command id travels the routing path (active view, its document, its child
// frame, the main frame, the application) and the first target with a handler
// takes it. The same walk, with a CCmdUI, decides whether a menu item or a
// shortcut is enabled: an item is enabled exactly when some target on the
// path has a handler, and that target's update handler (if any) may then
// disable or check it.

struct CCmdUI {
    int id = 0;
    bool enabled = true;
    bool checked = false;
    void Enable(bool on = true) { enabled = on; }
    void SetCheck(bool on = true) { checked = on; }
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // With ui == nullptr: run the handler of id. With ui: fill in the state of
    // id. Either way, returns true when this target has a handler for id.
    virtual bool OnCmdMsg(int id, CCmdUI* ui) = 0;
};
