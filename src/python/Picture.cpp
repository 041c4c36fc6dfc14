// read() and the Picture it returns: the file opened as the Open command and
// the new window's first paint open it, with the gray values the analyses
// compute on.
#include <filesystem>
#include <optional>
#include <vector>

#include "Picture.h"
#include "document/Window.h"
#include "gray/Obraz.h"
#include "raster/CDibImage.h"
#include "session/AppState.h"
#include "session/Texts.h"

namespace dornakell::python {

using namespace pybind11::literals;

namespace {

struct Opened {
    std::optional<document::WindowImage> window;
    std::vector<uint32_t> rgb;
    std::optional<Obraz> gray;
};

Picture Read(const std::string& pathArg, py::handle rawSize, py::handle rawBits, py::handle voi) {
    document::RawParams raw;
    if (!rawSize.is_none()) {
        if (!py::isinstance<py::sequence>(rawSize) || py::isinstance<py::str>(rawSize) || py::len(rawSize) != 2)
            throw py::type_error("raw_size: expected (width, height)");
        py::sequence wh = rawSize.cast<py::sequence>();
        raw.width = IntArg(wh[0], "raw_size", 1, document::kMaxRawSide);
        raw.height = IntArg(wh[1], "raw_size", 1, document::kMaxRawSide);
    }
    const int bits = IntArg(rawBits, "raw_bits", 8, 16);
    if (bits != 8 && bits != 16) throw py::value_error("raw_bits: expected 8 or 16");
    raw.bits = bits == 16 ? 1 : 0;
    IntArg(voi, "voi", 1, 1 << 16);  // the window of a DICOM file; other files have none
    std::error_code ec;
    const std::string path = std::filesystem::absolute(pathArg, ec).lexically_normal().string();
    if (ec) throw py::value_error("path: cannot resolve " + pathArg);

    BindingHost host;
    Opened o;
    const auto family = document::ClassifyOpenName(document::FileNameOf(path));
    {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(FolderLock());
        AppState state;
        o.window = document::OpenAsWindow(path, raw, state, host);
        if (o.window && o.window->image.HasImage()) {
            RenderRgb32(o.window->image, o.rgb);
            // The gray values the analyses compute on.
            if (family == document::OpenFamily::Pgm) {
                Obraz g;
                if (g.ReadPgm(path, host) && g.m_nWidth > 0 && g.m_nHeight > 0) o.gray = std::move(g);
            } else if (family == document::OpenFamily::Raw && raw.bits == 0) {
                Obraz g(raw.width, raw.height, host);
                if (g.m_nWidth > 0 && g.ReadRaw8(path, host)) o.gray = std::move(g);
            }
        }
    }
    if (!o.window) {
        StopError e;
        e.text = host.stops.empty() ? path + ": the Open command opens nothing for this name" : host.stops.back();
        e.messages = host.messages;
        throw e;
    }
    const CDibImage& img = o.window->image;
    if (!img.HasImage()) {
        StopError e;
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
    for (size_t i = 0; i < o.rgb.size(); ++i) {
        d[3 * i] = static_cast<uint8_t>(o.rgb[i] >> 16);
        d[3 * i + 1] = static_cast<uint8_t>(o.rgb[i] >> 8);
        d[3 * i + 2] = static_cast<uint8_t>(o.rgb[i]);
    }
    p.shown = shown;
    p.values = o.gray ? py::object(FloatsFrom(o.gray->m_pData.data(), {o.gray->m_nHeight, o.gray->m_nWidth}))
                      : py::object(py::none());
    const char* format = family == document::OpenFamily::Pgm   ? "pgm"
                         : family == document::OpenFamily::Raw ? "raw"
                                                               : nullptr;
    // The codec's type codes (ImageLoad.h), by the content of the file the window shows.
    static const char* const kCodecNames[] = {"", "bmp", "gif", "pcx", "tga", "jpeg", "tiff"};
    const int type = img.FileType();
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
        p.header["raw_size"] = py::make_tuple(raw.width, raw.height);
        p.header["raw_bits"] = bits;
    }
    p.header["messages"] = MessageList(host.messages);
    return p;
}

const char* kReadDoc = R"(Reads a picture as the Open command and the new window show it.

Parameters
----------
path : str or os.PathLike
    Any file the program opens: PGM (8 and 16 bit), headerless RAW
    scans, BMP, GIF, PCX, TGA, JPEG, TIFF.
raw_size : (int, int), optional
    Width and height of a RAW scan (name ending in "raw"), 1 ... 65535
    each; default (512, 512) as the RAW dialog presets it.
raw_bits : {8, 16}, optional
    Sample depth of a RAW scan (default 8).
voi : int, optional
    The VOI window (1-based) for files that carry several; 1 by default.

Returns
-------
Picture
    ``path`` (full path), ``width``, ``height``, ``values`` (float32
    ``(height, width)``: the gray values the analyses compute on, for PGM
    and 8-bit RAW films; None for other pictures), ``shown`` (uint8
    ``(height, width, 3)``: the displayed pixels, RGB, top row first) and
    ``header`` (dict of the file's facts: format, file_type,
    bits_per_pixel, color_count, raw16, title, messages; never the
    patient's identity).

Raises
------
dornakell.Error
    When no window would open, with the system's message.
)";

} // namespace

void BindPicture(py::module_& m) {
    py::class_<Picture>(m, "Picture", "A picture as read() gives it; lift() and classic() take it.")
        .def_readonly("path", &Picture::path, "Full path of the file.")
        .def_readonly("width", &Picture::width)
        .def_readonly("height", &Picture::height)
        .def_readonly("values", &Picture::values, "float32 (height, width) gray values, or None.")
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
            py::object fs = py::module_::import("os").attr("fspath")(path);
            if (!py::isinstance<py::str>(fs)) throw py::type_error("path: expected a str or os.PathLike");
            return Read(fs.cast<std::string>(), rawSize, rawBits, voi);
        },
        kReadDoc, "path"_a, py::kw_only(), "raw_size"_a = py::none(), "raw_bits"_a = 8, "voi"_a = 1);
}

} // namespace dornakell::python
