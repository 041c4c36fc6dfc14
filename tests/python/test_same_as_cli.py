# The module gives the command line's numbers bit for bit on a MIAS film.
import json

import numpy as np
import pytest

from conftest import bitmap_pixels


def same_bits(a, b):
    a, b = np.ascontiguousarray(a, np.float32), np.ascontiguousarray(b, np.float32)
    return a.shape == b.shape and np.array_equal(a.view(np.uint32), b.view(np.uint32))


@pytest.mark.parametrize("N,Nt,levels,mallat", [(2, 4, 4, False), (4, 2, 3, True), (1, 1, 5, False)])
def test_flwt_and_iflwt(dk, cli, mias, tmp_path, N, Nt, levels, mallat):
    film = mias / "mdb209.pgm"
    opts = ["--N", N, "--Nt", Nt, "--levels", levels] + (["--mallat"] if mallat else [])
    cli("flwt", film, tmp_path / "c.f32", *opts)
    expected = np.fromfile(tmp_path / "c.f32", np.float32).reshape(1024, 1024)
    got = dk.flwt(dk.read(film).values, N, Nt, levels, mallat)
    assert same_bits(got, expected)
    cli("flwt", tmp_path / "c.f32", tmp_path / "r.f32", "--floats", "1024,1024", "--inverse", *opts)
    assert same_bits(dk.iflwt(got, N, Nt, levels, mallat), np.fromfile(tmp_path / "r.f32", np.float32).reshape(1024, 1024))


@pytest.mark.parametrize("bank,levels,extension", [(1, 2, None), (17, 4, 0), (42, 3, 1)])
def test_dwt_and_idwt(dk, cli, mias, tmp_path, bank, levels, extension):
    film = mias / "mdb001.pgm"
    ext = [] if extension is None else ["--extension", extension]
    cli("dwt", film, tmp_path / "c.f32", "--bank", bank, "--levels", levels, *ext)
    got = dk.dwt(dk.read(film).values, bank, levels, extension)
    assert same_bits(got, np.fromfile(tmp_path / "c.f32", np.float32).reshape(1024, 1024))
    cli("dwt", tmp_path / "c.f32", tmp_path / "r.f32", "--floats", "1024,1024", "--inverse", "--bank", bank,
        "--levels", levels, *ext)
    assert same_bits(dk.idwt(got, bank, levels, extension), np.fromfile(tmp_path / "r.f32", np.float32).reshape(1024, 1024))


@pytest.mark.parametrize("options,settings", [
    ([], {}),
    (["--threshold", "soft", "--upper", "2.5", "--no-linear"], {"threshold": "soft", "upper": 2.5, "linear": False}),
    (["--mallat-threshold", "40", "--classic-levels", "3", "--arith", "and", "--N", "4", "--Nt", "4"],
     {"mallat_threshold": 40, "classic_levels": 3, "arith": "and", "N": 4, "Nt": 4}),
    (["--pathologies", "120", "--gradients", "--beta-x", "2", "--no-mallat"],
     {"pathologies": 120, "gradients": True, "beta_x": 2, "mallat": False}),
])
def test_lift(dk, cli, mias, tmp_path, options, settings):
    film = mias / "mdb184.pgm"
    out = json.loads(cli("lift", film, "--out-dir", tmp_path / "cli", "--json", *options).stdout)
    r = dk.lift(film, out_dir=tmp_path / "py", **settings)
    assert f"{r.mse:.9g}" == f"{out['mse']:.9g}"
    assert r.psnr == out["psnr"]
    assert f"{r.min:.9g}" == f"{out['min']:.9g}" and f"{r.max:.9g}" == f"{out['max']:.9g}"
    assert [m for m in r.messages] == [(m["caption"], m["text"]) for m in out["messages"]]
    assert [k for k, _ in r.files] == [res["kind"] for res in out["results"]]
    for res in out["results"]:
        np.testing.assert_array_equal(r.pictures[res["kind"]], bitmap_pixels(res["file"]))


def test_classic(dk, cli, mias, tmp_path):
    film = mias / "mdb231.pgm"
    out = json.loads(cli("classic", film, "--out-dir", tmp_path / "cli", "--json", "--bank", "7", "--levels", "3",
                         "--microcalcifications").stdout)
    r = dk.classic(dk.read(film), bank=7, levels=3, microcalcifications=True)
    assert f"{r.mse:.9g}" == f"{out['mse']:.9g}" and r.psnr == out["psnr"]
    assert list(r.pictures) == [res["kind"] for res in out["results"]]
    for res in out["results"]:
        np.testing.assert_array_equal(r.pictures[res["kind"]], bitmap_pixels(res["file"]))
