/*
 * Builds a fixed-size box with a picture, a centred text and an OK button that accepts the dialog.
 * The picture is painted in code each time a dialog is constructed, and no settings pass in or
 * out.
 */
#include "dialogs/InfoDlg.h"

#include "CommandIds.h"
#include "dialogs/DialogRegistry.h"
#include "dialogs/DialogUnits.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>

namespace {
const DialogRegistrar reg(dlg::Info, RunModal<CInfoDlg, CInfoDlgSettings>);
}

QPixmap CInfoDlg::Bitmap162() {
    // A breast-shaped gray gradient with one bright speck and a wavelet curve.
    QPixmap pm(48, 48);
    pm.fill(Qt::black);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath breast;
    breast.moveTo(6, 44);
    breast.cubicTo(6, 18, 22, 4, 42, 6);
    breast.cubicTo(34, 20, 34, 32, 42, 44);
    breast.closeSubpath();
    QRadialGradient g(12, 36, 34);
    g.setColorAt(0, QColor(220, 220, 220));
    g.setColorAt(1, QColor(70, 70, 70));
    p.fillPath(breast, g);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(24, 24), 3, 3);
    p.setPen(QPen(QColor(60, 160, 255), 2));
    // The white brush of the speck is still set here; drawPath would fill the open curve with it.
    p.setBrush(Qt::NoBrush);
    QPainterPath wave;
    wave.moveTo(2, 36);
    wave.quadTo(8, 28, 14, 36);
    wave.quadTo(20, 44, 26, 36);
    wave.quadTo(32, 28, 38, 36);
    wave.quadTo(44, 44, 46, 38);
    p.drawPath(wave);
    return pm;
}

CInfoDlg::CInfoDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Informacja"));
    setFixedSize(DluX(171), DluY(79));

    auto* bitmap = new QLabel(this);
    bitmap->setObjectName(QStringLiteral("bitmap162"));
    bitmap->setPixmap(Bitmap162());
    // The size is in pixels, not dialog units, to match the 48 by 48 pixmap.
    bitmap->setGeometry(DluX(14), DluY(22), 48, 48);

    auto* text = new QLabel(QString::fromUtf8(Text()), this);
    text->setObjectName(QStringLiteral("text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // The text starts 56 pixels after the bitmap's left edge, its 48 pixels plus a gap of 8, and
    // takes the remaining width less a right margin of 8 dialog units.
    text->setGeometry(DluX(14) + 56, DluY(10), DluX(171) - DluX(14) - 56 - DluX(8), DluY(40));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    ok->setGeometry(DluX(47), DluY(57), DluX(75), DluY(14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
