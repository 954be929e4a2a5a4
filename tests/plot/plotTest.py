"""Test of vantrel-plot on the fixture of tests/data/plot (Python unittest).

usage: python3 plotTest.py path/to/vantrel-plot path/to/tests/data/plot scratch-dir

Imports the module vantrel_plot from beside the built launcher, and runs the
launcher (through its own #! line) on a copy of the fixture files: the three
images must exist and be valid (PNG signature and header, SVG parsing as
XML), two runs in different folders must write byte-identical files, and
every missing or malformed input must stop it with status 1 and a message
naming the file and the cause, writing no image, the module's readers
raising the same message. Exits 77 (skipped) when the launcher's interpreter
cannot load matplotlib.
"""

import os
import shutil
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

SKIP = 77
FIXTURE = ("fixture.rates.tsv", "fixture.chain1.log", "fixture.chain2.log")
IMAGES = ("fixture.rates.png", "fixture.rates.svg", "fixture.trace.png")


def interpreter_has_matplotlib(program):
    with open(program, encoding="utf-8") as stream:
        first = stream.readline()
    assert first.startswith("#!"), "vantrel-plot has no #! line"
    command = first[2:].split()
    try:
        return subprocess.run(command + ["-c", "import matplotlib, numpy"], capture_output=True).returncode == 0
    except OSError:
        return False


def import_module(program):
    """The module vantrel_plot that lies beside the launcher program."""
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.dirname(os.path.realpath(program)))
    import vantrel_plot
    return vantrel_plot


