#pragma once
// "Wybór parametrów" (dialog 158): the modeless parameter dialog of one image
// window, owned by its view (CDornakellView::Owned<CParametersDlg>()). It
// computes nothing: its widgets are bound to the core's settings struct
// (settings/ParametersSettings.h holds every value, range and rule), its
// handlers move values between the two, and "&OK" and "P&olicz i pokaz" ask
// the owning view to run the lifting or the classical analysis, returning
// only when the run has ended. A value the exchange refuses starts no run:
// its message is shown and its field keeps the focus.
//
// Widgets carry their control id as object name ("1046", "1072", ...).
#include "settings/ParametersSettings.h"

#include <QDialog>
#include <map>
#include <string>

class CDornakellView;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;

class CParametersDlg : public QDialog {
    Q_OBJECT
public:
    explicit CParametersDlg(CDornakellView& owner);
    ~CParametersDlg() override;

    // The dialog's members.
    dornakell::settings::ParametersSettings& Data() { return m_data; }
    const dornakell::settings::ParametersSettings& Data() const { return m_data; }

    // True from command 32808 until "&Close" (the window exists).
    bool HasWindow() const { return m_bHasWindow; }
    // Command 32808 on a dialog without a window: the starting values with the
    // view's source name, then the window, shown without activation.
    void OpenForCommand(const std::string& sourceName);

    // Data exchange: controls -> members (false after the framework's message
    // for a refused value; the members from that one on keep their values),
    // and members -> controls.
    bool UpdateData(bool saveAndValidate = true);

    // The handlers, as the message map has them.
    void OnCheckClicked();                 // the check boxes that store all controls
    void OnThresholdOnClicked();           // 1084 "On/Off"
    void OnRuleClicked(int id);            // 1006 ... 1009
    void OnArithClicked(int id);           // 1117, 1118, 1121
    void OnFilterSelected(int index);      // combo 1072
    void OnTrackbar();                     // any trackbar moved
    void OnOK();                           // "&OK": store, then the lifting analysis
    void OnCompute();                      // 1107: store, then the classical analysis
    void OnCancel();                       // "&Close", Escape, the close box
    // Gives the control of that id the keyboard focus (an edit field's text selected).
    void FocusControl(int controlId);
    // Command 32809: the window as command 32808 opens it, with the focus on
    // the classical analysis's filter bank list (combo 1072).
    void OpenForClassic(const std::string& sourceName);

    // Controls by id, for the view's analyses and for tests.
    QLineEdit* Edit(int id) const;
    QCheckBox* Check(int id) const;
    QRadioButton* Radio(int id) const;
    QSlider* Trackbar(int id) const;
    QPushButton* Button(int id) const;
    QComboBox* FilterCombo() const { return m_filterCombo; }
    QProgressBar* Progress() const { return m_progress; }

    // The progress bar's position (the run's sweep), painted at once.
    void SetProgress(int position);

    void reject() override { OnCancel(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Build();
    void InitTrackbars();
    bool RunActive() const;

    CDornakellView& m_pView;
    dornakell::settings::ParametersSettings m_data;
    bool m_bHasWindow = false;
    bool m_bUpdating = false;   // members -> controls in progress (no handlers)

    QProgressBar* m_progress = nullptr;
    QSlider* m_trackbars[dornakell::settings::kTrackbarCount] = {};
    QComboBox* m_filterCombo = nullptr;
    QButtonGroup* m_radios = nullptr;
    std::map<int, QLineEdit*> m_edits;
    std::map<int, QCheckBox*> m_checks;
    std::map<int, QRadioButton*> m_radioButtons;
    std::map<int, QPushButton*> m_buttons;
};
