// Dialog captions and texts are never cut, at the default font and at larger
// ones: every dialog is run as the program runs it (the desktop prompter,
// a modal loop closed by a timer once the dialog is up) and measured with
// the font metrics: the caption fits the title bar with its icon and
// buttons, every label, button and group title fits its control, and every
// control stays inside the dialog.
#include "AppHarness.h"
#include "CommandIds.h"
#include "DornakellView.h"
#include "MainFrame.h"
#include "QtPrompter.h"
#include "dialogs/ChoiceDlg.h"
#include "dialogs/ImageOpSettings.h"
#include "dialogs/InfoDlg.h"
#include "dialogs/LevelDlg.h"
#include "dialogs/ParametersDlg.h"
#include "dialogs/Raw16Dlg.h"
#include "document/OpenRules.h"
#include "document/SaveAs.h"
#include "ops/DialogRules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>

class DialogTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void modalDialogsShowTheirCaptionsAndTexts_data();
    void modalDialogsShowTheirCaptionsAndTexts();
    void modelessDialogsShowTheirCaptionsAndTexts_data();
    void modelessDialogsShowTheirCaptionsAndTexts();
    void messageBoxesShowTheirCaptions_data();
    void messageBoxesShowTheirCaptions();

private:
    QFont m_font;
};

namespace {

void Fonts() {
    QTest::addColumn<qreal>("points");
    for (qreal pt : {8.0, 9.0, 11.0, 14.0, 18.0}) QTest::newRow(qPrintable(QStringLiteral("%1 pt").arg(pt))) << pt;
}

QString Plain(QString t) {
    t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    t.remove(QLatin1Char('&'));
    return t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// The title bar's need: the caption, the window icon, the close button and
// the one more button many window managers add, each a square as tall as
// the bar, which is at least the text and a few pixels.
QString CaptionCut(const QWidget& d) {
    const QString title = d.windowTitle();
    const QFontMetrics own(d.font()), bar(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    const int caption = std::max(own.horizontalAdvance(title), bar.horizontalAdvance(title));
    const int square = std::max({d.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &d), own.height() + 8,
                                 bar.height() + 8});
    const int need = caption + 3 * square;
    return need > d.width() ? QStringLiteral("caption \"%1\" needs %2 px, the window is %3").arg(title).arg(need).arg(d.width())
                            : QString();
}

// Empty when everything fits, else what does not.
QString Cut(const QWidget& d) {
    QStringList faults;
    if (const QString c = CaptionCut(d); !c.isEmpty()) faults << c;
    for (const QWidget* w : d.findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(&d)) continue;
        const QFontMetrics fm(w->font());
        QString text;
        int needW = 0, needH = 0, haveW = w->width(), haveH = w->height();
        if (auto* l = qobject_cast<const QLabel*>(w)) {
            if (!l->pixmap().isNull() || l->text().isEmpty()) continue;
            text = l->text();
            haveW = l->contentsRect().width();
            haveH = l->contentsRect().height();
            if (l->wordWrap()) {
                for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    needW = std::max(needW, fm.horizontalAdvance(word));
                needH = fm.boundingRect(QRect(0, 0, haveW, 100000), Qt::TextWordWrap | int(l->alignment()), text).height();
            } else {
                needW = fm.horizontalAdvance(text);
                needH = fm.height();
            }
        } else if (auto* g = qobject_cast<const QGroupBox*>(w)) {
            text = g->title();
            needW = text.isEmpty() ? 0 : fm.horizontalAdvance(Plain(text));
        } else if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
            text = b->text();
            if (text.isEmpty()) continue;
            needW = fm.horizontalAdvance(Plain(text));
            needH = fm.height();
            if (qobject_cast<const QRadioButton*>(b) || qobject_cast<const QCheckBox*>(b)) {
                const bool radio = qobject_cast<const QRadioButton*>(b) != nullptr;
                needW += b->style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                                 nullptr, b) +
                         b->style()->pixelMetric(
                             radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
            }
        }
        if (needW > haveW || needH > haveH)
            faults << QStringLiteral("\"%1\" needs %2 x %3 px, has %4 x %5")
                          .arg(text).arg(needW).arg(needH).arg(haveW).arg(haveH);
        if (w->parentWidget() == &d && !d.rect().contains(w->geometry()))
            faults << QStringLiteral("%1 \"%2\" lies outside the dialog").arg(w->objectName(), text);
    }
    return faults.join(QStringLiteral("; "));
}

// Runs dialog id through the desktop prompter and measures it once it is up.
template <class Settings>
QString RunAndMeasure(CQtPrompter& qp, int id, Settings s, QString* caption = nullptr) {
    QString result = QStringLiteral("the dialog never came up");
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            result = Cut(*d);
            if (caption) *caption = d->windowTitle();
            d->reject();
        }
    });
    qp.RunDialog(id, s);
    return result;
}

