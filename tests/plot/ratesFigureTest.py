"""Test of vantrel-plot's figures of long alignments (Python unittest).

usage: python3 ratesFigureTest.py path/to/vantrel-plot scratch-dir

Writes a rates table of 250 columns (the reference with gaps, all-gap
columns, zero-rate lower bounds of 1e-10) and chain logs, runs the built
script on them, and checks: the reference's own positions, the floor of the
log axis, the rows of the figure and its resolution (from the PNG header),
the --sites window (its own files, byte-identical on repeat, its errors),
and the trace figure with and without a tree-length column. The units are
those of the module vantrel_plot, imported from beside the launcher; the
figures are drawn by the launcher. Exits 77 (skipped) when the launcher's
interpreter cannot load matplotlib.
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import unittest

SKIP = 77
COLUMNS = 250


def interpreter(program):
    with open(program, encoding="utf-8") as stream:
        return stream.readline()[2:].split()


def png_size_and_dpi(path):
    """(width, height, dots per inch) from the IHDR and pHYs chunks."""
    with open(path, "rb") as stream:
        data = stream.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    width, height = struct.unpack(">II", data[16:24])
    at, dpi = 8, None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"pHYs":
            per_metre, _, unit = struct.unpack(">IIB", data[at + 8:at + 17])
            dpi = round(per_metre * 0.0254) if unit == 1 else None
        at += 12 + length
    return width, height, dpi


def read_bytes(path):
    with open(path, "rb") as stream:
        return stream.read()


def rates_table(columns=COLUMNS):
    """Column c: the reference has a gap at every 7th column, columns 50 and 51 are all-gap, every
    3rd column is invariant-like (mean 0.02, lower bound 1e-10), every 11th is fast."""
    lines = ["site\tresidue\tmean\tsd\tmedian\tlower95\tupper95\tmap\tflag"]
    for c in range(1, columns + 1):
        residue = "-" if c % 7 == 0 or c in (50, 51) else "ACDEFGHIKLMNPQRSTVWY"[c % 20]
        if c in (50, 51):
            lines.append("%d\t-\tNA\tNA\tNA\tNA\tNA\tNA\tall-gap" % c)
        elif c % 3 == 0:
            lines.append("%d\t%s\t0.02\t0.05\t0.001\t1e-10\t0.13\t1e-07\t-" % (c, residue))
        elif c % 11 == 0:
            lines.append("%d\t%s\t3.5\t0.8\t3.4\t2.1\t5.2\t3.3\t-" % (c, residue))
        else:
            lines.append("%d\t%s\t0.9\t0.4\t0.85\t0.2\t1.9\t0.8\t-" % (c, residue))
    return "\n".join(lines) + "\n"


def chain_log(chain, with_length=True):
    lines = ["state\tlnL\talpha" + ("\tTL" if with_length else "")]
    for step in range(0, 400, 10):
        values = "%d\t%.3f\t%.4f" % (step, -1000.0 - chain - (step % 37), 0.5 + 0.01 * ((step + chain) % 13))
        lines.append(values + ("\t%.4f" % (1.2 + 0.005 * (step % 17)) if with_length else ""))
    return "\n".join(lines) + "\n"


class RatesFigureTest(unittest.TestCase):
    program = None
    scratch = None

    @classmethod
    def setUpClass(cls):
        sys.dont_write_bytecode = True
        sys.path.insert(0, os.path.dirname(os.path.realpath(cls.program)))
        import vantrel_plot
        cls.plot = vantrel_plot

    def prefix(self, name, with_length=True):
        folder = os.path.join(self.scratch, self.id().rsplit(".", 1)[-1], name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        prefix = os.path.join(folder, "long")
        with open(prefix + ".rates.tsv", "w", encoding="utf-8") as stream:
            stream.write(rates_table())
        for chain in (1, 2):
            with open(prefix + ".chain%d.log" % chain, "w", encoding="utf-8") as stream:
                stream.write(chain_log(chain, with_length))
        return prefix

    def run_program(self, *arguments):
        return subprocess.run([self.program, *arguments], capture_output=True, text=True)

    def test_reference_positions_skip_its_gaps(self):
        rows = self.plot.read_rates(self.prefix("units") + ".rates.tsv")
        positions = self.plot.reference_positions(rows)
        self.assertEqual(positions[:8], [1, 2, 3, 4, 5, 6, None, 7])
        self.assertEqual(positions[49:52], [None, None, 43])  # columns 50 and 51 all-gap
        self.assertEqual(positions[-1], COLUMNS - COLUMNS // 7 - 2)
        rows, positions = self.plot.window(rows, (13, 16), "t")
        self.assertEqual([r["site"] for r in rows], [13, 14, 15, 16])
        self.assertEqual(positions, [12, None, 13, 14])  # counted from the first column

    def test_floor_keeps_zero_rate_classes_off_the_axis(self):
        floor = self.plot.rate_floor
        self.assertEqual(floor([0.9, 0.0224713, 6.375e-11, float("nan")]), 1e-3)
        self.assertEqual(floor([0.9, 0.0224713, 0.05]), 0.01)
        self.assertEqual(floor([0.9, 0.1]), 0.1)
        self.assertEqual(floor([0.0, float("nan")]), 0.1)

    def test_long_alignment_in_rows_at_200_dpi(self):
        prefix = self.prefix("rows")
        result = self.run_program(prefix)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        width, height, dpi = png_size_and_dpi(prefix + ".rates.png")
        self.assertEqual(dpi, 200)
        # Three rows of 100 columns, 16 inches wide.
        self.assertEqual(width, 3200)
        self.assertAlmostEqual(height, (1.4 + 2.3 * 3) * 200, delta=1)
        result = self.run_program(prefix, "--row-columns", "50")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertAlmostEqual(png_size_and_dpi(prefix + ".rates.png")[1], (1.4 + 2.3 * 5) * 200, delta=1)

    def test_sites_window_has_its_own_files_and_repeats(self):
        images = []
        for name in ("first", "second"):
            prefix = self.prefix(name)
            result = self.run_program(prefix, "--sites", "101-180")
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertFalse(os.path.exists(prefix + ".rates.png"))
            names = ("long.rates.101-180.png", "long.rates.101-180.svg", "long.trace.png")
            images.append([read_bytes(os.path.join(os.path.dirname(prefix), n)) for n in names])
            self.assertEqual(sorted(os.listdir(os.path.dirname(prefix))),
                             sorted(list(names) + ["long.rates.tsv", "long.chain1.log", "long.chain2.log"]))
        self.assertEqual(images[0], images[1], "two runs wrote different images")
        width, height, _ = png_size_and_dpi(os.path.join(os.path.dirname(prefix), "long.rates.101-180.png"))
        self.assertEqual(width, 3200)
        self.assertAlmostEqual(height, (1.4 + 2.3) * 200, delta=1)

    def test_sites_errors(self):
        prefix = self.prefix("errors")
        result = self.run_program(prefix, "--sites", "200-300")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "vantrel-plot: error: %s.rates.tsv: --sites 200-300: the table ends at site %d\n"
                         % (prefix, COLUMNS))
        for bad in ("0-10", "20-10", "10", "a-b", "5-"):
            result = self.run_program(prefix, "--sites", bad)
            self.assertEqual(result.returncode, 2, bad)
            self.assertIn("argument --sites: expected FROM-TO with 1 <= FROM <= TO (for instance 101-300): '%s'" % bad,
                          result.stderr)
        # 250 columns in rows of 1: 250 rows are too tall for one image.
        result = self.run_program(prefix, "--row-columns", "1")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "vantrel-plot: error: %s.rates.tsv: 250 rows of 1 columns make an image taller "
                         "than 60000 pixels: draw a window with --sites FROM-TO or longer rows with --row-columns N\n"
                         % prefix)
        result = self.run_program(prefix, "--row-columns", "0")
        self.assertEqual(result.returncode, 2)
        self.assertIn("argument --row-columns: expected a whole number of 1 or more: '0'", result.stderr)
        self.assertFalse([n for n in os.listdir(os.path.dirname(prefix)) if n.endswith((".png", ".svg"))])

    def test_short_windows_fit_their_columns_title_and_legend(self):
        """The axis spans a window's own columns (the rows of a long table share the row's width), and
        the title and legend stay inside the image, whose narrow width would cut them."""
        prefix = self.prefix("narrow")
        probe = """
