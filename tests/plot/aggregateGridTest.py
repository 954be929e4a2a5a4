"""Test of workflow/scripts/aggregate_grid.py, the aggregation of a grid of studies.

usage: python3 aggregateGridTest.py path/to/aggregate_grid.py scratch-dir

Writes small summary.tsv files by hand and checks the table against values
computed by hand (paired differences from the baseline, clamped interval
bounds, the sim_model dimension), that two runs write byte-identical
table and images, and that an absent baseline stops with status 1. Runs
under the interpreter given, or under /usr/bin/python3 when that one lacks
matplotlib or pandas; exits 77 (skipped) when neither has them.
"""

import importlib.util
import io
import math
import os
import shutil
import subprocess
import sys
import unittest

SKIP = 77
HEADER = ("tree\talpha\tpositions\tmodel\tcategories\treplicate\tseed\testimator\tpearson\tspearman\trmse\t"
          "alpha_estimate\tcoverage\tsteps\twall_seconds\n")


def has_modules(python):
    try:
        return subprocess.run([python, "-c", "import matplotlib, pandas, numpy"], capture_output=True).returncode == 0
    except OSError:
        return False


def summary_text(rows, tree="t.txt", alpha="0.5", positions=100, model="JTT", sim_model=None):
    """rows: (replicate, estimator, pearson, spearman, rmse, alpha_estimate, coverage)."""
    header = HEADER if sim_model is None else HEADER.replace("\tmodel\t", "\tmodel\tsim_model\t")
    lines = [header]
    for replicate, estimator, pearson, spearman, rmse, alpha_estimate, coverage in rows:
        sim = "" if sim_model is None else sim_model + "\t"
        lines.append("%s\t%s\t%d\t%s\t%s0\t%d\t1\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t0.5\n" % (
            tree, alpha, positions, model, sim, replicate, estimator, pearson, spearman, rmse, alpha_estimate,
            coverage, "100" if estimator == "mcmc" else "NA"))
    return "".join(lines)


