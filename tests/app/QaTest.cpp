// Faults found by using the program as a whole, each shown where it appeared.
#include "AppHarness.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "DornakellDoc.h"
#include "DornakellView.h"
#include "MainFrame.h"
#include "raster/CDibImage.h"

#include <QMdiArea>
#include <QScrollBar>
#include <QTest>

class QaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void probe();
};

void QaTest::probe() {
    ScratchDir dir;
    AppHarness h;
    h.main().resize(1600, 1000);
    h.main().show();
    WriteBmp8(dir.File("big.bmp"), 1024, 1024, [](int x, int y) { return std::uint8_t(x ^ y); });
    QVERIFY(h.app().OpenDocumentFile(dir.File("big.bmp")));
    AppHarness::Settle();
    CChildFrame* f = h.ActiveFrame();
    CDornakellView* v = h.ActiveView();
    qInfo() << "frame" << f->geometry() << "view" << v->geometry() << "vp" << v->viewport()->size()
            << "h" << v->horizontalScrollBar()->isVisible() << v->horizontalScrollBar()->maximum()
            << "v" << v->verticalScrollBar()->isVisible() << v->verticalScrollBar()->maximum()
            << "mdi" << h.main().MdiArea()->viewport()->size();
}

QTEST_MAIN(QaTest)
#include "QaTest.moc"
