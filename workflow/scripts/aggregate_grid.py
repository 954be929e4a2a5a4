#!/usr/bin/env python3
"""Aggregates the summary.tsv files of a grid of vantrel-study studies.

grid.tsv: one row per condition (tree, alpha, positions, model, categories
(the simulation's, vantrel-study --sim-categories), and sim_model when some study simulated under another model than it
inferred with) and estimator, with the number of replicates and, for every
measure, the mean over the replicates and the 95 % confidence interval of
that mean (mean -/+ t(0.975, n - 1) sd / sqrt(n); NA with fewer than two
values), its bounds clamped to the range of the measure (a correlation to
[-1, 1], a coverage to [0, 1], an error, a shape, steps and seconds to 0 or
more). Undefined values (NA) of a replicate are left out of its measure.
Then, for the correlations and the RMSE, the difference from the baseline
estimator (--baseline, "nj" by default) paired by replicate: the mean over
the replicates of (estimator - baseline) in the same replicate, with the 95 %
interval of that mean (columns <measure>_difference_mean, _low, _high; NA on
the baseline's own rows and where no replicate has both values). Pairing
removes what the estimators share (the simulated alignment), which is most
of the spread between replicates.

grid.png and grid.svg: per condition, each estimator's paired difference
from the baseline in Pearson and Spearman correlation and in RMSE (top row),
and each estimator's Pearson correlation, RMSE and interval coverage with
the nominal 0.95 (bottom row), as points with 95 % intervals; conditions are
categories, grouped by tree and alignment length, one colour per estimator.

Usage: aggregate_grid.py --table grid.tsv --png grid.png --svg grid.svg
                         [--baseline nj] SUMMARY...
Two runs on the same summaries write byte-identical files.
"""

import argparse
import math
import os
import re
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.transforms as transforms  # noqa: E402
import pandas as pd  # noqa: E402

CONDITION = ["tree", "alpha", "positions", "model", "categories"]
SIM_MODEL = "sim_model"
MEASURES = ["pearson", "spearman", "rmse", "alpha_estimate", "coverage", "steps", "wall_seconds"]
ESTIMATORS = ["mcmc", "nj", "model"]
DEFAULT_BASELINE = "nj"
# The range of every measure, to which interval bounds are clamped.
RANGES = {
    "pearson": (-1.0, 1.0),
    "spearman": (-1.0, 1.0),
    "rmse": (0.0, math.inf),
    "alpha_estimate": (0.0, math.inf),
    "coverage": (0.0, 1.0),
    "steps": (0.0, math.inf),
    "wall_seconds": (0.0, math.inf),
}
# The measures whose paired difference from the baseline is reported.
DIFFERENCES = ["pearson", "spearman", "rmse"]
NOMINAL_COVERAGE = 0.95
COLOURS = {"mcmc": "#0072B2", "nj": "#D55E00", "model": "#009E73"}
OTHER_COLOURS = ["#CC79A7", "#E69F00", "#56B4E9", "#000000"]
MARKERS = {"mcmc": "o", "nj": "s", "model": "D"}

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


def interval(values, bounds=(-math.inf, math.inf)):
    """Mean and 95 % interval of the mean of the defined values, the bounds clamped to [low, high]."""
    values = [v for v in values if not math.isnan(v)]
    n = len(values)
    if n == 0:
        return math.nan, math.nan, math.nan
    mean = sum(values) / n
    if n < 2:
        return mean, math.nan, math.nan
    sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (n - 1))
    half = t975(n - 1) * sd / math.sqrt(n)
    return mean, max(bounds[0], mean - half), min(bounds[1], mean + half)


def difference_range(measure):
    low, high = RANGES[measure]
    return low - high, high - low


def condition_columns(summaries):
    return CONDITION + ([SIM_MODEL] if SIM_MODEL in summaries.columns else [])


def estimator_order(names):
    present = set(names)
    return [e for e in ESTIMATORS if e in present] + sorted(present - set(ESTIMATORS))


def paired_differences(group, estimator, baseline, measure):
    """estimator - baseline per replicate of one condition, where both are defined, in replicate order."""
    mine = group[group["estimator"] == estimator].set_index("replicate")[measure].astype(float)
    theirs = group[group["estimator"] == baseline].set_index("replicate")[measure].astype(float)
    differences = []
    for replicate in sorted(set(mine.index) & set(theirs.index)):
        a, b = float(mine[replicate]), float(theirs[replicate])
        if not (math.isnan(a) or math.isnan(b)):
            differences.append(a - b)
    return differences


