#!/usr/bin/env python3
"""Collects the vantrel-rates runs of a batch of alignments into one table and one figure.

Every OUTCOME is the outcome.tsv that run_rates.py wrote in the folder of
one alignment, beside that run's files (prefix: the folder and the
alignment's name).

batch.tsv: one row per alignment, in the order given: alignment, file,
status (converged, not converged, fixed steps or failed), format, type,
sequences, columns, model (as "LG+G16"), the posterior mean of alpha and
of the tree length with the 95 % highest-posterior-density interval of
each over the samples of all chains (alpha_mean, alpha_low, alpha_high,
tree_length_mean, ...), the ESS, PSRF and verdict of lnL, alpha and the
tree length from P.diagnostics.tsv, the steps per chain, wall_seconds (of
the whole run) and message (the program's message when it failed, its
warnings otherwise). Undefined values are NA.

batch.png: alpha and the tree length of every alignment (posterior mean
and 95 % interval, one row per alignment, failed alignments named with no
point), and the histogram of the posterior mean rates of the sites of all
alignments that ran (columns of gaps only left out), on a log axis.

Usage: aggregate_batch.py --table batch.tsv --png batch.png OUTCOME...
Two runs on the same files write byte-identical files.
"""

import argparse
import math
import os
import re
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker as ticker  # noqa: E402

QUANTITIES = [("lnL", "lnL"), ("alpha", "alpha"), ("TL", "TL")]
COLUMNS = (["alignment", "file", "status", "format", "type", "sequences", "columns", "model",
            "alpha_mean", "alpha_low", "alpha_high", "tree_length_mean", "tree_length_low", "tree_length_high"]
           + ["{}_{}".format(name, part) for name, _ in QUANTITIES for part in ("ess", "psrf", "verdict")]
           + ["steps", "wall_seconds", "message"])
NA = "NA"


class BatchError(Exception):
    pass


def read_tsv(path):
    """The rows of a tab-separated file with a header, as dictionaries."""
    try:
        with open(path, encoding="utf-8", errors="replace") as stream:
            lines = [line.rstrip("\n") for line in stream if line.strip()]
    except OSError as error:
        raise BatchError("cannot read {}: {}".format(path, error.strerror))
    if not lines:
        raise BatchError("{} is empty".format(path))
    header = lines[0].split("\t")
    rows = []
    for number, line in enumerate(lines[1:], start=2):
        values = line.split("\t")
        if len(values) != len(header):
            raise BatchError("{}, line {}: {} fields, but the header has {}".format(
                path, number, len(values), len(header)))
        rows.append(dict(zip(header, values)))
    return rows


def hpd(values, mass=0.95):
    """The shortest interval holding a fraction mass of the sorted samples (coda's HPDinterval)."""
    values = sorted(values)
    n = len(values)
    if n == 0:
        return math.nan, math.nan
    if n == 1:
        return values[0], values[0]
    gap = max(1, min(n - 1, round(n * mass)))
    best = min(range(n - gap), key=lambda i: (values[i + gap] - values[i], i))
    return values[best], values[best + gap]


def chain_samples(prefix):
    """alpha and TL of every sample of P.chain1.log, P.chain2.log, ... (up to the first missing number)."""
    samples = {"alpha": [], "TL": []}
    chain = 1
    while os.path.exists("{}.chain{}.log".format(prefix, chain)):
        path = "{}.chain{}.log".format(prefix, chain)
        for number, row in enumerate(read_tsv(path), start=2):
            for name in samples:
                try:
                    samples[name].append(float(row[name]))
                except (KeyError, ValueError):
                    raise BatchError("{}, line {}: no number in column {}".format(path, number, name))
        chain += 1
    if chain == 1:
        raise BatchError("no chain log {}.chain1.log".format(prefix))
    return samples


def run_log(prefix):
    """format, type, sequences, columns, model and steps from P.log."""
    found = {}
    path = prefix + ".log"
    try:
        with open(path, encoding="utf-8", errors="replace") as stream:
            for line in stream:
                key, _, value = line.rstrip("\n").partition(": ")
                if key == "model":
                    match = re.match(r"(\S+) with a discrete gamma of (\d+) categories$", value)
                    found["model"] = "{}+G{}".format(*match.groups()) if match else value
                elif key == "alignment":
                    match = re.search(r"\(([^(),]+), ([^(),]+)\)$", value)
                    if match:
                        found["format"], found["type"] = match.groups()
                elif key == "taxa":
                    found["sequences"] = value
                elif key == "columns":
                    found["columns"] = value
                elif key == "steps made":
                    found["steps"] = value.split()[0]
    except OSError as error:
        raise BatchError("cannot read {}: {}".format(path, error.strerror))
    return found


def number(value):
    return NA if value is None or (isinstance(value, float) and math.isnan(value)) else "{:.6g}".format(value)


