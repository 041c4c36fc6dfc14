// The image-menu commands in the desktop program: each reaches the core with
// the view's images and region, asks its dialog through the prompter, and
// repaints or refits; the dialogs validate and preset as described; the
// "Raw 16bits" dialog recomputes only on a finished movement.
#include "dialogs/RawParamsDlg.h"
#include "dialogs/ParametersDlg.h"
#include "AppHarness.h"
#include "CommandIds.h"
#include "DornakellView.h"
#include "MainFrame.h"
#include "dialogs/ChoiceDlg.h"
#include "dialogs/HistogramDlg.h"
#include "dialogs/Raw16Dlg.h"
#include "dialogs/ResizeDlg.h"
#include "document/OpenRules.h"
#include "document/SaveAs.h"
#include "raster/CDibImage.h"
#include "session/Texts.h"

#include <QStyleOptionButton>
#include <QStyle>
#include <QCheckBox>
#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>

using dornakell::document::RawParams;
using dornakell::document::ValueSlider;
using dornakell::ops::ResizeValues;

namespace {

// The room a check box or radio button needs for its whole text.
int NeededWidth(const QAbstractButton& b) {
    const bool radio = qobject_cast<const QRadioButton*>(&b) != nullptr;
    const QStyle* s = b.style();
    const int indicator = s->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                         nullptr, &b);
    const int spacing = s->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing,
                                       nullptr, &b);
    QString text = b.text();
    text.remove(QLatin1Char('&'));
    return indicator + spacing + QFontMetrics(b.font()).horizontalAdvance(text);
}

} // namespace

class ImageOpsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cropAdjustsTheRegionAndRefits();
    void cancelledRotateThenUndoShowsTheSamePicture();
    void resizeDialogValidatesTheRange();
    void colourCommandsAskTheirDialogs();
    void depthDialogPresetsByDepth();
    void histogramDialogShowsTheSelectedTab();
    void raw16DialogRecomputesOnRelease();
    void bitWindowLabelsShowEveryWord();
    void dialogTextsFit();
};

namespace {
CDornakellView* Open(AppHarness& h, const std::string& path) {
    if (!h.app().OpenDocumentFile(path)) return nullptr;
    AppHarness::Settle();
    return h.ActiveView();
}
}  // namespace

void ImageOpsTest::cropAdjustsTheRegionAndRefits() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("p.bmp"), 512, 512, [](int x, int y) { return std::uint8_t((x + y) & 255); });
    CDornakellView* v = Open(h, dir.Path("p.bmp"));
    QVERIFY(v);
    v->m_bShowRegion = true;
    h.main().Action(cmd::Crop)->trigger();
    QCOMPARE(v->Image()->Width(), 191);
    QCOMPARE(v->Image()->Height(), 91);
    QCOMPARE(ShownGray(*v->Image(), 0, 0), 20);
    QCOMPARE(v->m_rcRegion, QRect(QPoint(10, 10), QPoint(189, 89)));  // 10,10 - 190,90
    QVERIFY(!v->m_bShowRegion);
    QCOMPARE(v->ScrollSizes(), QSize(191, 91));
    h.main().Action(cmd::Crop)->trigger();
    QCOMPARE(v->Image()->Width(), 181);
    QCOMPARE(v->Image()->Height(), 81);
    // Undo restores the picture without refitting.
    h.main().Action(cmd::Undo)->trigger();
    QCOMPARE(v->Image()->Width(), 191);
    QCOMPARE(v->ScrollSizes(), QSize(181, 81));
}

