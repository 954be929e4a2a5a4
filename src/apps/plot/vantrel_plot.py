"""Draws the site rates and the chain traces that vantrel-rates wrote under a prefix.

The module of the program vantrel-plot, whose launcher (vantrel-plot, beside
this file) calls main(). vantrel-plot P reads P.rates.tsv and P.chain1.log, P.chain2.log, ... and writes
  P.rates.png, P.rates.svg  the posterior mean rate of every site with its 95 %
                            interval on a log axis, in rows of --row-columns
                            columns: below each row the reference's residues and
                            the column numbers, above it the reference's own
                            positions; conserved sites (upper bound below 1) and
                            fast sites (lower bound above 1) are marked, rates
                            under the axis's floor drawn in a strip of their
                            own, sites without data (all-gap, no-data) left
                            empty;
  P.rates.FROM-TO.png, .svg the same for sites FROM to TO (--sites FROM-TO);
  P.trace.png               every chain's lnL, alpha and tree length (TL)
                            against the state.
Images are drawn at 200 dpi. Two runs on the same files give byte-identical images.

Importing the module needs only the standard library: the readers
(read_rates, read_trace, chain_logs) and the helpers of the figures
(reference_positions, window, rate_floor) work without matplotlib, and
drawing_libraries() loads matplotlib and numpy, set up as the program draws,
for plot_rates and plot_traces.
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
OPTIONAL_TRACE_COLUMNS = ("TL",)
GAP_RESIDUES = ("-",)
DPI = 200
DEFAULT_ROW_COLUMNS = 100
ROW_WIDTH = 16.0      # inches of a row of the rates figure
RESIDUE_PIXELS = 11   # the least width of a column, in pixels, for its residue to be written
RESIDUE_FONT = 6
FLOOR_LIMIT = 1e-3    # the log axis of the rates never reaches below this
MAX_PIXELS = 60000    # below the image size the drawing library accepts (2^16)
STRIP_FACTOR = 4.0    # the strip of rates below the floor lies this factor under it
REFERENCE_COLOUR = "#1F4E99"
GAP_COLOUR = "#B0B0B0"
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


def parse_number(text, path, line_number, column):
    """A float, or NaN for NA; anything else (including inf and nan) is an error."""
    if text == "NA":
        return math.nan
    try:
        value = float(text)
    except ValueError:
        value = None
    if value is None or not math.isfinite(value):
        raise InputError("%s: line %d: %s is not a number or NA: '%s'" % (path, line_number, column, text))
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
    for line_number, line in enumerate(lines[1:], start=2):
        if not line.strip():
            raise InputError("%s: line %d: empty line" % (path, line_number))
        fields = line.split("\t")
        if len(fields) != len(header):
            raise InputError("%s: line %d: %d fields, the header has %d"
                             % (path, line_number, len(fields), len(header)))
        site_text = fields[index["site"]]
        if not site_text.isdigit() or int(site_text) < 1:
            raise InputError("%s: line %d: site is not a positive integer: '%s'" % (path, line_number, site_text))
        site = int(site_text)
        if rows and site <= rows[-1]["site"]:
            raise InputError("%s: line %d: site %d does not follow site %d"
                             % (path, line_number, site, rows[-1]["site"]))
        flag = fields[index["flag"]]
        if flag not in FLAGS:
            raise InputError("%s: line %d: flag is none of 'all-gap', 'no-data' and '-': '%s'"
                             % (path, line_number, flag))
        row = {"site": site, "flag": flag, "residue": fields[index["residue"]]}
        for name in NUMERIC_RATE_COLUMNS:
            row[name] = parse_number(fields[index[name]], path, line_number, name)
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
    present = TRACE_COLUMNS + tuple(name for name in OPTIONAL_TRACE_COLUMNS if name in header)
    index.update({name: header.index(name) for name in present})
    columns = {name: [] for name in present}
    for line_number, line in lines[1:]:
        fields = line.split("\t")
        if len(fields) != len(header):
            raise InputError("%s: line %d: %d fields, the header has %d"
                             % (path, line_number, len(fields), len(header)))
        for name in present:
            columns[name].append(parse_number(fields[index[name]], path, line_number, name))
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


def read_inputs(prefix):
    """The rows of P.rates.tsv and the columns of every chain log P.chain1.log, P.chain2.log, ..."""
    rows = read_rates(prefix + ".rates.tsv")
    return rows, [read_trace(path) for path in chain_logs(prefix)]


def save(figure, path, fmt, metadata, dpi):
    """Writes the figure to a temporary file beside path, then renames it, so a failed run leaves no half image."""
    temporary = "%s.tmp%d" % (path, os.getpid())
    try:
        figure.savefig(temporary, format=fmt, metadata=metadata, dpi=dpi)
        os.replace(temporary, path)
    except OSError as error:
        try:
            os.remove(temporary)
        except OSError:
            pass
        raise InputError("%s: cannot write: %s" % (path, error.strerror or error))


def positive_integer(text):
    if not text.isdigit() or int(text) < 1:
        raise argparse.ArgumentTypeError("expected a whole number of 1 or more: '%s'" % text)
    return int(text)


def reference_positions(rows):
    """The position in the reference sequence of every site (None where the reference has a gap)."""
    positions, count = [], 0
    for r in rows:
        if r["residue"] in GAP_RESIDUES:
            positions.append(None)
        else:
            count += 1
            positions.append(count)
    return positions


def parse_sites(text):
    """--sites FROM-TO: a pair of site numbers, 1 <= FROM <= TO."""
    parts = text.split("-")
    if len(parts) != 2 or not all(p.isdigit() for p in parts) or not 1 <= int(parts[0]) <= int(parts[1]):
        raise argparse.ArgumentTypeError("expected FROM-TO with 1 <= FROM <= TO (for instance 101-300): '%s'" % text)
    return int(parts[0]), int(parts[1])


def window(rows, sites, path):
    """The rows of sites FROM..TO, with their reference positions counted from the first site."""
    positions = reference_positions(rows)
    if sites is None:
        return rows, positions
    first, last = sites
    if last > rows[-1]["site"]:
        raise InputError("%s: --sites %d-%d: the table ends at site %d" % (path, first, last, rows[-1]["site"]))
    kept = [(r, p) for r, p in zip(rows, positions) if first <= r["site"] <= last]
    if not kept:
        raise InputError("%s: --sites %d-%d: no site of the table lies there" % (path, first, last))
    return [r for r, _ in kept], [p for _, p in kept]


def rate_floor(values):
    """The bottom of the log axis: the power of ten at or below the smallest positive value, at least 1e-3.

    Values below it (the zero-rate classes of a gamma of small shape, down to
    1e-10 and less) are drawn in a strip of their own under the axis instead of
    stretching it."""
    positive = [m for m in values if m > 0 and math.isfinite(m)]
    if not positive:
        return 0.1
    return max(FLOOR_LIMIT, 10.0 ** math.floor(math.log10(min(positive)) + 1e-9))


def plot_rates(plt, np, rows, prefix, sites=None, row_columns=DEFAULT_ROW_COLUMNS, suffix=""):
    name = os.path.basename(prefix) or prefix
    rows, ref_positions = window(rows, sites, prefix + ".rates.tsv")
    site = np.array([r["site"] for r in rows], dtype=float)
    gap = np.array([r["flag"] != "-" for r in rows])  # all-gap and no-data sites

    def column(key):
        values = np.array([r[key] for r in rows], dtype=float)
        values[gap] = np.nan
        values[~(values >= 0)] = np.nan  # negative and NA cannot be drawn
        return values

    mean, lower, upper = column("mean"), column("lower95"), column("upper95")
    conserved = upper < 1
    fast = lower > 1
    other = np.isfinite(mean) & ~conserved & ~fast
    floor = rate_floor(np.concatenate([mean, lower]))
    strip = floor / STRIP_FACTOR  # where values below the floor are drawn
    top = np.nanmax(upper) if np.isfinite(upper).any() else 10.0
    top = max(2.0, top * 1.6)

    first, last = rows[0]["site"], rows[-1]["site"]
    blocks = [(start, min(start + row_columns - 1, last)) for start in range(first, last + 1, row_columns)]
    width = ROW_WIDTH if len(rows) > 40 else max(8.0, 3.0 + len(rows) * 0.2)
    pixels_per_column = width * 0.9 * DPI / min(row_columns, len(rows))
    show_residues = pixels_per_column >= RESIDUE_PIXELS
    row_height = 2.3 if show_residues else 2.0
    if (1.4 + row_height * len(blocks)) * DPI > MAX_PIXELS:
        raise InputError("%s.rates.tsv: %d rows of %d columns make an image taller than %d pixels: draw a window "
                         "with --sites FROM-TO or longer rows with --row-columns N"
                         % (prefix, len(blocks), row_columns, MAX_PIXELS))
    figure, axes = plt.subplots(len(blocks), 1, figsize=(width, 1.4 + row_height * len(blocks)), squeeze=False)
    marker = 3.5 if pixels_per_column >= 12 else 2.5
    for axis, (start, end) in zip(axes[:, 0], blocks):
        in_block = (site >= start) & (site <= end)
        axis.set_yscale("log")
        axis.set_ylim(strip / STRIP_FACTOR ** 0.5, top)
        axis.set_xlim(start - 0.5, start + min(row_columns, len(rows)) - 0.5)
        axis.axhspan(strip / STRIP_FACTOR ** 0.5, floor / STRIP_FACTOR ** 0.25, color="#F2F2F2", zorder=0)
        axis.axhline(1.0, color="#000000", linewidth=0.6, linestyle=":", zorder=1)
        # Intervals: from the upper bound down to the lower one, or to the
        # floor when the lower bound lies below it (a mark in the strip).
        interval = in_block & np.isfinite(lower) & np.isfinite(upper)
        clipped_lower = np.where(lower < floor, floor, lower)
        axis.vlines(site[interval], clipped_lower[interval], np.maximum(upper, floor)[interval],
                    colors=INTERVAL_COLOUR, linewidth=1.2, zorder=2)
        below = interval & (lower < floor)
        axis.plot(site[below], np.full(int(below.sum()), strip), "_", color=INTERVAL_COLOUR, markersize=marker + 1,
                  zorder=2)
        for mask, colour, size in ((other, OTHER_COLOUR, marker), (conserved, CONSERVED_COLOUR, marker + 0.5),
                                   (fast, FAST_COLOUR, marker + 0.5)):
            shown = mask & in_block
            y = np.where(mean < floor, strip, mean)
            axis.plot(site[shown], y[shown], "o", color=colour, markersize=size, zorder=4, linestyle="none")
        ticks = [10.0 ** k for k in range(int(round(math.log10(floor))), int(math.floor(math.log10(top))) + 1)]
        axis.set_yticks([strip] + ticks)
        axis.set_yticklabels(["<%g" % floor] + ["%g" % t for t in ticks], fontsize=7)
        axis.yaxis.set_minor_locator(plt.NullLocator())
        # Alignment columns below, the reference's own positions above.
        step = 10 if row_columns >= 30 else 1
        column_ticks = [c for c in range(start, end + 1) if c % step == 0 or c == start]
        axis.set_xticks(column_ticks)
        axis.set_xticklabels([str(c) for c in column_ticks], fontsize=7)
        axis.tick_params(axis="x", pad=12 if show_residues else 3, length=3, direction="in")
        reference = axis.secondary_xaxis("top")
        ref_ticks = [(s, p) for s, p in zip(site[in_block], np.array(ref_positions, dtype=object)[in_block])
                     if p is not None and (p % step == 0 or p == 1)]
        reference.set_xticks([s for s, _ in ref_ticks])
        reference.set_xticklabels([str(p) for _, p in ref_ticks], fontsize=7, color=REFERENCE_COLOUR)
        reference.tick_params(axis="x", length=2, pad=1, colors=REFERENCE_COLOUR)
        if show_residues:
            letters = axis.get_xaxis_transform()
            for r in rows:
                if start <= r["site"] <= end:
                    axis.text(r["site"], -0.015, r["residue"], transform=letters, ha="center", va="top",
                              fontsize=RESIDUE_FONT, family="monospace",
                              color=GAP_COLOUR if r["flag"] != "-" else "#000000")
        for spine in ("top", "right"):
            axis.spines[spine].set_visible(False)
        axis.set_ylabel("rate", fontsize=8)
        axis.text(1.003, 0.5, "%d-%d" % (start, end), transform=axis.transAxes, rotation=90, va="center",
                  ha="left", fontsize=7, color="#666666")
    axes[-1, 0].set_xlabel("alignment column (residues of the reference sequence below the axis; its own positions "
                           "above, in blue)", fontsize=8)
    handles = [
        plt.Line2D([], [], color=INTERVAL_COLOUR, linewidth=1.2, label="95 % HPD interval"),
        plt.Line2D([], [], marker="o", linestyle="none", color=OTHER_COLOUR, label="posterior mean"),
        plt.Line2D([], [], marker="o", linestyle="none", color=CONSERVED_COLOUR,
                   label="conserved (upper 95 %% < 1): %d" % int(conserved.sum())),
        plt.Line2D([], [], marker="o", linestyle="none", color=FAST_COLOUR,
                   label="fast (lower 95 %% > 1): %d" % int(fast.sum())),
        plt.Line2D([], [], marker="_", linestyle="none", color=INTERVAL_COLOUR, markersize=8,
                   label="below %g (grey strip): %d means, %d lower bounds" % (
                       floor, int((mean < floor).sum()), int((lower < floor).sum()))),
    ]
    gaps = int(gap.sum())
    if gaps:
        handles.append(plt.Line2D([], [], linestyle="none", label="sites without data left empty: %d" % gaps))
    span = "sites %d-%d" % (first, last) if sites is not None else "%d sites" % len(rows)
    height_inches = 1.4 + row_height * len(blocks)
    # A narrow figure (a short window) takes the title on two lines and the
    # legend in fewer columns, so that neither is cut at the image's edges.
    renderer = figure.canvas.get_renderer()

    def fits(artist):
        return artist.get_window_extent(renderer).width <= 0.98 * figure.bbox.width

    title = figure.suptitle("Site rates of %s (%s): posterior mean and 95 %% HPD interval, relative to the gamma mean 1"
                            % (name, span), fontsize=11, y=1 - 0.25 / height_inches)
    title_lines = 1
    if not fits(title):
        title.set_text("Site rates of %s (%s):\nposterior mean and 95 %% HPD interval, relative to the gamma mean 1"
                       % (name, span))
        title.set_y(1 - 0.12 / height_inches)
        title_lines = 2
    below_title = 0.2 * (title_lines - 1)
    columns = min(len(handles), 6)
    while True:
        legend = figure.legend(handles=handles, loc="upper center", ncol=columns, fontsize=8, frameon=False,
                               bbox_to_anchor=(0.5, 1 - (0.45 + below_title) / height_inches))
        if columns == 1 or fits(legend):
            break
        legend.remove()
        columns -= 1
    legend_rows = -(-len(handles) // columns)
    figure.tight_layout(rect=(0, 0, 1, 1 - (0.62 + below_title + 0.17 * (legend_rows - 1)) / height_inches),
                        h_pad=1.2)
    save(figure, prefix + ".rates" + suffix + ".png", "png", {"Software": PROGRAM}, DPI)
    save(figure, prefix + ".rates" + suffix + ".svg", "svg", {"Date": None, "Creator": PROGRAM}, DPI)
    plt.close(figure)


def plot_traces(plt, traces, prefix):
    name = os.path.basename(prefix) or prefix
    with_length = all("TL" in trace for trace in traces)
    quantities = [("lnL", "lnL"), ("alpha", "alpha")] + ([("TL", "tree length")] if with_length else [])
    figure, axes = plt.subplots(len(quantities), 1, sharex=True, figsize=(9, 2.3 * len(quantities) + 0.9))
    for number, trace in enumerate(traces, start=1):
        colour = CHAIN_COLOURS[(number - 1) % len(CHAIN_COLOURS)]
        for axis, (key, _) in zip(axes, quantities):
            axis.plot(trace["state"], trace[key], color=colour, linewidth=0.7, label="chain %d" % number)
    for axis, (_, label) in zip(axes, quantities):
        axis.set_ylabel(label)
        axis.grid(True, alpha=0.3)
    axes[-1].set_xlabel("state")
    axes[0].set_title("Chain traces of %s" % name, pad=24)
    # Above the first panel, off the data.
    axes[0].legend(loc="lower center", bbox_to_anchor=(0.5, 1.0), ncol=min(len(traces), 8), fontsize="small",
                   frameon=False)
    figure.tight_layout()
    save(figure, prefix + ".trace.png", "png", {"Software": PROGRAM}, DPI)
    plt.close(figure)


def drawing_libraries():
    """matplotlib.pyplot and numpy, matplotlib drawing without a display and writing SVG files that repeat.

    Raises ImportError when either is missing."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np

    matplotlib.rcParams.update({
        "svg.hashsalt": PROGRAM,  # fixed element ids, so that two runs write the same SVG
        "svg.fonttype": "path",
        "path.simplify": False,
    })
    return plt, np