def summarise(outcome_path):
    """The row of batch.tsv of one alignment, and its site rates (posterior means, gap-only columns left out)."""
    outcome = read_tsv(outcome_path)
    if len(outcome) != 1:
        raise BatchError("{} holds {} rows, not one".format(outcome_path, len(outcome)))
    outcome = outcome[0]
    row = {name: NA for name in COLUMNS}
    for name in ("alignment", "file", "status", "wall_seconds", "message"):
        row[name] = outcome.get(name, NA)
    if row["message"] == "":
        row["message"] = NA
    if row["status"] == "failed":
        return row, []
    prefix = os.path.join(os.path.dirname(outcome_path), row["alignment"])
    row.update(run_log(prefix))
    samples = chain_samples(prefix)
    for name, column in (("alpha", "alpha"), ("TL", "tree_length")):
        values = samples[name]
        mean = sum(values) / len(values) if values else math.nan
        low, high = hpd(values)
        row[column + "_mean"], row[column + "_low"], row[column + "_high"] = number(mean), number(low), number(high)
    for diagnostic in read_tsv(prefix + ".diagnostics.tsv"):
        for name, quantity in QUANTITIES:
            if diagnostic.get("quantity") == quantity:
                row[name + "_ess"] = diagnostic.get("ess", NA)
                row[name + "_psrf"] = diagnostic.get("psrf", NA)
                row[name + "_verdict"] = diagnostic.get("verdict", NA)
    rates = []
    for site in read_tsv(prefix + ".rates.tsv"):
        if site.get("flag") != "all-gap" and site.get("mean", NA) != NA:
            rates.append(float(site["mean"]))
    return row, rates


def write_table(rows, path):
    temporary = path + ".partial"
    with open(temporary, "w", encoding="utf-8") as stream:
        stream.write("\t".join(COLUMNS) + "\n")
        for row in rows:
            stream.write("\t".join(str(row[name]) for name in COLUMNS) + "\n")
    os.replace(temporary, path)


def value(row, name):
    try:
        return float(row[name])
    except ValueError:
        return math.nan


def plot(rows, rates, path):
    n = len(rows)
    names = [row["alignment"] for row in rows]
    # The layout in inches: the names' margin, the two panels of estimates
    # (a row per alignment), the histogram.
    width, top, rows_height, gap, histogram_height, bottom = 11.0, 0.45, max(1.2, 0.24 * n), 1.0, 1.7, 0.6
    height = top + rows_height + gap + histogram_height + bottom
    left = min(4.0, 0.35 + 0.068 * max(len(name) for name in names)) / width
    fig = plt.figure(figsize=(width, height))
    panel = (1 - left - 0.02 - 0.06) / 2
    estimates_bottom = (bottom + histogram_height + gap) / height
    estimates = [fig.add_axes([left, estimates_bottom, panel, rows_height / height]),
                 fig.add_axes([left + panel + 0.06, estimates_bottom, panel, rows_height / height])]
    histogram = fig.add_axes([left, bottom / height, 1 - left - 0.02, histogram_height / height])
    y = list(range(n))
    for axis, column, title in zip(estimates, ["alpha", "tree_length"], ["alpha", "tree length"]):
        for i, row in enumerate(rows):
            mean, low, high = (value(row, column + suffix) for suffix in ("_mean", "_low", "_high"))
            if math.isnan(mean):
                axis.text(0.02, i, row["status"], transform=axis.get_yaxis_transform(), va="center",
                          fontsize=8, color="#B00000")
                continue
            colour = "#0072B2" if row["status"] in ("converged", "fixed steps") else "#D55E00"
            axis.errorbar([mean], [i], xerr=[[mean - low], [high - mean]], fmt="o", color=colour, capsize=3,
                          markersize=4)
        axis.set_yticks(y)
        axis.set_yticklabels(names if axis is estimates[0] else [""] * n, fontsize=8)
        axis.set_ylim(n - 0.5, -0.5)
        axis.set_title("{}: posterior mean and 95 % HPD interval".format(title), fontsize=10)
        axis.grid(True, axis="x", alpha=0.3)
        axis.set_xlabel("alpha (gamma shape)" if column == "alpha"
                        else "tree length (substitutions per site, all branches)", fontsize=9)
    if any(row["status"] == "not converged" for row in rows):
        estimates[1].text(1.0, -0.5 / rows_height, "orange: did not converge", transform=estimates[1].transAxes,
                          ha="right", va="top", fontsize=8, color="#D55E00")
    positive = [r for r in rates if r > 0]
    if positive:
        low, high = min(positive), max(positive)
        if high <= low:
            low, high = low / 2, high * 2
        edges = [low * (high / low) ** (k / 40) for k in range(41)]
        histogram.hist(positive, bins=edges, color="#777777")
        histogram.set_xscale("log")
        histogram.xaxis.set_major_locator(ticker.LogLocator(base=10, subs=(1.0, 2.0, 5.0)))
        histogram.xaxis.set_major_formatter(ticker.FuncFormatter(lambda x, _: "{:g}".format(x)))
        histogram.xaxis.set_minor_formatter(ticker.NullFormatter())
    histogram.axvline(1.0, color="black", linestyle=":", linewidth=1)
    ran = sum(1 for row in rows if row["status"] != "failed")
    histogram.set_title("posterior mean rates of {} sites of {} alignment{} (the gamma mean 1 dotted)".format(
        len(rates), ran, "" if ran == 1 else "s"), fontsize=10)
    histogram.set_xlabel("site rate (relative to the mean of 1)", fontsize=9)
    histogram.set_ylabel("sites", fontsize=9)
    temporary = path + ".partial"
    fig.savefig(temporary, format="png", dpi=150, metadata={"Software": None})
    plt.close(fig)
    os.replace(temporary, path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", required=True)
    parser.add_argument("--png", required=True)
    parser.add_argument("outcomes", nargs="+")
    args = parser.parse_args(argv)
    rows, rates = [], []
    try:
        for path in args.outcomes:
            row, site_rates = summarise(path)
            rows.append(row)
            rates.extend(site_rates)
    except BatchError as error:
        print("aggregate_batch.py: {}".format(error), file=sys.stderr)
        return 1
    write_table(rows, args.table)
    plot(rows, rates, args.png)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
