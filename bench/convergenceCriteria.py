#!/usr/bin/env python3
"""The stopping rule of vantrel-rates applied afterwards to any program's samples.

    convergenceCriteria.py [--quiet] [--grid N] [--psrf L] [--ess L]
        [--fraction F] [--cut blocks|exact] mrbayes DIR
    convergenceCriteria.py ... vantrel PREFIX
    convergenceCriteria.py ... at G mrbayes|vantrel DIR|PREFIX
    convergenceCriteria.py report SCRATCH

`mrbayes DIR` reads DIR/data.nex.run1.p, run2.p, ... (one chain per run:
its cold chain's samples); `vantrel PREFIX` reads PREFIX.chain1.log, ... .
Over a grid of generations (every --grid samples of the first chain, 10 by
default) it finds the first G at which the samples up to G, with the first
fraction left out, give PSRF <= 1.01 and an ESS summed over the chains >= 200
for lnL, alpha, TL and every column of a model parameter (r(...), pi(...),
kappa, pinvar). The estimators are those of vantrel-rates
(src/analysis/effectiveSampleSize, src/analysis/scaleReduction): Geyer's
initial monotone sequence on the biased autocovariances, with ESS 0 for a
constant trace and at most n log10 n; the Gelman-Rubin PSRF with the
degrees-of-freedom correction (coda's point estimate). The samples left out
are those before the block start of src/analysis/burninBlocks (--cut
blocks, the default: blocks of 16, then growing by 1.5, the largest start
not above F n), as vantrel-rates leaves them out, or the first floor(F n)
(--cut exact, MrBayes's relburnin). The site-rate agreement of
vantrel-rates' rule has no counterpart in MrBayes's output and is not
judged here.

Prints G, the figures at G and, with the program's time stamps, the wall
time to G; status 0 if the criteria hold somewhere, 1 if not. `at G` prints
the figures on the samples up to G. `report` prints one table row per
program and seed found under SCRATCH (as bench/peersToConvergence.sh lays
it out).
"""

import argparse
import glob
import math
import os
import re
import sys

import numpy as np

PARAMETER = re.compile(r"^(r\(|pi\(|kappa$|pinvar$)")


def read_table(path):
    """Header and rows of a tab-separated trace, skipping comment lines and a
    last line cut short by a running program."""
    header, rows = None, []
    with open(path) as f:
        for line in f:
            if not line.endswith("\n"):
                break
            fields = line.rstrip("\n").split("\t")
            if header is None:
                if fields[0] in ("Gen", "state"):
                    header = fields
                continue
            if len(fields) != len(header):
                break
            try:
                rows.append([float(x) for x in fields])
            except ValueError:
                break
    if header is None:
        raise SystemExit("%s: no header line" % path)
    return header, np.array(rows, dtype=float).reshape(-1, len(header))


def traces(kind, where):
    if kind == "mrbayes":
        paths = sorted(glob.glob(os.path.join(where, "*.run[0-9]*.p")))
    else:
        paths = sorted(glob.glob(where + ".chain[0-9]*.log"), key=lambda p: int(re.findall(r"chain(\d+)\.log$", p)[0]))
    if len(paths) < 2:
        raise SystemExit("%s: fewer than two chains' traces" % where)
    chains = []
    names = None
    for path in paths:
        header, table = read_table(path)
        rename = {"Gen": "state", "LnL": "lnL"}
        header = [rename.get(h, h) for h in header]
        keep = ["state", "lnL", "alpha", "TL"] + [h for h in header if PARAMETER.match(h)]
        if names is None:
            names = keep
        chains.append(table[:, [header.index(h) for h in keep]])
    n = min(len(c) for c in chains)
    return names, [c[:n] for c in chains]


def block_start(samples, fraction):
    """burninBlocks::retainedStart."""
    if fraction == 0.0:
        return 0
    cut = fraction * samples
    b = 0
    while True:
        nxt = max(b + 16, int(math.floor(1.5 * b)))
        if nxt > cut:
            return b
        b = nxt


