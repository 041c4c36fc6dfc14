#!/usr/bin/env python3
"""Writes the small seed inputs of every fuzz target into fuzz/seeds/<target>/.

Run from anywhere: python3 fuzz/seeds/make_seeds.py. Hand-built files cover
the variants each reader claims (BMP depths, RLE, bit fields, top-down, V5
headers; PCX and TGA forms; PNM, TXT and W formats); netpbm (Debian's netpbm
package) makes the GIF, JPEG, TIFF and some PCX/TGA seeds from a 7 x 5
picture, with the exact command in the file name's table below. Seeds are
kept tiny so mutations stay fast.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 7, 5


def out(target, name, data):
    d = os.path.join(HERE, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def rgb(x, y):
    return (x * 36) & 255, (y * 60) & 255, ((x + y) * 20) & 255


def ppm():
    px = bytearray()
    for y in range(H):
        for x in range(W):
            px += bytes(rgb(x, y))
    return b"P6\n%d %d\n255\n" % (W, H) + bytes(px)


def pgm(w=W, h=H, maxval=255):
    if maxval > 255:
        px = b"".join(struct.pack(">H", (i * 977) % (maxval + 1)) for i in range(w * h))
    else:
        px = bytes((i * 37) % (maxval + 1) for i in range(w * h))
    return b"P5\n# seed\n%d %d\n%d\n" % (w, h, maxval) + px


# ---- BMP -------------------------------------------------------------------
def bmp(bits, w=W, h=H, compression=0, pixels=None, table=None, header=40, masks=None):
    if table is None and bits <= 8:
        n = 1 << bits
        table = b"".join(bytes((i * 255 // max(n - 1, 1), (i * 7) & 255, 255 - i * 255 // max(n - 1, 1), 0)) for i in range(n))
    table = table or b""
    if pixels is None:
        row = ((bits * w + 31) // 32) * 4
        pixels = bytearray()
        for y in range(abs(h)):
            r = bytearray(row)
            for x in range(w):
                v = (x * 3 + y * 5) & ((1 << min(bits, 8)) - 1) if bits <= 8 else 0
                if bits == 1:
                    r[x // 8] |= (v & 1) << (7 - x % 8)
                elif bits == 4:
                    r[x // 2] |= (v & 15) << (4 * (1 - x % 2))
                elif bits == 8:
                    r[x] = v
                else:
                    c = rgb(x, y)
                    if bits == 16:
                        r[2 * x:2 * x + 2] = struct.pack("<H", ((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3))
                    elif bits == 24:
                        r[3 * x:3 * x + 3] = bytes((c[2], c[1], c[0]))
                    else:
                        r[4 * x:4 * x + 4] = bytes((c[2], c[1], c[0], 0))
            pixels += r
    extra = b""
    if header > 40:
        m = masks or (0, 0, 0, 0)
        extra = struct.pack("<IIII", *m) + b"\0" * (header - 56)
    elif masks:
        extra = b""
    info = struct.pack("<IiiHHIIiiII", header, w, h, 1, bits, compression, len(pixels), 2835, 2835,
                       len(table) // 4 if bits <= 8 else 0, 0) + extra
    after_info = b""
    if masks and header == 40:
        after_info = struct.pack("<III", *masks[:3])
    off = 14 + len(info) + len(after_info) + len(table)
    return b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off) + info + after_info + table + bytes(pixels)


def rle8():
    data = bytearray()
    for y in range(H):
        data += bytes((3, y * 10, 0, 4)) + bytes((1, 2, 3, 4)) + bytes((0, 0))  # run, absolute, end of line
    data += bytes((0, 2, 1, 0))  # delta
    data += bytes((0, 1))        # end of bitmap
    return bmp(8, compression=1, pixels=data)


def rle4():
    data = bytearray()
    for y in range(H):
        data += bytes((4, 0x12, 0, 3, 0x34, 0x50)) + bytes((0, 0))
    data += bytes((0, 1))
    return bmp(4, compression=2, pixels=data)


def bmp_seeds():
    for b in (1, 4, 8, 16, 24, 32):
        out("codec_bmp", "bits%d.bmp" % b, bmp(b))
    out("codec_bmp", "topdown24.bmp", bmp(24, h=-H))
    out("codec_bmp", "rle8.bmp", rle8())
    out("codec_bmp", "rle4.bmp", rle4())
    out("codec_bmp", "bitfields16_565.bmp", bmp(16, compression=3, masks=(0xF800, 0x07E0, 0x001F, 0)))
    out("codec_bmp", "bitfields32.bmp", bmp(32, compression=3, masks=(0x00FF0000, 0x0000FF00, 0x000000FF, 0)))
    out("codec_bmp", "v5_24.bmp", bmp(24, header=124, masks=(0, 0, 0, 0)))
    out("codec_bmp", "v4_32_fields.bmp", bmp(32, header=108, compression=3, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)))
    out("codec_bmp", "small_table8.bmp", bmp(8, table=b"\x00\x00\x00\x00\xff\xff\xff\x00"))
    out("codec_bmp", "one_pixel.bmp", bmp(24, w=1, h=1))


# ---- PCX -------------------------------------------------------------------
def pcx_rle(row):
    o = bytearray()
    i = 0
    while i < len(row):
        j = i
        while j < len(row) and row[j] == row[i] and j - i < 63:
            j += 1
        n = j - i
        if n > 1 or row[i] >= 0xC0:
            o += bytes((0xC0 | n, row[i]))
        else:
            o.append(row[i])
        i = j
    return o


def pcx(bits, planes, w=W, h=H, palette16=None, tail=None):
    bpl = ((w * bits + 7) // 8 + 1) & ~1
    hdr = struct.pack("<BBBBHHHHHH", 10, 5, 1, bits, 0, 0, w - 1, h - 1, 72, 72)
    pal16 = palette16 or bytes((i * 17) & 255 for i in range(48))
    hdr += pal16 + bytes((0, planes)) + struct.pack("<HH", bpl, 1) + b"\0" * 58
    body = bytearray()
    for y in range(h):
        for p in range(planes):
            row = bytearray(bpl)
            for x in range(w):
                if bits == 8:
                    row[x] = rgb(x, y)[p] if planes == 3 else (x * 30 + y) & 255
                elif bits == 1:
                    row[x // 8] |= ((x + y + p) & 1) << (7 - x % 8)
                elif bits == 4:
                    row[x // 2] |= ((x + y) & 15) << (4 * (1 - x % 2))
            body += pcx_rle(row)
    if tail is None and bits == 8 and planes == 1:
        tail = b"\x0c" + bytes(i for i in range(256) for _ in range(3))
    return hdr + bytes(body) + (tail or b"")


def pcx_seeds():
    out("codec_pcx", "p8.pcx", pcx(8, 1))
    out("codec_pcx", "p24.pcx", pcx(8, 3))
    out("codec_pcx", "p1.pcx", pcx(1, 1))
    out("codec_pcx", "p4x1.pcx", pcx(1, 4))
    out("codec_pcx", "p4.pcx", pcx(4, 1))


# ---- TGA -------------------------------------------------------------------
def tga(kind, bits, w=W, h=H, cmap=False, top=False, rle=False):
    idlen = 3
    ctype = 1 if cmap else 0
    cmap_bytes = b""
    if cmap:
        cmap_bytes = b"".join(bytes((i, 255 - i, i // 2)) for i in range(16))
    desc = 0x20 if top else 0
    if bits == 32:
        desc |= 8
    hdr = struct.pack("<BBBHHBHHHHBB", idlen, ctype, kind, 0, 16 if cmap else 0, 24 if cmap else 0,
                      0, 0, w, h, bits, desc) + b"abc" + cmap_bytes
    px = []
    for y in range(h):
        for x in range(w):
            c = rgb(x, y)
            if bits == 8:
                px.append(bytes(((x + y) & 15,)))
            elif bits == 16:
                px.append(struct.pack("<H", ((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3)))
            elif bits == 24:
                px.append(bytes((c[2], c[1], c[0])))
            else:
                px.append(bytes((c[2], c[1], c[0], 255)))
    body = bytearray()
    if rle:
        i = 0
        while i < len(px):
            j = i
            while j < len(px) and px[j] == px[i] and j - i < 128:
                j += 1
            if j - i > 1:
                body += bytes((0x80 | (j - i - 1),)) + px[i]
                i = j
            else:
                k = i
                while k < len(px) and k - i < 128 and (k + 1 >= len(px) or px[k + 1] != px[k]):
                    k += 1
                k = max(k, i + 1)
                body += bytes((k - i - 1,)) + b"".join(px[i:k])
                i = k
    else:
        body = b"".join(px)
    return hdr + bytes(body)


def tga_seeds():
    out("codec_tga", "cmap8.tga", tga(1, 8, cmap=True))
    out("codec_tga", "gray8.tga", tga(3, 8))
    out("codec_tga", "rgb16.tga", tga(2, 16))
    out("codec_tga", "rgb24.tga", tga(2, 24))
    out("codec_tga", "rgb32_top.tga", tga(2, 32, top=True))
    out("codec_tga", "rle24.tga", tga(10, 24, rle=True))
    out("codec_tga", "rle_cmap8.tga", tga(9, 8, cmap=True, rle=True))
    out("codec_tga", "rle_gray8_top.tga", tga(11, 8, top=True, rle=True))


# ---- netpbm-made files -----------------------------------------------------
NETPBM = [
    # target, seed name, command (stdin is the 7 x 5 PPM, or the PGM for "gray")
    ("codec_gif", "ppmtogif.gif", "ppm", ["pamtogif"]),
    ("codec_gif", "gray.gif", "gray", ["pamtogif"]),
    ("codec_gif", "interlace.gif", "ppm", ["pamtogif", "-interlace"]),
    ("codec_jpeg", "color.jpg", "ppm", ["pnmtojpeg", "-quality=80"]),
    ("codec_jpeg", "gray.jpg", "gray", ["pnmtojpeg"]),
    ("codec_jpeg", "progressive.jpg", "ppm", ["pnmtojpeg", "-progressive"]),
    ("codec_jpeg", "restart.jpg", "ppm", ["pnmtojpeg", "-restart=1", "-sample=2x2"]),
    ("codec_tiff", "rgb_none.tif", "ppm", ["pamtotiff", "-none", "-truecolor"]),
    ("codec_tiff", "rgb_lzw.tif", "ppm", ["pamtotiff", "-lzw", "-truecolor", "-predictor=2"]),
    ("codec_tiff", "rgb_packbits.tif", "ppm", ["pamtotiff", "-packbits", "-truecolor"]),
    ("codec_tiff", "gray_flate.tif", "gray", ["pamtotiff", "-flate"]),
    ("codec_tiff", "palette.tif", "ppm", ["pamtotiff", "-color"]),
    ("codec_tiff", "mono_g4.tif", "mono", ["pamtotiff", "-g4"]),
    ("codec_tiff", "mono_g3.tif", "mono", ["pamtotiff", "-g3"]),
    ("codec_tiff", "gray16.tif", "gray16", ["pamtotiff", "-lzw"]),
    ("codec_tiff", "strips.tif", "ppm", ["pamtotiff", "-truecolor", "-rowsperstrip=2"]),
    ("codec_tiff", "miniswhite.tif", "gray", ["pamtotiff", "-miniswhite"]),
    ("codec_pcx", "ppmtopcx24.pcx", "ppm", ["ppmtopcx", "-24bit"]),
    ("codec_pcx", "ppmtopcx8.pcx", "ppm", ["ppmtopcx", "-8bit"]),
    ("codec_tga", "ppmtotga_rle.tga", "ppm", ["ppmtotga", "-rgb"]),
    ("codec_bmp", "ppmtobmp.bmp", "ppm", ["ppmtobmp"]),
]


def pbm():
    rows = b""
    for y in range(H):
        v = 0
        for x in range(8):
            if x < W and (x + y) & 1:
                v |= 0x80 >> x
        rows += bytes((v,))
    return b"P4\n%d %d\n" % (W, H) + rows


def netpbm_seeds():
    inputs = {"ppm": ppm(), "gray": pgm(), "gray16": pgm(maxval=65535), "mono": pbm()}
    for target, name, src, cmd in NETPBM:
        try:
            data = subprocess.run(cmd, input=inputs[src], capture_output=True, check=True).stdout
        except (OSError, subprocess.CalledProcessError) as e:
            print("skipped %s/%s: %s" % (target, name, e), file=sys.stderr)
            continue
        out(target, name, data)


# ---- gray readers ----------------------------------------------------------
def gray_seeds():
    for t in ("gray_pgm", "gray_pgmbytes"):
        out(t, "p5.pgm", pgm())
        out(t, "p5_65535.pgm", pgm(maxval=65535))
        out(t, "p5_65536.pgm", b"P5 3 2 65536\n" + bytes(range(12)))
        out(t, "extra_bytes.pgm", b"P5\n#c1\n#c2\n4 2\n255\n" + b"xxxx" + bytes(range(8)))
        out(t, "comment_to_end.pgm", b"P5\n# runs to the end")
        out(t, "p6.ppm", ppm())
        out(t, "p2.pgm", b"P2\n3 2\n255\n0 1 2\n3 4 5\n")
        out(t, "short.pgm", b"P5 16 16 255\n" + bytes(10))
        out(t, "lead_garbage.pgm", b"\x01\x02zzP5 2 2 255\n" + bytes(4))
    # gray_raw8: width and height (signed 16-bit, little-endian), then the file.
    out("gray_raw8", "4x2.raw", struct.pack("<hh", 4, 2) + bytes(range(8)))
    out("gray_raw8", "short.raw", struct.pack("<hh", 16, 16) + bytes(range(20)))
    out("gray_raw8", "square.raw", struct.pack("<hh", 5, -1) + bytes(range(25)))
    out("gray_raw8", "empty.raw", struct.pack("<hh", -1, -1))


# ---- lifting readers -------------------------------------------------------
def lift_seeds():
    out("lift_pnm", "p1.pbm", b"P1\n# c\n5 2\n0 1 0 1 1\n1 0 1 0 0\n")
    out("lift_pnm", "p4.pbm", b"P4\n10 2\n\xaa\x80\x55\x40")
    out("lift_pnm", "p2.pgm", b"P2\n3 2\n1023\n0 512 1023\n7 8 9\n")
    out("lift_pnm", "p5.pgm", pgm())
    out("lift_pnm", "p5_16.pgm", b"P5 3 2 65535\n" + bytes(range(12)))
    out("lift_pnm", "p3.ppm", b"P3\n2 2\n15\n0 1 2 3 4 5 6 7 8 9 10 15\n")
    out("lift_pnm", "p6.ppm", ppm())
    out("lift_pnm", "p6_16.ppm", b"P6 2 1 1000\n" + bytes(range(12)))
    out("lift_pnm", "garbage.pgm", b"P2 3 x 2 255\n1 2 3 4 5 6\n")
    out("lift_pnm", "truncated.pgm", b"P5 8 8 255\n" + bytes(5))
    out("lift_txt", "basic.txt", b"TXT\n# a comment\n4 2\n255\n1 2 3 4\n5 6 7 8\n")
    out("lift_txt", "short.txt", b"TXT\n4 2\n0\n1.5 2 3 4 5 6\n")
    out("lift_txt", "comment_eof.txt", b"TXT\n# only a comment")
    out("lift_txt", "floats.txt", b"TXT 3 3\n1\n-1e3 2.5e-2 3\n4 5 6\n7 8 nan\n")
    floats = b"".join(struct.pack("<f", i * 0.5 - 3) for i in range(8))
    out("lift_w", "w1.wgm", b"W1 4 2 2\n" + bytes((3, 7, 5, 9)) + floats)
    out("lift_w", "w2.wpm", b"W2 2 2 1\n" + bytes((4, 1)) + floats + floats[:16])
    out("lift_w", "w3.wgm", b"W3 4 2\n" + floats)
    out("lift_w", "w4.wpm", b"W4 2 1\n" + floats[:24])
    out("lift_w", "truncated.wgm", b"W3 8 8\n" + floats)
    out("lift_w", "comment.wgm", b"W3\n# comment\n2 2\n" + floats[:16])


# ---- the Open command ------------------------------------------------------
# open_convert: one byte choosing the file name, RAW width and height (signed
# 16-bit), one byte of RAW bits (bit 0: 16-bit), then the file's bytes.
OPEN_NAMES = ["x.pgm", "x.PBM", "x.ppm", "scan.raw", "SCAN.RAW", "x.rgb", "x.bmp", "x.gif",
              "x.pcx", "x.tga", "x.jpg", "x.tif", "x.pgm.bmp", "old.sxx", "x.syy", "x"]


def open_seeds():
    def rec(name, data, w=0, h=0, bits=0):
        return bytes((OPEN_NAMES.index(name),)) + struct.pack("<hhB", w, h, bits) + data

    out("open_convert", "pgm255", rec("x.pgm", pgm()))
    out("open_convert", "pgm65536", rec("x.PBM", b"P5 3 2 65536\n" + bytes(6)))
    out("open_convert", "ppm", rec("x.ppm", ppm()))
    out("open_convert", "raw8", rec("scan.raw", bytes(range(26)), 13, 2, 0))
    out("open_convert", "raw16", rec("SCAN.RAW", bytes(range(40)), 5, 4, 1))
    out("open_convert", "rawshort", rec("scan.raw", bytes(3), 64, 64, 0))
    out("open_convert", "bmp", rec("x.bmp", bmp(8)))
    out("open_convert", "bmp_named_pgm_bmp", rec("x.pgm.bmp", bmp(24)))
    out("open_convert", "tga_named_sxx", rec("old.sxx", tga(2, 24)))
    out("open_convert", "pcx", rec("x.pcx", pcx(8, 1)))


def analysis_seeds():
    # Long and narrow pictures, whose passes have few long lines, and a
    # truncated raster (the reader keeps it, the missing values zero). The
    # classical target reads the bank and the level count first, the
    # lifting target N, Nt and the level count.
    shapes = [("long-row-4096x1", 4096, 1), ("long-col-1x4096", 1, 4096), ("narrow-3x1500", 3, 1500),
              ("narrow-1500x3", 1500, 3), ("thin-2x2049", 2, 2049), ("seven-rows-1000x7", 1000, 7)]
    classic = [(11, 5), (0, 11), (32, 3), (4, 2), (19, 4), (40, 3)]
    lifting = [(1, 2, 9), (2, 4, 9), (1, 2, 5), (3, 1, 5), (1, 2, 4), (2, 2, 3)]
    for (name, w, h), c, l in zip(shapes, classic, lifting):
        out("analysis_classic", name + ".pgm", bytes(c) + pgm(w, h))
        out("analysis_lifting", name + ".pgm", bytes(l) + pgm(w, h))
    truncated = b"P5\n55 900\n255\n" + bytes(range(16))
    out("analysis_classic", "truncated-55x900.pgm", bytes((11, 3)) + truncated)
    out("analysis_lifting", "truncated-55x900.pgm", bytes((1, 2, 4)) + truncated)


def main():
    bmp_seeds()
    pcx_seeds()
    tga_seeds()
    netpbm_seeds()
    gray_seeds()
    lift_seeds()
    open_seeds()
    analysis_seeds()


if __name__ == "__main__":
    main()
