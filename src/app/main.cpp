// The desktop program. The files named on the command line open as windows,
// as Open opens them (Qt's own options such as -platform are taken by
// QApplication first).
#include "DornakellApp.h"

#include <QApplication>
#include <QStringList>

#include "session/ExitSignals.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    // A signal ends the program as Zakończ does (the loop quits, the private
    // folder goes at exit), with 128 + its number.
    dornakell::exitsignals::Install([](int) {
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    int rc = 0;
    {
        CDornakellApp app;
        if (!app.InitInstance()) return 1;
        const QStringList files = QApplication::arguments().mid(1);
        if (!files.isEmpty()) app.OpenFiles(files);
        rc = qapp.exec();
        app.ExitInstance();
    }
    if (const int sig = dornakell::exitsignals::Received()) return 128 + sig;
    return rc;
}
