/*
 * Puts the program's questions to the user as modal Qt dialogs. Each call takes its parent from
 * Owner(), holds a CArrowCursor while the dialog runs, and blocks until the user answers. Open and
 * Save share FileDialog and differ only in the save flag, while the program's own dialogs are
 * found by id in the registry. On Cancel the file and colour calls leave the caller's variables as
 * they were.
 */
#include "QtPrompter.h"

#include "WaitCursor.h"
#include "dialogs/DialogRegistry.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QMessageBox>
#include <cstdio>

// Asked anew for each dialog, so that a question raised from within a modal dialog is parented to
// that dialog and not to the main window behind it.
QWidget* CQtPrompter::Owner() const {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return m_owner;
}

MsgResult CQtPrompter::MessageBox(const std::string& text, const std::string& caption,
                                  dornakell::MessageIcon icon, MsgButtons buttons) {
    CArrowCursor arrow;
    QMessageBox box(Owner());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case dornakell::MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case dornakell::MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case dornakell::MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case dornakell::MessageIcon::Stop: box.setIcon(QMessageBox::Critical); break;
    case dornakell::MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Cancel: return MsgResult::Cancel;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    default: return buttons == MsgButtons::Ok ? MsgResult::Ok
                  : buttons == MsgButtons::OkCancel ? MsgResult::Cancel
                                                    : MsgResult::No;
    }
}

// Name filters must be set before one can be selected. filterIndex counts from 1, so 2 picks
// filters[1]; a value outside the list, such as 0, leaves Qt's own preselection.
void ConfigureFileDialog(QFileDialog& d, bool save, const std::string& filter, int filterIndex) {
    QStringList filters;
    for (const auto& [label, pattern] : SplitFilter(filter)) {
        (void)pattern;  // Qt reads the pattern from the parentheses of the label
        filters << QString::fromStdString(label);
    }
    // Qt's own dialog: it lists *.PGM and *.pgm alike under "Pgm Files(*.PGM)".
    d.setOption(QFileDialog::DontUseNativeDialog, true);
    d.setFilter(d.filter() & ~QDir::CaseSensitive);
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // As described: no overwrite question (the name written differs from the
    // one typed anyway: Save As replaces the extension).
    d.setOption(QFileDialog::DontConfirmOverwrite, true);
    d.setNameFilters(filters);
    if (filterIndex >= 1 && filterIndex <= filters.size()) d.selectNameFilter(filters[filterIndex - 1]);
}

// Only Open reads the stored folder, the one OnFileOpen saves after a choice. If it is unset or no
// longer exists, the dialog keeps Qt's default directory.
bool CQtPrompter::FileDialog(bool save, const std::string& filter, int& filterIndex,
                             std::string& path) {
    CArrowCursor arrow;
    QFileDialog d(Owner());
    ConfigureFileDialog(d, save, filter, filterIndex);
    // Open starts in the folder of the file chosen last (kept across sessions).
    if (!save)
        if (const QString dir = QSettings().value(QStringLiteral("Open/folder")).toString(); !dir.isEmpty() && QDir(dir).exists())
            d.setDirectory(dir);
    // Returns before path or filterIndex is written, which keeps the promise that Cancel changes
    // nothing. Both file modes select a single file, so the first entry is the whole answer.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
    path = d.selectedFiles().front().toStdString();
    // Turns the chosen label back into a 1-based index: the third filter is found at 2 and
    // reported as 3. If the label is not found, indexOf gives -1 and the caller's index stays.
    const int k = static_cast<int>(d.nameFilters().indexOf(d.selectedNameFilter()));
    if (k >= 0) filterIndex = k + 1;
    return true;
}

bool CQtPrompter::OpenFileName(const std::string& filter, int& filterIndex, std::string& path) {
    return FileDialog(false, filter, filterIndex, path);
}

bool CQtPrompter::SaveFileName(const std::string& filter, int& filterIndex, std::string& path) {
    return FileDialog(true, filter, filterIndex, path);
}

bool CQtPrompter::ChooseColor(PromptColor& colour) {
    CArrowCursor arrow;
    QColor c = QColorDialog::getColor(QColor(colour.r, colour.g, colour.b), Owner(), QString(),
                                      QColorDialog::DontUseNativeDialog);
    // QColorDialog reports Cancel as an invalid colour.
    if (!c.isValid()) return false;
    colour = PromptColor{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                         static_cast<std::uint8_t>(c.blue())};
    return true;
}

// An id without a registered dialog returns false, which callers cannot tell from Cancel; the line
// on stderr is the only sign of it. The runner edits the std::any in place, and RunDialog copies
// it back only on true.
bool CQtPrompter::RunDialogAny(int dialogId, std::any& settings) {
    const DialogRunner* run = FindDialog(dialogId);
    if (!run) {
        std::fprintf(stderr, "dialog %d is not part of this build\n", dialogId);
        return false;
    }
    CArrowCursor arrow;
    return (*run)(Owner(), settings);
}
