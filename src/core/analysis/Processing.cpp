#include "analysis/Processing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "session/Texts.h"
#include "session/Threads.h"

namespace dornakell::analysis {

namespace {
size_t Count(int width, int height) {
    return static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0);
}

// body(i) for every value on its own: blocks of values on the program's threads.
template <class F>
void EachValue(size_t n, F body) {
    ParallelFor(static_cast<long long>(n), 1 << 16, [&](long long a, long long b) {
        for (size_t i = static_cast<size_t>(a); i < static_cast<size_t>(b); ++i) body(i);
    });
}
} // namespace

MinMax FindMinMax(const float* plane, int width, int height) {
    const size_t n = Count(width, height);
    // Each block keeps its last extreme (<=, >=) and the blocks are folded
    // in order with the same tests: the value the single scan would keep,
    // NaN never chosen, the later of equal values (0 and -0) winning.
    constexpr size_t kBlock = 1 << 18;
    const size_t blocks = (n + kBlock - 1) / kBlock;
    std::vector<MinMax> part(blocks);
    ParallelFor(static_cast<long long>(blocks), 1, [&](long long a, long long b) {
        for (long long k = a; k < b; ++k) {
            MinMax r;
            const size_t end = std::min(n, static_cast<size_t>(k + 1) * kBlock);
            for (size_t i = static_cast<size_t>(k) * kBlock; i < end; ++i) {
                const float v = plane[i];
                if (v <= r.min) r.min = v;
                if (v >= r.max) r.max = v;
            }
            part[static_cast<size_t>(k)] = r;
        }
    });
    MinMax r;
    for (const MinMax& p : part) {
        if (p.min <= r.min) r.min = p.min;
        if (p.max >= r.max) r.max = p.max;
    }
    return r;
}

