# The rates of many alignments: vantrel-rates on every alignment of a folder
# or a list, then one table and one figure of them all.
#
#   snakemake -s workflow/batch.smk --cores 8 --config alignments=my/folder
#   scripts/run-batch.sh my/folder                    (the same, building first)
#   snakemake -s workflow/batch.smk --profile workflow/profiles/slurm --config alignments=my/folder
#
# One job per alignment runs vantrel-rates with the options of the config
# on `threads` cores into its own prefix <results>/<file name>/<file name>
# and declares the run's outcome.tsv (workflow/scripts/run_rates.py) as its
# output. An alignment the program refuses (status 1: a bad file, a model of
# the wrong type) is not retried and does not stop the others: it is a row
# of batch.tsv with its message. A run that is killed (out of time or
# memory) is retried once with twice the time and memory. Then the
# collection writes <results>/batch.tsv and batch.png. The config is checked
# against schemas/batch.schema.yaml, and every alignment file for existence,
# before any job runs.

import os
import shlex
import sys

from snakemake.exceptions import WorkflowError

sys.path.insert(0, os.path.join(workflow.basedir, "scripts"))
import config_check  # noqa: E402

configfile: os.path.join(workflow.basedir, "batch.yaml")
config_check.check(config, os.path.join(workflow.basedir, "schemas", "batch.schema.yaml"))

if config.get("no_trees") and config.get("tree_thin") is not None:
    raise WorkflowError("config keys tree_thin and no_trees: no trees file has no thinning; give one of the two")

RESULTS = config["results"]
RESOURCES = config.get("resources", {})
PYTHON = config.get("python") or sys.executable


def alignment_files(source):
    """The alignment files of the config key alignments, in order."""
    if isinstance(source, list):
        files = list(source)
    elif os.path.isdir(source):
        extensions = [e.lower() for e in config.get("extensions", [])]
        files = sorted(
            os.path.join(source, name)
            for name in os.listdir(source)
            if not name.startswith(".")
            and os.path.isfile(os.path.join(source, name))
            and (not extensions or any(name.lower().endswith(e) for e in extensions))
        )
        if not files:
            raise WorkflowError("config key alignments: the folder {} holds no alignment file (no file ending in {})"
                                .format(source, ", ".join(config.get("extensions", []))))
    elif os.path.isfile(source):
        files = []
        with open(source, encoding="utf-8", errors="replace") as listing:
            for line in listing:
                line = line.strip()
                if line and not line.startswith("#"):
                    files.append(line)
        if not files:
            raise WorkflowError("config key alignments: the list {} names no file".format(source))
    else:
        raise WorkflowError("config key alignments: no such folder or file: {} (paths are relative to the folder"
                            " snakemake runs in, {})".format(source, os.getcwd()))
    missing = [path for path in files if not os.path.isfile(path)]
    if missing:
        raise WorkflowError("config key alignments: no such file: " + ", ".join(missing[:10])
                            + (" and {} more".format(len(missing) - 10) if len(missing) > 10 else ""))
    names = {}
    for path in files:
        names.setdefault(os.path.basename(path), []).append(path)
    twice = [paths for paths in names.values() if len(paths) > 1]
    if twice:
        raise WorkflowError("config key alignments: two alignments have the same file name (each run is named"
                            " after it): " + "; ".join(", ".join(paths) for paths in twice))
    return files


ALIGNMENTS = {os.path.basename(path): path for path in alignment_files(config["alignments"])}
NAMES = list(ALIGNMENTS)


def rates_options():
    """The options of every vantrel-rates run, shell-quoted (-s, --prefix and --threads apart)."""
    options = ["--chains", config["chains"], "--seed", config["seed"], "--categories", config["categories"],
               "--burnin", config["burnin"], "--thin", config["thin"], "--max-steps", config["max_steps"]]
    for key, option in (("model", "-m"), ("format", "--format"), ("type", "--type"),
                        ("screen_categories", "--screen-categories"), ("steps", "--steps"),
                        ("branch_prior", "--branch-prior"), ("alpha_prior", "--alpha-prior"), ("start", "--start"),
                        ("burnin_fraction", "--burnin-fraction"), ("tree_thin", "--tree-thin")):
        if config.get(key) is not None:
            options += [option, config[key]]
    if config.get("no_trees"):
        options.append("--no-trees")
    return " ".join(shlex.quote(str(option)) for option in options + ["--redo", "--quiet"])


wildcard_constraints:
    name="[^/]+",

# Light rules run where snakemake runs, never as cluster jobs.
localrules: all, collect


rule all:
    input:
        RESULTS + "/batch.tsv",
        RESULTS + "/batch.png",


rule rates:
    input:
        alignment=lambda w: ALIGNMENTS[w.name],
    output:
        outcome=RESULTS + "/{name}/outcome.tsv",
    log:
        RESULTS + "/{name}/run.log",
    params:
        python=PYTHON,
        runner=os.path.join(workflow.basedir, "scripts", "run_rates.py"),
        executable=config["executable"],
        prefix=lambda w: os.path.join(RESULTS, w.name, w.name),
        options=rates_options(),
    threads: config["threads"]
    retries: 1
    group: "alignments"
    resources:
        mem_mb=lambda w, attempt: RESOURCES.get("mem_mb", 2000) * attempt,
        runtime=lambda w, attempt: RESOURCES.get("runtime", 60) * attempt,
    shell:
        # --option=VALUE: a file name that begins with "-" stays the option's value.
        "{params.python:q} {params.runner:q} --name={wildcards.name:q} --alignment={input.alignment:q}"
        " --prefix={params.prefix:q} --outcome={output.outcome:q} --log={log:q}"
        " -- {params.executable:q} {params.options} --threads {threads}"


rule collect:
    input:
        outcomes=expand(RESULTS + "/{name}/outcome.tsv", name=NAMES),
    output:
        table=RESULTS + "/batch.tsv",
        png=RESULTS + "/batch.png",
    params:
        python=PYTHON,
        script=os.path.join(workflow.basedir, "scripts", "aggregate_batch.py"),
    shell:
        "{params.python:q} {params.script:q} --table {output.table:q} --png {output.png:q} {input.outcomes:q}"