def aggregate(summaries, baseline=DEFAULT_BASELINE):
    condition = condition_columns(summaries)
    rows = []
    for key, group in summaries.groupby(condition, sort=False):
        for estimator in estimator_order(group["estimator"]):
            part = group[group["estimator"] == estimator]
            row = dict(zip(condition, key))
            row["estimator"] = estimator
            row["replicates"] = part["replicate"].nunique()
            for measure in MEASURES:
                mean, low, high = interval([float(v) for v in part[measure]], RANGES[measure])
                row[measure + "_mean"] = mean
                row[measure + "_low"] = low
                row[measure + "_high"] = high
            row["baseline"] = baseline
            for measure in DIFFERENCES:
                if estimator == baseline:
                    mean = low = high = math.nan
                else:
                    mean, low, high = interval(paired_differences(group, estimator, baseline, measure),
                                               difference_range(measure))
                row[measure + "_difference_mean"] = mean
                row[measure + "_difference_low"] = low
                row[measure + "_difference_high"] = high
            rows.append(row)
    table = pd.DataFrame(rows)
    order = {name: i for i, name in enumerate(ESTIMATORS)}
    table["_estimator"] = table["estimator"].map(lambda e: order.get(e, len(order)))
    table = table.sort_values(condition + ["_estimator"], kind="stable").drop(columns="_estimator")
    return table.reset_index(drop=True)


def read_summaries(paths):
    frames = [pd.read_csv(path, sep="\t", na_values=["NA"], keep_default_na=False,
                          dtype={"tree": str, "model": str, "estimator": str, SIM_MODEL: str})
              for path in paths]
    summaries = pd.concat(frames, ignore_index=True)
    if SIM_MODEL in summaries.columns:
        # A study that simulated under its inference model writes no sim_model.
        summaries[SIM_MODEL] = summaries[SIM_MODEL].where(summaries[SIM_MODEL].notna(), summaries["model"])
    return summaries


def write_table(table, path):
    table.to_csv(path + ".part", sep="\t", index=False, na_rep="NA", float_format="%.6g")
    os.replace(path + ".part", path)


# The figure.

def natural_key(text):
    """Text with its runs of digits compared as numbers."""
    return tuple((0, int(part), "") if part.isdigit() else (1, 0, part)
                 for part in re.split(r"(\d+)", str(text)) if part)


def conditions_in_plot_order(table):
    """The conditions, grouped by tree and positions; the tick label of each and the groups' spans."""
    condition = [c for c in CONDITION + [SIM_MODEL] if c in table.columns]
    frame = table[condition].drop_duplicates()
    frame = frame.sort_values(["tree", "positions"] + [c for c in condition if c not in ("tree", "positions")],
                              kind="stable")
    # Trees in natural order: yule8 before yule32.
    frame = frame.sort_values("tree", key=lambda names: names.map(natural_key), kind="stable").reset_index(drop=True)
    varying = [c for c in condition if c not in ("tree", "positions", "alpha") and frame[c].nunique() > 1]
    labels = []
    for _, row in frame.iterrows():
        parts = ["α=%g" % float(row["alpha"])]
        for column in varying:
            if column == "categories":
                parts.append("continuous" if int(row[column]) == 0 else "k=%d" % int(row[column]))
            elif column == SIM_MODEL:
                parts.append("sim " + str(row[column]))
            else:
                parts.append(str(row[column]))
        labels.append("\n".join(parts))
    groups = []
    for index, row in frame.iterrows():
        name = "%s\nL=%d" % (row["tree"], int(row["positions"]))
        if groups and groups[-1][0] == name:
            groups[-1][2] = index
        else:
            groups.append([name, index, index])
    return frame, condition, labels, groups


def draw_panel(axis, table, frame, condition, estimators, column, title, ylabel):
    position = {tuple(row): i for i, row in enumerate(frame.itertuples(index=False))}
    width = 0.6 / max(1, len(estimators))
    drawn = False
    for k, estimator in enumerate(estimators):
        part = table[table["estimator"] == estimator]
        part = part[part[column + "_mean"].notna()]
        if part.empty:
            continue
        drawn = True
        x = [position[tuple(row)] + (k - (len(estimators) - 1) / 2) * width
             for row in part[condition].itertuples(index=False)]
        mean = part[column + "_mean"].to_numpy(dtype=float)
        low = part[column + "_low"].to_numpy(dtype=float)
        high = part[column + "_high"].to_numpy(dtype=float)
        below = [m - lo if not math.isnan(lo) else 0.0 for m, lo in zip(mean, low)]
        above = [hi - m if not math.isnan(hi) else 0.0 for m, hi in zip(mean, high)]
        axis.errorbar(x, mean, yerr=[below, above], fmt=MARKERS.get(estimator, "^"), linestyle="none",
                      color=colour_of(estimator, estimators), markersize=5, capsize=3, elinewidth=1.2,
                      label=estimator, zorder=3)
    axis.set_title(title, fontsize=10)
    axis.set_ylabel(ylabel, fontsize=9)
    axis.grid(True, axis="y", alpha=0.3)
    if not drawn:
        axis.text(0.5, 0.5, "no values", transform=axis.transAxes, ha="center", va="center", color="#666666")


def colour_of(estimator, estimators):
    if estimator in COLOURS:
        return COLOURS[estimator]
    others = [e for e in estimators if e not in COLOURS]
    return OTHER_COLOURS[others.index(estimator) % len(OTHER_COLOURS)]


