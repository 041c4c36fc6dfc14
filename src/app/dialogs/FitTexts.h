#pragma once
// The dialogs are laid out in dialog units (DialogUnits.h) for the font they
// were drawn for. With a larger font, or a caption longer than the dialog is
// wide, their texts would be cut. When a dialog is shown its texts are
// measured with the font metrics: the controls are spread by the factor the
// most crowded text needs (across and down, never shrunk), and the dialog is
// widened, its controls centred, until the title bar holds the whole
// caption. A dialog with a layout sizes its controls itself; it only gets
// the caption's width as its minimum. Message boxes get that width too.
#include <QObject>

class QMessageBox;
class QWidget;

// The width a window needs for its whole caption in the title bar: the
// caption in the larger of the title font and the window's font, plus the
// window icon and two title-bar buttons (close and the minimise or help
// button some window managers add) and the bar's margins.
int CaptionRoom(const QWidget& window);

// Fits a dialog to its texts and caption (see above); does nothing when
// everything fits already, so it may run at every showing.
void FitDialogToTexts(QWidget& dialog);

// A message box at least CaptionRoom wide (its own sizing counts only the
// text and the buttons).
void FitMessageBoxCaption(QMessageBox& box);

// Fits every dialog of the application when it is shown (installed on the
// application by the main frame, for as long as it lives).
class CDialogFitter : public QObject {
public:
    explicit CDialogFitter(QObject* parent);
    ~CDialogFitter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
