// read() and the Picture it returns: the file opened as the Open command and
// the new window's first paint open it, with the gray values the analyses
// compute on.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "Picture.h"
#include "dicom/DeepFiles.h"
#include "dicom/DicomFile.h"
#include "dicom/Voi.h"
#include "document/Window.h"
#include "gray/Obraz.h"
#include "raster/CDibImage.h"
#include "session/AppState.h"
#include "session/Texts.h"

namespace dornakell::python {

using namespace pybind11::literals;

namespace {

// Opens a picture file and gathers its display pixels, stored values and analysis plane in a
// Picture. Read checks the arguments and picks one of two ways: DICOM and PGM above 8 bits go to
// ReadDeep, while the rest is opened as a window under FolderLock, with the gray values read from
// the file separately. Opened carries the results of the second way out of the block that runs
// without the interpreter lock, so it holds C++ data and no Python objects. Both ways fill the
// same Picture fields, with values and plane None where there are no gray values.
struct Opened {
    std::optional<document::WindowImage> window;
    std::vector<uint32_t> rgb;
    std::optional<Obraz> gray;
    std::optional<dicom::DeepPicture> deep;  // a 16-bit RAW scan's values
};

// An empty string is reported as None, so Python code can test one value for a missing header
// field.
py::object Optional(const std::string& s) { return s.empty() ? py::object(py::none()) : py::object(py::str(s)); }

// The header facts of a deep picture (never the patient's identity: the
// reader keeps none).
void DeepHeaderFacts(py::dict& h, const dicom::DeepHeader& d) {
    h["bits_allocated"] = d.bitsAllocated;
    h["bits_stored"] = d.bitsStored;
    h["high_bit"] = d.highBit;
    h["pixel_representation"] = d.isSigned ? 1 : 0;
    h["photometric"] = d.photometric;
    h["maxval"] = d.maxval;
    // The keys above are set for every deep picture, those below for DICOM alone, so code using
    // header must not expect windows or pixel_spacing for PGM and RAW.
    if (d.kind != dicom::SourceKind::Dicom) return;
    h["transfer_syntax"] = Optional(d.transferSyntax);
    h["transfer_syntax_name"] = Optional(d.transferSyntaxName);
    h["rescale_slope"] = d.rescaleSlope;
    h["rescale_intercept"] = d.rescaleIntercept;
    py::list windows;
    for (const auto& w : d.windows) windows.append(py::dict("center"_a = w.center, "width"_a = w.width));
    h["windows"] = windows;
    h["voi_lut_function"] = Optional(d.voiLutFunction);
    // This is the number of LUTs, not their contents.
    h["voi_luts"] = d.voiLuts.size();
    h["presentation_intent"] = Optional(d.presentationIntent);
    h["laterality"] = Optional(d.laterality);
    h["view"] = Optional(d.view);
    h["pixel_spacing"] = d.pixelSpacing ? py::object(py::make_tuple((*d.pixelSpacing)[0], (*d.pixelSpacing)[1]))
                                        : py::object(py::none());
    // None marks a file without a padding value, since 0 can be a real one.
    h["padding_value"] = d.paddingValue ? py::object(py::int_(*d.paddingValue)) : py::object(py::none());
    h["manufacturer"] = Optional(d.manufacturer);
    h["frames"] = d.frames;
}

// A deep picture (DICOM, PGM of maxval 256 ... 65535): its stored values,
// the analyses' plane and the shown picture by the display rule.
Picture ReadDeep(const std::string& path, bool isDicom, int voi) {
    dicom::DeepPicture pic;
    std::string error;
    dicom::Shown shown;
    std::vector<float> plane;
    std::vector<int32_t> values;
    {
        // Reading and rendering run without the interpreter lock, so their results go into C++
        // vectors first and are copied into NumPy arrays after the block.
        py::gil_scoped_release release;
        if (isDicom) {
            dicom::ReadResult r = dicom::ReadDicom(path);
            error = r.error;
            if (r.ok) pic = std::move(r.picture);
        } else {
            dicom::DeepRead r = dicom::ReadDeepPgm(path);
            error = r.error;
            if (r.ok) pic = std::move(r.picture);
        }
        // A colour picture has no gray values; shown, plane and values stay empty for it, and
        // pic.rgb is used below instead.
        if (error.empty() && !pic.IsColour()) {
            shown = dicom::RenderShown(pic, dicom::VoiChoice{voi, std::nullopt});
            plane = dicom::AnalysisPlane(pic);
            values.resize(pic.samples.size());
            for (size_t i = 0; i < values.size(); ++i) values[i] = pic.Value(i);
        }
    }
    if (!error.empty()) throw StopError{error, 1, {}};
    Picture p;
    p.path = path;
    p.width = pic.width;
    p.height = pic.height;
    const std::vector<py::ssize_t> hw = {pic.height, pic.width};
    py::array_t<uint8_t, py::array::c_style> rgb({static_cast<py::ssize_t>(pic.height), static_cast<py::ssize_t>(pic.width),
                                                  py::ssize_t(3)});
    uint8_t* d = rgb.mutable_data();
    if (pic.IsColour()) {
        // Copies the smaller of the two sizes, so neither buffer is overrun if they differ.
        std::memcpy(d, pic.rgb.data(), std::min(pic.rgb.size(), static_cast<size_t>(rgb.size())));
        p.values = py::none();
        p.plane = py::none();
    } else {
        // A gray picture that was read but could not be rendered is put down to the voi argument,
        // as a ValueError and not a dornakell.Error. Colour pictures do not reach this test.
        if (!shown.ok) throw py::value_error("voi: " + shown.error);
        // Each gray value fills the red, green and blue byte of its pixel: pixel 2 goes to bytes
        // 6, 7 and 8.
        for (size_t i = 0; i < shown.gray.size(); ++i) d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = shown.gray[i];
        py::array_t<int32_t, py::array::c_style> v(hw);
        std::memcpy(v.mutable_data(), values.data(), values.size() * sizeof(int32_t));
        p.values = v;
        p.plane = FloatsFrom(plane.data(), hw);
    }
    p.shown = rgb;
    p.header["format"] = isDicom ? "dicom" : "pgm";
    p.header["width"] = p.width;
    p.header["height"] = p.height;
    // Fixed at 8 for a deep picture; the precision of the stored values is given by depth.
    p.header["bits_per_pixel"] = 8;
    p.header["depth"] = pic.header.bitsStored;
    p.header["voi"] = voi;
    p.header["voi_choices"] = dicom::VoiChoiceCount(pic.header);
    DeepHeaderFacts(p.header, pic.header);
    return p;
}

// raw_size, raw_bits and voi are checked before the file is touched and whatever its type, so a
// wrong raw_bits is an error even for a JPEG.
Picture Read(const std::string& pathArg, py::handle rawSize, py::handle rawBits, py::handle voi) {
    document::RawParams raw;
    if (!rawSize.is_none()) {
        // A str needs its own refusal, as "ab" would pass for a sequence of two. The length is
        // asked last, once the object is known to be a sequence.
        if (!py::isinstance<py::sequence>(rawSize) || py::isinstance<py::str>(rawSize) || py::len(rawSize) != 2)
            throw py::type_error("raw_size: expected (width, height)");
        py::sequence wh = rawSize.cast<py::sequence>();
        raw.width = IntArg(wh[0], "raw_size", 1, document::kMaxRawSide);
        raw.height = IntArg(wh[1], "raw_size", 1, document::kMaxRawSide);
    }
    const int bits = IntArg(rawBits, "raw_bits", 8, 16);
    // IntArg also lets 9 ... 15 through, so the two valid depths are tested once more.
    if (bits != 8 && bits != 16) throw py::value_error("raw_bits: expected 8 or 16");
    // raw.bits is an index and not a depth: 0 means 8 bits, 1 means 16. The RAW branches below
    // test it in this form.
    raw.bits = bits == 16 ? 1 : 0;
    const int voiIndex = IntArg(voi, "voi", 1, 1 << 16);  // a DICOM file's window or LUT item
    std::error_code ec;
    // The path is made absolute and tidied as text: in the folder /a, "b/../c.pgm" becomes
    // /a/c.pgm. Links are not resolved, and a missing file is no error at this step.
    const std::string path = std::filesystem::absolute(pathArg, ec).lexically_normal().string();
    if (ec) throw py::value_error("path: cannot resolve " + pathArg);

    const auto family = document::ClassifyOpenName(document::FileNameOf(path));
    // Deep pictures: DICOM by content whatever the name, PGM deeper than 8 bits.
    bool isDicom = false, deepPgm = false;
    {
        py::gil_scoped_release release;
        isDicom = dicom::LooksLikeDicom(path);
        // Content goes before name, so a DICOM file called x.pgm is not examined as PGM. A maxval
        // of 255 stays on the window path, 256 goes to ReadDeep.
        deepPgm = !isDicom && family == document::OpenFamily::Pgm && dicom::PgmMaxval(path) > 255;
    }
    // ReadDeep uses neither the host nor the folder lock, so several threads can be in it at once.
    if (isDicom || deepPgm) return ReadDeep(path, isDicom, voiIndex);

    BindingHost host;
    Opened o;
    {
        py::gil_scoped_release release;
        // Taken after the interpreter lock is released and, as destructors run in reverse order,
        // given back before that lock is retaken. In the opposite order a thread waiting here
        // could keep the interpreter from the one that has the mutex.
        std::lock_guard<std::mutex> lock(FolderLock());
        AppState state;
        o.window = document::OpenAsWindow(path, raw, state, host);
        // A window can exist without an image. Nothing more is read then, and the two failures get
        // different errors after the block.
        if (o.window && o.window->image.HasImage()) {
            RenderRgb32(o.window->image, o.rgb);
            // The gray values the analyses compute on.
            if (family == document::OpenFamily::Pgm) {
                Obraz g;
                // A failed or empty read leaves gray unset; the picture is then still returned,
                // with values and plane None. The RAW branches below behave in the same way.
                if (g.ReadPgm(path, host) && g.m_nWidth > 0 && g.m_nHeight > 0) o.gray = std::move(g);
            } else if (family == document::OpenFamily::Raw && raw.bits == 0) {
                Obraz g(raw.width, raw.height, host);
                // The width is tested first, so ReadRaw8 is not called on an Obraz that came out
                // without a size.
                if (g.m_nWidth > 0 && g.ReadRaw8(path, host)) o.gray = std::move(g);
            } else if (family == document::OpenFamily::Raw) {
                dicom::DeepRead r = dicom::ReadRaw16(path, raw.width, raw.height);
                if (r.ok) o.deep = std::move(r.picture);
            }
        }
    }
    if (!o.window) {
        StopError e;
        // The last stop the host recorded gives the text, with a general sentence for the case
        // that there was none. The messages go along, so the caller can see what led up to it.
        e.text = host.stops.empty() ? path + ": the Open command opens nothing for this name" : host.stops.back();
        e.messages = host.messages;
        throw e;
    }
    const CDibImage& img = o.window->image;
    if (!img.HasImage()) {
        StopError e;
        // The window opened but its image did not load, so the codec's error number is the best
        // reason there is to give.
        e.text = path + ": not a picture the program can show (codec error " + std::to_string(img.LastError()) + ")";
        e.messages = host.messages;
        throw e;
    }
    Picture p;
    p.path = path;
    p.raw = raw;
    p.width = img.Width();
    p.height = img.Height();
    py::array_t<uint8_t, py::array::c_style> shown({p.height, p.width, 3});
    uint8_t* d = shown.mutable_data();
    // A pixel is one 32-bit value with red in bits 16 ... 23, green in 8 ... 15 and blue in 0 ...
    // 7: 0x00102030 becomes 16, 32, 48. The casts cut off the higher bits.
    for (size_t i = 0; i < o.rgb.size(); ++i) {
        d[3 * i] = static_cast<uint8_t>(o.rgb[i] >> 16);
        d[3 * i + 1] = static_cast<uint8_t>(o.rgb[i] >> 8);
        d[3 * i + 2] = static_cast<uint8_t>(o.rgb[i]);
    }
    p.shown = shown;
    p.values = py::none();
    p.plane = py::none();
    if (o.gray) {
        p.values = FloatsFrom(o.gray->m_pData.data(), {o.gray->m_nHeight, o.gray->m_nWidth});
        // One array under two names, as 8-bit values are used by the analyses unchanged. Writing
        // into values therefore changes plane too.
        p.plane = p.values;
    } else if (o.deep) {
        const std::vector<py::ssize_t> hw = {o.deep->height, o.deep->width};
        py::array_t<int32_t, py::array::c_style> v(hw);
        for (size_t i = 0; i < o.deep->samples.size(); ++i) v.mutable_data()[i] = o.deep->Value(i);
        p.values = v;
        // Unlike the 8-bit case, the plane of a 16-bit scan is an array of its own, computed from
        // the samples, beside the stored integers in values.
        const std::vector<float> plane = dicom::AnalysisPlane(*o.deep);
        p.plane = FloatsFrom(plane.data(), hw);
        DeepHeaderFacts(p.header, o.deep->header);
        // ReadDeep sets this key as well, so depth is present for deep pictures and missing for
        // 8-bit ones.
        p.header["depth"] = o.deep->header.bitsStored;
    }
    // For PGM and RAW the family found from the file name decides. For other names format stays
    // null and the codec's type supplies the text.
    const char* format = family == document::OpenFamily::Pgm   ? "pgm"
                         : family == document::OpenFamily::Raw ? "raw"
                                                               : nullptr;
    // The codec's type codes (ImageLoad.h), by the content of the file the window shows.
    static const char* const kCodecNames[] = {"", "bmp", "gif", "pcx", "tga", "jpeg", "tiff"};
    const int type = img.FileType();
    // The range test guards the table index: type 5 gives "jpeg", a type outside 1 ... 6 an empty
    // string.
    const std::string codec = type >= 1 && type <= 6 ? kCodecNames[type] : "";
    p.header["format"] = format ? std::string(format) : codec;
    p.header["file_type"] = img.FileType();
    p.header["width"] = p.width;
    p.header["height"] = p.height;
    p.header["bits_per_pixel"] = img.BitsPerPixel();
    p.header["color_count"] = img.ColorCount();
    p.header["raw16"] = o.window->raw16 != 0;
    p.header["title"] = o.window->title;
    if (family == document::OpenFamily::Raw) {
        // A RAW scan has no header, so the size and depth it was read with are recorded; the size
        // is RawParams' own default if the caller gave none.
        p.header["raw_size"] = py::make_tuple(raw.width, raw.height);
        p.header["raw_bits"] = bits;
    }
    // Messages from a successful open are kept in the header and not raised as warnings, unlike
    // those of the plain transforms.
    p.header["messages"] = MessageList(host.messages);
    return p;
}

const char* kReadDoc = R"(Reads a picture as the Open command and the new window show it.

Parameters
----------
path : str or os.PathLike
    Any file the program opens: DICOM (recognised by content), PGM (8 to
    16 bit), headerless RAW scans, BMP, GIF, PCX, TGA, JPEG, TIFF.
raw_size : (int, int), optional
    Width and height of a RAW scan (name ending in "raw"), 1 ... 65535
    each; default (512, 512) as the RAW dialog presets it.
raw_bits : {8, 16}, optional
    Sample depth of a RAW scan (default 8).
voi : int, optional
    The DICOM file's VOI window or VOI LUT item (1-based); 1 by default.

Returns
-------
Picture
    ``path`` (full path), ``width``, ``height``, ``values`` (the stored
    values, ``(height, width)``: float32 for 8-bit PGM and RAW films,
    int32 for deep ones - DICOM, PGM of maxval 256 ... 65535, 16-bit RAW;
    None for colour pictures), ``plane`` (float32: what the analyses take,
    a deep value v as v * 255 / maxval, MONOCHROME1 inverted; the values
    themselves for 8-bit films), ``shown`` (uint8 ``(height, width, 3)``:
    the displayed pixels, RGB, top row first; a deep grey picture through
    its rescale and VOI window ``voi``) and ``header`` (dict of the file's
    facts: format, width, height, bits_per_pixel, and for DICOM the
    transfer syntax, bits, photometric, rescale, windows, VOI LUTs,
    laterality, view, pixel spacing, padding, manufacturer; never the
    patient's identity).

Raises
------
dornakell.Error
    When no window would open, with the system's message.
)";

} // namespace

void BindPicture(py::module_& m) {
    // No constructor is bound, so Python code gets a Picture from read() and cannot make one
    // itself. def_readonly stops an attribute from being replaced, but not writes into the array
    // it holds.
    py::class_<Picture>(m, "Picture", "A picture as read() gives it; lift() and classic() take it.")
        .def_readonly("path", &Picture::path, "Full path of the file.")
        .def_readonly("width", &Picture::width)
        .def_readonly("height", &Picture::height)
        .def_readonly("values", &Picture::values,
                      "The stored values (height, width): float32 for 8-bit gray files, int32 for deep ones; or None.")
        .def_readonly("plane", &Picture::plane,
                      "float32 (height, width): the plane the analyses take (deep values v as v * 255 / maxval), or None.")
        .def_readonly("shown", &Picture::shown, "uint8 (height, width, 3): the displayed pixels.")
        .def_readonly("header", &Picture::header, "The file's facts (no patient identity).")
        .def_property_readonly("raw_size", [](const Picture& p) { return py::make_tuple(p.raw.width, p.raw.height); })
        .def("__repr__", [](const Picture& p) {
            return "<dornakell.Picture " + p.path + " " + std::to_string(p.width) + " x " + std::to_string(p.height) +
                   ">";
        });
    m.def(
        "read",
        [](py::object path, py::handle rawSize, py::handle rawBits, py::handle voi) {
            // For an object that is no path, fspath's own TypeError reaches the caller. The str
            // test then refuses bytes, which fspath lets through.
            py::object fs = py::module_::import("os").attr("fspath")(path);
            if (!py::isinstance<py::str>(fs)) throw py::type_error("path: expected a str or os.PathLike");
            return Read(fs.cast<std::string>(), rawSize, rawBits, voi);
        },
        kReadDoc, "path"_a, py::kw_only(), "raw_size"_a = py::none(), "raw_bits"_a = 8, "voi"_a = 1);
}

} // namespace dornakell::python
