/*
 * Builds the modeless parameter window from tables of control ids and rectangles, and keeps its
 * controls and m_data in step. UpdateData(false) writes m_data to the controls and
 * UpdateData(true) stores them through StoreControls, both walking Settings(). Sliders, filter
 * list and radio buttons change m_data through core functions instead. OK and the compute button
 * store the controls first and start an analysis only when no value was refused. The host's
 * callbacks feed the progress bar and refresh the fields, and during a run the window can neither
 * be closed nor start another.
 */
#include "dialogs/ParametersDlg.h"

#include "DornakellView.h"
#include "GuiHost.h"
#include "Prompter.h"
#include "commands/AnalysisCommands.h"
#include "dialogs/DataExchange.h"
#include "dialogs/DialogUnits.h"

#include "analysis/LiftingAnalysis.h"
#include "classic/FilterTable.h"
#include "session/Texts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

using namespace dornakell::analysis;
using namespace dornakell::settings;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
std::string S(const QString& q) { return q.toStdString(); }

// The controls in dialog units, from the resource's groups.
struct GroupDef { const char* text; int x, y, w, h; };
const GroupDef kGroups[] = {
    {"", 6, 3, 128, 45},
    {"Parametry Transformaty", 6, 50, 128, 67},
    {"Inne Własności", 6, 117, 128, 28},
    {"Parametry skalowania", 6, 145, 128, 21},
    {"Faza PREDICT", 6, 167, 128, 129},
    {"Faza UPDATE", 6, 191, 128, 74},
    {"Arytmetyka Obra&zów", 6, 296, 128, 27},
    {"Threshold", 136, 3, 129, 79},
    {"Filtry ", 136, 81, 129, 56},
    {"Progowania", 136, 137, 129, 86},
    {"Skaluj Współczynniki Filtrów", 136, 224, 129, 51},
    {"", 136, 271, 129, 25},
    {"Transformata Wavelet&owa Klasyczna", 6, 322, 259, 63},
    {"Pomoc w Diagnozie", 189, 322, 76, 63},
};

struct StaticDef { const char* text; int x, y, w, h; };
const StaticDef kStatics[] = {
    {"Obrabiany Obraz:", 12, 10, 110, 9},
    {"Ilość poziomów dekompozycji", 10, 59, 92, 16},
    {"Liczba Pierwszych Momentów Zaniku", 10, 78, 92, 16},
    {"Liczba Drugich Momentów Zaniku", 10, 97, 92, 16},
    {"MSE", 10, 233, 25, 8},
    {"PSNR", 10, 248, 25, 8},
    {"Wybierz Próg", 142, 26, 60, 8},
    {"Max:", 142, 54, 20, 8},
    {"Min:", 142, 68, 20, 8},
    {"Współczynnik beta (kier. X)", 142, 102, 88, 16},
    {"Współczynnik beta (kier. Y)", 142, 118, 88, 16},
    {"Górny Próg", 142, 173, 60, 8},
    {"Dolny Próg", 142, 197, 60, 8},
    {"Liczba Poziomow Dekompozycji", 16, 362, 70, 16},
};

struct EditDef { int id; int x, y, w, h; bool readOnly, centred; };
const EditDef kEdits[] = {
    {1083, 12, 20, 115, 12, true, true},
    {1034, 104, 60, 25, 12, false, false},
    {1046, 104, 79, 25, 12, false, false},
    {1047, 104, 98, 25, 12, false, false},
    {1106, 80, 152, 45, 12, false, false},
    {1002, 100, 177, 28, 12, false, false},
    {1003, 100, 201, 28, 12, false, false},
    {1004, 100, 216, 28, 12, false, false},
    {1005, 40, 231, 88, 12, true, true},
    {1090, 40, 246, 88, 12, true, true},
    {1105, 100, 281, 28, 12, true, false},
    {1045, 232, 36, 28, 12, true, false},
    {1000, 165, 53, 95, 12, true, false},
    {1001, 165, 67, 95, 12, true, false},
    {1100, 232, 103, 28, 12, false, false},
    {1101, 232, 119, 28, 12, false, false},
    {1050, 232, 183, 28, 12, true, false},
    {1051, 232, 207, 28, 12, true, false},
    {1092, 232, 236, 28, 12, true, false},
    {1094, 232, 255, 28, 12, true, false},
    {1096, 232, 280, 28, 12, true, false},
    {1073, 16, 346, 170, 12, false, false},
    {1074, 90, 363, 22, 12, false, false},
};

