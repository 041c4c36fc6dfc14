#pragma once
// Obraz: the gray float matrix the analyses compute on, with its own small
// readers and writer (8-bit RAW in, PGM in and out).
//
//   m_pData   width x height 32-bit gray values, row by row, top row first:
//             column x of row y is m_pData[y * m_nWidth + x]
//   m_nWidth, m_nHeight  the size; both -1 once destroyed
//
// Every message goes through the Host given to the call (caption: the
// application's, OK button). Messages keep their texts exactly, trailing
// "\n" included. Text meant for standard output goes to Host::ConsoleOut.
//
// Sizes come from files, so they are checked: width x height is formed in
// 64 bits and refused (with the allocation message) above kMaxGrayPixels.
// A failed allocation leaves a 0 x 0 image without values. A file shorter
// than its picture gives 0.0 for the values it does not hold.
//
// ReadPgm's parse error ("%s\nError parsing file!", also reached when the
// file ends before its "P") throws PgmParseError, a FatalError with code 1
// and that text; nothing is shown by ReadPgm itself: whoever catches it
// shows the text (the desktop program: a message box; the command line:
// "Dornakell: TEXT" on standard error and exit code 1).
#include <cstdint>
#include <string>
#include <vector>

#include "gray/PgmFile.h"
#include "session/Host.h"

namespace dornakell {

class Obraz {
public:
    // 0 x 0, no values, no message (an empty image to read a PGM into).
    Obraz();
    // width x height values, all 0.0. Width -1 gives 0 x 0; height -1 gives
    // a square (height = width). Other negative sizes, or too many values:
    // "Can't allocate memory for Obraz of size %d by %d\n" and 0 x 0.
    Obraz(int width, int height, Host& host);
    // As above, then ReadRaw8(path).
    Obraz(const std::string& path, int width, int height, Host& host);
    // 0 x 0, then ReadPgm(path). May throw PgmParseError (see above).
    Obraz(const std::string& path, Host& host);
    // Exact copy of the values. (Memory for a copy of a picture that exists
    // is not checked again; std::bad_alloc would propagate.)
    Obraz(const Obraz& other);
    Obraz& operator=(const Obraz& other);
    Obraz(Obraz&& other) noexcept;
    Obraz& operator=(Obraz&& other) noexcept;
    // Frees the values; width and height become -1.
    virtual ~Obraz();

    // Reads width x height bytes from the start of the file, each byte one
    // value 0.0 ... 255.0. "Unable to open file %s\n" (nothing changes) or
    // "Read < %d chars when loading file %s\n" (missing values 0.0).
    // Returns false when the file could not be opened.
    bool ReadRaw8(const std::string& path, Host& host);
    // Reads a PGM (see PgmFile.h for the header rules). An empty image
    // (width <= 0 and height <= 0) takes the file's size; a non-empty one
    // keeps its own and says "File dimensions conflict with image
    // settings\n" when they differ. P5: "File %s is of type PGM, is %d x %d
    // with max gray level %d\n" to the console, then the last width x height
    // bytes of the file. P6: console line "... of type PPM ..." and the
    // message "Attempt to load a PPM as a PGM\n", no pixels. Cannot open:
    // caption "Błąd w otwieraniu pliku:", text " " + path, stop icon, image
    // unchanged. Returns false when it cannot be opened or allocated.
    bool ReadPgm(const std::string& path, Host& host);
    // "P5\n#<path>\n<w> <h>\n255\n" then ClampToByte of every value in
    // storage order. "Unable to open file %s\n" when it cannot be created;
    // a failed write says texts::CannotWrite(path). Returns success.
    bool WritePgm(const std::string& path, Host& host) const;
    // New width x height values, 0.0, with the common top-left rectangle
    // copied at the same rows and columns. Negative sizes count as 0. False
    // (image unchanged) when the new size is too large.
    bool Resize(int width, int height);

    // The values in the analyses' direct-access form.
    std::vector<float> m_pData;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};

} // namespace dornakell
