#!/usr/bin/env python3
"""Effective sample size of the log-likelihood in the trace files of MCMC runs.

usage: lnlEss.py [--column NAME] [--state NAME] [--upto STATE] [--burnin FRACTION] run1 [run2 ...]

Reads the column NAME (default LnL) of each tab-separated trace: MrBayes's .p
files (state column Gen) or the chain logs of vantrel-rates (--column lnL
--state state); lines before the header are skipped. It keeps the samples up
to STATE when given, drops the first FRACTION of them as burn-in (default
0.25, MrBayes's own relburnin), and prints per run and pooled the ESS,
estimated as n / (1 + 2 * sum of autocorrelations) with the sum cut by
Geyer's initial positive sequence (pairs of lags summed while positive).
Output: one line, "generations=G samples=N ess=E1,E2,... pooled=E min=E".
"""
import argparse


def ess(values):
    n = len(values)
    if n < 4:
        return float(n)
    mean = sum(values) / n
    centred = [v - mean for v in values]
    var = sum(c * c for c in centred) / n
    if var == 0:
        return float(n)

    def rho(lag):
        return sum(centred[i] * centred[i + lag] for i in range(n - lag)) / (n * var)

    total = 0.0
    lag = 1
    while lag + 1 < n:
        pair = rho(lag) + rho(lag + 1)
        if pair <= 0:
            break
        total += pair
        lag += 2
    return n / (1.0 + 2.0 * total)


def trace_column(path, column, state, upto):
    header, values, generations = None, [], 0
    with open(path) as stream:
        for line in stream:
            fields = line.rstrip("\n").split("\t")
            if header is None:
                if column in fields and state in fields:
                    header = fields
                continue
            if len(fields) != len(header):
                continue
            gen = int(float(fields[header.index(state)]))
            if upto is not None and gen > upto:
                break
            generations = gen
            values.append(float(fields[header.index(column)]))
    if header is None:
        raise SystemExit("%s: no header with the columns %s and %s" % (path, state, column))
    return values, generations


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--column", default="LnL")
    parser.add_argument("--state", default="Gen")
    parser.add_argument("--upto", type=int)
    parser.add_argument("--burnin", type=float, default=0.25)
    parser.add_argument("runs", nargs="+")
    arguments = parser.parse_args()
    estimates, samples, generations = [], 0, 0
    for path in arguments.runs:
        values, generations = trace_column(path, arguments.column, arguments.state, arguments.upto)
        kept = values[int(len(values) * arguments.burnin):]
        samples += len(kept)
        estimates.append(ess(kept))
    print("generations=%d samples=%d ess=%s pooled=%.0f min=%.0f" % (
        generations, samples, ",".join("%.0f" % e for e in estimates), sum(estimates), min(estimates)))


if __name__ == "__main__":
    main()