struct CheckDef { int id; const char* text; int x, y, w, h; };
const CheckDef kChecks[] = {
    {1089, "Pokaż Wszystko w jednym oknie", 12, 34, 118, 10},
    {1058, "Format Mallat'a ", 10, 125, 64, 10},
    {1078, "Pokaż Trans.", 76, 125, 56, 10},
    {1097, "Do Pliku", 10, 134, 64, 10},
    {1102, "Disjoint", 76, 134, 56, 10},
    {1066, "Skaluj obraz", 10, 153, 65, 10},
    {1103, "Wybierz tylko Patologie", 10, 268, 110, 10},
    {1084, "On/Off", 142, 12, 45, 10},
    {1079, "Gradienty", 200, 12, 55, 10},
    {1053, "Linear", 142, 90, 50, 10},
    {1054, "Circular", 200, 90, 55, 10},
    {1123, "Wyrównanie Histogramu Wsp", 138, 300, 127, 19},
    {1108, "Nacieki", 195, 334, 62, 10},
    {1109, "Wykrywanie", 195, 348, 62, 10},
    {1110, "Mikrozwapnienia", 195, 362, 66, 10},
};
// The check boxes whose click stores all controls (1084 has its reminder,
// 1123 has no handler and is stored with the next exchange).
const int kStoringChecks[] = {1053, 1054, 1058, 1066, 1078, 1079, 1089, 1097, 1102, 1103, 1108, 1109, 1110};

struct RadioDef { int id; const char* text; int x, y, w, h; };
const RadioDef kRadios[] = {
    {1006, "&Hard", 142, 147, 50, 10},
    {1007, "So&ft", 200, 147, 50, 10},
    {1008, "SemiSof&t", 142, 159, 55, 10},
    {1009, "&Garrote", 200, 159, 55, 10},
    {1117, "OR", 12, 307, 32, 10},
    {1118, "AND", 48, 307, 34, 10},
    {1121, "Wylacz", 86, 307, 42, 10},
};

// Trackbar geometry in the binding order of the core's table.
struct BarRect { int x, y, w, h; };
// Build pairs row k with AllTrackbars()[k]. Reordering only one of the two tables would put a
// slider in another's place; the ids in the row comments are not checked.
const BarRect kBarRects[kTrackbarCount] = {
    {10, 281, 88, 12},   // 1104
    {140, 36, 90, 12},   // 1098
    {140, 280, 90, 12},  // 1095
    {140, 255, 90, 12},  // 1093
    {140, 236, 90, 12},  // 1091
    {10, 216, 88, 12},   // 1088
    {10, 201, 88, 12},   // 1087
    {10, 177, 88, 12},   // 1086
    {140, 207, 90, 12},  // 1043
    {140, 183, 90, 12},  // 1041
};

// Names a control after its resource id and puts it in its resource place.
template <class Widget, class Def>
Widget* Place(Widget* w, const Def& d) {
    w->setObjectName(QString::number(d.id));
    w->setGeometry(DluRect(d.x, d.y, d.w, d.h));
    return w;
}

// The control of the given id in one of the dialog's id maps, or null.
template <class Map>
typename Map::mapped_type Lookup(const Map& controls, int id) {
    auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second;
}

} // namespace

CParametersDlg::CParametersDlg(CDornakellView& owner) : QDialog(&owner, Qt::Dialog), m_pView(owner) {
    setWindowTitle(U("Wybór parametrów"));
    setModal(false);
    // show() leaves the keyboard focus where it was, which is why FocusControl activates the
    // window itself.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(DluX(273), DluY(426));
    // The resource's 8-point font, which the dialog units are measured in;
    // condensed, because the resource's widths were made for a narrower face
    // than ours and the check box texts would be cut off.
    QFont f = font();
    f.setPointSize(8);
    f.setStretch(QFont::Condensed);
    setFont(f);
    Build();
    // The runs of the owning view report progress and refresh the controls here.
    CGuiHost& host = m_pView.Host();
    // Both callbacks capture this and use controls, so they are set only after Build, and the
    // destructor has to clear them.
    host.onProgress = [this](int v) { SetProgress(v); };
    host.onRefresh = [this] { UpdateData(false); };
    UpdateData(false);
}

// Without the reset the host would keep calling into a destroyed dialog. The host is reached
// through the view, so it has to outlive this dialog.
CParametersDlg::~CParametersDlg() {
    CGuiHost& host = m_pView.Host();
    host.onProgress = nullptr;
    host.onRefresh = nullptr;
}