int Sign(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

float Magnitude(float v) { return std::fabs(std::trunc(v)); }

void ScaleImage(float* plane, int width, int height, float low, float high, float gamma, Host& host) {
    const size_t n = Count(width, height);
    const MinMax mm = FindMinMax(plane, width, height);
    if (low > mm.min)
        for (size_t i = 0; i < n; ++i) plane[i] -= mm.min;
    if (mm.max <= high) return;
    // The divisor is taken from the extremes found before the shift, with the
    // integer part of the minimum.
    const float divisor = mm.max - std::fabs(std::trunc(mm.min));
    // A gamma above 1 (which the dialog's validation does not admit) adds one
    // step between the division and the stretch to 0..255: every non-zero
    // value is raised to 1/gamma, keeping its sign so that negative values do
    // not become undefined; the box then names the gamma correction instead
    // of "Brak korekcji".
    const bool gammaStep = gamma > 1.0f;
    for (size_t i = 0; i < n; ++i) {
        float q = plane[i] / divisor;
        if (gammaStep && q != 0.0f)
            q = static_cast<float>(Sign(q) * std::pow(std::fabs(static_cast<double>(q)),
                                                      1.0 / static_cast<double>(gamma)));
        plane[i] = static_cast<float>(q * 255.0);
    }
    if (gammaStep)
        host.ShowMessage("Gamma korekcja włączona", texts::AppCaption(), MessageIcon::Information);
    else
        host.ShowMessage("Brak korekcji", texts::AppCaption(), MessageIcon::Information);
}

void HardThreshold(float* plane, int width, int height, float t1) {
    EachValue(Count(width, height), [=](size_t i) {
        if (Magnitude(plane[i]) < t1) plane[i] = 0;
    });
}

void SoftThreshold(float* plane, int width, int height, float t1) {
    EachValue(Count(width, height), [=](size_t i) {
        const float a = Magnitude(plane[i]);
        if (a < t1) plane[i] = 0;
        else plane[i] = static_cast<float>(Sign(plane[i])) * (a - t1);
    });
}

void SemiSoftThreshold(float* plane, int width, int height, float t1, float t2) {
    EachValue(Count(width, height), [=](size_t i) {
        const float v = plane[i];
        const float a = Magnitude(v);
        if (a < t1) { plane[i] = 0; return; }
        if (a >= t2) return;
        if (t1 <= v && v < t2) {
            // The middle band shrinks linearly from 0 at T1 to T2 at T2 (the
            // firm-shrinkage rule), so the rule stays continuous where the
            // kept values begin. t2 > t1 holds here, since t1 <= a < t2.
            const double r = Sign(v) * static_cast<double>(t2) * (static_cast<double>(a) - t1) /
                             (static_cast<double>(t2) - t1);
            plane[i] = static_cast<float>(r);
        }
        // Negative values with T1 <= a < T2 stay as they are.
    });
}

void GarroteThreshold(float* plane, int width, int height, float t1) {
    const double t1sq = static_cast<double>(t1) * static_cast<double>(t1);
    EachValue(Count(width, height), [=](size_t i) {
        const float v = plane[i];
        if (Magnitude(v) < t1) plane[i] = 0;
        else if (v != 0.0f) plane[i] = static_cast<float>(v - t1sq / v);
    });
}

void EqualizeCoefficients(float* plane, int width, int height) {
    const size_t n = Count(width, height);
    float sum = 0;
    for (size_t i = 0; i < n; ++i) sum += plane[i];
    const float mean = static_cast<float>(static_cast<double>(sum) / static_cast<double>(n));
    const double divisor = static_cast<double>(mean) * 1.6;
    for (size_t i = 0; i < n; ++i) plane[i] = static_cast<float>(plane[i] / divisor);
}

void SelectPathologies(float* plane, int width, int height, float level) {
    EachValue(Count(width, height), [=](size_t i) {
        float v = plane[i];
        if (v > level) v = static_cast<float>(v * 1.025);
        plane[i] = v < 245 ? 0.0f : static_cast<float>(v / 1.025);
    });
}

void Gradients(float* plane, int width, int height, int stride) {
    for (int i = 0; i < height; ++i) {
        const int i0 = i > 0 ? i - 1 : 0;
        for (int j = 0; j < width; ++j) {
            const int j0 = j > 0 ? j - 1 : 0;
            double sum = 0;
            int count = 0;
            for (int r = i0; r <= i; ++r)
                for (int c = j0; c <= j; ++c) {
                    sum += Magnitude(plane[static_cast<size_t>(r) * stride + c]);
                    ++count;
                }
            if (sum / count > 190)
                for (int r = i0; r <= i; ++r)
                    for (int c = j0; c <= j; ++c) {
                        float& v = plane[static_cast<size_t>(r) * stride + c];
                        v = static_cast<float>(v * 1.0175);
                    }
        }
    }
}

void Gradients(float* plane, int width, int height) { Gradients(plane, width, height, width); }

void MallatThreshold(float* plane, int width, int height, float t, int levels, int classicLevels,
                     float& runningMin, float& runningMax) {
    runningMin = 3.4028235e38f;
    const int W = width, H = height;
    const float t10 = static_cast<float>(10.0 * t);
    auto zero = [&](int r0, int r1, int c0, int c1) {
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c) {
                float& v = plane[static_cast<size_t>(r) * W + c];
                if (-t10 <= v && v < t10) v = 0;
            }
    };
    // The detail blocks of the first and second level, whatever the count.
    zero(0, H / 2, W / 2, W);
    zero(H / 2, H, W / 2, W);
    zero(H / 2, H, 0, W / 2);
    zero(H / 4, H / 2, W / 4, W / 2);
    zero(0, H / 4, W / 4, W / 2);
    zero(H / 4, H / 2, 0, W / 4);

    // The block never reaches past the plane, whatever the level count.
    const double pc = std::pow(2.0, classicLevels);
    const int gw = static_cast<int>(std::min<double>(W, std::trunc(W / pc)));
    const int gh = static_cast<int>(std::min<double>(H, std::trunc(H / pc)));
    Gradients(plane, gw, gh, W);

    // The coarse block: i < H / 2^L compared as real numbers.
    const double pl = std::pow(2.0, levels);
    const double rowsLimit = H / pl, colsLimit = W / pl;
    runningMax = -3.4028235e38f;
    for (int i = 0; i < H && i < rowsLimit; ++i)
        for (int j = 0; j < W && j < colsLimit; ++j) {
            const float v = plane[static_cast<size_t>(i) * W + j];
            if (v > runningMax) runningMax = v;
        }
    for (int i = 0; i < H && i < rowsLimit; ++i)
        for (int j = 0; j < W && j < colsLimit; ++j) {
            float& v = plane[static_cast<size_t>(i) * W + j];
            if (Magnitude(v) <= 20) v = 0;
            if (Magnitude(v) > 0.85 * runningMax) v = static_cast<float>(v * 1.0125);
        }
}

} // namespace dornakell::analysis
