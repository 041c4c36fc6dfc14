# Every plain function once on a small array with a known answer, and the
# argument checks.
import numpy as np
import pytest

from conftest import write_pgm


def test_lifting_coefficients_are_the_interpolating_weights(dk):
    c = dk.lifting_coefficients(32, 32, 4, 2)
    # Rows of N weights: the boundary rows, then the interior cubic weights.
    fv = c["filter_vector"].reshape(-1, 4)
    assert c["filter_vector"].dtype == np.float32
    np.testing.assert_array_equal(fv[-1], [-1 / 16, 9 / 16, 9 / 16, -1 / 16])
    np.testing.assert_array_equal(dk.lifting_coefficients(16, 16, 2, 2)["filter_vector"], [1.5, -0.5, 0.5, 0.5])
    assert c["levels_x"] == c["levels_y"] == 3
    assert c["row_coef"].shape[0] == c["levels_x"] and c["col_coef"].shape[0] == c["levels_y"]
    # Levels are clamped to the requested most.
    assert dk.lifting_coefficients(32, 8, 2, 2, 1)["levels_x"] == 1


def test_flwt_keeps_a_constant_and_a_ramp_in_the_coarse_samples(dk):
    a = np.full((16, 16), 5, np.float32)
    c = dk.flwt(a, levels=2)
    coarse = np.zeros_like(c, bool)
    coarse[::4, ::4] = True
    np.testing.assert_array_equal(c[coarse], 5)
    np.testing.assert_array_equal(c[~coarse], 0)
    # Two dual moments predict a plane a + bx + cy exactly: no details.
    y, x = np.mgrid[0:16, 0:16].astype(np.float32)
    d = dk.flwt(3 + 2 * x - y, N=2, Nt=2, levels=1)
    np.testing.assert_allclose(d[1::2, :], 0, atol=1e-5)
    np.testing.assert_allclose(d[:, 1::2], 0, atol=1e-5)


@pytest.mark.parametrize("N,Nt,mallat", [(2, 4, False), (4, 4, True), (1, 1, False), (3, 2, True)])
def test_iflwt_rebuilds_what_flwt_took_apart(dk, N, Nt, mallat):
    rng = np.random.default_rng(7)
    a = rng.uniform(0, 255, (37, 53)).astype(np.float32)
    c = dk.flwt(a, N, Nt, 3, mallat)
    assert c.dtype == np.float32 and c.flags.c_contiguous and c.shape == a.shape
    np.testing.assert_allclose(dk.iflwt(c, N, Nt, 3, mallat), a, atol=0.01)


def test_haar_of_two_by_two(dk):
    # Odd N selects the Haar transform: differences in the detail samples.
    c = dk.flwt([[1, 3], [5, 7]], N=1, levels=1)
    assert (c[0, 1], c[1, 0], c[1, 1]) == (2, 4, 0)
    np.testing.assert_allclose(dk.iflwt(c, N=1, levels=1), [[1, 3], [5, 7]], atol=1e-5)


def test_inputs_are_converted_once_and_never_changed(dk):
    a = np.arange(64, dtype=np.float64).reshape(8, 8)[:, ::-1]  # float64, not C order
    before = a.copy()
    c = dk.flwt(a)
    np.testing.assert_array_equal(a, before)
    np.testing.assert_array_equal(c, dk.flwt(np.ascontiguousarray(a, dtype=np.float32)))
    f = np.ascontiguousarray(before, dtype=np.float32)
    dk.flwt(f)
    np.testing.assert_array_equal(f, np.ascontiguousarray(before, dtype=np.float32))
    assert dk.flwt(np.ones((16, 16), np.uint8)).dtype == np.float32


def test_banks_lists_the_42_banks(dk):
    banks = dk.banks()
    assert [b["number"] for b in banks] == list(range(1, 43))
    assert banks[0]["list_text"] == "1.Silva"
    for b in banks:
        for f in ("analysis_low", "analysis_high", "synthesis_low", "synthesis_high"):
            assert b[f]["taps"].dtype == np.float32 and len(b[f]["taps"]) > 0
        assert b["kind"] in (0, 1, 2)


@pytest.mark.parametrize("bank,extension", [(1, None), (5, 0), (12, 1), (30, -1)])
def test_idwt_rebuilds_what_dwt_took_apart(dk, bank, extension):
    rng = np.random.default_rng(3)
    a = rng.uniform(0, 255, (64, 48)).astype(np.float32)
    c = dk.dwt(a, bank, 2, extension)
    assert c.dtype == np.float32 and c.shape == a.shape
    assert not np.array_equal(c, a)
    np.testing.assert_allclose(dk.idwt(c, bank, 2, extension), a, atol=0.05)
    np.testing.assert_array_equal(dk.dwt(a, bank, 0), a)  # no levels: a copy


