// The parameter dialog "Wybór parametrów": its state after command 32808, the
// data exchange with its validation, the radio-group rules, the reminders,
// the filter list with its description, the trackbar update and "&Close".
#include "AppHarness.h"
#include "MainFrame.h"
#include "core/settings/BetaTexts.h"
#include "CommandIds.h"
#include "DornakellView.h"
#include "dialogs/ParametersDlg.h"

#include "analysis/LiftingAnalysis.h"
#include "classic/FilterTable.h"
#include "session/TempDir.h"
#include "session/Texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using dornakell::MessageIcon;

// The slots share no state: each starts its own harness and opens a small picture first, because
// the dialog is reached through the active view.
class ParametersDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stateAfterTheCommand();
    void trackbarRewritesAllTenMembers();
    void radioGroupKeepsItsFlags();
    void remindersAndStoringChecks();
    void filterListAndDescriptions();
    void refusedValueStartsNoAnalysisAndKeepsTheFocus();
    void closeDeletesTheCopyAndReopenResets();
    void everySettingHasItsControl();
    void betaTextsAsTheCommandLineTakesThem();
};

namespace {

// A w x h PGM of a smooth ramp.
std::string WritePgm(const ScratchDir& dir, const std::string& name, int w, int h) {
    // Gray is 3x + 2y cut to a byte. A 16 x 16 picture runs from 0 to 75; at 64 x 64 the sum
    // reaches 315 and wraps to 59. The cast comes before the multiplication so that the size is
    // computed as size_t.
    std::string px(static_cast<size_t>(w) * h, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = static_cast<char>((x * 3 + y * 2) & 0xFF);
    return dir.Write(name, "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + px);
}

// Opens path through the Open command and the dialog through command 32808.
CParametersDlg* OpenDialog(AppHarness& h, const std::string& path) {
    h.prompter().AnswerFile(path, 1);
    h.app().DoCommand(cmd::FileOpen);
    AppHarness::Settle();
    h.app().DoCommand(cmd::LiftWavelet);
    AppHarness::Settle();
    CDornakellView* v = h.ActiveView();
    // The dialog belongs to the view. Null means that no picture was opened or no dialog was
    // created, so callers check the result before using it.
    return v ? v->FindOwned<CParametersDlg>() : nullptr;
}

// Takes the number of an edit field that exists; the pointer is not checked.
QString Text(CParametersDlg* d, int id) { return d->Edit(id)->text(); }

} // namespace

void ParametersDlgTest::stateAfterTheCommand() {
    ScratchDir dir;
    AppHarness h;
    const std::string pgm = WritePgm(dir, "small.pgm", 16, 16);
    CParametersDlg* d = OpenDialog(h, pgm);
    QVERIFY(d);
    QVERIFY(d->HasWindow());
    QVERIFY(d->isVisible());
    QVERIFY(!d->isModal());
    QCOMPARE(d->windowTitle(), QString::fromUtf8("Wybór parametrów"));
    // (The offscreen platform activates every window it shows, so only the
    // request not to activate can be checked here.)
    QVERIFY(d->testAttribute(Qt::WA_ShowWithoutActivating));

    QCOMPARE(Text(d, 1046), QStringLiteral("2"));
    QCOMPARE(Text(d, 1047), QStringLiteral("4"));
    QCOMPARE(Text(d, 1034), QStringLiteral("4"));
    // The field shows the user's file, although the window was painted from a bitmap made out of
    // it.
    QCOMPARE(Text(d, 1083).toStdString(), pgm);
    QCOMPARE(Text(d, 1000), QStringLiteral("0"));
    QCOMPARE(Text(d, 1001), QStringLiteral("0"));
    QCOMPARE(Text(d, 1090), QStringLiteral("---------"));
    QCOMPARE(Text(d, 1074), QStringLiteral("2"));
    QCOMPARE(Text(d, 1100), QStringLiteral("1.2"));
    QCOMPARE(Text(d, 1105), QStringLiteral("220"));
    QCOMPARE(d->FilterCombo()->currentText(), QStringLiteral("1.Silva"));
    QCOMPARE(Text(d, 1073), QStringLiteral("Biortogonal filter , analysis size: 6 , synthesis size: 6"));
    // The selection counts from 1, so the first entry of the list is 1 and not 0.
    QCOMPARE(d->Data().m_select, 1);

    const int checked[] = {1058, 1078, 1053, 1108, 1109};
    const int clear[] = {1054, 1066, 1079, 1084, 1089, 1097, 1102, 1103, 1110, 1123};
    for (int id : checked) QVERIFY2(d->Check(id)->isChecked(), qPrintable(QString::number(id)));
    for (int id : clear) QVERIFY2(!d->Check(id)->isChecked(), qPrintable(QString::number(id)));
    // No radio button is marked at the start, yet the flag checked next is already set. Marks and
    // flags are kept apart, so one cannot be read from the other.
    for (int id : {1006, 1007, 1008, 1009, 1117, 1118, 1121}) QVERIFY(!d->Radio(id)->isChecked());
    QCOMPARE(d->Data().m_bArithOff, 1);

    struct Bar { int id, min, max, pos; const char* edit; int editId; };
    // The edit shows the position through a scale that differs by bar. 1086 at 100 shows 1, a
    // hundredth for each step; 1091 at 10 shows 1, a tenth for each step; 1104 at 220 shows 220,
    // the position itself.
    const Bar bars[] = {
        {1086, 0, 255, 100, "1", 1002}, {1091, 0, 20, 10, "1", 1092}, {1093, 0, 20, 10, "1", 1094},
        {1095, 0, 20, 10, "1", 1096},   {1104, 0, 500, 220, "220", 1105}, {1041, 0, 255, 0, "0", 1050},
        {1043, 0, 255, 0, "0", 1051},   {1087, 0, 255, 0, "0", 1003},  {1088, 0, 255, 0, "0", 1004},
        {1098, 0, 255, 0, "0", 1045},
    };
    for (const Bar& b : bars) {
        QSlider* s = d->Trackbar(b.id);
        QVERIFY(s);
        QCOMPARE(s->minimum(), b.min);
        QCOMPARE(s->maximum(), b.max);
        QCOMPARE(s->value(), b.pos);
        QCOMPARE(Text(d, b.editId), QString::fromLatin1(b.edit));
    }
    QCOMPARE(d->Progress()->minimum(), 0);
    QCOMPARE(d->Progress()->maximum(), 255);
    QCOMPARE(d->Progress()->value(), 0);

    // While the window exists the command does nothing.
    d->Edit(1034)->setText(QStringLiteral("7"));
    // Stores the typed 7. If the repeated command below started the dialog anew, the level would
    // fall back to 4.
    QVERIFY(d->UpdateData(true));
    h.app().DoCommand(cmd::LiftWavelet);
    QCOMPARE(d->Data().m_levels, 7);
    QCOMPARE(Text(d, 1034), QStringLiteral("7"));
}

void ParametersDlgTest::trackbarRewritesAllTenMembers() {
    ScratchDir dir;
    AppHarness h;
    CParametersDlg* d = OpenDialog(h, WritePgm(dir, "small.pgm", 16, 16));
    QVERIFY(d);
    // A typed value is stored, then replaced by its trackbar's at the next
    // movement of any trackbar.
    d->Edit(1002)->setText(QStringLiteral("0.5"));
    d->Edit(1003)->setText(QStringLiteral("0.25"));
    QVERIFY(d->UpdateData(true));
    // The exchange alone accepts the typed value and leaves trackbar 1086 where it was, at 100.
    QCOMPARE(d->Data().m_predictScale, 0.5f);
    // Moving one bar computes all ten members from their bars. 1041 gives 37 / 10 = 3.7, while
    // 1086, still at 100, turns the typed 0.5 back into 1.
    d->Trackbar(1041)->setValue(37);
    QCOMPARE(d->Data().m_upperThreshold, 3.7f);
    QCOMPARE(Text(d, 1050), QStringLiteral("3.7"));
    QCOMPARE(d->Data().m_predictScale, 1.0f);
    QCOMPARE(Text(d, 1002), QStringLiteral("1"));
    QCOMPARE(d->Data().m_updateHigh, 0.0f);
    QCOMPARE(Text(d, 1003), QStringLiteral("0"));
    QCOMPARE(d->Trackbar(1086)->value(), 100);  // never moved to match typed values

    // The pointer to member lets a single loop check a different field of the settings for each
    // bar.
    struct Move { int id; int pos; float dornakell::settings::ParametersSettings::*member; float value; int edit; const char* shown; };
    using P = dornakell::settings::ParametersSettings;
    // The positions cover the three scales: 12 / 10 = 1.2, 255 / 100 = 2.55, and 200 taken as it
    // is. Some stand at the end of their range.
    const Move moves[] = {
        {1043, 12, &P::m_lowerThreshold, 1.2f, 1051, "1.2"},
        {1086, 255, &P::m_predictScale, 2.55f, 1002, "2.55"},
        {1087, 3, &P::m_updateHigh, 0.03f, 1003, "0.03"},
        {1088, 40, &P::m_updateLow, 0.4f, 1004, "0.4"},
        {1091, 20, &P::m_filterStart, 2.0f, 1092, "2"},
        {1093, 0, &P::m_filterSpacing, 0.0f, 1094, "0"},
        {1095, 15, &P::m_filterValue, 1.5f, 1096, "1.5"},
        {1098, 200, &P::m_threshold, 200.0f, 1045, "200"},
        {1104, 500, &P::m_pathologyLevel, 500.0f, 1105, "500"},
    };
    for (const Move& m : moves) {
        d->Trackbar(m.id)->setValue(m.pos);
        // QCOMPARE allows floats a small relative difference, enough for results such as 0.03. An
        // expected 0 has to be met exactly.
        QCOMPARE(d->Data().*m.member, m.value);
        QCOMPARE(Text(d, m.edit), QString::fromLatin1(m.shown));
    }
    QCOMPARE(d->Data().m_upperThreshold, 3.7f);  // earlier moves stay
}

void ParametersDlgTest::radioGroupKeepsItsFlags() {
    ScratchDir dir;
    AppHarness h;
    CParametersDlg* d = OpenDialog(h, WritePgm(dir, "small.pgm", 16, 16));
    QVERIFY(d);
    // A reference to the dialog's own data, so the effect of each click is seen through it without
    // asking again.
    const auto& s = d->Data();
    d->Radio(1006)->click();
    QVERIFY(d->Radio(1006)->isChecked());
    QCOMPARE(s.m_bHard, 1);
    // "OR" lies in the same group: it clears the Hard mark, not the flag.
    d->Radio(1117)->click();
    QVERIFY(d->Radio(1117)->isChecked());
    QVERIFY(!d->Radio(1006)->isChecked());
    QCOMPARE(s.m_bHard, 1);
    QCOMPARE(s.m_bArithOr, 1);
    QCOMPARE(s.m_bArithAnd, 0);
    // Choosing OR or AND switches the linear setting off, and check box 1053 follows it at once.
    // Choosing 1121 brings both back.
    QCOMPARE(s.m_linear, 0);
    QVERIFY(!d->Check(1053)->isChecked());
    d->Radio(1118)->click();
    QCOMPARE(s.m_bArithAnd, 1);
    QCOMPARE(s.m_bArithOr, 0);
    QVERIFY(!d->Check(1053)->isChecked());
    d->Radio(1121)->click();
    QCOMPARE(s.m_bArithOff, 1);
    // The three arithmetic flags exclude one another, so with "off" set the other two add up to 0.
    QCOMPARE(s.m_bArithAnd + s.m_bArithOr, 0);
    QCOMPARE(s.m_linear, 1);
    QVERIFY(d->Check(1053)->isChecked());
    // The Hard flag has outlived all the arithmetic clicks, although its mark went with the first
    // of them.
    QCOMPARE(s.m_bHard, 1);

    using P = dornakell::settings::ParametersSettings;
    struct Rule { int id; int P::*flag; };
    // Soft is clicked first while Hard is still set, so the sum of 1 shows from the first step
    // that a click clears the other threshold flags.
    const Rule rules[] = {{1007, &P::m_bSoft}, {1009, &P::m_bGarrote}, {1006, &P::m_bHard}, {1008, &P::m_bSemiSoft}};
    for (const Rule& r : rules) {
        d->Radio(r.id)->click();
        QCOMPARE(s.*r.flag, 1);
        QCOMPARE(s.m_bHard + s.m_bSoft + s.m_bSemiSoft + s.m_bGarrote, 1);
    }
    QVERIFY(h.prompter().Messages().size() == 1);  // only SemiSoft reminds
}

void ParametersDlgTest::remindersAndStoringChecks() {
    ScratchDir dir;
    AppHarness h;
    CParametersDlg* d = OpenDialog(h, WritePgm(dir, "small.pgm", 16, 16));
    QVERIFY(d);
    // Opening the picture has already been recorded. Clearing the list lets the counts below start
    // at zero.
    h.prompter().calls.clear();
    d->Radio(1008)->click();
    auto calls = h.prompter().CallsOf("message");
    QCOMPARE(calls.size(), size_t(1));
    QCOMPARE(calls[0].text, std::string("Pamiętaj o dolnym progu"));
    QCOMPARE(calls[0].icon, MessageIcon::Warning);
    QCOMPARE(d->Data().m_bSemiSoft, 1);

    // "On/Off" reminds, then stores every control (the typed levels too).
    d->Edit(1034)->setText(QStringLiteral("6"));
    d->Check(1084)->click();
    calls = h.prompter().CallsOf("message");
    QCOMPARE(calls.size(), size_t(2));
    QCOMPARE(calls[1].text, std::string("Pamiętaj o właczeniu Formatu Mallata. W przeciwnym razie nie da to efektu"));
    QCOMPARE(calls[1].caption, std::string("Uwaga"));
    QCOMPARE(calls[1].icon, MessageIcon::Information);
    QCOMPARE(d->Data().m_thresholdOn, 1);
    // The typed 6 was stored by the click itself; the test never called the exchange.
    QCOMPARE(d->Data().m_levels, 6);

    // The other check boxes store all controls without a word; 1123 only
    // with the next exchange.
    d->Edit(1047)->setText(QStringLiteral("8"));
    d->Check(1123)->click();
    // This box alone stores nothing when clicked: its own member stays 0 and the typed 8 is still
    // not taken. The click on 1102 then stores both.
    QCOMPARE(d->Data().m_histEqualize, 0);
    QCOMPARE(d->Data().m_secondMoments, 4);
    d->Check(1102)->click();
    QCOMPARE(d->Data().m_disjoint, 1);
    QCOMPARE(d->Data().m_histEqualize, 1);
    QCOMPARE(d->Data().m_secondMoments, 8);
    QCOMPARE(h.prompter().CallsOf("message").size(), size_t(2));
}

void ParametersDlgTest::filterListAndDescriptions() {
    ScratchDir dir;
    AppHarness h;
    CParametersDlg* d = OpenDialog(h, WritePgm(dir, "small.pgm", 16, 16));
    QVERIFY(d);
    QComboBox* c = d->FilterCombo();
    const auto& entries = dornakell::FilterTable::Get().Entries();
    QCOMPARE(c->count(), 42);
    QCOMPARE(c->itemText(41), QStringLiteral("42.Test1"));
    for (int i = 0; i < c->count(); ++i) {
        // List and table must keep the same order, since the position in the list is what selects
        // the filter.
        QCOMPARE(c->itemText(i).toStdString(), entries[static_cast<size_t>(i)].listText);
        // Setting the index is enough: selection number and description follow without an
        // exchange.
        c->setCurrentIndex(i);
        QCOMPARE(d->Data().m_select, i + 1);
        QCOMPARE(Text(d, 1073).toStdString(), entries[static_cast<size_t>(i)].description);
    }
    // Index 13 is filter 14. The number in the entry's text, the stored selection and the table
    // position plus one all agree.
    c->setCurrentIndex(13);
    QCOMPARE(d->Data().m_filterName, std::string("14.Brislawn"));
    QCOMPARE(Text(d, 1073), QStringLiteral("Biortogonal filter , analysis size: 9, m_select=14"));
    QCOMPARE(d->Data().m_select, 14);
    // A refresh keeps the selection.
    d->UpdateData(false);
    QCOMPARE(c->currentIndex(), 13);
}

void ParametersDlgTest::refusedValueStartsNoAnalysisAndKeepsTheFocus() {
    ScratchDir dir;
    AppHarness h;
    CParametersDlg* d = OpenDialog(h, WritePgm(dir, "ramp.pgm", 64, 64));
    QVERIFY(d);
    // Taken before the clicks, so a result window opened by mistake shows as a larger count.
    const size_t frames = h.main().Frames().size();
    // "&OK" (the lifting analysis) and "P&olicz i pokaz" (the classical one).
    for (int button : {1, 1107}) {
        h.prompter().calls.clear();
        // The exchange works through the fields in a fixed order and stops at the first one
        // refused. 1047 comes before the levels and is stored; 1100 comes after and is not
        // reached.
        d->Edit(1047)->setText(QStringLiteral("6"));   // before the refused one: stored
        d->Edit(1034)->setText(QStringLiteral("2000"));  // levels: 0 ... 1000
        d->Edit(1100)->setText(QStringLiteral("2.5"));   // after it: kept
        d->Button(button)->click();
        AppHarness::Settle();
        // The whole list is compared, so one refused field must give exactly one message.
        QCOMPARE(h.prompter().Messages(), std::vector<std::string>{dornakell::texts::RangeInt(0, 1000)});
        QCOMPARE(d->Data().m_secondMoments, 6);
        // The refused 2000 does not reach the member, which keeps the 4 it had.
        QCOMPARE(d->Data().m_levels, 4);
        QCOMPARE(d->Data().m_betaX, 1.2f);
        // No run: no result window, no counter moved.
        QCOMPARE(h.main().Frames().size(), frames);
        QCOMPARE(h.app().State().inverseResultCounter, 0);
        QCOMPARE(h.app().State().forwardResultCounter, 0);
        // The refused field has the focus, its text selected for retyping.
        QCOMPARE(d->focusWidget(), static_cast<QWidget*>(d->Edit(1034)));
        QCOMPARE(d->Edit(1034)->selectedText(), QStringLiteral("2000"));
    }

    // A value within range: the run starts.
    h.prompter().calls.clear();
    // Only the levels are put right. Edit 1100 still holds 2.5 from the loop, and the run starts
    // with it.
    d->Edit(1034)->setText(QStringLiteral("3"));
    d->Button(1)->click();
    AppHarness::Settle();
    QCOMPARE(d->Data().m_levels, 3);
    QCOMPARE(h.app().State().inverseResultCounter, 1);

    // A number that is not one, and a real out of range.
    h.prompter().calls.clear();
    d->Edit(1046)->setText(QStringLiteral("2"));
    d->Edit(1106)->setText(QStringLiteral("1.5"));  // gamma 0 ... 1
    // 1.5 can be read as a number but lies above 1, so the message is the one about the range. The
    // text "abc" below gets the other one.
    QVERIFY(!d->UpdateData(true));
    QCOMPARE(h.prompter().Messages().back(), dornakell::texts::RangeDouble(0, 1));
    d->Edit(1106)->setText(QStringLiteral("abc"));
    QVERIFY(!d->UpdateData(true));
    QCOMPARE(h.prompter().Messages().back(), std::string(dornakell::texts::NotANumber()));
    // Neither refusal has touched the member.
    QCOMPARE(d->Data().m_gamma, 0.0f);
}

void ParametersDlgTest::closeDeletesTheCopyAndReopenResets() {
    ScratchDir dir;
    AppHarness h;
    CParametersDlg* d = OpenDialog(h, WritePgm(dir, "small.pgm", 16, 16));
    QVERIFY(d);
    // Stands in for the working copy that an analysis leaves in the temporary folder; closing the
    // dialog has to remove it.
    const std::string copy = dornakell::TempDir::File("aaa.pgm");
    { std::ofstream(copy) << "P5 1 1 255\n"; }
    QVERIFY(fs::exists(copy));
    // One control of each kind is changed, an edit, a check box, a trackbar and a radio button, so
    // the reopened dialog can be checked for all four.
    d->Edit(1034)->setText(QStringLiteral("9"));
    d->Check(1066)->click();
    d->Trackbar(1041)->setValue(50);
    d->Radio(1007)->click();
    d->Button(2)->click();
    QVERIFY(!fs::exists(copy));
    // Closing gives up the window but not the object: the pointer stays valid and the next command
    // shows the same dialog again.
    QVERIFY(!d->HasWindow());
    QVERIFY(!d->isVisible());
    // Closing without the copy is no error; Escape closes too.
    h.app().DoCommand(cmd::LiftWavelet);
    QVERIFY(d->isVisible());
    QCOMPARE(Text(d, 1034), QStringLiteral("4"));
    QVERIFY(!d->Check(1066)->isChecked());
    QCOMPARE(d->Trackbar(1041)->value(), 0);
    QCOMPARE(Text(d, 1050), QStringLiteral("0"));
    QVERIFY(!d->Radio(1007)->isChecked());
    QCOMPARE(d->Data().m_bSoft, 1);  // the flags are members: they stay
    // The copy was deleted by the first close, so this one also covers closing when there is
    // nothing to delete.
    QTest::keyClick(d, Qt::Key_Escape);
    QVERIFY(!d->HasWindow());
    QVERIFY(!d->isVisible());
}

void ParametersDlgTest::everySettingHasItsControl() {
    ScratchDir dir;
    AppHarness h;
    CParametersDlg* d = OpenDialog(h, WritePgm(dir, "small.pgm", 16, 16));
    QVERIFY(d);
    using dornakell::settings::Kind;
    // Walks the settings table, so a setting added there with a control number fails here until
    // the dialog has that control.
    for (int k = 0; k < dornakell::settings::SettingCount(); ++k) {
        const auto& r = dornakell::settings::Settings()[k];
        // A number of 0 marks a setting without a control of its own in this dialog.
        if (r.controlId == 0) continue;
        // The kind decides where to look. The filter list is a single combo box, so its object
        // name is compared with the number instead.
        const bool found = r.kind == Kind::Check    ? d->Check(r.controlId) != nullptr
                           : r.kind == Kind::Choice ? d->Radio(r.controlId) != nullptr
                           : r.kind == Kind::List   ? d->FilterCombo()->objectName().toInt() == r.controlId
                                                    : d->Edit(r.controlId) != nullptr;
        QVERIFY2(found, r.member);
    }
    for (int k = 0; k < dornakell::settings::kTrackbarCount; ++k)
        QVERIFY(d->Trackbar(dornakell::settings::AllTrackbars()[k].controlId));
}

// The texts `lift --beta-x` accepts and refuses (tests/cli gives it the same
// ones): typed into edit 1100 and stored, with one result.
void ParametersDlgTest::betaTextsAsTheCommandLineTakesThem() {
    ScratchDir dir;
    AppHarness h;
    CParametersDlg* d = OpenDialog(h, WritePgm(dir, "small.pgm", 16, 16));
    QVERIFY(d);
    for (const auto& c : dktest::BetaTexts()) {
        // Read anew for each text, because an accepted one before it has changed the member.
        const float before = d->Data().m_betaX;
        h.prompter().calls.clear();
        d->Edit(1100)->setText(QString::fromUtf8(c.text));
        const bool stored = d->UpdateData(true);
        QVERIFY2(stored == c.accepted, c.text);
        if (c.accepted) {
            QCOMPARE(d->Data().m_betaX, c.value);
            // Zero and minus zero compare equal, so the sign is checked on its own; otherwise a
            // lost "-0" would pass.
            QCOMPARE(std::signbit(d->Data().m_betaX), std::signbit(c.value));
            QVERIFY(h.prompter().Messages().empty());
        } else {
            // A refused text leaves the value of the round before in place and gives one message,
            // the one listed for that text.
            QCOMPARE(d->Data().m_betaX, before);
            QCOMPARE(h.prompter().Messages(), std::vector<std::string>{c.message});
        }
    }
}

// Provides main and the application object. The moc output follows because the class is declared
// in this .cpp.
QTEST_MAIN(ParametersDlgTest)
#include "ParametersDlgTest.moc"