void CParametersDlg::Build() {
    for (const GroupDef& g : kGroups) {
        auto* box = new QGroupBox(U(g.text), this);
        box->setGeometry(DluRect(g.x, g.y, g.w, g.h));
        // Each box goes to the bottom of the stack, so where groups overlap the earlier table row
        // lies on top.
        box->lower();
    }
    for (const StaticDef& s : kStatics) {
        auto* l = new QLabel(U(s.text), this);
        l->setWordWrap(true);
        l->setGeometry(DluRect(s.x, s.y, s.w, s.h));
    }
    for (const EditDef& e : kEdits) {
        auto* edit = Place(new QLineEdit(this), e);
        edit->setReadOnly(e.readOnly);
        if (e.centred) edit->setAlignment(Qt::AlignCenter);
        m_edits[e.id] = edit;
    }
    for (const CheckDef& c : kChecks) {
        auto* box = Place(new QCheckBox(U(c.text), this), c);
        m_checks[c.id] = box;
    }
    // clicked comes only from the user. setChecked in UpdateData(false) does not raise it, so
    // refreshing the boxes never stores them again.
    for (int id : kStoringChecks)
        connect(m_checks[id], &QCheckBox::clicked, this, [this] { OnCheckClicked(); });
    connect(m_checks[1084], &QCheckBox::clicked, this, [this] { OnThresholdOnClicked(); });

    // One exclusive group: a click clears the other six marks; the member
    // flags change only in the handlers, never with the marks.
    m_radios = new QButtonGroup(this);
    m_radios->setExclusive(true);
    for (const RadioDef& r : kRadios) {
        auto* b = Place(new QRadioButton(U(r.text), this), r);
        b->setAutoExclusive(false);
        m_radios->addButton(b, r.id);
        m_radioButtons[r.id] = b;
    }
    connect(m_radios, &QButtonGroup::idClicked, this, [this](int id) {
        if (id >= 1006 && id <= 1009) OnRuleClicked(id);
        else OnArithClicked(id);
    });

    for (int k = 0; k < kTrackbarCount; ++k) {
        const TrackbarInfo& t = AllTrackbars()[k];
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QString::number(t.controlId));
        s->setGeometry(DluRect(kBarRects[k].x, kBarRects[k].y, kBarRects[k].w, kBarRects[k].h));
        // The range is set before the signal is connected: a minimum above 0 moves the value and
        // would call OnTrackbar, which reads all sliders while the later ones do not exist yet.
        s->setRange(t.minPos, t.maxPos);
        // Every scroll notification rewrites the ten members, dragging included.
        connect(s, &QSlider::valueChanged, this, [this] { OnTrackbar(); });
        m_trackbars[k] = s;
    }

    m_filterCombo = new QComboBox(this);
    m_filterCombo->setObjectName(QStringLiteral("1072"));
    m_filterCombo->setGeometry(DluRect(16, 331, 170, 12));
    for (const dornakell::FilterTableEntry& e : dornakell::FilterTable::Get().Entries())
        m_filterCombo->addItem(QString::fromStdString(e.listText));
    // Connected after the list is filled, because the first item added becomes the current one and
    // would count as a choice. m_bUpdating does the same for selections made by UpdateData(false),
    // which would otherwise come back through OnFilterSelected.
    connect(m_filterCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_bUpdating) OnFilterSelected(i);
    });

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("1111"));
    m_progress->setGeometry(DluRect(6, 389, 259, 8));
    m_progress->setRange(0, 255);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    struct ButtonDef { int id; const char* text; int x, y, w, h; };
    const ButtonDef buttons[] = {
        {1107, "P&olicz i pokaz", 116, 362, 70, 14},
        {2, "&Close", 33, 404, 78, 15},
        {1, "&OK", 168, 403, 78, 16},
    };
    for (const ButtonDef& b : buttons) {
        auto* p = Place(new QPushButton(U(b.text), this), b);
        // An auto-default button becomes the default while it has the focus. With that off, button
        // 1 stays the one that Enter presses from a field.
        p->setAutoDefault(false);
        m_buttons[b.id] = p;
    }
    m_buttons[1]->setDefault(true);
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_buttons[1107], &QPushButton::clicked, this, [this] { OnCompute(); });
}

QLineEdit* CParametersDlg::Edit(int id) const { return Lookup(m_edits, id); }
QCheckBox* CParametersDlg::Check(int id) const { return Lookup(m_checks, id); }
QRadioButton* CParametersDlg::Radio(int id) const { return Lookup(m_radioButtons, id); }
QPushButton* CParametersDlg::Button(int id) const { return Lookup(m_buttons, id); }
// The position in AllTrackbars() is also the index into m_trackbars; an id that is not in the
// table gives null.
QSlider* CParametersDlg::Trackbar(int id) const {
    for (int k = 0; k < kTrackbarCount; ++k)
        if (AllTrackbars()[k].controlId == id) return m_trackbars[k];
    return nullptr;
}

