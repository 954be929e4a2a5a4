#!/usr/bin/python3
"""Draws the site rates and the chain traces that vantrel-rates wrote under a prefix.

vantrel-plot P reads P.rates.tsv and P.chain1.log, P.chain2.log, ... and writes
  P.rates.png, P.rates.svg  the posterior mean rate of every site with its 95 %
                            interval on a log axis; conserved sites (upper bound
                            below 1) and fast sites (lower bound above 1) are
                            marked, sites without data (all-gap,
                            no-data) left empty;
  P.trace.png               every chain's lnL and alpha against the state.
Two runs on the same files give byte-identical images.
"""

import argparse
import math
import os
import sys

PROGRAM = "vantrel-plot"
RATE_COLUMNS = ("site", "residue", "mean", "sd", "median", "lower95", "upper95", "map", "flag")
NUMERIC_RATE_COLUMNS = ("mean", "sd", "median", "lower95", "upper95", "map")
FLAGS = ("all-gap", "no-data", "-")  # no-data: no informative character, not all gaps
TRACE_COLUMNS = ("state", "lnL", "alpha")
CONSERVED_COLOUR = "#0072B2"
FAST_COLOUR = "#D55E00"
OTHER_COLOUR = "#4D4D4D"
INTERVAL_COLOUR = "#A6A6A6"
CHAIN_COLOURS = ("#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00", "#56B4E9", "#000000", "#F0E442")


class InputError(Exception):
    """A file that cannot be read or does not hold what it should; the text names the file."""


def fail(message):
    print("%s: error: %s" % (PROGRAM, message), file=sys.stderr)
    sys.exit(1)


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as stream:
            return stream.read().splitlines()
    except FileNotFoundError:
        raise InputError("%s: no such file" % path)
    except UnicodeDecodeError:
        raise InputError("%s: not a text file (invalid UTF-8)" % path)
    except OSError as error:
        raise InputError("%s: cannot read: %s" % (path, error.strerror or error))


def parse_number(text, path, lineNumber, column):
    """A float, or NaN for NA; anything else (including inf and nan) is an error."""
    if text == "NA":
        return math.nan
    try:
        value = float(text)
    except ValueError:
        value = None
    if value is None or not math.isfinite(value):
        raise InputError("%s: line %d: %s is not a number or NA: '%s'" % (path, lineNumber, column, text))
    return value


def header_indices(fields, required, path):
    indices = {}
    for name in required:
        if name not in fields:
            raise InputError("%s: line 1: the header has no column '%s'" % (path, name))
        indices[name] = fields.index(name)
    return indices


def read_rates(path):
    """The rows of a rates table: one dict per site, in file order."""
    lines = read_lines(path)
    if not lines or not lines[0].strip():
        raise InputError("%s: empty file (expected a header line)" % path)
    header = lines[0].split("\t")
    index = header_indices(header, RATE_COLUMNS, path)
    rows = []
    for lineNumber, line in enumerate(lines[1:], start=2):
        if not line.strip():
            raise InputError("%s: line %d: empty line" % (path, lineNumber))
        fields = line.split("\t")
        if len(fields) != len(header):
            raise InputError("%s: line %d: %d fields, the header has %d" % (path, lineNumber, len(fields), len(header)))
        siteText = fields[index["site"]]
        if not siteText.isdigit() or int(siteText) < 1:
            raise InputError("%s: line %d: site is not a positive integer: '%s'" % (path, lineNumber, siteText))
        site = int(siteText)
        if rows and site <= rows[-1]["site"]:
            raise InputError("%s: line %d: site %d does not follow site %d" % (path, lineNumber, site, rows[-1]["site"]))
        flag = fields[index["flag"]]
        if flag not in FLAGS:
            raise InputError("%s: line %d: flag is none of 'all-gap', 'no-data' and '-': '%s'" % (path, lineNumber, flag))
        row = {"site": site, "flag": flag}
        for name in NUMERIC_RATE_COLUMNS:
            row[name] = parse_number(fields[index[name]], path, lineNumber, name)
        rows.append(row)
    if not rows:
        raise InputError("%s: no sites (only a header line)" % path)
    return rows


def read_trace(path):
    """The state, lnL and alpha columns of a chain log; lines starting with # are comments."""
    lines = [(n, line) for n, line in enumerate(read_lines(path), start=1) if not line.startswith("#")]
    if not lines or not lines[0][1].strip():
        raise InputError("%s: empty file (expected a header line)" % path)
    header = lines[0][1].split("\t")
    index = header_indices(header, TRACE_COLUMNS, path)
    columns = {name: [] for name in TRACE_COLUMNS}
    for lineNumber, line in lines[1:]:
        fields = line.split("\t")
        if len(fields) != len(header):
            raise InputError("%s: line %d: %d fields, the header has %d" % (path, lineNumber, len(fields), len(header)))
        for name in TRACE_COLUMNS:
            columns[name].append(parse_number(fields[index[name]], path, lineNumber, name))
    if not columns["state"]:
        raise InputError("%s: no samples (only a header line)" % path)
    return columns


def chain_logs(prefix):
    """P.chain1.log, P.chain2.log, ... up to the first number that has no file."""
    paths = []
    while os.path.exists("%s.chain%d.log" % (prefix, len(paths) + 1)):
        paths.append("%s.chain%d.log" % (prefix, len(paths) + 1))
    if not paths:
        raise InputError("%s.chain1.log: no such file" % prefix)
    return paths


