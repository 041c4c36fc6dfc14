// The table of the 42 banks: texts, shapes, derived filters, normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "classic/FilterTable.h"

using dornakell::FilterTable;
using dornakell::FirFilter;

namespace {

// One expected row per bank, compared with the table by the first test only. The row for bank n
// sits at kRows[n - 1], because bank numbers start at 1.
struct Row {
    const char* list;
    const char* description;
    // 0 marks the orthogonal banks, 1 the biorthogonal ones, and 2 occurs only for bank 1.
    // ReferenceWavelet reads the same field: 0 gives periodic line extension, anything else
    // symmetric.
    int kind;
    // firstFirst is the index of the first tap relative to the current sample. Bank 12 has 9 taps
    // from -4, so they cover -4 to 4; bank 20 has 2 taps from 0, covering 0 and 1.
    int firstCount, firstFirst;  // analysis low-pass
    // A 0 makes the test expect the same count as the analysis low-pass. Bank 13 uses it too,
    // although its kind is 1, because its synthesis filter equals its analysis filter.
    int secondCount;             // synthesis low-pass count (0: derived by the orthogonal rule)
};

// Texts exactly as the dialog shows them.
const Row kRows[42] = {
    {"1.Silva", "Biortogonal filter , analysis size: 6 , synthesis size: 6", 2, 6, -2, 6},
    {"2.Villa 18,10", "Biortogonal filter , analysis size: 10 , synthesis size: 18", 1, 10, -4, 18},
    {"3.Daub 4", "Ortogonal filter , size 4", 0, 4, 0, 0},
    {"4.Daub 6", "Ortogonal filter , size 6", 0, 6, 0, 0},
    {"5.Daub 8", "Ortogonal filter , size 8", 0, 8, 0, 0},
    {"6.Daub 10", "Ortogonal filter , size 10", 0, 10, 0, 0},
    {"7.Daub 12", "Ortogonal filter , size 12", 0, 12, 0, 0},
    {"8.Daub 14", "Ortogonal filter , size 14", 0, 14, 0, 0},
    {"9.Daub 16", "Ortogonal filter , size 16", 0, 16, 0, 0},
    {"10.Daub 18", "Ortogonal filter , size 18", 0, 18, 0, 0},
    {"11.Daub 20", "Ortogonal filter , size 20", 0, 20, 0, 0},
    {"12.Antonini", "Biortogonal filter , analysis size: 9 , synthesis size: 7", 1, 9, -4, 7},
    {"13.Adelson", "Biortogonal filter , size: 9", 1, 9, -4, 0},
    {"14.Brislawn", "Biortogonal filter , analysis size: 9, m_select=14", 1, 9, -4, 7},
    {"15.Brislawn 2", "Biortogonal filter , analysis size: 10", 1, 10, -4, 10},
    {"16.Villa 1", "Biortogonal filter , analysis size: 9 , synthesis size: 7", 1, 9, -4, 7},
    {"17.Villa 2", "Biortogonal filter , analysis size: 13 , synthesis size: 11", 1, 13, -6, 11},
    {"18.Villa 3", "Biortogonal filter , analysis size: 6 , synthesis size: 10", 1, 6, -2, 10},
    {"19.Villa 4", "Biortogonal filter , analysis size: 5 , synthesis size: 3", 1, 3, -1, 5},
    {"20.Villa 5", "Biortogonal filter , analysis size: 2 , synthesis size: 6", 1, 2, 0, 6},
    {"21.Villa 6", "Biortogonal filter , analysis size: 9 , synthesis size: 3", 1, 9, -4, 3},
    {"22.Odegard", "Biortogonal filter , analysis size: 9 , synthesis size: 7", 1, 9, -4, 7},
    {"23.Coif 1", "Ortogonal filter , size 6", 0, 6, 0, 0},
    {"24.Coif 2", "Ortogonal filter , size 12", 0, 12, 0, 0},
    {"25.Coif 3", "Ortogonal filter , size 18", 0, 18, 0, 0},
    {"26.Coif 4", "Ortogonal filter , size 24", 0, 24, 0, 0},
    {"27.Coif 5", "Ortogonal filter , size 30", 0, 30, 0, 0},
    {"28.Symm 4", "Ortogonal filter , size 8", 0, 8, 0, 0},
    {"29.Symm 9", "Ortogonal filter , size 18", 0, 18, 0, 0},
    {"30.Symm 10", "Ortogonal filter , size 20", 0, 20, 0, 0},
    {"31.Beylkin", "Ortogonal filter , size 18", 0, 18, 0, 0},
    {"32.Vaid", "Ortogonal filter , size 24", 0, 24, 0, 0},
    {"33.Haar", "Ortogonal filter , size 2", 0, 2, 0, 0},
    {"34.Bi 17,11", "Biortogonal filter , analysis size: 17 , synthesis size: 11", 1, 17, -8, 11},
    {"35.Bi 6,10", "Biortogonal filter , analysis size: 6 , synthesis size: 10", 1, 6, -2, 10},
    {"36.Bi 13,11", "Biortogonal filter , analysis size: 13 , synthesis size: 11", 1, 13, -6, 11},
    {"37.Taswell", "Biortogonal filter , analysis size: 10 , synthesis size: 10", 1, 10, -4, 10},
    {"38.Atrail", "Biortogonal filter , analysis size: 10 , synthesis size: 10", 1, 10, -4, 10},
    {"39.Ciff Bi", "Biortogonal filter , analysis size: 17 , synthesis size: 11", 1, 17, -8, 11},
    {"40.Testowy", "TEST_new", 1, 5, -2, 3},
    {"41.Testowy_1", "TEST", 1, 5, -2, 3},
    {"42.Test1", "TEST_nowy", 1, 3, -1, 5},
};

// Compares start index, length and every tap for exact float equality, so a change in the last bit
// of a tap fails. The trace text tells which of a test's many filters was wrong.
void ExpectFilter(const FirFilter& f, int first, const std::vector<float>& taps, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(f.first, first);
    // Has to be fatal, since the loop below indexes taps by the filter's own count and would run
    // past the expected vector. It leaves only this helper; the calling test goes on with its next
    // filter.
    ASSERT_EQ(f.Count(), static_cast<int>(taps.size()));
    for (int i = 0; i < f.Count(); ++i) EXPECT_EQ(f[i], taps[static_cast<size_t>(i)]) << "tap " << i;
}

// Adds in double, so that rounding in the running sum stays far below the 2e-7 tolerance used on
// the results.
double Sum(const FirFilter& f) {
    double s = 0;
    for (float t : f.taps) s += t;
    return s;
}

} // namespace

