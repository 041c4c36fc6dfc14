#pragma once
// The image window's side of the two analyses: command 32808 opens the
// parameter dialog, command 32809 opens it on its classical-analysis controls
// (the filter bank list), and the dialog's two start
// messages run the core's lifting analysis (WM_USER, "&OK") or classical
// analysis (WM_USER+2, "P&olicz i pokaz") for the dialog's owning view,
// synchronously, with the wait cursor. Both return 1 in every case; a start
// message arriving while a run of that view is active is ignored.
class CDornakellView;

int OnLiftingAnalysis(CDornakellView& view);
int OnClassicAnalysis(CDornakellView& view);
// True while a run of the view is active.
bool AnalysisRunning(CDornakellView& view);
