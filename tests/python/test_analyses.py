# lift and classic on a small picture with a known answer, and the settings'
# documentation.
import numpy as np
import pytest

from conftest import write_pgm


@pytest.fixture
def small(tmp_path):
    y, x = np.mgrid[0:32, 0:32]
    return write_pgm(tmp_path / "small.pgm", (x * 4 + y * 3) % 256)


def test_lift_without_processing_rebuilds_the_picture(dk, small, tmp_path):
    r = dk.lift(small, linear=False, out_dir=tmp_path / "out")
    pixels = np.fromfile(small, np.uint8)[-32 * 32:].reshape(32, 32)
    np.testing.assert_array_equal(r.pictures["inverse"], pixels)
    np.testing.assert_allclose(r.planes["inverse"], r.planes["input"], atol=1e-3)
    np.testing.assert_array_equal(r.planes["input"], pixels)
    assert set(r.pictures) == {"forward", "inverse"}
    assert r.psnr.endswith(" dB") and r.mse < 1e-6
    assert r.used["N"] == 2 and r.used["Nt"] == 4 and r.used["width"] == 32
    assert [k for k, _ in r.files] == ["forward", "inverse"]
    assert ("Dornakell", "To jest obraz po Inverse Fast Lift Wavelet Transform 2D") in r.messages


def test_lift_settings_act_as_the_dialog(dk, small):
    r = dk.lift(dk.read(small), threshold="semisoft", upper=2, lower=1, arith="or", show_transform=False)
    assert set(r.pictures) == {"inverse", "or"}
    assert r.messages[0] == ("Dornakell", "Pamiętaj o dolnym progu")
    np.testing.assert_array_equal(r.pictures["or"], r.planes["input"].astype(np.uint8) | r.pictures["inverse"])
    assert r.files == []  # no out_dir: nothing kept


def test_classic_without_marking_rebuilds_the_picture(dk, small):
    r = dk.classic(small, infiltrations=False, detection=False, bank=3, levels=2)
    assert set(r.pictures) == {"transform", "inverse"}
    pixels = np.fromfile(small, np.uint8)[-32 * 32:].reshape(32, 32)
    np.testing.assert_allclose(r.planes["inverse"], pixels, atol=0.01)
    np.testing.assert_array_equal(r.planes["coefficients"], dk.dwt(pixels, 3, 2))
    assert r.used["bank"] == 3 and isinstance(r.candidates, list)
    assert dk.lift(small).candidates is None


def test_help_lists_every_setting_with_range_and_default(dk):
    doc = dk.lift.__doc__
    for line in ["N : int, 0 ... 20, default 2", "Nt : int, 0 ... 100, default 4", "linear : bool",
                 "upper : float, 0 ... 25.5, default 0", "beta_x : float, -10 ... 10, default 1.2",
                 "arith : str", "classic_levels : int, 0 ... 100, default 2"]:
        assert line in doc
    assert "bank : int, 1 ... 42, default 1" in dk.classic.__doc__


@pytest.mark.parametrize("command", ["lift", "classic"])
def test_the_keyword_arguments_are_the_command_line_settings(dk, cli, command):
    usage = cli(command, "--help").stdout
    options = [line.split()[0].split("|")[0][2:] for line in usage.split("Settings:\n", 1)[1].splitlines()
               if line.startswith("  --")]
    assert options
    doc = getattr(dk, command).__doc__
    for option in options:
        assert f"    {option.replace('-', '_')} : " in doc, option