TEST(FilterTable, EntriesInOrderWithTheirTextsAndShapes) {
    const auto& t = FilterTable::Get();
    ASSERT_EQ(t.Entries().size(), 42u);
    for (int n = 1; n <= 42; ++n) {
        const Row& r = kRows[n - 1];
        // Held by reference because the lookup below compares addresses: FindByListText must
        // return the very object that Entry(n) returns, not an equal copy.
        const auto& e = t.Entry(n);
        SCOPED_TRACE(r.list);
        EXPECT_EQ(e.number, n);
        EXPECT_EQ(e.listText, r.list);
        EXPECT_EQ(e.description, r.description);
        EXPECT_EQ(e.bank.kind, r.kind);
        EXPECT_EQ(e.bank.analysisLow.Count(), r.firstCount);
        EXPECT_EQ(e.bank.analysisLow.first, r.firstFirst);
        // Bank 12 expects 7 here from its row; bank 3 has 0 in the row and so expects its analysis
        // count, 4.
        EXPECT_EQ(e.bank.synthesisLow.Count(), r.secondCount ? r.secondCount : r.firstCount);
        // The combo handler finds each entry by its own text.
        EXPECT_EQ(t.FindByListText(r.list), &e);
    }
    EXPECT_EQ(t.FindByListText("43.Nothing"), nullptr);
    // Valid numbers run from 1 to 42, so both neighbours of that range must throw, whereas an
    // unknown text above merely gives a null pointer.
    EXPECT_THROW(t.Entry(0), std::out_of_range);
    EXPECT_THROW(t.Entry(43), std::out_of_range);
}

