/*
 * Shows dialog messages through the registered prompter, or a plain message box while none is set,
 * and reads whole numbers from edit fields with a range check.
 */
#include "dialogs/DataExchange.h"

#include "Prompter.h"
#include "dialogs/DialogRegistry.h"
#include "session/Texts.h"

#include <QMessageBox>

void DialogMessage(const std::string& text) {
    if (CPrompter* p = DialogPrompter())
        p->MessageBox(text, dornakell::texts::AppCaption(), dornakell::MessageIcon::Warning);
    else
        QMessageBox::warning(nullptr, QString::fromLatin1(dornakell::texts::AppCaption()),
                             QString::fromStdString(text));
}

std::optional<long long> ExchangeInt(QLineEdit* edit, long long lo, long long hi) {
    bool ok = false;
    // Empty text, stray letters and numbers too large for 64 bits all clear ok, so they get the
    // "not an integer" message; "300" with limits 0 to 255 gets the range message.
    const long long v = edit->text().trimmed().toLongLong(&ok);
    if (ok && v >= lo && v <= hi) return v;
    // As the framework: text that is no number first, the range second.
    DialogMessage(ok ? dornakell::texts::RangeInt(lo, hi) : dornakell::texts::NotAnInteger());
    edit->setFocus();
    edit->selectAll();
    return std::nullopt;
}
