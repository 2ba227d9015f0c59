"""The picture command: `python3.8 -m brepcore_picture model out.png` renders
a saved model without a screen, frames it, and answers bad arguments with a
usage message instead of a traceback."""
import contextlib
import io
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

import brepcore_picture
import core
import model_archive
from box_fixture import add_box
from core import CVector3D


def save_box(path):
    """A 3 x 2 x 1 box, its top painted red, away from the origin."""
    model = core.CModel()
    red = core.CMaterial.Load("red", CVector3D(0.9, 0.1, 0.1), False, 1.0, None)
    model.addMaterial(red)
    factory = core.CEntityFactory(model)
    add_box(factory, origin=(10, 20, 5), size=(3, 2, 1), material=red, painted={1})
    model.GetTopComponent().BatchAdd(factory)
    model_archive.save_kelvo_model(model, path)


def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks = 8, {}
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks[kind] = chunks.get(kind, b"") + data[at + 8:at + 8 + length]
        at += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert depth == 8 and colour in (2, 6)
    channels = 3 if colour == 2 else 4
    raw, stride, rows, previous = zlib.decompress(chunks[b"IDAT"]), width * channels, [], bytearray(width * channels)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = previous[i], previous[i - channels] if i >= channels else 0
            p = a + b - c
            predictor = [0, a, b, (a + b) // 2,
                         a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c)
                         else c][kind]
            line[i] = (line[i] + predictor) & 0xff
        rows.append(bytes(b for i, b in enumerate(line) if i % channels < 3))
        previous = line
    return width, height, rows


def picture(*args):
    return subprocess.run([sys.executable, "-m", "brepcore_picture", *args], capture_output=True, text=True,
                          timeout=120)


class PictureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.box = os.path.join(cls.dir.name, "box.arc")
        save_box(cls.box)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def render(self, name, *options):
        out = os.path.join(self.dir.name, name)
        run = picture(self.box, out, *options)
        self.assertEqual(run.returncode, 0, run.stderr)
        return read_png(out)

    def test_the_box_fills_the_picture_with_lit_faces_and_edges(self):
        width, height, rows = self.render("front.png", "--size", "160x120")
        self.assertEqual((width, height), (160, 120))
        pixels = [row[i:i + 3] for row in rows for i in range(0, len(row), 3)]
        background = pixels[0]
        # A margin all round the model.
        for edge in (rows[0], rows[-1], b"".join(row[:3] for row in rows), b"".join(row[-3:] for row in rows)):
            self.assertEqual({edge[i:i + 3] for i in range(0, len(edge), 3)}, {background})
        covered = [p for p in pixels if p != background]
        # Framed: the box covers a good part of the picture wherever it stands.
        self.assertGreater(len(covered), 0.2 * len(pixels))
        # Lit faces in several shades, the red top, and dark edges.
        self.assertGreater(len(set(covered)), 3)
        self.assertTrue(any(p[0] > 2 * p[1] + 40 for p in covered), "no red face")
        self.assertTrue(any(max(p) < 60 for p in covered), "no edge")

    def test_the_view_direction_changes_the_picture(self):
        _, _, a = self.render("a.png", "--size", "64x48", "--view", "-1,1.6,-1.1")
        _, _, b = self.render("b.png", "--size", "64x48", "--view", "0,0,-1")
        _, _, again = self.render("c.png", "--size", "64x48", "--view", "-1,1.6,-1.1")
        self.assertNotEqual(a, b)
        self.assertEqual(a, again)

    def test_bad_arguments_give_a_usage_error(self):
        missing = os.path.join(self.dir.name, "missing.arc")
        out = os.path.join(self.dir.name, "bad.png")
        for args in ([], [self.box], [self.box, out, "--size", "640"], [self.box, out, "--size", "0x10"],
                     [self.box, out, "--size", "axb"], [self.box, out, "--view", "1,2"],
                     [self.box, out, "--view", "0,0,0"], [self.box, out, "--view", "a,b,c"],
                     [self.box, out, "--colour"], [missing, out]):
            with self.subTest(args=args):
                run = picture(*args)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn("usage:", run.stderr)
                self.assertNotIn("Traceback", run.stderr)
        self.assertFalse(os.path.exists(out))

    def test_a_file_that_is_not_a_model_is_an_error_without_traceback(self):
        junk = os.path.join(self.dir.name, "junk.arc")
        with open(junk, "wb") as f:
            f.write(b"not a model file")
        run = picture(junk, os.path.join(self.dir.name, "junk.png"))
        self.assertEqual(run.returncode, 1)
        self.assertIn("not a model file", run.stderr)
        self.assertNotIn("Traceback", run.stderr)

    def test_large_files_report_loading_progress(self):
        old = brepcore_picture.PROGRESS_FROM_BYTES
        brepcore_picture.PROGRESS_FROM_BYTES = 0
        self.addCleanup(setattr, brepcore_picture, "PROGRESS_FROM_BYTES", old)
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            model = brepcore_picture.load(self.box)
        self.assertEqual(model.GetTopComponent().getNumEntities(), 18)
        self.assertTrue(err.getvalue().endswith("loading box.arc: 100%\n"), repr(err.getvalue()))


if __name__ == "__main__":
    unittest.main()
