// The 42 filter banks. Orthogonal taps are the published values of their
// families; the symmetric filters are given by their first halves.
#include "classic/FilterTable.h"

#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace dornakell {

// A count of zero or less gives an empty filter, because the size is clamped before the cast to
// size_t could turn a negative number into a huge one. The taps are copied, so source only has to
// live through the call, and it must hold at least count floats.
FirFilter::FirFilter(int count, int firstIndex, const float* source)
    : first(firstIndex), taps(static_cast<size_t>(count > 0 ? count : 0), 0.0f) {
    // A null source leaves the zeros from the initialiser. The builders below rely on this: they
    // create a filter of the right size and then write its taps themselves.
    if (source)
        for (int i = 0; i < count; ++i) taps[static_cast<size_t>(i)] = source[i];
}

namespace {

// Remainder of signed division: −2 is even, −1 odd.
bool IsEven(int v) { return v % 2 == 0; }

} // namespace

// Reverses the filter and alternates its signs. Example: four taps a, b, c, d at positions 0 … 3
// become d, −c, b, −a at positions −2 … 1. Build uses it to turn a low-pass into the matching
// high-pass.
FirFilter AlternatingFlip(const FirFilter& x) {
    const int n = x.Count();
    // The last tap of x, at first + n − 1, lands at 1 − (first + n − 1) = 2 − n − first, which
    // makes it the first position of y.
    FirFilter y(n, 2 - n - x.first);
    // Tap 0 of x lands at position 1 − first. That position is odd when first is even, so its sign
    // (−1)^k is then −1.
    const float s = IsEven(x.first) ? -1.0f : 1.0f;
    // Tap i of x lands at position 1 − f − i, i.e. at index n − 1 − i of y.
    for (int i = 0; i < n; ++i) {
        // The target position drops by one for each step of i, so its parity, and with it the
        // sign, flips every time.
        const float alt = (i % 2 == 0) ? s : -s;
        y.taps[static_cast<size_t>(n - 1 - i)] = alt * x[i];
    }
    return y;
}

// Completes a bank from one or two filters. Whether second is null is tested before kind, so the
// kind 2 formulas are reached only with a second filter. All filters are copied into the bank, so
// the arguments may be temporaries.
FilterBank FilterBank::Build(int kind, const FirFilter& first, const FirFilter* second) {
    FilterBank b;
    b.kind = kind;
    b.analysisLow = first;
    if (!second) {
        // With one filter given, synthesis repeats analysis: both low-passes are first, and both
        // high-passes are its flip.
        b.synthesisLow = first;
        b.analysisHigh = AlternatingFlip(first);
        b.synthesisHigh = b.analysisHigh;
    } else if (kind != 2) {
        b.synthesisLow = *second;
        // The derivation crosses over: the analysis high-pass comes from the synthesis low-pass,
        // and the synthesis high-pass from the analysis low-pass. With 9 analysis taps from −4 and
        // 7 synthesis taps from −3, the analysis high-pass has 7 taps at −2 … 4 and the synthesis
        // high-pass 9 taps at −3 … 5.
        b.analysisHigh = AlternatingFlip(*second);
        b.synthesisHigh = AlternatingFlip(first);
    } else {
        // Same order, no reversal: the synthesis filters alternate the signs
        // of the given ones, starting with + (low) or with the parity sign (high).
        b.analysisHigh = *second;
        // ng counts the taps of the given high-pass and sizes the synthesis low-pass; nh counts
        // those of the given low-pass and sizes the synthesis high-pass.
        const int ng = second->Count(), nh = first.Count();
        // The start is the one a flip would give, although the taps are not reversed here. Six
        // taps from −2 give 2 − 6 + 2 = −2, so the new filter covers the same positions −2 … 3.
        b.synthesisLow = FirFilter(ng, 2 - ng - second->first);
        // Alternating the signs turns an even-length antisymmetric filter into a symmetric one: p,
        // q, r, −r, −q, −p becomes p, −q, r, r, −q, p.
        for (int i = 0; i < ng; ++i)
            b.synthesisLow.taps[static_cast<size_t>(i)] = (i % 2 == 0 ? 1.0f : -1.0f) * (*second)[i];
        b.synthesisHigh = FirFilter(nh, 2 - nh - first.first);
        // With an even number of taps this start sign makes the sign at each position k equal to
        // (−1)^k, the same rule that AlternatingFlip follows. With an odd number the two would
        // differ.
        const float s = IsEven(first.first) ? 1.0f : -1.0f;
        // A symmetric even-length low-pass p, q, r, r, q, p that starts at an even position
        // becomes the antisymmetric p, −q, r, −r, q, −p.
        for (int i = 0; i < nh; ++i)
            b.synthesisHigh.taps[static_cast<size_t>(i)] = (i % 2 == 0 ? s : -s) * first[i];
    }
    return b;
}

