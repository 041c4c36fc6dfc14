/*
 * Point tests, enclosing discs and vertical flips for the three outline kinds. Regions are not
 * altered after construction: FlippedY builds a new one, so a region can be shared between its
 * holders.
 */
#include "evaluation/Region.h"

#include <algorithm>
#include <cmath>

namespace dornakell::evaluation {

bool CircleRegion::Contains(double x, double y) const {
    const double dx = x - m_x, dy = y - m_y;
    return dx * dx + dy * dy <= m_r * m_r;
}

// The centre moves and the radius stays: in a picture 1024 rows high, y = 1000 becomes 23.
std::shared_ptr<const Region> CircleRegion::FlippedY(int height) const {
    return std::make_shared<CircleRegion>(m_x, height - 1 - m_y, m_r);
}

// The corners may come in any order; sorting them here is what lets Contains and EnclosingDisc
// rely on x1 <= x2 and y1 <= y2.
BoxRegion::BoxRegion(double x1, double y1, double x2, double y2)
    : m_b{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)} {}

bool BoxRegion::Contains(double x, double y) const {
    return x >= m_b.x1 && x <= m_b.x2 && y >= m_b.y1 && y <= m_b.y2;
}

Disc BoxRegion::EnclosingDisc() const {
    return {(m_b.x1 + m_b.x2) / 2, (m_b.y1 + m_b.y2) / 2, std::max(m_b.x2 - m_b.x1, m_b.y2 - m_b.y1) / 2};
}

std::shared_ptr<const Region> BoxRegion::FlippedY(int height) const {
    // Flipping reverses the order of the rows, so the old bottom edge y2 gives the new top edge.
    return std::make_shared<BoxRegion>(m_b.x1, height - 1 - m_b.y2, m_b.x2, height - 1 - m_b.y1);
}

MaskRegion::MaskRegion(int x1, int y1, int x2, int y2, std::vector<uint8_t> bits, double cx, double cy,
                       long long area)
    : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2), m_bits(std::move(bits)), m_cx(cx), m_cy(cy), m_area(area) {}

bool MaskRegion::Contains(double x, double y) const {
    const double px = std::floor(x + 0.5), py = std::floor(y + 0.5);
    // The range is checked on doubles before any cast to an integer, and the negated form also
    // turns away NaN. It keeps the index below within m_bits.
    if (!(px >= m_x1 && px <= m_x2 && py >= m_y1 && py <= m_y2)) return false;
    const long long w = static_cast<long long>(m_x2) - m_x1 + 1;
    const long long i = (static_cast<long long>(py) - m_y1) * w + (static_cast<long long>(px) - m_x1);
    return m_bits[static_cast<size_t>(i)] != 0;
}

Disc MaskRegion::EnclosingDisc() const {
    return {m_cx, m_cy, std::sqrt(static_cast<double>(m_area) / 3.14159265358979323846)};
}

// Whole rows are copied in reverse order; columns, width and area stay as they are. With three
// rows, row 0 goes to row 2.
std::shared_ptr<const Region> MaskRegion::FlippedY(int height) const {
    const long long w = static_cast<long long>(m_x2) - m_x1 + 1, h = static_cast<long long>(m_y2) - m_y1 + 1;
    std::vector<uint8_t> bits(m_bits.size());
    for (long long r = 0; r < h; ++r)
        std::copy_n(m_bits.begin() + r * w, w, bits.begin() + (h - 1 - r) * w);
    return std::make_shared<MaskRegion>(m_x1, height - 1 - m_y2, m_x2, height - 1 - m_y1, std::move(bits), m_cx,
                                        height - 1 - m_cy, m_area);
}

} // namespace dornakell::evaluation
