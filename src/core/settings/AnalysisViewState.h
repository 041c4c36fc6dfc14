#pragma once
// What a view keeps for its analyses beside the parameter dialog's settings;
// both the lifting and the classical analysis read and write it.
#include <string>
#include <vector>

namespace dornakell::settings {

// The analysed size is kept here rather than written into the undo picture,
// whose size must always match its pixels.
struct AnalysisViewState {
    int analysedWidth = 0;     // set by a lifting run once its inverse result is shown
    int analysedHeight = 0;
    int analysedColors = 0;    // colour count of the analysed picture
    // Running minimum and maximum of the coefficient planes, kept between runs.
    float m_fMin = 0;
    float m_fMax = 0;
    // The chosen file's full path (Open), i.e. what the analysis reads.
    std::string m_strSourceName;
    // True while a run is active: a second start message is then ignored.
    bool running = false;
    // The analysis buffers of the last lifting run (plane 0, row-major).
    std::vector<unsigned char> m_pInputBytes, m_pCoefBytes, m_pInverseBytes, m_pArithBytes;
    std::vector<float> m_pInputFloats, m_pCoefFloats, m_pInverseFloats;
};

} // namespace dornakell::settings