namespace {

// Published orthogonal taps, first tap first.
// Daub 4
constexpr float kDaub4[4] = {
    .482962913145f, .836516303738f, .224143868042f, -.129409522551f,
};
// Daub 6
constexpr float kDaub6[6] = {
    .332670552950f, .806891509311f, .459877502118f, -.135011020010f,
    -.085441273882f, .035226291882f,
};
// Daub 8
constexpr float kDaub8[8] = {
    .230377813309f, .714846570553f, .630880767930f, -.027983769417f,
    -.187034811719f, .030841381836f, .032883011667f, -.010597401785f,
};
// Daub 10
constexpr float kDaub10[10] = {
    .160102397974f, .603829269797f, .724308528438f, .138428145901f,
    -.242294887066f, -.032244869585f, .077571493840f, -.006241490213f,
    -.012580751999f, .003335725285f,
};
// Daub 12
constexpr float kDaub12[12] = {
    .111540743350f, .494623890398f, .751133908021f, .315250351709f,
    -.226264693965f, -.129766867567f, .097501605587f, .027522865530f,
    -.031582039317f, .000553842201f, .004777257511f, -.001077301085f,
};
// Daub 14
constexpr float kDaub14[14] = {
    .077852054085f, .396539319482f, .729132090846f, .469782287405f,
    -.143906003929f, -.224036184994f, .071309219267f, .080612609151f,
    -.038029936935f, -.016574541631f, .012550998556f, .000429577973f,
    -.001801640704f, .000353713800f,
};
// Daub 16
constexpr float kDaub16[16] = {
    .054415842243f, .312871590914f, .675630736297f, .585354683654f,
    -.015829105256f, -.284015542962f, .000472484574f, .128747426620f,
    -.017369301002f, -.044088253931f, .013981027917f, .008746094047f,
    -.004870352993f, -.000391740373f, .000675449406f, -.000117476784f,
};
// Daub 18
constexpr float kDaub18[18] = {
    .038077947364f, .243834674613f, .604823123690f, .657288078051f,
    .133197385825f, -.293273783279f, -.096840783223f, .148540749338f,
    .030725681479f, -.067632829061f, .000250947115f, .022361662124f,
    -.004723204758f, -.004281503682f, .001847646883f, .000230385764f,
    -.000251963189f, .000039347320f,
};
// Daub 20
constexpr float kDaub20[20] = {
    .026670057901f, .188176800078f, .527201188932f, .688459039454f,
    .281172343661f, -.249846424327f, -.195946274377f, .127369340336f,
    .093057364604f, -.071394147166f, -.029457536822f, .033212674059f,
    .003606553567f, -.010733175483f, .001395351747f, .001992405295f,
    -.000685856695f, -.000116466855f, .000093588670f, -.000013264203f,
};
// Coif 1
constexpr float kCoif1[6] = {
    .038580777748f, -.126969125396f, -.077161555496f, .607491641386f,
    .745687558934f, .226584265197f,
};
// Coif 2
constexpr float kCoif2[12] = {
    0.0011945726958388f, -0.012845579755324f, 0.024804330519353f, 0.050023519962135f,
    -0.15535722285996f, -0.071638282295294f, 0.57046500145033f, 0.75033630585287f,
    0.28061165190244f, -0.0074103835186718f, -0.014611552521451f, -0.0013587990591632f,
};
// Coif 3
constexpr float kCoif3[18] = {
    -.003793512864f, .007782596426f, .023452696142f, -.065771911281f,
    -.061123390003f, .405176902410f, .793777222626f, .428483476378f,
    -.071799821619f, -.082301927106f, .034555027573f, .015880544864f,
    -.009007976137f, -.002574517688f, .001117518771f, .000466216960f,
    -.000070983303f, -.000034599773f,
};
// Coif 4
constexpr float kCoif4[24] = {
    .000892313668f, -.001629492013f, -.007346166328f, .016068943964f,
    .026682300156f, -.081266699680f, -.056077313316f, .415308407030f,
    .782238930920f, .434386056491f, -.066627474263f, -.096220442034f,
    .039334427123f, .025082261845f, -.015211731527f, -.005658286686f,
    .003751436157f, .001266561929f, -.000589020757f, -.000259974552f,
    .000062339034f, .000031229876f, -.000003259680f, -.000001784985f,
};
// Coif 5
constexpr float kCoif5[30] = {
    -.000212080863f, .000358589677f, .002178236305f, -.004159358782f,
    -.010131117538f, .023408156762f, .028168029062f, -.091920010549f,
    -.052043163216f, .421566206729f, .774289603740f, .437991626228f,
    -.062035963906f, -.105574208706f, .041289208741f, .032683574283f,
    -.019761779012f, -.009164231153f, .006764185419f, .002433373209f,
    -.001662863769f, -.000638131296f, .000302259520f, .000140541149f,
    -.000041340484f, -.000021315014f, .000003734597f, .000002063806f,
    -.000000167408f, -.000000095158f,
};
// Symm 4 (published form, taps sum to 2)
constexpr double kSymm4[8] = {
    -.107148901418, -.041910965125, .703739068656, 1.136658243408,
    .421234534204, -.140317624179, -.017824701442, .045570345896,
};
// Symm 9 (published form, taps sum to 2)
constexpr double kSymm9[18] = {
    .001512487309, -.000669141509, -.014515578553, .012528896242,
    .087791251554, -.025786445930, -.270893783503, .049882830959,
    .873048407349, 1.015259790832, .337658923602, -.077172161097,
    .000825140929, .042744433602, -.016303351226, -.018769396836,
    .000876502539, .001981193736,
};
// Symm 10 (published form, taps sum to 2)
constexpr double kSymm10[20] = {
    .001089170447, .000135245020, -.012220642630, -.002072363923,
    .064950924579, .016418869426, -.225558972234, -.100240215031,
    .667071338154, 1.088251530500, .542813011213, -.050256540092,
    -.045240772218, .070703567550, .008152816799, -.028786231926,
    -.001137535314, .006495728375, .000080661204, -.000649589896,
};
// Beylkin
constexpr float kBeylkin[18] = {
    .099305765374f, .424215360813f, .699825214057f, .449718251149f,
    -.110927598348f, -.264497231446f, .026900308804f, .155538731877f,
    -.017520746267f, -.088543630623f, .019679866044f, .042916387274f,
    -.017460408696f, -.014365807969f, .010040411845f, .001484234782f,
    -.002736031626f, .000640485329f,
};
// Vaid
constexpr float kVaid[24] = {
    -.000062906118f, .000343631905f, -.000453956620f, -.000944897136f,
    .002843834547f, .000708137504f, -.008839103409f, .003153847056f,
    .019687215010f, -.014853448005f, -.035470398607f, .038742619293f,
    .055892523691f, -.077709750902f, -.083928884366f, .131971661417f,
    .135084227129f, -.194450471766f, -.263494802488f, .201612161775f,
    .635601059872f, .572797793211f, .250184129505f, .045799334111f,
};

// A symmetric filter of count taps from its first half (the centre tap
// included for an odd count); antisymmetric negates the mirrored half.
FirFilter FromHalf(int count, int first, std::initializer_list<float> half, bool antisymmetric = false) {
    // The caller must pass (count + 1) / 2 values: 3 for a count of 5 or 6. With fewer, the middle
    // taps stay 0; with more than count, the writes would leave the vector.
    FirFilter f(count, first);
    const size_t n = static_cast<size_t>(count);
    size_t i = 0;
    for (float v : half) {
        f.taps[i] = v;
        // For an odd count the last value meets itself in the centre: with five taps and i = 2, n
        // − 1 − i is also 2. The symmetric case writes the same value twice, but the antisymmetric
        // one would leave the centre negated, so it is meant for even counts.
        f.taps[n - 1 - i] = antisymmetric ? -v : v;
        ++i;
    }
    return f;
}

// The taps are copied into the filter, so a local array may be passed.
FirFilter FromTaps(int count, int first, const float* taps) { return FirFilter(count, first, taps); }

// The published form sums to 2: divide by √2 held as a float, each quotient
// stored as a float.
FirFilter FromSumTwo(int count, const double* taps) {
    // Dividing a sum of 2 by √2 leaves a sum of √2, the scale of the Daub taps above. The centre
    // tap 1.136658 of kSymm4, for example, becomes about 0.803739. A √2 kept in double could
    // change the last bit of some taps.
    const float sqrt2 = static_cast<float>(std::sqrt(2.0));
    FirFilter f(count, 0);
    for (int i = 0; i < count; ++i)
        f.taps[static_cast<size_t>(i)] = static_cast<float>(taps[i] / static_cast<double>(sqrt2));
    return f;
}

// √2 · num / den, rounded once to a float.
float R2(double num, double den) { return static_cast<float>(std::sqrt(2.0) * num / den); }

} // namespace