class AggregateGridTest(unittest.TestCase):
    script = None
    scratch = None

    @classmethod
    def setUpClass(cls):
        spec = importlib.util.spec_from_file_location("aggregate_grid", cls.script)
        cls.grid = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(cls.grid)

    def folder(self, name):
        path = os.path.join(self.scratch, self.id().rsplit(".", 1)[-1], name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def write_summaries(self, folder, texts):
        paths = []
        for number, text in enumerate(texts):
            path = os.path.join(folder, "summary%d.tsv" % number)
            with open(path, "w", encoding="utf-8") as stream:
                stream.write(text)
            paths.append(path)
        return paths

    def run_main(self, folder, summaries, *options):
        out = [os.path.join(folder, name) for name in ("grid.tsv", "grid.png", "grid.svg")]
        status = self.grid.main(["--table", out[0], "--png", out[1], "--svg", out[2], *options, *summaries])
        return status, out

    def read_table(self, path):
        import pandas as pd
        return pd.read_csv(path, sep="\t", na_values=["NA"], keep_default_na=False, dtype={"tree": str})

    # One condition, three replicates; replicate 2 of nj has no RMSE.
    CONDITION = [
        (0, "mcmc", 0.80, 0.70, 1.00, 0.6, 0.94),
        (0, "nj", 0.75, 0.72, 1.10, 0.5, "NA"),
        (0, "model", 0.82, 0.71, 0.90, 0.5, "NA"),
        (1, "mcmc", 0.70, 0.60, 0.80, 0.4, 0.96),
        (1, "nj", 0.72, 0.61, 0.85, 0.3, "NA"),
        (1, "model", 0.71, 0.65, 0.70, 0.5, "NA"),
        (2, "mcmc", 0.90, 0.80, 0.60, 0.5, 0.92),
        (2, "nj", 0.80, 0.79, "NA", 0.7, "NA"),
        (2, "model", 0.91, 0.81, 0.50, 0.5, "NA"),
    ]

    def test_paired_differences_by_hand(self):
        folder = self.folder("run")
        status, (table_path, _, _) = self.run_main(folder, self.write_summaries(folder, [summary_text(self.CONDITION)]))
        self.assertEqual(status, 0)
        table = self.read_table(table_path).set_index("estimator")
        self.assertEqual(list(table.index), ["mcmc", "nj", "model"])
        self.assertTrue((table["baseline"] == "nj").all())
        # mcmc - nj in Pearson: 0.05, -0.02, 0.10; mean 0.0433333, sd 0.0602771,
        # half width t(0.975, 2) sd / sqrt(3) = 4.303 * 0.0348010 = 0.149749.
        self.assertAlmostEqual(table.loc["mcmc", "pearson_difference_mean"], 0.0433333, places=6)
        self.assertAlmostEqual(table.loc["mcmc", "pearson_difference_low"], 0.0433333 - 0.149749, places=5)
        self.assertAlmostEqual(table.loc["mcmc", "pearson_difference_high"], 0.0433333 + 0.149749, places=5)
        # mcmc - nj in RMSE over replicates 0 and 1 only: -0.10, -0.05; mean
        # -0.075, sd 0.0353553, half width 12.706 * 0.025 = 0.31765.
        self.assertAlmostEqual(table.loc["mcmc", "rmse_difference_mean"], -0.075, places=6)
        self.assertAlmostEqual(table.loc["mcmc", "rmse_difference_low"], -0.075 - 0.31765, places=5)
        self.assertAlmostEqual(table.loc["mcmc", "rmse_difference_high"], -0.075 + 0.31765, places=5)
        # model - nj in Spearman: -0.01, 0.04, 0.02; mean 0.0166667, sd 0.0251661,
        # half width 4.303 * 0.0145297 = 0.0625213.
        self.assertAlmostEqual(table.loc["model", "spearman_difference_mean"], 0.0166667, places=6)
        self.assertAlmostEqual(table.loc["model", "spearman_difference_low"], 0.0166667 - 0.0625213, places=5)
        # The baseline has no difference from itself; the paired interval is
        # far narrower than the unpaired one of the same values.
        for column in ("pearson_difference_mean", "pearson_difference_low", "rmse_difference_high"):
            self.assertTrue(math.isnan(table.loc["nj", column]), column)
        self.assertAlmostEqual(table.loc["mcmc", "pearson_mean"], 0.8, places=6)
        self.assertEqual(table.loc["nj", "replicates"], 3)

    def test_other_baseline(self):
        folder = self.folder("run")
        summaries = self.write_summaries(folder, [summary_text(self.CONDITION)])
        status, (table_path, _, _) = self.run_main(folder, summaries, "--baseline", "mcmc")
        self.assertEqual(status, 0)
        table = self.read_table(table_path).set_index("estimator")
        # nj - mcmc is minus mcmc - nj.
        self.assertAlmostEqual(table.loc["nj", "pearson_difference_mean"], -0.0433333, places=6)
        self.assertTrue(math.isnan(table.loc["mcmc", "pearson_difference_mean"]))

    def test_bounds_clamped_to_each_range(self):
        rows = [
            (0, "mcmc", 0.99, 0.999, 0.01, 0.1, 1.0),
            (1, "mcmc", 0.95, 0.90, 0.50, 2.0, 0.96),
            (2, "mcmc", 0.999, 0.99, 0.02, 0.2, 0.90),
            (0, "nj", 0.0, 0.2, 1.0, 0.1, "NA"),
            (1, "nj", 0.95, 0.9, 0.1, 0.1, "NA"),
            (2, "nj", -0.3, 0.1, 1.0, 0.1, "NA"),
        ]
        folder = self.folder("run")
        status, (table_path, _, _) = self.run_main(folder, self.write_summaries(folder, [summary_text(rows)]))
        self.assertEqual(status, 0)
        table = self.read_table(table_path).set_index("estimator")
        # Unclamped these would be 1.04, 1.10, -0.52, 1.08, -1.89 and (nj) -1.41.
        self.assertEqual(table.loc["mcmc", "pearson_high"], 1.0)
        self.assertEqual(table.loc["mcmc", "spearman_high"], 1.0)
        self.assertEqual(table.loc["mcmc", "rmse_low"], 0.0)
        self.assertEqual(table.loc["mcmc", "coverage_high"], 1.0)
        self.assertEqual(table.loc["mcmc", "alpha_estimate_low"], 0.0)
        self.assertLess(table.loc["mcmc", "coverage_low"], 0.96)
        self.assertEqual(table.loc["nj", "pearson_low"], -1.0)
        # A difference of correlations stays within [-2, 2]: 0.99, 0, 1.299
        # have the upper bound 2.44 unclamped.
        self.assertEqual(table.loc["mcmc", "pearson_difference_high"], 2.0)
        self.assertGreater(table.loc["mcmc", "pearson_difference_low"], -2.0)
        for measure, (low, high) in self.grid.RANGES.items():
            for column in (measure + "_low", measure + "_high"):
                values = table[column].dropna()
                self.assertTrue(((values >= low) & (values <= high)).all(), column)

    def test_sim_model_is_a_dimension(self):
        folder = self.folder("run")
        texts = [summary_text(self.CONDITION, model="WAG"),
                 summary_text(self.CONDITION, model="WAG", sim_model="JTT")]
        status, (table_path, png, _) = self.run_main(folder, self.write_summaries(folder, texts))
        self.assertEqual(status, 0)
        table = self.read_table(table_path)
        self.assertEqual(list(table.columns[:6]), ["tree", "alpha", "positions", "model", "categories", "sim_model"])
        self.assertEqual(sorted(set(table["sim_model"])), ["JTT", "WAG"])
        self.assertEqual(len(table), 6)
        self.assertTrue(os.path.getsize(png) > 0)

    def test_repeat_is_byte_identical(self):
        texts = [summary_text(self.CONDITION, tree=tree, alpha=alpha, positions=positions)
                 for tree in ("a.txt", "b.txt") for alpha in ("0.5", "2") for positions in (100, 300)]
        outputs = []
        for name in ("first", "second"):
            folder = self.folder(name)
            status, out = self.run_main(folder, self.write_summaries(folder, texts))
            self.assertEqual(status, 0)
            outputs.append(out)
        for first, second in zip(*outputs):
            with open(first, "rb") as a, open(second, "rb") as b:
                self.assertEqual(a.read(), b.read(), os.path.basename(first) + " differs between two runs")
        with open(outputs[0][1], "rb") as stream:
            self.assertEqual(stream.read(8), b"\x89PNG\r\n\x1a\n")
        with open(outputs[0][2], encoding="utf-8") as stream:
            self.assertNotIn("<dc:date>", stream.read())
        self.assertFalse([n for n in os.listdir(os.path.dirname(outputs[0][0])) if n.endswith(".part")])

    def test_absent_baseline_stops(self):
        folder = self.folder("run")
        summaries = self.write_summaries(folder, [summary_text(self.CONDITION)])
        stderr = io.StringIO()
        saved, sys.stderr = sys.stderr, stderr
        try:
            status, out = self.run_main(folder, summaries, "--baseline", "ml")
        finally:
            sys.stderr = saved
        self.assertEqual(status, 1)
        self.assertEqual(stderr.getvalue(), "aggregate_grid.py: error: the baseline estimator ml is not in the "
                                            "summaries (they have mcmc, nj, model)\n")
        self.assertFalse(any(os.path.exists(path) for path in out))


def main(script, scratch):
    if not has_modules(sys.executable):
        if sys.executable != "/usr/bin/python3" and has_modules("/usr/bin/python3"):
            return subprocess.run(["/usr/bin/python3", os.path.abspath(__file__), script, scratch]).returncode
        print("matplotlib or pandas is not installed: skipped")
        return SKIP
    AggregateGridTest.script = os.path.abspath(script)
    AggregateGridTest.scratch = os.path.abspath(scratch)
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
