#!/usr/bin/env python3
"""Posterior summaries of MCMC traces in Tracer's layout (MrBayes's .p files,
vantrel-rates's chain logs): for every column asked, the mean over all runs,
the standard deviation, the Monte Carlo standard error by batch means and
the effective sample size it implies. A discrete column given as NAME=VALUE
(e.g. model=JTT or aamodel=1) is summarised as the indicator of that value,
so its mean is the posterior probability of the value; NAME=VALUE@V1/V2/...
counts only the samples whose value is one of V1, V2, ... (the probability
of VALUE given that the value is among them). Any column followed by
|OTHER=V1/V2/... counts only the samples whose column OTHER holds one of
V1, V2, ... (e.g. TL|aamodel=1/5: the tree length given that the matrix is
one of those two).

usage: traceSummary.py BURN-IN-FRACTION COLUMNS FILE [FILE ...]
  COLUMNS: comma-separated column names, each optionally NAME=VALUE.
Prints one tab-separated line per column: name, mean, sd, mcse, ess, runs,
samples per run (after the burn-in).

Batch means: each run's samples after the burn-in are cut into
floor(sqrt(n)) batches of equal length; the run's MCSE is the standard
deviation of the batch means over sqrt(batches); the runs' means are
averaged, and their MCSEs combined as sqrt(sum mcse^2) / runs.
"""
import math
import sys


def read_trace(path):
    rows, header = [], None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("[") or line.startswith("#"):
                continue
            fields = line.split("\t")
            if header is None:
                header = fields
                continue
            if len(fields) == len(header):
                rows.append(fields)
    return header, rows


def batch_mcse(values):
    n = len(values)
    batches = max(2, int(math.isqrt(n)))
    size = n // batches
    means = [sum(values[b * size:(b + 1) * size]) / size for b in range(batches)]
    grand = sum(means) / batches
    var = sum((m - grand) ** 2 for m in means) / (batches - 1)
    return math.sqrt(var / batches)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    burn = float(sys.argv[1])
    columns = sys.argv[2].split(",")
    traces = [read_trace(p) for p in sys.argv[3:]]
    for col in columns:
        col_asked = col
        col, _, condition = col.partition("|")
        given, _, allowed = condition.partition("=")
        allowed = set(allowed.split("/"))
        name, _, value = col.partition("=")
        value, _, among = value.partition("@")
        among = set(among.split("/")) if among else None
        per_run, all_values = [], []
        for path, (header, rows) in zip(sys.argv[3:], traces):
            if name not in header:
                sys.exit(f"{path}: no column {name}")
            i = header.index(name)
            if given:
                if given not in header:
                    sys.exit(f"{path}: no column {given}")
                g = header.index(given)
                # The burn-in is the run's, before the samples are chosen.
                rows = [r for r in rows[int(burn * len(rows)):] if r[g] in allowed]
            if value:
                v = [1.0 if r[i] == value else 0.0 for r in rows if among is None or r[i] in among]
            else:
                v = [float(r[i]) for r in rows]
            if not given:
                v = v[int(burn * len(v)):]
            per_run.append(v)
            all_values.extend(v)
        runs = len(per_run)
        mean = sum(sum(v) / len(v) for v in per_run) / runs
        n = len(all_values)
        sd = math.sqrt(sum((x - mean) ** 2 for x in all_values) / (n - 1))
        mcse = math.sqrt(sum(batch_mcse(v) ** 2 for v in per_run)) / runs
        ess = (sd / mcse) ** 2 if mcse > 0 else float("inf")
        print(f"{col_asked}\t{mean:.6g}\t{sd:.6g}\t{mcse:.4g}\t{ess:.0f}\t{runs}\t{len(per_run[0])}")


if __name__ == "__main__":
    main()
