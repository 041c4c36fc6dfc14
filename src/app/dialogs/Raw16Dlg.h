#pragma once
// "Raw 16bits" (dialog 142): the modeless bit-window dialog of one image
// window, owned by its view (CDornakellView::Owned<CRaw16Dlg>()). Two vertical
// trackbars choose the lowest bit (1020, 1 ... 16) and the number of bits
// (1021, 1 ... 8); the read-only edits 1000 and 1001 show them. A window that
// would reach past bit 16 moves the lower slider to 17 - bits. Only a
// finished movement (slider released, or a keyboard step) asks the view to
// recompute the picture, queued as the posted message was.
#include <QDialog>

class CDornakellView;
class QLineEdit;
class QSlider;

class CRaw16Dlg : public QDialog {
    Q_OBJECT
public:
    explicit CRaw16Dlg(CDornakellView& owner);
    // Initialisation of a newly created window: low 1, bits 8.
    void Init();
    // Command 32790: a hidden dialog is initialised and shown without being
    // activated; a shown one is left alone.
    void ShowForCommand();
    int Low() const;
    int Bits() const;
    QSlider* LowSlider() const { return m_low; }
    QLineEdit* LowEdit() const { return m_lowEdit; }
    QLineEdit* BitsEdit() const { return m_bitsEdit; }
    // The view's handler of a finished movement (WM_USER+1): reads the RAW
    // file again and shows the window of bits; no undo copy is taken.
    static void Recompute(CDornakellView& view, int low, int bits);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnMoved(bool finished);

    CDornakellView& m_pOwnerView;
    QSlider* m_low;        // 1020
    QSlider* m_bits;       // 1021
    QLineEdit* m_lowEdit;  // 1000, m_strLow
    QLineEdit* m_bitsEdit; // 1001, m_strBits
};
