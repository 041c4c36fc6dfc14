/*
 * Follows a settings object through the ways its members change: the opening values, trackbar
 * positions, radio choices, and texts stored singly or as a set. Most tests start from Opened(),
 * so a member they expect to be untouched is compared with its opening value. The table tests then
 * check that the rows behind these exchanges are consistent, and that the settings list in
 * docs/cli.md equals the text generated from them. With DK_UPDATE_DOCS set, that last test
 * rewrites the document instead of comparing it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/settings/BetaTexts.h"
#include "settings/ParametersSettings.h"
#include "session/Texts.h"

using namespace dornakell::settings;

namespace {
ParametersSettings Opened() {
    ParametersSettings s;
    ApplyInitialValues(s, "/data/x.pgm");
    return s;
}
} // namespace

// The state before ApplyInitialValues has run. Some members differ from the opened dialog:
// m_linear is 0 here and 1 there, m_predictScale 0 and then 1, m_psnrText empty and then dashes.
TEST(Settings, FreshObjectDefaults) {
    ParametersSettings s;
    EXPECT_EQ(s.m_secondMoments, 4);
    EXPECT_EQ(s.m_firstMoments, 2);
    EXPECT_EQ(s.m_levels, 4);
    EXPECT_EQ(s.m_classicLevels, 2);
    EXPECT_EQ(s.m_select, 1);
    EXPECT_EQ(s.m_bArithOff, 1);
    EXPECT_EQ(s.m_linear, 0);
    EXPECT_EQ(s.m_predictScale, 0.0f);
    EXPECT_EQ(s.m_psnrText, "");
    EXPECT_EQ(s.m_filterName, "1.Silva");
}

// Positions and members have to agree after opening: PredictScale at 100 with divisor 100 gives 1,
// FilterStart at 10 with divisor 10 gives 1, Pathology at 220 with divisor 1 gives 220.
TEST(Settings, StateAfterOpeningTheDialog) {
    ParametersSettings s = Opened();
    EXPECT_EQ(s.m_firstMoments, 2);
    EXPECT_EQ(s.m_secondMoments, 4);
    EXPECT_EQ(s.m_levels, 4);
    // Checked: Mallat, Pokaż Trans., Linear, Nacieki, Wykrywanie; all other checks clear.
    const int checked[] = {s.m_mallat, s.m_showTransform, s.m_linear, s.m_infiltrations, s.m_detection};
    for (int c : checked) EXPECT_EQ(c, 1);
    const int clear[] = {s.m_circular, s.m_scaleImage, s.m_gradients, s.m_thresholdOn, s.m_allInOne,
                         s.m_toFile, s.m_disjoint, s.m_pathologiesOnly, s.m_microcalcifications,
                         s.m_histEqualize};
    for (int c : clear) EXPECT_EQ(c, 0);
    EXPECT_EQ(s.m_filterName, "1.Silva");
    EXPECT_EQ(s.m_filterDescription, "Biortogonal filter , analysis size: 6 , synthesis size: 6");
    EXPECT_EQ(s.m_classicLevels, 2);
    EXPECT_EQ(s.m_maxText, "0");
    EXPECT_EQ(s.m_minText, "0");
    EXPECT_EQ(s.m_psnrText, "---------");
    EXPECT_EQ(s.m_imageName, "/data/x.pgm");
    EXPECT_EQ(s.trackbarPos[int(Trackbar::PredictScale)], 100);
    EXPECT_EQ(FloatText(s.m_predictScale), "1");
    for (Trackbar t : {Trackbar::FilterStart, Trackbar::FilterSpacing, Trackbar::FilterValue})
        EXPECT_EQ(s.trackbarPos[int(t)], 10);
    EXPECT_EQ(FloatText(s.m_filterStart), "1");
    EXPECT_EQ(s.trackbarPos[int(Trackbar::Pathology)], 220);
    EXPECT_EQ(s.m_pathologyLevel, 220.0f);
    // Compared as text because 1.2 has no exact float; FloatText has to give the short form, not
    // the digits of the nearest float.
    EXPECT_EQ(FloatText(s.m_betaX), "1.2");
    EXPECT_EQ(s.m_bArithOff, 1);
}

// A member's value is position / divisor, so a changed divisor rescales the setting even when the
// positions stay the same. Upper, for instance, runs from 0 to 255 / 10 = 25.5.
TEST(Settings, TrackbarsHaveTheirRangesAndScales) {
    struct Row { Trackbar t; int id, lo, hi, start, div; } rows[] = {
        {Trackbar::Pathology, 1104, 0, 500, 220, 1}, {Trackbar::Threshold, 1098, 0, 255, 0, 1},
        {Trackbar::FilterValue, 1095, 0, 20, 10, 10}, {Trackbar::FilterSpacing, 1093, 0, 20, 10, 10},
        {Trackbar::FilterStart, 1091, 0, 20, 10, 10}, {Trackbar::UpdateLow, 1088, 0, 255, 0, 100},
        {Trackbar::UpdateHigh, 1087, 0, 255, 0, 100}, {Trackbar::PredictScale, 1086, 0, 255, 100, 100},
        {Trackbar::Lower, 1043, 0, 255, 0, 10}, {Trackbar::Upper, 1041, 0, 255, 0, 10}};
    for (const Row& r : rows) {
        const TrackbarInfo& i = TrackbarSpec(r.t);
        EXPECT_EQ(i.controlId, r.id);
        EXPECT_EQ(i.minPos, r.lo);
        EXPECT_EQ(i.maxPos, r.hi);
        EXPECT_EQ(i.startPos, r.start);
        EXPECT_EQ(i.divisor, r.div);
    }
}

// The positions win over the members: whatever was typed is recomputed from its trackbar. The
// typed 0.5 becomes 100 / 100 = 1 and the typed 0.7 becomes 0 / 100 = 0, because neither trackbar
// was moved.
TEST(Settings, TrackbarUpdateRewritesAllTenMembers) {
    ParametersSettings s = Opened();
    s.m_predictScale = 0.5f;  // typed into edit 1002
    s.m_updateHigh = 0.7f;
    // Only the position is set, not the member; the update has to derive 37 / 10 = 3.7 from it.
    s.trackbarPos[int(Trackbar::Upper)] = 37;
    UpdateFromTrackbars(s);
    EXPECT_EQ(s.m_upperThreshold, 3.7f);
    EXPECT_EQ(s.m_predictScale, 1.0f);
    EXPECT_EQ(s.m_updateHigh, 0.0f);
    EXPECT_EQ(s.m_pathologyLevel, 220.0f);
    EXPECT_EQ(s.m_filterValue, 1.0f);
    s.trackbarPos[int(Trackbar::UpdateLow)] = 255;
    UpdateFromTrackbars(s);
    EXPECT_EQ(s.m_updateLow, 2.55f);
}

// Each choice clears the flags of its group's other choices. The arithmetic group also drives
// m_linear: Or and And clear it, and Off sets it again.
TEST(Settings, RadioHandlers) {
    ParametersSettings s = Opened();
    SelectArith(s, Arith::Or);
    EXPECT_EQ(s.m_linear, 0);
    EXPECT_EQ(s.m_bArithOr, 1);
    SelectArith(s, Arith::And);
    EXPECT_EQ(s.m_bArithOr, 0);
    EXPECT_EQ(s.m_bArithAnd, 1);
    EXPECT_EQ(s.m_linear, 0);
    SelectArith(s, Arith::Off);
    EXPECT_EQ(s.m_linear, 1);
    EXPECT_EQ(s.m_bArithAnd + s.m_bArithOr, 0);
    EXPECT_EQ(s.m_bArithOff, 1);

    // Two choices in a row, so that the second has a flag to clear.
    SelectRule(s, Rule::Hard);
    SelectRule(s, Rule::SemiSoft);
    EXPECT_EQ(s.m_bHard, 0);
    EXPECT_EQ(s.m_bSemiSoft, 1);
    EXPECT_EQ(s.m_bSoft + s.m_bGarrote, 0);
}

// StoreControls stores control by control and stops at the first refused text, without undoing
// what it has stored. Here 6 is kept, 25 is outside 0 ... 20, and the levels, Mallat and beta
// texts are not reached although they are valid. The order is not alphabetical, or m_betaX would
// have been stored first.
TEST(Settings, FailedValidationKeepsTheRestAndNamesTheRange) {
    ParametersSettings s = Opened();
    ExchangeInput in;
    in["m_secondMoments"] = "6";
    in["m_firstMoments"] = "25";
    in["m_levels"] = "3";
    in["m_mallat"] = "0";
    in["m_betaX"] = "2";
    auto err = StoreControls(s, in);
    // Must be an ASSERT: the next line dereferences the optional.
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, dornakell::texts::RangeInt(0, 20));
    EXPECT_EQ(s.m_secondMoments, 6);  // stored before the failing control
    EXPECT_EQ(s.m_firstMoments, 2);
    EXPECT_EQ(s.m_levels, 4);
    EXPECT_EQ(s.m_mallat, 1);
    EXPECT_EQ(s.m_betaX, 1.2f);
}

// Both ends of each range are accepted: gamma 0 and 1, beta Y -10 and 10, classic levels 0 and
// 100. Each refused row has just one bad text, so it shows which limit failed.
TEST(Settings, ExchangeRanges) {
    struct Case { const char* gamma; const char* betaY; const char* classic; bool ok; } cases[] = {
        {"0", "-10", "0", true},    {"1", "10", "100", true},  {"1.01", "0", "2", false},
        {"0.5", "10.5", "2", false}, {"0.5", "1", "101", false}, {"x", "1", "2", false},
        {" 0.25 ", "1", "2", true},
    };
    for (const Case& c : cases) {
        // A new object for each case, since a refused set can leave earlier members changed.
        ParametersSettings s = Opened();
        ExchangeInput in;
        in["m_gamma"] = c.gamma;
        in["m_betaY"] = c.betaY;
        in["m_classicLevels"] = c.classic;
        EXPECT_EQ(!StoreControls(s, in).has_value(), c.ok) << c.gamma << " " << c.betaY << " " << c.classic;
    }
    // The image name is a full path and never refused for its length.
    ParametersSettings s = Opened();
    ExchangeInput in;
    in["m_imageName"] = std::string(300, 'a');
    EXPECT_FALSE(StoreControls(s, in));
    EXPECT_EQ(s.m_imageName.size(), 300u);
}

TEST(SettingsTable, EveryRowIsWhole) {
    int trackbarRows[kTrackbarCount] = {};
    for (int k = 0; k < SettingCount(); ++k) {
        const Setting& r = Settings()[k];
        SCOPED_TRACE(r.member);
        // With a repeated name the lookup could return only one of the two addresses, and the
        // other row would fail here.
        EXPECT_EQ(FindSetting(r.member), &r);  // names are unique
        // Counts the member pointers that are set. The kind decides which one must be, and code
        // that goes by the kind would otherwise reach a null pointer. A Choice has none and relies
        // on its choices.
        const int pointers = (r.intMember != nullptr) + (r.realMember != nullptr) + (r.textMember != nullptr);
        switch (r.kind) {
        case Kind::Int:
        case Kind::Check: EXPECT_TRUE(r.intMember && pointers == 1); break;
        case Kind::Real: EXPECT_TRUE(r.realMember && pointers == 1); break;
        case Kind::Text:
        case Kind::List: EXPECT_TRUE(r.textMember && pointers == 1); break;
        case Kind::Choice: EXPECT_EQ(pointers, 0); EXPECT_TRUE(r.choices); break;
        }
        // A negative trackbar means the row has none; otherwise the number is also the index into
        // the counts.
        if (r.trackbar >= 0) {
            EXPECT_EQ(r.kind, Kind::Real);
            ++trackbarRows[r.trackbar];
        }
        // A row offered as an option needs a name in at least one of the two commands and a help
        // text that is neither null nor empty.
        if (r.option != Option::None) {
            EXPECT_TRUE(r.liftName || r.classicName);
            EXPECT_NE(*r.help, '\0');
        }
        if (r.option == Option::Value) {
            double lo = 0, hi = 0;
            EXPECT_TRUE(r.metavar);
            EXPECT_TRUE(OptionRange(r, lo, hi));  // every value option names its range
        }
    }
    for (int n : trackbarRows) EXPECT_EQ(n, 1);  // each trackbar sets one member
}

// The same texts go through the command line (tests/cli) and the dialog
// (tests/app) with this result.
TEST(SettingsTable, BetaTextsThroughTheExchanger) {
    const Setting& beta = *FindSetting("m_betaX");
    for (const auto& c : dktest::BetaTexts()) {
        // Quoted so that the empty text and the blanks show up in a failure message.
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        ParametersSettings s = Opened();
        const auto error = ExchangeText(s, beta, c.text);
        EXPECT_EQ(!error, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(s.m_betaX, c.value);
            // EXPECT_EQ takes 0 and -0 as equal, so the sign kept from "-0" needs its own check.
            EXPECT_EQ(std::signbit(s.m_betaX), std::signbit(c.value));
        } else {
            EXPECT_EQ(*error, c.message);
            EXPECT_EQ(s.m_betaX, 1.2f);  // a refused text leaves the member
        }
    }
}

// The two messages separate texts that cannot be read from numbers out of range. 99999999999 does
// not fit 32 bits yet gets the range message, so it must be read in a wider type first; the
// twenty-digit number exceeds 64 bits too and counts as no integer.
TEST(SettingsTable, IntegersAndTrackbarLimits) {
    ParametersSettings s = Opened();
    const Setting& n = *FindSetting("m_firstMoments");
    EXPECT_FALSE(ExchangeText(s, n, " 7 "));
    EXPECT_EQ(s.m_firstMoments, 7);
    EXPECT_EQ(ExchangeText(s, n, "1e400"), std::string(dornakell::texts::NotAnInteger()));
    EXPECT_EQ(ExchangeText(s, n, "99999999999999999999"), std::string(dornakell::texts::NotAnInteger()));
    EXPECT_EQ(ExchangeText(s, n, "99999999999"), dornakell::texts::RangeInt(0, 20));
    EXPECT_EQ(s.m_firstMoments, 7);
    // A trackbar-backed value: no range of its own in the dialog, the
    // trackbar's on the command line.
    const Setting& upper = *FindSetting("m_upperThreshold");
    double lo = 0, hi = 0;
    ASSERT_TRUE(OptionRange(upper, lo, hi));
    EXPECT_EQ(hi, 25.5);
    EXPECT_FALSE(ExchangeText(s, upper, "30"));
    // The same text is refused once the limits are passed in, as 30 is above 25.5. The 30 found in
    // the member afterwards comes from the call before.
    EXPECT_EQ(ExchangeText(s, upper, "30", lo, hi), dornakell::texts::RangeDouble(0, 25.5));
    EXPECT_EQ(s.m_upperThreshold, 30.0f);
}

// docs/cli.md's settings list is the table's. To rewrite it after a change of
// the table: DK_UPDATE_DOCS=1 test_core_settings --gtest_filter='*DocsList*'.
TEST(SettingsTable, DocsListIsTheTables) {
    const std::string path = std::string(DK_SOURCE_DIR) + "/docs/cli.md";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // Read in binary, so that the comparison and any rewrite work on the exact bytes.
    std::string doc{std::istreambuf_iterator<char>(in), {}};
    const size_t a = doc.find(OptionsMarkdownBegin());
    const size_t b = doc.find(OptionsMarkdownEnd());
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    // The + 1 steps over the line break after the opening marker. The compared part ends right
    // before the closing marker.
    const size_t from = a + std::string(OptionsMarkdownBegin()).size() + 1;
    const std::string wanted = OptionsMarkdown();
    // Replaces only the part between the markers. Both markers stay in place, so the next run can
    // find them again.
    if (std::getenv("DK_UPDATE_DOCS")) {
        doc.replace(from, b - from, wanted);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << doc;
        return;
    }
    EXPECT_EQ(doc.substr(from, b - from), wanted);
}