def test_read_gives_values_shown_picture_and_header(dk, cli, tmp_path):
    pixels = np.arange(12 * 10, dtype=np.uint8).reshape(10, 12)
    p = dk.read(write_pgm(tmp_path / "small.pgm", pixels))
    assert (p.width, p.height) == (12, 10)
    np.testing.assert_array_equal(p.values, pixels)
    assert p.values.dtype == np.float32
    np.testing.assert_array_equal(p.shown, np.repeat(pixels[:, :, None], 3, axis=2))
    assert p.header["format"] == "pgm" and p.header["bits_per_pixel"] == 8
    assert p.path == str(tmp_path / "small.pgm")
    raw = tmp_path / "scan.raw"
    raw.write_bytes(pixels.tobytes())
    r = dk.read(raw, raw_size=(12, 10))
    np.testing.assert_array_equal(r.values, pixels)
    assert r.header["format"] == "raw" and r.raw_size == (12, 10)
    # Other pictures: the shown pixels, no gray values.
    cli("convert", tmp_path / "small.pgm", tmp_path / "small.bmp")
    b = dk.read(tmp_path / "small.bmp")
    assert b.values is None and b.header["format"] == "bmp"
    np.testing.assert_array_equal(b.shown, p.shown)


@pytest.mark.parametrize("call,exc,name", [
    (lambda dk: dk.flwt(np.zeros((4, 4), complex)), TypeError, "plane"),
    (lambda dk: dk.flwt(np.array([["a", "b"]])), TypeError, "plane"),
    (lambda dk: dk.flwt(np.zeros(16, np.float32)), ValueError, "plane"),
    (lambda dk: dk.iflwt(np.zeros((2, 2, 2), np.float32)), ValueError, "coeffs"),
    (lambda dk: dk.flwt(np.zeros((0, 4), np.float32)), ValueError, "plane"),
    (lambda dk: dk.flwt(np.zeros((4, 4)), N=21), ValueError, "N"),
    (lambda dk: dk.flwt(np.zeros((4, 4)), levels=2.5), TypeError, "levels"),
    (lambda dk: dk.dwt(np.zeros((4, 4)), 0, 1), ValueError, "bank"),
    (lambda dk: dk.dwt(np.zeros((4, 4)), 1, 1, extension=2), ValueError, "extension"),
    (lambda dk: dk.idwt(np.zeros((4, 4), np.complex64), 1, 1), TypeError, "coeffs"),
    (lambda dk: dk.lifting_coefficients(0, 8, 2, 2), ValueError, "width"),
    (lambda dk: dk.lifting_coefficients(8, 8, 2, 2, filter_value=3), ValueError, "filter_value"),
    (lambda dk: dk.read("x.raw", raw_bits=12), ValueError, "raw_bits"),
    (lambda dk: dk.read("x.raw", raw_size=(0, 5)), ValueError, "raw_size"),
    (lambda dk: dk.read(5), TypeError, ""),
    (lambda dk: dk.lift("x.pgm", N=50), ValueError, "N"),
    (lambda dk: dk.lift("x.pgm", threshold="hardest"), ValueError, "threshold"),
    (lambda dk: dk.lift("x.pgm", upper=30), ValueError, "upper"),
    (lambda dk: dk.lift("x.pgm", mallat="yes"), TypeError, "mallat"),
    (lambda dk: dk.lift("x.pgm", bank=3), TypeError, "bank"),
    (lambda dk: dk.lift(3.5), TypeError, "picture_or_path"),
    (lambda dk: dk.lift("x.pgm", out_dir=5), TypeError, "out_dir"),
    (lambda dk: dk.classic("x.pgm", bank=43), ValueError, "bank"),
])
def test_wrong_arguments_raise_naming_the_argument(dk, call, exc, name):
    with pytest.raises(exc) as e:
        call(dk)
    assert name in str(e.value)


def test_a_fatal_library_error_raises_error_with_its_code_and_text(dk, cli):
    with pytest.raises(dk.Error) as e:
        dk.lifting_coefficients(16, 16, 2, 0)
    p = cli("coefficients", "--width", 16, "--height", 16, "--N", 2, "--Nt", 0, check=False)
    assert e.value.code == p.returncode != 0
    assert e.value.text and e.value.text in p.stderr
    assert str(e.value) == e.value.text


def test_a_stop_raises_error_with_the_system_message(dk, tmp_path):
    with pytest.raises(dk.Error) as e:
        dk.lift(tmp_path / "missing.pgm")
    assert e.value.code == 1 and "missing.pgm" in e.value.text
    bad = tmp_path / "bad.pgm"
    bad.write_bytes(b"P5\nnonsense")
    with pytest.raises(dk.Error) as e:
        dk.classic(bad)
    assert e.value.code == 1 and "Error parsing file!" in e.value.text
    with pytest.raises(dk.Error) as e:
        dk.read(tmp_path / "missing.bmp")
    assert e.value.code == 1


def test_message_boxes_of_a_transform_are_warnings(dk):
    with pytest.warns(dk.Message, match="Brak danych"):
        dk.lifting_coefficients(8, 8, 0, 2)