void ImageOpsTest::cancelledRotateThenUndoShowsTheSamePicture() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("p.bmp"), 30, 20, [](int x, int) { return std::uint8_t(x); });
    CDornakellView* v = Open(h, dir.Path("p.bmp"));
    QVERIFY(v);
    h.main().Action(cmd::FlipHorizontal)->trigger();
    QCOMPARE(ShownGray(*v->Image(), 0, 0), 29);
    h.prompter().AnswerDialog<RotateSettings>([](RotateSettings& s) { return s.m_nAngleChoice == 0 && false; });
    h.main().Action(cmd::Rotate)->trigger();
    QCOMPARE(h.prompter().CallsOf("dialog").back().dialogId, 132);
    h.main().Action(cmd::Undo)->trigger();
    QCOMPARE(ShownGray(*v->Image(), 0, 0), 29);  // the undo copy was taken before the dialog
    // 270 degrees: the old top-left pixel goes to the bottom left.
    h.prompter().AnswerDialog<RotateSettings>([](RotateSettings& s) {
        s.m_nAngleChoice = 2;
        return true;
    });
    h.main().Action(cmd::Rotate)->trigger();
    QCOMPARE(v->Image()->Width(), 20);
    QCOMPARE(ShownGray(*v->Image(), 0, 29), 29);
    QCOMPARE(v->ScrollSizes(), QSize(20, 30));
}

void ImageOpsTest::resizeDialogValidatesTheRange() {
    AppHarness h;
    CResizeDlg d;
    d.Load({640, 480});
    QCOMPARE(d.findChild<QLineEdit*>("1000")->text(), QString("640"));
    QCOMPARE(d.findChild<QLineEdit*>("1001")->text(), QString("480"));
    d.findChild<QLineEdit*>("1000")->setText("2501");
    QVERIFY(!d.Exchange());
    QCOMPARE(h.prompter().Messages().back(), dornakell::texts::RangeInt(1, 2500));
    d.findChild<QLineEdit*>("1000")->setText("2500");
    d.findChild<QLineEdit*>("1001")->setText("x");
    QVERIFY(!d.Exchange());
    d.findChild<QLineEdit*>("1001")->setText("1");
    QVERIFY(d.Exchange());
    QCOMPARE(d.Save().m_nNewWidth, 2500);
    QCOMPARE(d.Save().m_nNewHeight, 1);
    // Through the command: both fields preset to the current size.
    ScratchDir dir;
    WriteBmp8(dir.Path("p.bmp"), 4, 2, [](int x, int) { return std::uint8_t(x * 50); });
    CDornakellView* v = Open(h, dir.Path("p.bmp"));
    QVERIFY(v);
    h.prompter().AnswerDialog<ResizeValues>([](ResizeValues& s) {
        if (s.m_nNewWidth != 4 || s.m_nNewHeight != 2) return false;
        s = {8, 4};
        return true;
    });
    h.main().Action(cmd::Resize)->trigger();
    QCOMPARE(v->Image()->Width(), 8);
    QCOMPARE(ShownGray(*v->Image(), 3, 3), 50);
}

void ImageOpsTest::colourCommandsAskTheirDialogs() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp24(dir.Path("c.bmp"), 8, 8, 0x646464);  // gray 100
    CDornakellView* v = Open(h, dir.Path("c.bmp"));
    QVERIFY(v);
    h.prompter().AnswerDialog<ValueSlider>([](ValueSlider& s) {
        if (s.m_szCaption != "Set Brightness") return false;
        s.m_nValue = 150;
        return true;
    });
    h.main().Action(cmd::Brightness)->trigger();
    QCOMPARE(ShownGray(*v->Image(), 3, 3), 150);
    h.prompter().colorAnswers.push_back(PromptColor{0, 0, 255});
    h.main().Action(cmd::Colorize)->trigger();
    QCOMPARE(h.prompter().CallsOf("color").size(), size_t(1));
    QCOMPARE(ShownGray(*v->Image(), 3, 3), 150);  // blue channel: 150 * 255 / 255
    // The region limits the inversion when shown.
    v->m_rcRegion = QRect(0, 0, 2, 2);
    v->m_bShowRegion = true;
    h.main().Action(cmd::InvertColors)->trigger();
    QCOMPARE(ShownGray(*v->Image(), 0, 0), 255 - 150);
    QCOMPARE(ShownGray(*v->Image(), 4, 4), 150);
    // Palette type: preset to the picture's method; no undo copy.
    h.prompter().AnswerDialog<PaletteTypeSettings>([](PaletteTypeSettings& s) {
        if (s.m_nType != 2) return false;
        s.m_nType = 0;
        return true;
    });
    h.main().Action(cmd::CreatePalette)->trigger();
    QCOMPARE(v->Image()->PaletteMethod(), 0);
}

