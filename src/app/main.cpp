// The desktop program. The files named on the command line open as windows,
// as Open opens them (Qt's own options such as -platform are taken by
// QApplication first).
#include "DornakellApp.h"

#include <QApplication>
#include <QStringList>

#include "session/ExitSignals.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    // A signal removes the private folder and any part file, and ends the
    // program with 128 + its number.
    dornakell::exitsignals::Install();
    int rc = 0;
    {
        CDornakellApp app;
        if (!app.InitInstance()) return 1;
        const QStringList files = QApplication::arguments().mid(1);
        if (!files.isEmpty()) app.OpenFiles(files);
        rc = qapp.exec();
        app.ExitInstance();
    }
    return rc;
}