TEST(FilterTable, DerivedFiltersOfBanks1_3_12_40) {
    const auto& t = FilterTable::Get();
    const auto& b3 = t.Bank(3);
    ExpectFilter(b3.analysisHigh, -2, {-0.12940952f, -0.22414386f, 0.8365163f, -0.4829629f}, "3 analysis high");
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(b3.analysisLow[i], (std::vector<float>{0.4829629f, 0.8365163f, 0.22414386f, -0.12940952f})[i]);
        // The high-pass is the low-pass reversed with alternating signs: tap 0 is low[3] =
        // -0.1294, tap 1 is -low[2] = -0.2241, tap 2 is low[1] = 0.8365, tap 3 is -low[0] =
        // -0.4830. Reversing and negating do not round, so this is checked exactly, while the
        // low-pass literals get a few units in the last place.
        EXPECT_EQ(b3.analysisHigh[i], (i % 2 == 0 ? 1 : -1) * b3.analysisLow[3 - i]);
    }
    // In this orthogonal bank the synthesis pair repeats the analysis pair, start index included.
    ExpectFilter(b3.synthesisLow, b3.analysisLow.first, b3.analysisLow.taps, "3 synthesis low");
    ExpectFilter(b3.synthesisHigh, b3.analysisHigh.first, b3.analysisHigh.taps, "3 synthesis high");

    const auto& b1 = t.Bank(1);
    // These taps are also the alternating flip of the synthesis low-pass s below: at k = -2 the
    // value is s(3) = -0.0502, at k = -1 it is -s(2) = -0.1128, at k = 1 it is -s(0) = -0.6444.
    // Flipping a symmetric filter of even length gives an antisymmetric one.
    ExpectFilter(b1.analysisHigh, -2, {-0.050152153f, -0.11284402f, 0.6444149f, -0.6444149f, 0.11284402f, 0.050152153f},
                 "1 analysis high (antisymmetric)");
    ExpectFilter(b1.synthesisLow, -2, {-0.050152153f, 0.11284402f, 0.6444149f, 0.6444149f, 0.11284402f, -0.050152153f},
                 "1 synthesis low");
    ExpectFilter(b1.synthesisHigh, -2, {-0.023447262f, 0.052757125f, 0.7833112f, -0.7833112f, -0.052757125f, 0.023447262f},
                 "1 synthesis high");

    // Bank 12: the high-pass filters are the alternating flips of the other pair.
    const auto& b12 = t.Bank(12);
    // The arrays hold s for indices -3 to 3 and h for -4 to 4, hence the + 3 and + 4 when they are
    // read below.
    const float s[7] = {-0.06453888f, -0.040689416f, 0.41809228f, 0.7884856f, 0.41809228f, -0.040689416f, -0.06453888f};
    const float h[9] = {0.037828457f, -0.023849465f, -0.1106244f, 0.37740284f, 0.8526987f,
                        0.37740284f, -0.1106244f, -0.023849465f, 0.037828457f};
    std::vector<float> aH, sH;
    // k runs from 1 - 3 = -2 to 1 + 3 = 4, so the array index goes from 6 down to 0. For odd
    // negative k the remainder is -1 in C++, which is why the sign test compares with 0 and not
    // with 1.
    for (int k = -2; k <= 4; ++k) aH.push_back((k % 2 == 0 ? 1.0f : -1.0f) * s[(1 - k) + 3]);  // y(k) = (−1)^k s(1 − k)
    for (int k = -3; k <= 5; ++k) sH.push_back((k % 2 == 0 ? 1.0f : -1.0f) * h[(1 - k) + 4]);
    ExpectFilter(b12.analysisHigh, -2, aH, "12 analysis high");
    ExpectFilter(b12.synthesisHigh, -3, sH, "12 synthesis high");
    ExpectFilter(b12.synthesisLow, -3, std::vector<float>(s, s + 7), "12 synthesis low");

    const auto& b40 = t.Bank(40);
    // This low-pass is not centred on 0: its 3 taps lie at 1 to 3. The flip 1 - k therefore places
    // the high-pass at -2 to 0, which gives the start index expected next.
    EXPECT_EQ(b40.synthesisLow.first, 1);
    ExpectFilter(b40.analysisHigh, -2, {0.357079f, -0.69962f, 0.357079f}, "40 analysis high");
}

TEST(FilterTable, SharedAndRelatedTaps) {
    const auto& t = FilterTable::Get();
    // Only the taps are compared here; the start indices of these banks are checked by the row
    // table.
    for (int n : {14, 16}) {
        EXPECT_EQ(t.Bank(n).analysisLow.taps, t.Bank(12).analysisLow.taps);
        EXPECT_EQ(t.Bank(n).synthesisLow.taps, t.Bank(12).synthesisLow.taps);
    }
    EXPECT_EQ(t.Bank(15).analysisLow.taps, t.Bank(37).analysisLow.taps);
    EXPECT_EQ(t.Bank(15).synthesisLow.taps, t.Bank(37).synthesisLow.taps);
    // Bank 13 has no second filter: synthesis = analysis, symmetric extension.
    const auto& b13 = t.Bank(13);
    // Equal analysis and synthesis filters do not make a bank orthogonal. The kind must stay 1,
    // because it decides how lines are extended at their ends.
    EXPECT_EQ(b13.kind, 1);
    EXPECT_EQ(b13.synthesisLow.taps, b13.analysisLow.taps);
    EXPECT_EQ(b13.synthesisHigh.taps, b13.analysisHigh.taps);
    // Test bank 42: its second filter is given tap by tap.
    ExpectFilter(t.Bank(42).synthesisLow, -2, {0, 176777, 0, 353553, 1}, "42 synthesis low");
    ExpectFilter(t.Bank(42).analysisLow, -1, {0, 353553, 0}, "42 analysis low");
}

