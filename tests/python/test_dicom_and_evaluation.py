# read() on deep pictures (DICOM made with pydicom, 16-bit PGM and RAW), the
# candidates of classic() and evaluate().
import json

import numpy as np
import pytest

from conftest import write_pgm


def write_dicom(path, values, photometric="MONOCHROME2", window=(2000, 4000)):
    pydicom = pytest.importorskip("pydicom")
    from pydicom.dataset import FileDataset, FileMetaDataset
    from pydicom.uid import ExplicitVRLittleEndian, generate_uid
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.1.2"
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = FileDataset(str(path), {}, file_meta=meta, preamble=b"\0" * 128)
    ds.PatientName, ds.PatientID, ds.PatientBirthDate = "Secret^Person", "ID12345", "19500101"
    ds.Modality, ds.SOPClassUID, ds.SOPInstanceUID = "MG", meta.MediaStorageSOPClassUID, meta.MediaStorageSOPInstanceUID
    ds.Rows, ds.Columns = values.shape
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, photometric
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.WindowCenter, ds.WindowWidth = window
    ds.ImageLaterality = "L"
    ds.PixelData = values.astype("<u2").tobytes()
    ds.is_little_endian, ds.is_implicit_VR = True, False
    pydicom.dcmwrite(str(path), ds, write_like_original=False)
    return path


def test_read_dicom_gives_values_plane_window_and_no_identity(dk, tmp_path):
    v = (np.arange(20 * 30).reshape(20, 30) * 6).astype(np.uint16)
    p = dk.read(write_dicom(tmp_path / "scan.bin", v))  # by content, whatever the name
    assert p.header["format"] == "dicom" and p.header["bits_stored"] == 12 and p.header["laterality"] == "L"
    assert p.header["windows"] == [{"center": 2000.0, "width": 4000.0}]
    np.testing.assert_array_equal(p.values, v)
    np.testing.assert_array_equal(p.plane, (v.astype(np.float64) * 255 / 4095).astype(np.float32))
    # LINEAR window 2000/4000: ((x - 1999.5) / 3999 + 0.5) * 255, rounded down.
    expected = np.floor(np.clip(((v - 1999.5) / 3999 + 0.5) * 255, 0, 255)).astype(np.uint8)
    np.testing.assert_array_equal(p.shown[:, :, 0], expected)
    text = repr(p.header)
    assert "Secret" not in text and "ID12345" not in text and "19500101" not in text
    with pytest.raises(ValueError, match="voi"):
        dk.read(tmp_path / "scan.bin", voi=2)


def test_read_deep_pgm_and_raw16(dk, tmp_path):
    v = (np.arange(8 * 6).reshape(6, 8) * 300).astype(np.uint16)
    pgm = tmp_path / "deep.pgm"
    pgm.write_bytes(b"P5\n8 6\n20000\n" + v.astype(">u2").tobytes())
    p = dk.read(pgm)
    np.testing.assert_array_equal(p.values, v)
    np.testing.assert_array_equal(p.plane, (v.astype(np.float64) * 255 / 20000).astype(np.float32))
    raw = tmp_path / "scan.raw"
    raw.write_bytes(v.astype("<u2").tobytes())
    r = dk.read(raw, raw_size=(8, 6), raw_bits=16)
    np.testing.assert_array_equal(r.values, v)
    assert r.header["depth"] == 16


def test_a_dicom_file_that_cannot_be_decoded_raises_error(dk, tmp_path):
    bad = tmp_path / "bad.dcm"
    bad.write_bytes(b"\0" * 128 + b"DICM" + b"\x02\x00\x10\x00UI\xff\x7fjunk")
    with pytest.raises(dk.Error) as e:
        dk.read(bad)
    assert e.value.code == 1 and e.value.text