void ImageOpsTest::depthDialogPresetsByDepth() {
    AppHarness h;
    CColorDepthDlg d;
    d.Load({*dornakell::ops::DepthDialogFor(24), 0});
    QVERIFY(!d.findChild<QRadioButton*>("1008")->isEnabled());
    QVERIFY(d.findChild<QRadioButton*>("1007")->isChecked());
    QCOMPARE(d.Save().m_nChoice, 1);
    QCOMPARE(d.windowTitle(), QString("Ustawienie ilosci kolorow"));
    ScratchDir dir;
    WriteBmp8(dir.Path("p.bmp"), 8, 8, [](int x, int) { return std::uint8_t(x * 30); });
    CDornakellView* v = Open(h, dir.Path("p.bmp"));
    QVERIFY(v);
    h.prompter().AnswerDialog<ColorDepthSettings>([](ColorDepthSettings& s) {
        return s.setup.disabled == 0 && s.m_nChoice == 2;  // 8 bits: "8-Bit" off, "24-Bit" preset
    });
    h.main().Action(cmd::ColorDepth)->trigger();
    QCOMPARE(v->Image()->BitsPerPixel(), 24);
    QCOMPARE(ShownGray(*v->Image(), 2, 0), 60);
}

void ImageOpsTest::histogramDialogShowsTheSelectedTab() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("p.bmp"), 10, 10, [](int x, int y) { return std::uint8_t(x == 3 && y == 4 ? 200 : 0); });
    CDornakellView* v = Open(h, dir.Path("p.bmp"));
    QVERIFY(v);
    HistogramSettings seen;
    h.prompter().AnswerDialog<HistogramSettings>([&](HistogramSettings& s) {
        seen = s;
        return true;
    });
    h.main().Action(cmd::Histogram)->trigger();
    QCOMPARE(seen.m_nSelected, 0);
    QCOMPARE(seen.block.gray[200], 255);
    QCOMPARE(seen.block.red[200], 255);
    // The dialog draws the selected tab's bars in its pen.
    CHistogramDlg d;
    d.Load(seen);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.Tabs()->count(), 4);
    QCOMPARE(d.Tabs()->tabText(3), QString("Blue"));
    const auto r = d.Chart();
    const int x = dornakell::ops::HistogramCentre(r) + 200 - 128;
    QImage shot = d.grab().toImage();
    QCOMPARE(shot.pixel(x, r.bottom - 100), qRgb(0, 0, 0));
    QVERIFY(shot.pixel(x + 1, r.bottom - 100) != qRgb(0, 0, 0));
    d.Tabs()->setCurrentIndex(1);
    shot = d.grab().toImage();
    QCOMPARE(shot.pixel(x, r.bottom - 100), qRgb(255, 0, 0));
    QCOMPARE(d.Save().m_nSelected, 1);
}

