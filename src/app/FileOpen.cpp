// Command 57601: the program's own Open.
#include "DornakellApp.h"
#include "Prompter.h"

namespace {
const char* const kFilter =
    "Pgm Files(*.PGM)|*.PGM|Pbm Files(*.PBM)|*.PBM|Raw Files(*.RAW)|*.RAW|BMP Files(*.BMP)|*.BMP|"
    "GIF Files(*.GIF)|*.GIF|PCX Files(*.PCX)|*.PCX|Targa Files(*.TGA)|*.TGA|Jpeg Files(*.JPG)|*.JPG|"
    "Tif Files(*.TIF)|*.TIF||";
}

void CDornakellApp::OnFileOpen() {
    int index = m_state.openFilterIndex;
    std::string path;
    if (!m_prompter->OpenFileName(kFilter, index, path)) return;
    m_state.openFilterIndex = index;
    OpenDocumentFile(path);
}