def test_evaluate_on_a_known_truth(dk, tmp_path):
    truth = tmp_path / "truth.csv"
    truth.write_text("image,x,y,radius\na,5,5,2\nb,20,20,3\n")
    a = {"image": "/x/a.pgm", "width": 32, "height": 32,
         "candidates": [{"x": 5, "y": 5, "score": 0.9}, {"x": 1, "y": 1, "score": 0.5}]}
    b = {"image": "/x/b.pgm", "width": 32, "height": 32, "candidates": [{"x": 30, "y": 30, "score": 0.7}]}
    r = dk.evaluate(truth, [a, b], fp_rates=(0.5, 1))
    assert (r["images"], r["lesions"], r["candidates"]) == (2, 2, 3)
    assert [(p["threshold"], p["fpi"], p["sensitivity"]) for p in r["froc"]] == [(0.9, 0, 0.5), (0.7, 0.5, 0.5),
                                                                                 (0.5, 1, 0.5)]
    assert r["at"] == [{"fpi": 0.5, "sensitivity": 0.5}, {"fpi": 1, "sensitivity": 0.5}]
    assert r["per_image"][0] == {"image": "/x/a.pgm", "lesions": 1, "found": 1, "false_positives": 1}
    with pytest.raises(dk.Error):
        dk.evaluate(tmp_path / "missing.csv", [a])
    with pytest.raises(dk.Error):
        dk.evaluate(truth, [a, a])  # one image twice
    with pytest.raises(TypeError, match="candidates"):
        dk.evaluate(truth, "a.json")


def test_classic_candidates_and_evaluate_as_the_command_line(dk, cli, mias, tmp_path):
    films = [mias / "mdb209.pgm", mias / "mdb003.pgm"]
    results, files = [], []
    for film in films:
        cand = tmp_path / (film.stem + ".json")
        cli("classic", film, "--out-dir", tmp_path / film.stem, "--candidates", cand)
        files.append(cand)
        r = dk.classic(film)
        written = json.loads(cand.read_text())["candidates"]
        assert [{k: f"{v:.9g}" for k, v in c.items()} for c in r.candidates] == \
               [{k: f"{v:.9g}" for k, v in c.items()} for c in written]
        results.append(r)
    out = json.loads(cli("evaluate", "--truth", mias / "Info.txt", "--candidates", *files, "--json").stdout)
    mine = dk.evaluate(mias / "Info.txt", results)
    for key in ("images", "lesions", "unlocalised", "candidates"):
        assert mine[key] == out[key]
    assert [[f"{p[k]:.9g}" for k in ("threshold", "fpi", "sensitivity")] for p in mine["froc"]] == \
           [[f"{p[k]:.9g}" for k in ("threshold", "fpi", "sensitivity")] for p in out["froc"]]
    assert [f"{a['sensitivity']:.9g}" for a in mine["at"]] == [f"{a['sensitivity']:.9g}" for a in out["at"]]
    assert dk.evaluate(mias / "Info.txt", files)["froc"] == mine["froc"]


def test_lift_and_classic_analyse_a_dicom_file_as_the_command_line(dk, cli, tmp_path):
    from conftest import bitmap_pixels
    v = np.random.default_rng(0).uniform(0, 4095, (64, 48)).astype(np.uint16)
    film = write_dicom(tmp_path / "film.dcm", v)
    for command, function, options in [("lift", dk.lift, {"linear": False}), ("classic", dk.classic, {"bank": 4})]:
        flags = ["--no-linear"] if command == "lift" else ["--bank", "4"]
        out = json.loads(cli(command, film, "--out-dir", tmp_path / command, "--json", *flags).stdout)
        r = function(dk.read(film), **options)
        assert r.used["depth"] == out["depth"] == 12
        assert f"{r.mse:.9g}" == f"{out['mse']:.9g}" and r.psnr == out["psnr"]
        np.testing.assert_array_equal(r.planes["input"], dk.read(film).plane)
        for res in out["results"]:
            np.testing.assert_array_equal(r.pictures[res["kind"]], bitmap_pixels(res["file"]))
