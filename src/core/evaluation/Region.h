#pragma once
// The outline of one lesion of the truth, in top-left pixel-centre
// coordinates (pixel (i, j) has its centre at x = i, y = j). The matcher only
// asks a region whether a point lies in it and where it lies, so a new kind
// of outline (a polygon, say) is one more subclass and nothing else.
#include <cstdint>
#include <memory>
#include <vector>

namespace dornakell::evaluation {

struct Bounds {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive
};

// A disc standing for the region in the enhancement figures.
struct Disc {
    double x = 0, y = 0, r = 0;
};

class Region {
public:
    virtual ~Region() = default;
    // Does the point (a candidate's centroid) hit the region?
    virtual bool Contains(double x, double y) const = 0;
    virtual Bounds Box() const = 0;
    virtual Disc EnclosingDisc() const = 0;
    // The same region with rows counted from the other edge of a picture
    // height rows high (row -> height - 1 - row).
    virtual std::shared_ptr<const Region> FlippedY(int height) const = 0;
};

// Hit when the distance to the centre is at most the radius.
class CircleRegion : public Region {
public:
    CircleRegion(double x, double y, double r) : m_x(x), m_y(y), m_r(r) {}
    bool Contains(double x, double y) const override;
    Bounds Box() const override { return {m_x - m_r, m_y - m_r, m_x + m_r, m_y + m_r}; }
    Disc EnclosingDisc() const override { return {m_x, m_y, m_r}; }
    std::shared_ptr<const Region> FlippedY(int height) const override;

private:
    double m_x, m_y, m_r;
};

// Hit when inside the inclusive box. Its disc is centred in the box with
// half the larger side as radius.
class BoxRegion : public Region {
public:
    BoxRegion(double x1, double y1, double x2, double y2);
    bool Contains(double x, double y) const override;
    Bounds Box() const override { return m_b; }
    Disc EnclosingDisc() const override;
    std::shared_ptr<const Region> FlippedY(int height) const override;

private:
    Bounds m_b;
};

// One 8-connected component of a mask picture: hit when the point's nearest
// pixel belongs to it. Its disc is centred on the component's centroid with
// the radius of a disc of the same area.
class MaskRegion : public Region {
public:
    // bits: (x2 - x1 + 1) x (y2 - y1 + 1) flags, row by row.
    MaskRegion(int x1, int y1, int x2, int y2, std::vector<uint8_t> bits, double cx, double cy, long long area);
    bool Contains(double x, double y) const override;
    Bounds Box() const override { return {double(m_x1), double(m_y1), double(m_x2), double(m_y2)}; }
    Disc EnclosingDisc() const override;
    std::shared_ptr<const Region> FlippedY(int height) const override;

private:
    int m_x1, m_y1, m_x2, m_y2;
    std::vector<uint8_t> m_bits;
    double m_cx, m_cy;
    long long m_area;
};

} // namespace dornakell::evaluation