void ImageOpsTest::raw16DialogRecomputesOnRelease() {
    ScratchDir dir;
    AppHarness h;
    // 4 x 2 samples 0x1234 + i (0x2234 + i for odd i): shown first through
    // their minimum 0x1234 ... maximum 0x223b.
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes += std::string{char(0x34 + i), char(0x12 + 0x10 * (i % 2))};
    const std::string raw = dir.Write("scan.raw", bytes);
    h.prompter().AnswerFile(raw, 3);
    h.prompter().AnswerDialog<RawParams>([](RawParams& p) {
        p = {4, 2, 1};
        return true;
    });
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    CDornakellView* v = h.ActiveView();
    QVERIFY(v);
    QCOMPARE(ShownGray(*v->Image(), 1, 0), (0x2235 - 0x1234) * 255 / (0x223b - 0x1234));
    h.main().Action(cmd::FlipHorizontal)->trigger();  // an image operation: undo = the shown picture
    QCOMPARE(ShownGray(*v->Image(), 1, 0), 2 * 255 / (0x223b - 0x1234));
    h.main().Action(cmd::Raw16)->trigger();
    CRaw16Dlg* d = v->FindOwned<CRaw16Dlg>();
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->LowEdit()->text(), QString("1"));
    QCOMPARE(d->BitsEdit()->text(), QString("8"));
    // Dragging changes the numbers, not the picture; 12 with 8 bits moves to 9.
    d->LowSlider()->setSliderDown(true);
    d->LowSlider()->setValue(12);
    QCOMPARE(d->LowSlider()->value(), 9);
    QCOMPARE(d->LowEdit()->text(), QString("9"));
    AppHarness::Settle();
    QCOMPARE(ShownGray(*v->Image(), 1, 0), 2 * 255 / (0x223b - 0x1234));
    d->LowSlider()->setSliderDown(false);  // released: the high bytes
    AppHarness::Settle();
    QCOMPARE(ShownGray(*v->Image(), 0, 0), 0x12);
    QCOMPARE(ShownGray(*v->Image(), 1, 0), 0x22);
    // The bit window took no undo copy: undo shows the picture from before
    // the last image operation, not the one before the change.
    h.main().Action(cmd::Undo)->trigger();
    QCOMPARE(ShownGray(*v->Image(), 1, 0), (0x2235 - 0x1234) * 255 / (0x223b - 0x1234));
    // "Close" hides it; the command shows it again, initialised.
    d->hide();
    h.main().Action(cmd::Raw16)->trigger();
    QCOMPARE(d->LowSlider()->value(), 1);
    // Not a 16-bit scan: the refusal, caption "UWAGA".
    h.app().State().bRaw16 = 0;
    d->hide();
    h.main().Action(cmd::Raw16)->trigger();
    QCOMPARE(h.prompter().Messages().back(), std::string("To nie jest RAW 16bit"));
    QVERIFY(!d->isVisible());
}

void ImageOpsTest::bitWindowLabelsShowEveryWord() {
    // The two labels of "Raw 16bits" wrap onto two lines; each word must
    // still fit its line ("Dolny" lost its last letter).
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("a.bmp"), 8, 8, [](int, int) { return std::uint8_t(1); });
    QVERIFY(h.app().OpenDocumentFile(dir.Path("a.bmp")));
    AppHarness::Settle();
    CRaw16Dlg& dlg = h.ActiveView()->Owned<CRaw16Dlg>();
    const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
    QCOMPARE(labels.size(), qsizetype(2));
    for (QLabel* l : labels) {
        const QFontMetrics fm(l->font());
        for (const QString& word : l->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            QVERIFY2(fm.horizontalAdvance(word) <= l->contentsRect().width(),
                     qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                    .arg(word).arg(fm.horizontalAdvance(word)).arg(l->contentsRect().width())));
    }
}

void ImageOpsTest::dialogTextsFit() {
    ScratchDir dir;
    AppHarness h;
    WriteBmp8(dir.Path("a.bmp"), 8, 8, [](int, int) { return 100; });
    h.app().OpenDocumentFile(dir.Path("a.bmp"));
    AppHarness::Settle();
    CParametersDlg& params = h.ActiveView()->Owned<CParametersDlg>();
    params.OpenForCommand(h.ActiveView()->m_strSourceName);
    CRawParamsDlg raw;
    CRotateDlg rotate;
    CPaletteTypeDlg palette;
    CColorDepthDlg depth;
    CResizeDlg resize;
    for (QWidget* dlg : std::initializer_list<QWidget*>{&params, &raw, &rotate, &palette, &depth, &resize}) {
        for (QLabel* l : dlg->findChildren<QLabel*>()) {
            if (l->wordWrap() || l->text().isEmpty()) continue;
            const int needed = QFontMetrics(l->font()).horizontalAdvance(l->text());
            if (needed > l->width())
                QFAIL(qPrintable(QStringLiteral("label \"%1\" needs %2 px, has %3").arg(l->text()).arg(needed).arg(l->width())));
        }
        for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>()) {
            if (!qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b)) continue;
            if (NeededWidth(*b) > b->width())
                QFAIL(qPrintable(QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                                     .arg(b->objectName(), b->text())
                                     .arg(NeededWidth(*b))
                                     .arg(b->width())));
        }
    }
    params.OnCancel();
}

QTEST_MAIN(ImageOpsTest)
#include "ImageOpsTest.moc"