void CParametersDlg::InitTrackbars() {
    for (int k = 0; k < kTrackbarCount; ++k) {
        // Unblocked, the first setValue would run OnTrackbar, which copies all slider positions
        // into m_data. Moving slider 0 would then overwrite trackbarPos[1] and the rest with old
        // positions before they are shown.
        const QSignalBlocker block(m_trackbars[k]);
        m_trackbars[k]->setValue(m_data.trackbarPos[k]);
    }
    m_progress->setValue(m_data.m_progress);
}

// While the window counts as open this returns at once, so the current values survive and
// sourceName is not used. Otherwise m_data is reset first, because InitTrackbars and UpdateData
// both read it.
void CParametersDlg::OpenForCommand(const std::string& sourceName) {
    if (m_bHasWindow) return;
    ApplyInitialValues(m_data, sourceName);
    // A new window: no radio button is marked yet.
    m_radios->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // around this loop.
    for (auto& [id, b] : m_radioButtons) b->setChecked(false);
    m_radios->setExclusive(true);
    InitTrackbars();
    UpdateData(false);
    m_bHasWindow = true;
    // The resource's place, relative to the owner's top-level window.
    if (QWidget* top = m_pView.window()) move(top->mapToGlobal(QPoint(DluX(512), DluY(0))));
    show();
}

// For a window already open this only brings it to the front and puts the focus on the filter
// list; its values stay.
void CParametersDlg::OpenForClassic(const std::string& sourceName) {
    OpenForCommand(sourceName);  // nothing when the window is open already
    show();
    raise();
    FocusControl(1072);
}

// With false it shows m_data and returns true. With true it collects the texts of all exchanged
// controls before StoreControls sees any of them, and returns false after reporting a refused
// value. Callers that go on to use m_data have to check that result. Showing replaces typed text
// that has not been stored yet.
bool CParametersDlg::UpdateData(bool saveAndValidate) {
    // One loop over the settings table, in its exchange order, each way.
    if (!saveAndValidate) {
        m_bUpdating = true;
        for (int k = 0; k < SettingCount(); ++k) {
            const Setting& r = Settings()[k];
            // Rows without a control have nothing to exchange, and Choice rows are left to the
            // radio handlers, so a refresh does not move the radio marks.
            if (r.controlId == 0 || r.kind == Kind::Choice) continue;
            const QString shown = QString::fromStdString(ControlText(m_data, r));
            if (r.kind == Kind::Check) {
                Check(r.controlId)->setChecked(m_data.*r.intMember != 0);
            } else if (r.kind == Kind::List) {
                // The list exchange selects the item that begins with the text.
                int item = m_filterCombo->findText(shown, Qt::MatchExactly);
                // The prefix search is only the fallback. Used alone, it could take an earlier "A
                // 10" for the text "A 1". If neither search finds an item, the selection stays as
                // it is.
                if (item < 0) item = m_filterCombo->findText(shown, Qt::MatchStartsWith);
                if (item >= 0) m_filterCombo->setCurrentIndex(item);
            } else if (QLineEdit* e = Edit(r.controlId); e && e->text() != shown) {
                // Setting an equal text again would move the cursor and drop the selection, for
                // instance while the user is in the field during a refresh.
                e->setText(shown);
            }
        }
        m_bUpdating = false;
        return true;
    }
    ExchangeInput in;
    for (int k = 0; k < SettingCount(); ++k) {
        const Setting& r = Settings()[k];
        if (r.controlId == 0 || r.kind == Kind::Choice) continue;
        if (r.kind == Kind::Check) in.text[k] = std::string(1, Check(r.controlId)->isChecked() ? '1' : '0');
        else if (r.kind == Kind::List) in.text[k] = S(m_filterCombo->currentText());
        else in.text[k] = S(Edit(r.controlId)->text());
    }
    // failed receives an index into Settings(), the same k that fills in.text; -1 means that no
    // field is to get the focus.
    int failed = -1;
    if (auto error = StoreControls(m_data, in, &failed)) {
        DialogMessage(*error);
        // The refused field gets the focus back, its text selected, as the
        // framework's own dialogs do.
        if (failed >= 0) FocusControl(Settings()[failed].controlId);
        return false;
    }
    return true;
}

bool CParametersDlg::RunActive() const { return AnalysisRunning(m_pView); }

