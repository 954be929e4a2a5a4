#!/usr/bin/env python3
"""Runs vantrel-rates on one alignment of a batch and writes its outcome.

The outcome file (a header and one row, tab-separated: alignment, file,
status, exit_status, wall_seconds, message) is what the batch workflow
declares as the job's output:

- the run ended with status 0: status is "converged", "not converged" (the
  chains reached --max-steps before the stopping rule held) or "fixed steps"
  (--steps), read from the run's P.log, and message holds the program's
  warnings, if any;
- the run ended with status 1 (a file it cannot read, an alignment it
  refuses, an unknown or wrong-type model): status is "failed" and message
  holds the program's message. Such a failure cannot change when the run is
  repeated, so the job ends with status 0 and is not retried, and the
  collection reports it in batch.tsv beside the other alignments;
- any other end (a signal: SIGTERM from a time limit or scancel, SIGKILL
  from the memory limit; status 1 for want of memory: "not enough memory
  for this run", "out of memory", "could not start a thread"; or any other
  status): no outcome is written and this script ends with the same status,
  so that the job fails and snakemake retries it (with more time and
  memory).

The program's standard output and standard error go to the --log file.
SIGINT and SIGTERM received here are passed on to the program.

Usage: run_rates.py --name NAME --alignment FILE --prefix P --outcome FILE
                    --log FILE -- PROGRAM [OPTION...]
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

HEADER = ["alignment", "file", "status", "exit_status", "wall_seconds", "message"]
# The messages of status 1 that more memory may change (a retry asks for twice as much).
WANT_OF_MEMORY = ("not enough memory for this run", ": out of memory", "could not start a thread")


def field(text):
    """text as one TSV field: blanks for tabs and line ends, runs of blanks as one."""
    return re.sub(r"\s+", " ", text).strip()


def outcome_status(log_path):
    """converged, not converged or fixed steps, from the outcome line of P.log."""
    try:
        with open(log_path, encoding="utf-8", errors="replace") as stream:
            for line in stream:
                if line.startswith("outcome: "):
                    outcome = line[len("outcome: "):].strip()
                    if outcome.startswith("converged"):
                        return "converged"
                    if outcome.startswith("ran the"):
                        return "fixed steps"
                    return "not converged"
    except OSError:
        pass
    return "unknown"


def write_outcome(path, row):
    temporary = path + ".partial"
    with open(temporary, "w", encoding="utf-8") as stream:
        stream.write("\t".join(HEADER) + "\n")
        stream.write("\t".join(field(str(row[name])) for name in HEADER) + "\n")
    os.replace(temporary, path)


def main(argv):
    if "--" not in argv:
        print("usage: run_rates.py --name NAME --alignment FILE --prefix P --outcome FILE --log FILE"
              " -- PROGRAM [OPTION...]", file=sys.stderr)
        return 2
    split = argv.index("--")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--name", "--alignment", "--prefix", "--outcome", "--log"):
        parser.add_argument(option, required=True)
    args = parser.parse_args(argv[:split])
    command = argv[split + 1:] + ["-s", args.alignment, "--prefix", args.prefix]
    if not command or not command[0]:
        print("run_rates.py: no program given after --", file=sys.stderr)
        return 2

    os.makedirs(os.path.dirname(os.path.abspath(args.prefix)), exist_ok=True)
    start = time.monotonic()
    with open(args.log, "w", encoding="utf-8") as log:
        log.write("$ " + " ".join(command) + "\n")
        log.flush()
        try:
            child = subprocess.Popen(command, stdout=log, stderr=subprocess.PIPE)
        except OSError as error:
            print("run_rates.py: cannot run {}: {}".format(command[0], error.strerror), file=sys.stderr)
            return 127

        def forward(signum, frame):
            child.send_signal(signum)

        for signum in (signal.SIGINT, signal.SIGTERM):
            signal.signal(signum, forward)
        errors = child.stderr.read().decode("utf-8", errors="replace")
        status = child.wait()
        log.write(errors)
    seconds = time.monotonic() - start

    # With --quiet, standard error holds only the program's warnings (status 0) or its message (status 1).
    if status == 0:
        state = outcome_status(args.prefix + ".log")
    elif status == 1 and not any(text in errors for text in WANT_OF_MEMORY):
        state = "failed"
    else:
        print("run_rates.py: vantrel-rates on {} ended with {}; no outcome written (see {})".format(
            args.alignment, "signal {}".format(-status) if status < 0 else "status {}".format(status), args.log),
            file=sys.stderr)
        return 128 - status if status < 0 else status
    write_outcome(args.outcome, {"alignment": args.name, "file": args.alignment, "status": state,
                                 "exit_status": status, "wall_seconds": "{:.3f}".format(seconds),
                                 "message": errors})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
