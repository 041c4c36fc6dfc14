// The desktop program. The command line is not read (Qt's own options such as
// -platform still reach QApplication).
#include "DornakellApp.h"

#include <QApplication>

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
        rc = qapp.exec();
        app.ExitInstance();
    }
    if (const int sig = dornakell::exitsignals::Received()) return 128 + sig;
    return rc;
}
