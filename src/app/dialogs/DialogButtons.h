#pragma once
// The "OK" (id 1, the default) and "Cancel" (id 2) buttons of a modal dialog
// at their resource places, connected to accept (the dialog's own, when it
// checks its fields first) and reject.
#include <QDialog>
#include <QPushButton>
#include <QRect>

inline void AddOkCancel(QDialog* d, const QRect& ok, const QRect& cancel) {
    auto* o = new QPushButton(QStringLiteral("OK"), d);
    o->setObjectName(QStringLiteral("1"));
    o->setDefault(true);
    o->setGeometry(ok);
    auto* c = new QPushButton(QStringLiteral("Cancel"), d);
    c->setObjectName(QStringLiteral("2"));
    c->setGeometry(cancel);
    QObject::connect(o, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(c, &QPushButton::clicked, d, &QDialog::reject);
}