// All controls are stored, not just the clicked box, so a refused text in another field is
// reported here too.
void CParametersDlg::OnCheckClicked() { UpdateData(true); }

void CParametersDlg::OnThresholdOnClicked() {
    // The reminder appears at every click, whether the box was switched on or off, and before
    // anything is stored.
    m_pView.Prompter().MessageBox(MallatReminder(), MallatReminderCaption(), dornakell::MessageIcon::Information);
    UpdateData(true);
}

// The rule goes straight into m_data with no exchange, so text typed but not yet stored stays in
// the fields.
void CParametersDlg::OnRuleClicked(int id) {
    switch (id) {
    case 1006: SelectRule(m_data, Rule::Hard); break;
    case 1007: SelectRule(m_data, Rule::Soft); break;
    case 1008:
        // The box only informs: SemiSoft is selected whatever way it is closed.
        m_pView.Prompter().MessageBox(SemiSoftReminder(), dornakell::texts::AppCaption(),
                                      dornakell::MessageIcon::Warning);
        SelectRule(m_data, Rule::SemiSoft);
        break;
    case 1009: SelectRule(m_data, Rule::Garrote); break;
    default: break;
    }
}

void CParametersDlg::OnArithClicked(int id) {
    switch (id) {
    case 1117: SelectArith(m_data, Arith::Or); break;
    case 1118: SelectArith(m_data, Arith::And); break;
    case 1121: SelectArith(m_data, Arith::Off); break;
    default: return;
    }
    // Shows what SelectArith left in m_data; an unknown id has returned before this.
    UpdateData(false);
}

// The index is -1 when nothing is selected. The entry is looked up by its list text, and a text
// the table does not know leaves m_data untouched.
void CParametersDlg::OnFilterSelected(int index) {
    if (index < 0) return;
    const std::string text = S(m_filterCombo->itemText(index));
    const dornakell::FilterTableEntry* e = dornakell::FilterTable::Get().FindByListText(text);
    if (!e) return;
    SelectFilter(m_data, index, text, e->description, e->number);
    UpdateData(false);
}

// The handler does not ask which slider moved: it copies every position, lets UpdateFromTrackbars
// derive the members and shows them. With the edit fields refreshed this way, a drag is visible in
// them at each step.
void CParametersDlg::OnTrackbar() {
    for (int k = 0; k < kTrackbarCount; ++k) m_data.trackbarPos[k] = m_trackbars[k]->value();
    UpdateFromTrackbars(m_data);
    UpdateData(false);
}

// The dialog stays open, since accept is not called. The run check comes before UpdateData, so
// pressing OK during a run does not store the controls.
void CParametersDlg::OnOK() {
    // The start message is sent: while a run is active nothing else starts.
    if (RunActive()) return;
    if (!UpdateData(true)) return;  // a refused value: reported, and no run
    ::OnLiftingAnalysis(m_pView);  // WM_USER, sent: returns when the run has ended
}

// Follows the order of OnOK: no second run, then a successful store, and only then the start.
void CParametersDlg::OnCompute() {
    if (RunActive()) return;
    if (!UpdateData(true)) return;
    ::OnClassicAnalysis(m_pView);  // WM_USER+2
}

// Finds the control among the edits, then the check boxes, then the filter list; other ids do
// nothing. Only an edit field also gets its text selected.
void CParametersDlg::FocusControl(int controlId) {
    QWidget* w = nullptr;
    if (QLineEdit* e = Edit(controlId)) {
        e->selectAll();
        w = e;
    } else if (QCheckBox* c = Check(controlId)) {
        w = c;
    } else if (controlId == 1072) {
        w = m_filterCombo;
    }
    if (!w) return;
    if (isVisible()) activateWindow();
    w->setFocus(Qt::OtherFocusReason);
}

// The window is hidden, not destroyed. Clearing m_bHasWindow makes the next OpenForCommand start
// again from the initial values. During a run nothing happens.
void CParametersDlg::OnCancel() {
    if (RunActive()) return;
    DeleteTempPgm();
    m_bHasWindow = false;
    hide();
}

void CParametersDlg::SetProgress(int position) {
    m_progress->setValue(position);
    // repaint draws at once, whereas update would wait for the event loop, which a run started
    // from a button handler holds up until it returns or processes events.
    if (isVisible()) m_progress->repaint();
}

void CParametersDlg::closeEvent(QCloseEvent* event) {
    // OnCancel has the same check but only returns; without this one the event would still be
    // accepted and the window would close during the run.
    if (RunActive()) {
        event->ignore();
        return;
    }
    OnCancel();
    event->accept();
}
