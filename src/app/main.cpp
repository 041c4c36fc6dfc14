// The desktop program. The command line is not read (Qt's own options such as
// -platform still reach QApplication).
#include "DornakellApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    int rc = 0;
    {
        CDornakellApp app;
        if (!app.InitInstance()) return 1;
        rc = qapp.exec();
        app.ExitInstance();
    }
    return rc;
}