def decorate_conditions(axis, labels, groups, bottom):
    axis.set_xticks(range(len(labels)))
    axis.set_xlim(-0.5, len(labels) - 0.5)
    for _, first, last in groups[:-1]:
        axis.axvline(last + 0.5, color="#999999", linewidth=0.8, zorder=1)
    if bottom:
        axis.set_xticklabels(labels, fontsize=8)
        shift = transforms.blended_transform_factory(axis.transData, axis.transAxes)
        lines = max(label.count("\n") for label in labels) + 1
        for name, first, last in groups:
            axis.text((first + last) / 2, -0.05 - 0.065 * lines, name, transform=shift, ha="center", va="top",
                      fontsize=8, fontweight="bold")
    else:
        axis.set_xticklabels([])


def plot(table, paths, baseline=DEFAULT_BASELINE):
    frame, condition, labels, groups = conditions_in_plot_order(table)
    estimators = estimator_order(table["estimator"])
    others = [e for e in estimators if e != baseline]
    width = max(13.0, 3.0 + 3 * 0.55 * len(labels))
    figure, axes = plt.subplots(2, 3, figsize=(width, 8.2), sharex=True)
    panels = [
        (axes[0][0], others, "pearson_difference", "Pearson correlation: difference from %s" % baseline,
         "estimator − %s (paired by replicate)" % baseline),
        (axes[0][1], others, "spearman_difference", "Spearman correlation: difference from %s" % baseline,
         "estimator − %s (paired by replicate)" % baseline),
        (axes[0][2], others, "rmse_difference", "RMSE: difference from %s (below 0: better)" % baseline,
         "estimator − %s (paired by replicate)" % baseline),
        (axes[1][0], estimators, "pearson", "Pearson correlation with the true rates", "correlation"),
        (axes[1][1], estimators, "rmse", "RMSE of the rates (below: better)", "root mean square error"),
        (axes[1][2], estimators, "coverage", "Coverage of the 95 % intervals", "fraction of true rates inside"),
    ]
    for axis, names, column, title, ylabel in panels:
        draw_panel(axis, table, frame, condition, names, column, title, ylabel)
    for axis in axes[0]:
        axis.axhline(0.0, color="#000000", linewidth=0.9, zorder=2)
    axes[1][2].axhline(NOMINAL_COVERAGE, color="#000000", linewidth=0.9, linestyle="--", zorder=2)
    axes[1][2].text(1.0, NOMINAL_COVERAGE, " nominal 0.95", transform=transforms.blended_transform_factory(
        axes[1][2].transAxes, axes[1][2].transData), ha="left", va="center", fontsize=8)
    for row, bottom in ((axes[0], False), (axes[1], True)):
        for axis in row:
            decorate_conditions(axis, labels, groups, bottom)
    handles = [plt.Line2D([], [], marker=MARKERS.get(e, "^"), linestyle="none", color=colour_of(e, estimators),
                          label=e + (" (baseline)" if e == baseline else "")) for e in estimators]
    replicates = table["replicates"].max() if "replicates" in table.columns and len(table) else 0
    figure.legend(handles=handles, loc="upper center", ncol=len(handles), frameon=False, fontsize=9,
                  bbox_to_anchor=(0.5, 0.985), title="estimator: mean over %d replicate%s and its 95 %% interval"
                  % (replicates, "" if replicates == 1 else "s"), title_fontsize=9)
    lines = max(label.count("\n") for label in labels) + 1 if labels else 1
    figure.tight_layout(rect=(0, 0.02 + 0.015 * lines, 1, 0.93))
    for path in paths:
        fmt = os.path.splitext(path)[1][1:]
        metadata = {"Software": "aggregate_grid.py"} if fmt == "png" else {"Date": None, "Creator": "aggregate_grid.py"}
        figure.savefig(path + ".part", format=fmt, dpi=150, metadata=metadata)
        os.replace(path + ".part", path)
    plt.close(figure)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", required=True)
    parser.add_argument("--png", required=True)
    parser.add_argument("--svg", required=True)
    parser.add_argument("--baseline", default=DEFAULT_BASELINE,
                        help="the estimator the others are compared with, replicate by replicate (default nj)")
    parser.add_argument("summaries", nargs="+")
    args = parser.parse_args(argv)
    matplotlib.rcParams.update({"svg.hashsalt": "aggregate_grid", "svg.fonttype": "path", "path.simplify": False})
    summaries = read_summaries(args.summaries)
    if args.baseline not in set(summaries["estimator"]):
        print("aggregate_grid.py: error: the baseline estimator %s is not in the summaries (they have %s)"
              % (args.baseline, ", ".join(estimator_order(summaries["estimator"]))), file=sys.stderr)
        return 1
    table = aggregate(summaries, args.baseline)
    write_table(table, args.table)
    plot(table, [args.png, args.svg], args.baseline)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