def ess(x):
    n = len(x)
    if n == 0 or np.all(x == x[0]):
        return 0.0
    c = x - x.mean()
    size = 1 << (2 * n - 1).bit_length()
    f = np.fft.rfft(c, size)
    acov = np.fft.irfft(f * np.conj(f), size)[:n] / n
    gamma0 = acov[0]
    pairs = acov[0:n - 1:2][: n // 2] + acov[1:n:2][: n // 2]
    pairs = pairs[: n // 2]
    nonpositive = np.nonzero(pairs <= 0.0)[0]
    if len(nonpositive):
        pairs = pairs[: nonpositive[0]]
    pairs = np.minimum.accumulate(pairs)
    sigma2 = -gamma0 + 2.0 * pairs.sum()
    bound = n * math.log10(n)
    value = n * gamma0 / sigma2 if sigma2 > 0 else bound
    return value if value < bound else bound


def psrf(chains):
    m, n = len(chains), len(chains[0])
    means = np.array([c.mean() for c in chains])
    variances = np.array([c.var(ddof=1) for c in chains])
    w = variances.mean()
    b = n * means.var(ddof=1)
    if w == 0.0:
        return math.inf if b > 0 else math.nan
    mu = means.mean()

    def cov(x, y):
        return float(((x - x.mean()) * (y - y.mean())).sum() / (len(x) - 1))

    var_w = cov(variances, variances) / m
    var_b = 2.0 * b * b / (m - 1.0)
    cov_wb = (n / m) * (cov(variances, means * means) - 2.0 * mu * cov(variances, means))
    inflation = 1.0 + 1.0 / m
    v = (n - 1.0) * w / n + inflation * b / n
    var_v = ((n - 1.0) ** 2 * var_w + inflation ** 2 * var_b + 2.0 * (n - 1.0) * inflation * cov_wb) / (n * n)
    adjust = (2.0 * v * v / var_v + 3.0) / (2.0 * v * v / var_v + 1.0) if var_v > 0 else 1.0
    return math.sqrt(adjust * ((n - 1.0) / n + inflation * (b / w) / n))


def figures(names, chains, samples, args):
    start = block_start(samples, args.fraction) if args.cut == "blocks" else int(math.floor(args.fraction * samples))
    result = []
    passed = True
    for k, name in enumerate(names[1:], start=1):
        kept = [c[start:samples, k] for c in chains]
        r = psrf(kept) if samples - start >= 2 else math.nan
        if not (r <= args.psrf):
            passed = False
        result.append([name, None, r])
    if passed:  # the ESS only where every PSRF passes: it costs more
        for k, row in enumerate(result, start=1):
            row[1] = sum(ess(c[start:samples, k]) for c in chains)
            if not (row[1] >= args.ess):
                passed = False
    return passed, start, result


def describe(result):
    return "  ".join("%s ESS %s PSRF %.4f" % (name, "-" if e is None else "%.1f" % e, r) for name, e, r in result)


def first_passing(kind, where, args):
    names, chains = traces(kind, where)
    n = len(chains[0])
    for samples in range(max(2, args.grid), n + 1, args.grid):
        passed, start, result = figures(names, chains, samples, args)
        if passed:
            return names, chains, samples, start, result
    return names, chains, None, None, figures(names, chains, n, args)[2]


def stamped_times(path, pattern):
    """(time, count) pairs from a time-stamped progress file."""
    pairs = []
    if not os.path.exists(path):
        return pairs
    with open(path, errors="replace") as f:
        for line in f:
            m = pattern.match(line)
            if m:
                pairs.append((float(m.group(1)), int(m.group(2))))
    return pairs


MRBAYES_LINE = re.compile(r"^(\d+\.\d+)\s+(\d+) -- ")
VANTREL_LINE = re.compile(r"^(\d+\.\d+) (?:burn-in|sampling)  step (\d+) ")
ELAPSED = re.compile(r"  elapsed ([0-9:]+)  ")


def vantrel_elapsed(path):
    """(step, seconds) from the progress lines' own elapsed field: the time
    since the chains' progress started (after the starting tree)."""
    pairs = []
    if not os.path.exists(path):
        return pairs
    with open(path, errors="replace") as f:
        for line in f:
            m, e = VANTREL_LINE.match(line), ELAPSED.search(line)
            if m and e:
                seconds = 0
                for part in e.group(1).split(":"):
                    seconds = seconds * 60 + int(part)
                pairs.append((int(m.group(2)), seconds))
    return pairs


def seconds_to(pairs, start, target):
    for t, count in pairs:
        if count >= target:
            return t - start
    return None


def asdsf_at(stdout, generation):
    last = None
    with open(stdout, errors="replace") as f:
        current = None
        for line in f:
            m = MRBAYES_LINE.match(line)
            if m:
                current = int(m.group(2))
            m = re.search(r"Average standard deviation of split frequencies: ([0-9.]+)", line)
            if m and current is not None and current >= generation:
                return current, float(m.group(1))
            if m:
                last = (current, float(m.group(1)))
    return last


def read_number(path):
    with open(path) as f:
        return float(f.read().split()[0])


def judge(kind, where, args, out=sys.stdout):
    names, chains, samples, start, result = first_passing(kind, where, args)
    total = len(chains[0])
    last = int(chains[0][total - 1, 0])
    if samples is None:
        if not args.quiet:
            print("%s: the criteria do not hold up to %d (%d samples per chain); at the end: %s"
                  % (where, last, total, describe(result)), file=out)
        return None
    g = int(chains[0][samples - 1, 0])
    if not args.quiet:
        print("%s: G = %d (%d samples per chain, the first %d left out); %s" % (where, g, samples, start, describe(result)),
              file=out)
    return g, samples, start, result, last


def report(scratch, args):
    rows = []
    for kind, sub in (("mrbayes", "mrbayes"),):
        d = os.path.join(scratch, sub)
        if not os.path.exists(os.path.join(d, "start.txt")) or not glob.glob(os.path.join(d, "*.run2.p")):
            continue
        found = judge("mrbayes", d, args, open(os.devnull, "w"))
        start = read_number(os.path.join(d, "start.txt"))
        pairs = stamped_times(os.path.join(d, "stdout.txt"), MRBAYES_LINE)
        end = pairs[-1][0] - start if pairs else None
        lastGen = pairs[-1][1] if pairs else None
        if found:
            g, samples, _, result, _ = found
            wall = seconds_to(pairs, start, g)
            asdsf = asdsf_at(os.path.join(d, "stdout.txt"), g)
            rows.append(("MrBayes", "-", g, wall, "ASDSF %.4f at %d" % (asdsf[1], asdsf[0]) if asdsf else "-",
                         describe(result)))
        else:
            asdsf = asdsf_at(os.path.join(d, "stdout.txt"), 1 << 62)
            rows.append(("MrBayes", "-", "not by %s" % lastGen, end,
                         "ASDSF %.4f at %d" % (asdsf[1], asdsf[0]) if asdsf else "-", "-"))
    d = os.path.join(scratch, "iqtree")
    if os.path.exists(os.path.join(d, "time.txt")):
        with open(os.path.join(d, "time.txt")) as f:
            wall = next((l.split(": ")[-1].strip() for l in f if "Elapsed (wall clock)" in l), "-")
        parts = [float(x) for x in wall.split(":")]
        seconds = 0.0
        for p in parts:
            seconds = seconds * 60 + p
        rows.append(("IQ-TREE", "-", "-", seconds, "search and -wsr", "-"))
    for d in sorted(glob.glob(os.path.join(scratch, "vantrel-*"))):
        seed = d.rsplit("-", 1)[1]
        prefix = os.path.join(d, "out")
        if not glob.glob(prefix + ".chain2.log"):
            continue
        # judged where the program judges: at the end of every block of
        # 1000 steps
        names, chains = traces("vantrel", prefix)
        thin = int(chains[0][1, 0] - chains[0][0, 0]) if len(chains[0]) > 1 else 10
        blockArgs = argparse.Namespace(**vars(args))
        blockArgs.grid = max(1, 1000 // thin)
        found = judge("vantrel", prefix, blockArgs, open(os.devnull, "w"))
        start = read_number(os.path.join(d, "start.txt"))
        end = read_number(os.path.join(d, "end.txt")) - start if os.path.exists(os.path.join(d, "end.txt")) else None
        outcome = "-"
        if os.path.exists(prefix + ".log"):
            with open(prefix + ".log") as f:
                outcome = next((l.strip() for l in f if l.startswith("outcome:")), "-")
        elapsed = vantrel_elapsed(os.path.join(d, "progress.txt"))
        if found:
            g, samples, _, result, _ = found
            # The whole run less the chains' time after step G, by the
            # program's own clock (immune to buffering of the time stamps).
            at_g = next((t for step, t in elapsed if step >= g), None)
            wall = end - (elapsed[-1][1] - at_g) if end is not None and at_g is not None else None
            rows.append(("vantrel-rates", seed, g, wall, outcome + "; whole run %.0f s" % end if end else outcome,
                         describe(result)))
        else:
            rows.append(("vantrel-rates", seed, "no", end, outcome, "-"))
    for r in rows:
        print("\t".join("%.0f" % x if isinstance(x, float) else str(x) for x in r))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--quiet", action="store_true")
    p.add_argument("--grid", type=int, default=10)
    p.add_argument("--psrf", type=float, default=1.01)
    p.add_argument("--ess", type=float, default=200.0)
    p.add_argument("--fraction", type=float, default=0.25)
    p.add_argument("--cut", choices=("blocks", "exact"), default="blocks")
    p.add_argument("words", nargs="+")
    args = p.parse_args()
    w = args.words
    if w[0] == "report" and len(w) == 2:
        report(w[1], args)
        return 0
    if w[0] == "at" and len(w) == 4:
        names, chains = traces(w[2], w[3])
        g = int(w[1])
        samples = int(np.searchsorted(chains[0][:, 0], g, side="right"))
        args.ess = -1.0  # the ESS always
        args.psrf = math.inf
        _, start, result = figures(names, chains, samples, args)
        print("%d samples per chain up to %d, from %d on: %s" % (samples, g, start, describe(result)))
        return 0
    if w[0] in ("mrbayes", "vantrel") and len(w) == 2:
        return 0 if judge(w[0], w[1], args) else 1
    p.error("expected: mrbayes DIR | vantrel PREFIX | at G KIND WHERE | report SCRATCH")


if __name__ == "__main__":
    sys.exit(main())