def fresh_copy(data, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name in FIXTURE:
        shutil.copy(os.path.join(data, name), folder)
    return os.path.join(folder, "fixture")


def run(program, *arguments):
    return subprocess.run([program, *arguments], capture_output=True, text=True)


def png_chunks(path):
    with open(path, "rb") as stream:
        data = stream.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + ": no PNG signature"
    chunks, at = [], 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks.append((kind, data[at + 8:at + 8 + length]))
        at += 12 + length
    assert chunks[0][0] == b"IHDR" and chunks[-1][0] == b"IEND", path + ": not a complete PNG"
    width, height = struct.unpack(">II", chunks[0][1][:8])
    assert width > 100 and height > 100, path + ": %d x %d pixels" % (width, height)
    return chunks


def check_images(prefix):
    for suffix in (".rates.png", ".trace.png"):
        chunks = png_chunks(prefix + suffix)
        kinds = [kind for kind, _ in chunks]
        assert b"tIME" not in kinds, prefix + suffix + ": has a time stamp"
        text = b" ".join(body for kind, body in chunks if kind in (b"tEXt", b"iTXt", b"zTXt"))
        assert b"Creation Time" not in text and b"date" not in text.lower(), prefix + suffix + ": dated metadata"
    root = ElementTree.parse(prefix + ".rates.svg").getroot()
    assert root.tag == "{http://www.w3.org/2000/svg}svg", "the SVG's root is " + root.tag
    with open(prefix + ".rates.svg", encoding="utf-8") as stream:
        assert "<dc:date>" not in stream.read(), "the SVG carries a date"


def replace_line(path, number, text):
    with open(path, encoding="utf-8") as stream:
        lines = stream.read().split("\n")
    lines[number - 1] = text
    with open(path, "w", encoding="utf-8") as stream:
        stream.write("\n".join(lines))


def write_bytes(path, data):
    with open(path, "wb") as stream:
        stream.write(data)


def truncate(path, lines):
    with open(path, encoding="utf-8") as stream:
        kept = stream.read().split("\n")[:lines]
    with open(path, "w", encoding="utf-8") as stream:
        stream.write("\n".join(kept) + ("\n" if kept else ""))


# (what is wrong, the file, how it is spoiled, the message after "<prefix>.")
ERROR_CASES = (
    ("missing rates table", "fixture.rates.tsv", os.remove, "rates.tsv: no such file"),
    ("missing first chain log", "fixture.chain1.log", os.remove, "chain1.log: no such file"),
    ("empty rates table", "fixture.rates.tsv", lambda p: truncate(p, 0), "rates.tsv: empty file (expected a header line)"),
    ("header only", "fixture.rates.tsv", lambda p: truncate(p, 1), "rates.tsv: no sites (only a header line)"),
    ("column missing", "fixture.rates.tsv",
     lambda p: replace_line(p, 1, "site\tresidue\tmean\tsd\tmedian\tlower95\tupper\tmap\tflag"),
     "rates.tsv: line 1: the header has no column 'upper95'"),
    ("short row", "fixture.rates.tsv", lambda p: replace_line(p, 3, "2\tV\t1.6677\t0.8338\t1.5843\t0.6523\t3.8270\t-"),
     "rates.tsv: line 3: 8 fields, the header has 9"),
    ("not a number", "fixture.rates.tsv", lambda p: replace_line(p, 2, "1\tK\t0.77x\t0.3871\t0.7355\t0.3429\t1.3453\t0.6968\t-"),
     "rates.tsv: line 2: mean is not a number or NA: '0.77x'"),
    ("infinite bound", "fixture.rates.tsv", lambda p: replace_line(p, 2, "1\tK\t0.7742\t0.3871\t0.7355\t0.3429\tinf\t0.6968\t-"),
     "rates.tsv: line 2: upper95 is not a number or NA: 'inf'"),
    ("unknown flag", "fixture.rates.tsv", lambda p: replace_line(p, 2, "1\tK\t0.7742\t0.3871\t0.7355\t0.3429\t1.3453\t0.6968\tgap"),
     "rates.tsv: line 2: flag is none of 'all-gap', 'no-data' and '-': 'gap'"),
    ("sites out of order", "fixture.rates.tsv", lambda p: replace_line(p, 3, "1\tV\t1.6677\t0.8338\t1.5843\t0.6523\t3.8270\t1.5009\t-"),
     "rates.tsv: line 3: site 1 does not follow site 1"),
    ("site not a number", "fixture.rates.tsv", lambda p: replace_line(p, 2, "x\tK\t0.7742\t0.3871\t0.7355\t0.3429\t1.3453\t0.6968\t-"),
     "rates.tsv: line 2: site is not a positive integer: 'x'"),
    ("binary rates table", "fixture.rates.tsv", lambda p: write_bytes(p, b"\x89PNG\r\n\x1a\n\xff\xfe"),
     "rates.tsv: not a text file (invalid UTF-8)"),
    ("chain log without alpha", "fixture.chain2.log", lambda p: replace_line(p, 1, "state\tlnL\tshape\tTL"),
     "chain2.log: line 1: the header has no column 'alpha'"),
    ("chain log with a bad lnL", "fixture.chain2.log", lambda p: replace_line(p, 5, "200\t-10x31.2\t0.9\t1.2"),
     "chain2.log: line 5: lnL is not a number or NA: '-10x31.2'"),
    ("chain log with a short row", "fixture.chain1.log", lambda p: replace_line(p, 4, "150\t-1040.5"),
     "chain1.log: line 4: 2 fields, the header has 4"),
    ("chain log header only", "fixture.chain1.log", lambda p: truncate(p, 1),
     "chain1.log: no samples (only a header line)"),
)


class PlotProgramTest(unittest.TestCase):
    program = None
    data = None
    scratch = None

    @classmethod
    def setUpClass(cls):
        cls.plot = import_module(cls.program)

    def test_module_imports_without_matplotlib(self):
        # --help and the readers need no drawing library; main() loads it.
        self.assertEqual(self.plot.PROGRAM, "vantrel-plot")
        self.assertNotIn("matplotlib", sys.modules)

    def test_usage(self):
        result = run(self.program, "--help")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith(
            "usage: vantrel-plot [-h] [--sites FROM-TO] [--row-columns N] PREFIX"), result.stdout)
        result = run(self.program)
        self.assertEqual(result.returncode, 2)
        self.assertIn("the following arguments are required: PREFIX", result.stderr)

    def test_launcher_finds_its_module_through_a_link(self):
        folder = os.path.join(self.scratch, "link")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        link = os.path.join(folder, "vantrel-plot")
        os.symlink(os.path.realpath(self.program), link)
        result = run(link, "--help")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(os.listdir(folder), ["vantrel-plot"])

    def test_images_and_repeat(self):
        first = fresh_copy(self.data, os.path.join(self.scratch, "first"))
        second = fresh_copy(self.data, os.path.join(self.scratch, "second"))
        for prefix in (first, second):
            result = run(self.program, prefix)
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            check_images(prefix)
        for name in IMAGES:
            with open(os.path.join(self.scratch, "first", name), "rb") as a, \
                    open(os.path.join(self.scratch, "second", name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name + " differs between two runs")

    def test_errors(self):
        for what, name, spoil, message in ERROR_CASES:
            with self.subTest(what):
                prefix = fresh_copy(self.data, os.path.join(self.scratch, "error"))
                spoil(os.path.join(self.scratch, "error", name))
                expected = "%s.%s" % (prefix, message)
                with self.assertRaises(self.plot.InputError) as caught:
                    self.plot.read_inputs(prefix)
                self.assertEqual(str(caught.exception), expected)
                result = run(self.program, prefix)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr, "vantrel-plot: error: %s\n" % expected)
                self.assertEqual(result.stdout, "")
                written = [image for image in IMAGES if os.path.exists(os.path.join(self.scratch, "error", image))]
                self.assertFalse(written)


def main(program, data, scratch):
    if not interpreter_has_matplotlib(program):
        print("matplotlib is not installed for vantrel-plot's interpreter: skipped")
        return SKIP
    PlotProgramTest.program = os.path.abspath(program)
    PlotProgramTest.data = os.path.abspath(data)
    PlotProgramTest.scratch = os.path.abspath(scratch)
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
