#!/usr/bin/python3
"""vantrel-plot: draws the site rates and chain traces of a vantrel-rates run (vantrel-plot --help).

The launcher of the module vantrel_plot, which lies beside it (in the build
tree and where it is installed), even when the launcher is reached through a
link.
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the programs
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))

import vantrel_plot  # noqa: E402

if __name__ == "__main__":
    sys.exit(vantrel_plot.main(sys.argv[1:]))