// The order of the calls below is the numbering: each entry gets its number from its place in the
// vector. The number at the front of each list text is typed by hand, so inserting or moving an
// entry means renumbering the texts after it as well.
FilterTable::FilterTable() {
    auto add = [this](const char* list, const char* desc, int kind, const FirFilter& first,
                      const FirFilter* second) {
        // Taken before the push, so the first entry gets number 1 and entry n ends up at index n −
        // 1, where Entry looks for it.
        const int number = static_cast<int>(m_entries.size()) + 1;
        m_entries.push_back({number, list, desc, FilterBank::Build(kind, first, second)});
    };
    // Symmetric bank with both low-passes given, analysis first. Passing the address of s is fine
    // even for a temporary, since Build copies the filter before the full expression ends.
    auto bi = [&](const char* list, const char* desc, const FirFilter& a, const FirFilter& s) {
        add(list, desc, 1, a, &s);
    };
    // Periodic bank from a single low-pass whose taps start at position 0. The null second filter
    // makes Build use the same filters for analysis and synthesis.
    auto ortho = [&](const char* list, const char* desc, int count, const float* taps) {
        add(list, desc, 0, FromTaps(count, 0, taps), nullptr);
    };

    // Banks that several entries share.
    const FirFilter antoniniA = FromHalf(9, -4, {0.037828457f, -0.023849465f, -0.1106244f, 0.37740284f, 0.8526987f});
    // Entries 12, 14 and 16 all use this pair, so a changed tap changes three banks.
    const FirFilter antoniniS = FromHalf(7, -3, {-0.06453888f, -0.040689416f, 0.41809228f, 0.7884856f});
    // An even length has no centre tap: ten taps from −4 cover −4 … 5 and mirror about the point
    // halfway between 0 and 1. Entries 15 and 37 share this pair.
    const FirFilter taswellA = FromHalf(10, -4, {0.02691342f, -0.032303352f, -0.24110982f, 0.05410042f, 0.8995061f});
    const FirFilter taswellS = FromHalf(10, -4, {0.019843545f, 0.023817599f, -0.02325784f, 0.14557074f, 0.54113275f});

    {
        const FirFilter h = FromHalf(6, -2, {-0.023447262f, -0.052757125f, 0.7833112f});
        // Here the second filter is the analysis high-pass, not a synthesis low-pass. Being
        // antisymmetric, its taps cancel in pairs and sum to 0. This is the one entry of kind 2.
        const FirFilter g = FromHalf(6, -2, {-0.050152153f, -0.11284402f, 0.6444149f}, true);
        add("1.Silva", "Biortogonal filter , analysis size: 6 , synthesis size: 6", 2, h, &g);
    }
    // The list text gives the synthesis size first, while the arguments run analysis (10 taps),
    // then synthesis (18 taps).
    bi("2.Villa 18,10", "Biortogonal filter , analysis size: 10 , synthesis size: 18",
       FromHalf(10, -4, {0.028852565f, 8.2444785e-05f, -0.15752645f, 0.07679049f, 0.75890774f}),
       FromHalf(18, -8, {0.0009544159f, -2.7271963e-06f, -0.009452463f, -0.0025280374f, 0.030833734f,
                         -0.013765135f, -0.08566119f, 0.16336854f, 0.6233596f}));
    // The count is typed beside the array and must not exceed its length, because the pointer
    // carries no size and the constructor would read past the end.
    ortho("3.Daub 4", "Ortogonal filter , size 4", 4, kDaub4);
    ortho("4.Daub 6", "Ortogonal filter , size 6", 6, kDaub6);
    ortho("5.Daub 8", "Ortogonal filter , size 8", 8, kDaub8);
    ortho("6.Daub 10", "Ortogonal filter , size 10", 10, kDaub10);
    ortho("7.Daub 12", "Ortogonal filter , size 12", 12, kDaub12);
    ortho("8.Daub 14", "Ortogonal filter , size 14", 14, kDaub14);
    ortho("9.Daub 16", "Ortogonal filter , size 16", 16, kDaub16);
    ortho("10.Daub 18", "Ortogonal filter , size 18", 18, kDaub18);
    ortho("11.Daub 20", "Ortogonal filter , size 20", 20, kDaub20);
    bi("12.Antonini", "Biortogonal filter , analysis size: 9 , synthesis size: 7", antoniniA, antoniniS);
    // Goes through add because bi always supplies a second filter. It is symmetric, yet with null
    // here Build reuses the low-pass for synthesis and derives both high-passes from it, nine taps
    // at −3 … 5.
    add("13.Adelson", "Biortogonal filter , size: 9", 1,
        FromHalf(9, -4, {0.028220367f, -0.060394127f, -0.07388188f, 0.41394752f, 0.7984298f}), nullptr);
    // The same filters as entry 12; only the number and the texts differ.
    bi("14.Brislawn", "Biortogonal filter , analysis size: 9, m_select=14", antoniniA, antoniniS);
    bi("15.Brislawn 2", "Biortogonal filter , analysis size: 10", taswellA, taswellS);
    bi("16.Villa 1", "Biortogonal filter , analysis size: 9 , synthesis size: 7", antoniniA, antoniniS);
    bi("17.Villa 2", "Biortogonal filter , analysis size: 13 , synthesis size: 11",
       FromHalf(13, -6, {-0.008472828f, 0.0037592102f, 0.047281753f, -0.033475082f, -0.068878114f,
                         0.38326925f, 0.7672452f}),
       FromHalf(11, -5, {0.014182156f, 0.0062923157f, -0.108737364f, -0.06916271f, 0.4481086f, 0.8328476f}));
    bi("18.Villa 3", "Biortogonal filter , analysis size: 6 , synthesis size: 10",
       FromHalf(6, -2, {-0.12907776f, 0.04769893f, 0.7884856f}),
       FromHalf(10, -4, {0.018914228f, 0.0069894954f, -0.06723694f, 0.13338922f, 0.6150508f}));
    // The description names the sizes in the opposite order to the filters.
    bi("19.Villa 4", "Biortogonal filter , analysis size: 5 , synthesis size: 3",
       FromHalf(3, -1, {R2(1, 4), R2(1, 2)}),
       FromHalf(5, -2, {R2(-1, 8), R2(1, 4), R2(3, 4)}));
    // One half value is enough for two taps: √2 / 2 at positions 0 and 1. R2 takes doubles, so
    // whole-number arguments do not cause an integer division.
    bi("20.Villa 5", "Biortogonal filter , analysis size: 2 , synthesis size: 6",
       FromHalf(2, 0, {R2(1, 2)}),
       FromHalf(6, -2, {R2(-1, 16), R2(1, 16), R2(1, 2)}));
    // The numerators over 128 add up to 2 · (3 − 6 − 16 + 38) + 90 = 128, so the nine taps sum to
    // √2 up to rounding.
    bi("21.Villa 6", "Biortogonal filter , analysis size: 9 , synthesis size: 3",
       FromHalf(9, -4, {R2(3, 128), R2(-6, 128), R2(-16, 128), R2(38, 128), R2(90, 128)}),
       FromHalf(3, -1, {R2(1, 4), R2(1, 2)}));
    bi("22.Odegard", "Biortogonal filter , analysis size: 9 , synthesis size: 7",
       FromHalf(9, -4, {0.05286577f, -0.033418473f, -0.09306926f, 0.38697186f, 0.7875138f}),
       FromHalf(7, -3, {-0.08674832f, -0.054836925f, 0.44030172f, 0.8167806f}));
    ortho("23.Coif 1", "Ortogonal filter , size 6", 6, kCoif1);
    ortho("24.Coif 2", "Ortogonal filter , size 12", 12, kCoif2);
    ortho("25.Coif 3", "Ortogonal filter , size 18", 18, kCoif3);
    ortho("26.Coif 4", "Ortogonal filter , size 24", 24, kCoif4);
    ortho("27.Coif 5", "Ortogonal filter , size 30", 30, kCoif5);
    // The Symm entries call add directly, since FromSumTwo already returns a finished filter and
    // ortho expects a float array.
    add("28.Symm 4", "Ortogonal filter , size 8", 0, FromSumTwo(8, kSymm4), nullptr);
    add("29.Symm 9", "Ortogonal filter , size 18", 0, FromSumTwo(18, kSymm9), nullptr);
    add("30.Symm 10", "Ortogonal filter , size 20", 0, FromSumTwo(20, kSymm10), nullptr);
    ortho("31.Beylkin", "Ortogonal filter , size 18", 18, kBeylkin);
    ortho("32.Vaid", "Ortogonal filter , size 24", 24, kVaid);
    {
        const float sqrt2 = static_cast<float>(std::sqrt(2.0));
        // The array dies with this block, which is fine because ortho copies the two taps, each
        // about 0.7071, into the bank.
        const float haar[2] = {1.0f / sqrt2, 1.0f / sqrt2};
        ortho("33.Haar", "Ortogonal filter , size 2", 2, haar);
    }
    bi("34.Bi 17,11", "Biortogonal filter , analysis size: 17 , synthesis size: 11",
       FromHalf(17, -8, {0.00190883f, -0.00191429f, -0.01699064f, 0.01193457f, 0.0497329f, -0.07726317f,
                         -0.0940592f, 0.42079628f, 0.825923f}),
       FromHalf(11, -5, {0.01442628f, 0.0144675f, -0.078722f, -0.04036798f, 0.41784912f, 0.75890774f}));
    // Nearly the taps of entry 18, but not the same floats: the first is −0.12907778 here and
    // −0.12907776 there. Sharing one filter would change the results of one of the two.
    bi("35.Bi 6,10", "Biortogonal filter , analysis size: 6 , synthesis size: 10",
       FromHalf(6, -2, {-0.12907778f, 0.04769893f, 0.78848565f}),
       FromHalf(10, -4, {0.01891423f, 0.0069895f, -0.06723693f, 0.13338923f, 0.6150508f}));
    // Close to entry 17 in the same way, with the first tap −0.00847282 here against −0.008472828
    // there, so the two stay separate.
    bi("36.Bi 13,11", "Biortogonal filter , analysis size: 13 , synthesis size: 11",
       FromHalf(13, -6, {-0.00847282f, 0.00375921f, 0.04728176f, -0.03347509f, -0.06887811f, 0.38326925f,
                         0.7672452f}),
       FromHalf(11, -5, {0.01418216f, 0.00629232f, -0.10873737f, -0.06916271f, 0.4481086f, 0.83284754f}));
    bi("37.Taswell", "Biortogonal filter , analysis size: 10 , synthesis size: 10", taswellA, taswellS);
    bi("38.Atrail", "Biortogonal filter , analysis size: 10 , synthesis size: 10",
       FromHalf(10, -4, {0.011534965f, 0.016675932f, -0.10594836f, 0.07067982f, 0.71416444f}),
       FromHalf(10, -4, {0.000367208f, -0.00053087f, -0.08794428f, 0.12001375f, 0.675201f}));
    bi("39.Ciff Bi", "Biortogonal filter , analysis size: 17 , synthesis size: 11",
       FromHalf(17, -8, {0.0010068394f, -0.0006712263f, -0.013576715f, 0.0073357876f, 0.05336419f,
                         -0.06217418f, -0.10737576f, 0.409063f, 0.8402697f}),
       FromHalf(11, -5, {0.012429612f, 0.008286407f, -0.08148301f, -0.03314563f, 0.4226068f, 0.7568252f}));
    // Test banks: not normalised.
    bi("40.Testowy", "TEST_new", FromHalf(5, -2, {-0.185846f, 0.364125f, 1.057655f}),
       FromHalf(3, 1, {0.357079f, 0.69962f}));
    bi("41.Testowy_1", "TEST", FromHalf(5, -2, {-0.648913f, 0.871566f, 0.968906f}),
       FromHalf(3, -1, {0.328462f, 0.441164f}));
    {
        const float second[5] = {0.0f, 176777.0f, 0.0f, 353553.0f, 1.0f};
        bi("42.Test1", "TEST_nowy", FromHalf(3, -1, {0.0f, 353553.0f}), FromTaps(5, -2, second));
    }
}

// The language guarantees that the local static is built once, even if several threads make the
// first call together. No member changes the vector after the constructor, so references and
// pointers to entries stay valid as long as the table does.
const FilterTable& FilterTable::Get() {
    static const FilterTable table;
    return table;
}

// The range is checked while number is still signed; 0 would otherwise wrap to a huge index at the
// cast below. Bank goes through here too and throws for the same numbers.
const FilterTableEntry& FilterTable::Entry(int number) const {
    if (number < 1 || number > static_cast<int>(m_entries.size()))
        throw std::out_of_range("filter bank number " + std::to_string(number) + " is not 1 … 42");
    return m_entries[static_cast<size_t>(number - 1)];
}

// A linear search for the exact text, number prefix and case included: "1.Silva" finds entry 1,
// while "Silva" gives null. The pointer refers into the table and is not the caller's to delete.
const FilterTableEntry* FilterTable::FindByListText(const std::string& text) const {
    for (const auto& e : m_entries)
        if (e.listText == text) return &e;
    return nullptr;
}

} // namespace dornakell