// The program's font at another size (cleanup() puts the first one back).
void UsePointSize(QFont font, qreal points) {
    font.setPointSizeF(points);
    QApplication::setFont(font);
}

} // namespace

void DialogTextsTest::init() { m_font = QApplication::font(); }
void DialogTextsTest::cleanup() { QApplication::setFont(m_font); }

void DialogTextsTest::modalDialogsShowTheirCaptionsAndTexts_data() { Fonts(); }

void DialogTextsTest::modalDialogsShowTheirCaptionsAndTexts() {
    QFETCH(qreal, points);
    AppHarness h;
    UsePointSize(m_font, points);
    CQtPrompter qp(&h.main());
    dornakell::document::ValueSlider quality;
    quality.m_szCaption = "Set Quality";
    ColorDepthSettings depth;
    const std::vector<std::pair<const char*, std::function<QString(QString*)>>> dialogs = {
        {"Raw Parametrs", [&](QString* c) { return RunAndMeasure(qp, dlg::RawParams, dornakell::document::RawParams{}, c); }},
        {"Nowy rozmiar ", [&](QString* c) { return RunAndMeasure(qp, dlg::Resize, dornakell::ops::ResizeValues{64, 64}, c); }},
        {"Set Quality", [&](QString* c) { return RunAndMeasure(qp, dlg::ValueSlider, quality, c); }},
        {"Obrot obrazu", [&](QString* c) { return RunAndMeasure(qp, dlg::Rotate, RotateSettings{}, c); }},
        {nullptr, [&](QString* c) { return RunAndMeasure(qp, dlg::PaletteType, PaletteTypeSettings{}, c); }},
        {nullptr, [&](QString* c) { return RunAndMeasure(qp, dlg::ColorDepth, depth, c); }},
        {"Informacja", [&](QString* c) { return RunAndMeasure(qp, dlg::Info, CInfoDlgSettings{}, c); }},
        {nullptr, [&](QString* c) { return RunAndMeasure(qp, dlg::Histogram, HistogramSettings{}, c); }},
        {"Okno/poziom", [&](QString* c) { return RunAndMeasure(qp, dlg::LevelWindow, LevelSettings{}, c); }},
    };
    for (const auto& [title, run] : dialogs) {
        QString caption;
        const QString cut = run(&caption);
        // The described captions stay exactly as they are.
        if (title) QCOMPARE(caption, QString::fromUtf8(title));
        QVERIFY2(cut.isEmpty(), qPrintable(caption + QStringLiteral(": ") + cut));
    }
}

void DialogTextsTest::modelessDialogsShowTheirCaptionsAndTexts_data() { Fonts(); }

void DialogTextsTest::modelessDialogsShowTheirCaptionsAndTexts() {
    QFETCH(qreal, points);
    ScratchDir dir;
    AppHarness h;
    UsePointSize(m_font, points);
    WriteBmp8(dir.Path("a.bmp"), 8, 8, [](int, int) { return std::uint8_t(1); });
    QVERIFY(h.app().OpenDocumentFile(dir.Path("a.bmp")));
    AppHarness::Settle();
    CRaw16Dlg& d = h.ActiveView()->Owned<CRaw16Dlg>();
    d.ShowForCommand();
    QCOMPARE(d.windowTitle(), QStringLiteral("Raw 16bits"));
    const QString cut = Cut(d);
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
    // The parameter dialog keeps its own font; its texts fit too.
    CParametersDlg& params = h.ActiveView()->Owned<CParametersDlg>();
    params.OpenForCommand(h.ActiveView()->m_strSourceName);
    const QString paramsCut = Cut(params);
    params.OnCancel();
    QVERIFY2(paramsCut.isEmpty(), qPrintable(paramsCut));
    // Shown again: the same size (fitting twice changes nothing).
    const QSize size = d.size();
    d.hide();
    d.ShowForCommand();
    QCOMPARE(d.size(), size);
}

void DialogTextsTest::messageBoxesShowTheirCaptions_data() { Fonts(); }

void DialogTextsTest::messageBoxesShowTheirCaptions() {
    QFETCH(qreal, points);
    AppHarness h;
    UsePointSize(m_font, points);
    CQtPrompter qp(&h.main());
    // The file messages: a long caption over a short text.
    for (const char* caption : {"Błąd w otwieraniu pliku:", "Błąd z formatem pliku:", "UWAGA"}) {
        QString cut = QStringLiteral("the box never came up");
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                cut = CaptionCut(*box);
                box->accept();
            }
        });
        qp.MessageBox(" a", caption, dornakell::MessageIcon::Stop, MsgButtons::Ok);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }
}

QTEST_MAIN(DialogTextsTest)
#include "DialogTextsTest.moc"