import json, sys
sys.path.insert(0, sys.argv[1])
import vantrel_plot as plot
plt, np = plot.drawing_libraries()
rows = plot.read_rates(sys.argv[2] + ".rates.tsv")
seen = []
def save(figure, path, fmt, metadata, dpi):
    if fmt != "png":
        return
    renderer = figure.canvas.get_renderer()
    texts = [figure._suptitle] + list(figure.legends)
    extents = [(t.get_window_extent(renderer).x0, t.get_window_extent(renderer).x1) for t in texts]
    seen.append({"width": figure.bbox.width, "extents": extents, "xlim": [list(a.get_xlim()) for a in figure.axes]})
plot.save = save
for sites in ((1, 30), (45, 54), None):
    part, _ = (plot.window(rows, sites, "t") if sites else (rows, None))
    plot.plot_rates(plt, np, part, sys.argv[2], sites)
print(json.dumps(seen))
"""
        result = subprocess.run(interpreter(self.program) + ["-c", probe, os.path.dirname(os.path.realpath(self.program)),
                                                            prefix], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        figures = json.loads(result.stdout)
        for figure, name in zip(figures, ("1-30", "45-54", "all")):
            for x0, x1 in figure["extents"]:
                self.assertGreaterEqual(x0, 0, name)
                self.assertLessEqual(x1, figure["width"], name)
        self.assertEqual([f["xlim"] for f in figures],
                         [[[0.5, 30.5]], [[44.5, 54.5]], [[0.5, 100.5], [100.5, 200.5], [200.5, 300.5]]])

    def test_trace_has_a_tree_length_panel_when_logged(self):
        heights = {}
        for with_length in (True, False):
            prefix = self.prefix("length" if with_length else "nolength", with_length)
            result = self.run_program(prefix)
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            heights[with_length] = png_size_and_dpi(prefix + ".trace.png")[1]
        self.assertAlmostEqual(heights[True], (2.3 * 3 + 0.9) * 200, delta=1)
        self.assertAlmostEqual(heights[False], (2.3 * 2 + 0.9) * 200, delta=1)


def main(program, scratch):
    command = interpreter(program)
    if subprocess.run(command + ["-c", "import matplotlib, numpy"], capture_output=True).returncode != 0:
        print("matplotlib is not installed for vantrel-plot's interpreter: skipped")
        return SKIP
    RatesFigureTest.program = os.path.abspath(program)
    RatesFigureTest.scratch = os.path.abspath(scratch)
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