def main(argv):
    """The program: argv without the program's name; returns 0, or ends with status 1 (a bad file) or 2 (usage)."""
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Draws the site rates and chain traces written by vantrel-rates under PREFIX: reads "
                    "PREFIX.rates.tsv and PREFIX.chain1.log, PREFIX.chain2.log, ..., writes PREFIX.rates.png, "
                    "PREFIX.rates.svg and PREFIX.trace.png. Needs matplotlib (Debian: python3-matplotlib).",
        epilog="Errors (a missing or malformed file) are printed on standard error with status 1.")
    parser.add_argument("prefix", metavar="PREFIX", help="the output prefix given to vantrel-rates")
    parser.add_argument("--sites", type=parse_sites, metavar="FROM-TO",
                        help="draw only sites FROM to TO (alignment columns, from 1), into PREFIX.rates.FROM-TO.png "
                             "and .svg")
    parser.add_argument("--row-columns", type=positive_integer, default=DEFAULT_ROW_COLUMNS, metavar="N",
                        help="alignment columns per row of the rates figure (default %d)" % DEFAULT_ROW_COLUMNS)
    arguments = parser.parse_args(argv)
    prefix = arguments.prefix

    try:
        plt, np = drawing_libraries()
    except ImportError as error:
        fail("cannot load matplotlib and numpy (%s): install Debian's python3-matplotlib" % error)
    try:
        rows, traces = read_inputs(prefix)
        suffix = "" if arguments.sites is None else ".%d-%d" % arguments.sites
        plot_rates(plt, np, rows, prefix, arguments.sites, arguments.row_columns, suffix)
        plot_traces(plt, traces, prefix)
    except InputError as error:
        fail(str(error))
    return 0