def save(figure, path, fmt, metadata):
    """Writes the figure to a temporary file beside path, then renames it, so a failed run leaves no half image."""
    temporary = "%s.tmp%d" % (path, os.getpid())
    try:
        figure.savefig(temporary, format=fmt, metadata=metadata)
        os.replace(temporary, path)
    except OSError as error:
        try:
            os.remove(temporary)
        except OSError:
            pass
        raise InputError("%s: cannot write: %s" % (path, error.strerror or error))


def plot_rates(plt, np, rows, prefix):
    name = os.path.basename(prefix) or prefix
    site = np.array([r["site"] for r in rows], dtype=float)

    def column(key):
        values = np.array([r[key] for r in rows], dtype=float)
        values[[r["flag"] != "-" for r in rows]] = np.nan
        values[~(values > 0)] = np.nan  # zero, negative and NA cannot be drawn on a log axis
        return values

    mean, lower, upper = column("mean"), column("lower95"), column("upper95")
    conserved = upper < 1
    fast = lower > 1
    other = np.isfinite(mean) & ~conserved & ~fast
    gaps = [r["site"] for r in rows if r["flag"] != "-"]

    width = min(24.0, max(8.0, 4.0 + len(rows) / 60.0))
    figure, axes = plt.subplots(figsize=(width, 4.5))
    axes.set_yscale("log")
    axes.axhline(1.0, color="#000000", linewidth=0.6, linestyle=":", zorder=1)
    interval = np.isfinite(lower) & np.isfinite(upper)
    axes.vlines(site[interval], lower[interval], upper[interval], colors=INTERVAL_COLOUR, linewidth=1.2,
                label="95 % HPD interval", zorder=2)
    axes.plot(site, mean, color=OTHER_COLOUR, linewidth=0.6, zorder=3)
    marker = 3.5 if len(rows) <= 300 else 2.0
    axes.plot(site[other], mean[other], "o", color=OTHER_COLOUR, markersize=marker, label="posterior mean", zorder=4)
    axes.plot(site[conserved], mean[conserved], "o", color=CONSERVED_COLOUR, markersize=marker + 0.5,
              label="conserved (upper 95 %% < 1): %d" % int(conserved.sum()), zorder=5)
    axes.plot(site[fast], mean[fast], "o", color=FAST_COLOUR, markersize=marker + 0.5,
              label="fast (lower 95 %% > 1): %d" % int(fast.sum()), zorder=5)
    if gaps:
        axes.plot([], [], " ", label="sites without data left empty: %d" % len(gaps))
    if not np.isfinite(mean).any():
        axes.set_ylim(0.1, 10)
    axes.set_xlim(site.min() - 0.5, site.max() + 0.5)
    axes.set_xlabel("alignment column")
    axes.set_ylabel("relative rate (gamma mean = 1)")
    axes.set_title("Site rates of %s: posterior mean and 95 %% HPD interval" % name)
    axes.legend(loc="upper left", bbox_to_anchor=(1.005, 1.0), fontsize="small", frameon=False)
    figure.tight_layout()
    save(figure, prefix + ".rates.png", "png", {"Software": PROGRAM})
    save(figure, prefix + ".rates.svg", "svg", {"Date": None, "Creator": PROGRAM})
    plt.close(figure)


def plot_traces(plt, traces, prefix):
    name = os.path.basename(prefix) or prefix
    figure, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(9, 6))
    for number, trace in enumerate(traces, start=1):
        colour = CHAIN_COLOURS[(number - 1) % len(CHAIN_COLOURS)]
        top.plot(trace["state"], trace["lnL"], color=colour, linewidth=0.7, label="chain %d" % number)
        bottom.plot(trace["state"], trace["alpha"], color=colour, linewidth=0.7, label="chain %d" % number)
    top.set_ylabel("lnL")
    bottom.set_ylabel("alpha")
    bottom.set_xlabel("state")
    top.set_title("Chain traces of %s" % name)
    top.legend(loc="lower right", fontsize="small")
    figure.tight_layout()
    save(figure, prefix + ".trace.png", "png", {"Software": PROGRAM})
    plt.close(figure)


def main(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Draws the site rates and chain traces written by vantrel-rates under PREFIX: reads "
                    "PREFIX.rates.tsv and PREFIX.chain1.log, PREFIX.chain2.log, ..., writes PREFIX.rates.png, "
                    "PREFIX.rates.svg and PREFIX.trace.png. Needs matplotlib (Debian: python3-matplotlib).",
        epilog="Errors (a missing or malformed file) are printed on standard error with status 1.")
    parser.add_argument("prefix", metavar="PREFIX", help="the output prefix given to vantrel-rates")
    arguments = parser.parse_args(argv)
    prefix = arguments.prefix

    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        import numpy as np
    except ImportError as error:
        fail("cannot load matplotlib and numpy (%s): install Debian's python3-matplotlib" % error)

    matplotlib.rcParams.update({
        "svg.hashsalt": PROGRAM,  # fixed element ids, so that two runs write the same SVG
        "svg.fonttype": "path",
        "path.simplify": False,
    })
    try:
        rows = read_rates(prefix + ".rates.tsv")
        traces = [read_trace(path) for path in chain_logs(prefix)]
        plot_rates(plt, np, rows, prefix)
        plot_traces(plt, traces, prefix)
    except InputError as error:
        fail(str(error))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
