#pragma once
// The information box (dialog 100): caption "Informacja", the program's
// description, bitmap 162 and an "OK" button. No fields, no handlers.
#include <QDialog>

class QLabel;
class QPushButton;

struct CInfoDlgSettings {};

class CInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CInfoDlg(QWidget* parent = nullptr);
    void Load(const CInfoDlgSettings&) {}
    CInfoDlgSettings Save() const { return {}; }

    static const char* Text() { return "Program do Waveletowej analizy obrazów mammograficznych."; }
    // Bitmap 162, drawn here rather than shipped as a file.
    static QPixmap Bitmap162();
};
