#!/usr/bin/env python3
"""Aggregates the summary.tsv files of a grid of vantrel-study studies.

grid.tsv: one row per condition (tree, alpha, positions, model, categories)
and estimator, with the number of replicates and, for every measure, the mean
over the replicates and the 95 % confidence interval of that mean
(mean -/+ t(0.975, n - 1) sd / sqrt(n); NA with fewer than two values).
Undefined values (NA) of a replicate are left out of its measure.

grid.png and grid.svg: the Pearson and Spearman correlations with the true
rates against the condition, one line per estimator, with those intervals.

Usage: aggregate_grid.py --table grid.tsv --png grid.png --svg grid.svg SUMMARY...
"""

import argparse
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import pandas as pd  # noqa: E402

CONDITION = ["tree", "alpha", "positions", "model", "categories"]
MEASURES = ["pearson", "spearman", "rmse", "alpha_estimate", "coverage", "steps", "wall_seconds"]
ESTIMATORS = ["mcmc", "nj", "model"]

# t(0.975, df) for df = 1 .. 30.
T975 = [12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
        2.201, 2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
        2.080, 2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042]


def t975(df):
    """The 0.975 quantile of Student's t with df degrees of freedom."""
    if df <= len(T975):
        return T975[df - 1]
    z = 1.959964
    # Cornish-Fisher expansion, within 1e-3 for df > 30.
    return z + (z ** 3 + z) / (4 * df) + (5 * z ** 5 + 16 * z ** 3 + 3 * z) / (96 * df ** 2)


def interval(values):
    values = [v for v in values if not math.isnan(v)]
    n = len(values)
    if n == 0:
        return math.nan, math.nan, math.nan
    mean = sum(values) / n
    if n < 2:
        return mean, math.nan, math.nan
    sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (n - 1))
    half = t975(n - 1) * sd / math.sqrt(n)
    return mean, mean - half, mean + half


def aggregate(summaries):
    rows = []
    for key, group in summaries.groupby(CONDITION + ["estimator"], sort=False):
        row = dict(zip(CONDITION + ["estimator"], key))
        row["replicates"] = group["replicate"].nunique()
        for measure in MEASURES:
            mean, low, high = interval([float(v) for v in group[measure]])
            row[measure + "_mean"] = mean
            row[measure + "_low"] = low
            row[measure + "_high"] = high
        rows.append(row)
    table = pd.DataFrame(rows)
    order = {name: i for i, name in enumerate(ESTIMATORS)}
    table["_estimator"] = table["estimator"].map(lambda e: order.get(e, len(order)))
    table = table.sort_values(CONDITION + ["_estimator"], kind="stable").drop(columns="_estimator")
    return table.reset_index(drop=True)


def condition_label(row):
    return "{}\nα={:g} L={} {}{}".format(
        row["tree"], float(row["alpha"]), row["positions"], row["model"],
        "" if int(row["categories"]) == 0 else " k={}".format(row["categories"]))


def plot(table, paths):
    conditions = table[CONDITION].drop_duplicates().reset_index(drop=True)
    labels = [condition_label(row) for _, row in conditions.iterrows()]
    position = {tuple(row): i for i, row in enumerate(conditions.itertuples(index=False))}
    fig, axes = plt.subplots(1, 2, figsize=(max(8, 1.1 * len(labels) + 3), 4.8), sharey=True)
    estimators = [e for e in ESTIMATORS if e in set(table["estimator"])]
    estimators += sorted(set(table["estimator"]) - set(ESTIMATORS))
    for axis, measure, title in zip(axes, ["pearson", "spearman"], ["Pearson", "Spearman"]):
        for k, estimator in enumerate(estimators):
            part = table[table["estimator"] == estimator]
            x = [position[tuple(row)] + (k - (len(estimators) - 1) / 2) * 0.12
                 for row in part[CONDITION].itertuples(index=False)]
            mean = part[measure + "_mean"].to_numpy(dtype=float)
            low = part[measure + "_low"].to_numpy(dtype=float)
            high = part[measure + "_high"].to_numpy(dtype=float)
            below = [m - l if not math.isnan(l) else 0.0 for m, l in zip(mean, low)]
            above = [h - m if not math.isnan(h) else 0.0 for m, h in zip(mean, high)]
            axis.errorbar(x, mean, yerr=[below, above], marker="o", capsize=3, label=estimator)
        axis.set_xticks(range(len(labels)))
        axis.set_xticklabels(labels, rotation=60, ha="right", fontsize=7)
        axis.set_title(title + " correlation with the true rates")
        axis.set_xlabel("condition")
        axis.grid(True, alpha=0.3)
    axes[0].set_ylabel("correlation (mean and 95 % CI over replicates)")
    axes[0].legend(title="estimator")
    fig.tight_layout()
    for path in paths:
        fig.savefig(path + ".part", format=os.path.splitext(path)[1][1:], dpi=120)
        os.replace(path + ".part", path)
    plt.close(fig)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", required=True)
    parser.add_argument("--png", required=True)
    parser.add_argument("--svg", required=True)
    parser.add_argument("summaries", nargs="+")
    args = parser.parse_args(argv)
    frames = [pd.read_csv(path, sep="\t", na_values=["NA"], keep_default_na=False,
                          dtype={"tree": str, "model": str, "estimator": str})
              for path in args.summaries]
    summaries = pd.concat(frames, ignore_index=True)
    table = aggregate(summaries)
    table.to_csv(args.table + ".part", sep="\t", index=False, na_rep="NA", float_format="%.6g")
    os.replace(args.table + ".part", args.table)
    plot(table, [args.png, args.svg])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