TEST(FilterTable, OrthogonalTapsAsPublished) {
    const auto& t = FilterTable::Get();
    // Most entries give only the leading three taps, enough to tell the banks apart and to catch a
    // reversed order; bank 23 is listed in full.
    struct Start { int number; std::vector<float> taps; } starts[] = {
        {4, {0.33267054f, 0.8068915f, 0.4598775f}}, {5, {0.23037781f, 0.71484655f, 0.6308808f}},
        {6, {0.1601024f, 0.60382926f, 0.72430855f}}, {7, {0.11154074f, 0.4946239f, 0.7511339f}},
        {8, {0.077852055f, 0.39653933f, 0.7291321f}}, {9, {0.05441584f, 0.3128716f, 0.67563075f}},
        {10, {0.038077947f, 0.24383467f, 0.6048231f}}, {11, {0.026670057f, 0.1881768f, 0.5272012f}},
        {23, {0.03858078f, -0.12696913f, -0.07716156f, 0.6074916f, 0.74568754f, 0.22658427f}},
        {24, {0.0011945727f, -0.01284558f, 0.024804331f}}, {25, {-0.003793513f, 0.0077825966f, 0.023452695f}},
        {26, {0.00089231366f, -0.001629492f, -0.0073461663f}}, {27, {-0.00021208086f, 0.00035858966f, 0.0021782364f}},
        {29, {0.0010694901f, -0.0004731545f, -0.010264064f}}, {30, {0.0007701598f, 9.563267e-05f, -0.0086413f}},
        {31, {0.099305764f, 0.42421535f, 0.6998252f}}, {32, {-6.290612e-05f, 0.0003436319f, -0.00045395663f}},
    };
    // The tolerance is relative, about one or two float steps, with 1e-12 as a floor. For 0.63088
    // it is about 1.3e-7, and for the tap 9.563267e-05 about 2e-11, so small taps are held just as
    // tightly as large ones.
    for (const auto& s : starts)
        for (size_t i = 0; i < s.taps.size(); ++i)
            EXPECT_NEAR(t.Bank(s.number).analysisLow[static_cast<int>(i)], s.taps[i], 2e-7 * std::fabs(s.taps[i]) + 1e-12)
                << "bank " << s.number << " tap " << i;
    // The Symmlets are the sum-2 form divided by √2 held as a float, tap by tap.
    ExpectFilter(t.Bank(28).analysisLow, 0,
                 {-0.075765714f, -0.029635528f, 0.49761868f, 0.8037388f, 0.2978578f, -0.099219546f, -0.012603967f,
                  0.0322231f},
                 "Symm 4");
    // Index 17 is the last of 18 taps, and index 19 below is the last of 20, so the far ends of
    // these two banks are checked as well as their starts.
    EXPECT_EQ(t.Bank(29).analysisLow[17], 0.0014009155f);
    EXPECT_FLOAT_EQ(t.Bank(30).analysisLow[19], -0.0004593294f);
    const float r = 1.0f / static_cast<float>(std::sqrt(2.0));
    ExpectFilter(t.Bank(33).analysisLow, 0, {r, r}, "Haar");
}

TEST(FilterTable, LowPassSumsRootTwoAndHighPassZero) {
    const auto& t = FilterTable::Get();
    // Stops before the test banks 40 to 42, which do not follow this scaling: the analysis
    // low-pass of bank 42 alone sums to 353553.
    for (int n = 1; n <= 39; ++n) {
        const auto& b = t.Bank(n);
        SCOPED_TRACE(t.Entry(n).listText);
        EXPECT_NEAR(Sum(b.analysisLow), std::sqrt(2.0), 2e-7);
        EXPECT_NEAR(Sum(b.synthesisLow), std::sqrt(2.0), 2e-7);
        // Bank 32's published taps themselves leave a high-pass sum of about 1.3e-4.
        const double tol = n == 32 ? 2e-4 : 2e-7;
        EXPECT_NEAR(Sum(b.analysisHigh), 0.0, tol);
        EXPECT_NEAR(Sum(b.synthesisHigh), 0.0, tol);
    }
    // Keeps the looser tolerance honest. If the taps of bank 32 were changed so that their sum
    // came near zero, this would fail and show that the exception is no longer needed.
    EXPECT_GT(std::fabs(Sum(t.Bank(32).analysisHigh)), 1e-4);
}
