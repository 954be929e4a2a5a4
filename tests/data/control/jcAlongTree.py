#!/usr/bin/env python3
"""Writes jc6.molphy: 150 nucleotide columns evolved under Jukes-Cantor along
the bundled model tree (examples/modelTree.txt), with gamma rates among sites
(shape 1), from Python's random module with seed 7. Run from this folder."""
import math
import random

TREE = ((("Human", 0.061), ("Mouse", 0.094), 0.052), (("Chicken", 0.138), ("Xenopus", 0.172), 0.046),
        (("Zebrafish", 0.243), ("Drosophila", 0.512), 0.118))
LENGTH = 150
random.seed(7)
rates = [random.gammavariate(1.0, 1.0) for _ in range(LENGTH)]


def evolve(sequence, t):
    out = []
    for base, r in zip(sequence, rates):
        same = 0.25 + 0.75 * math.exp(-4.0 / 3.0 * r * t)
        out.append(base if random.random() < same else random.choice([b for b in "ACGT" if b != base]))
    return "".join(out)


root = "".join(random.choice("ACGT") for _ in range(LENGTH))
leaves = []
for (a, ta), (b, tb), t in TREE:
    inner = evolve(root, t)
    leaves.append((a, evolve(inner, ta)))
    leaves.append((b, evolve(inner, tb)))
with open("jc6.molphy", "w") as f:
    f.write(f"{len(leaves)} {LENGTH}\n")
    for name, seq in leaves:
        f.write(name + "\n")
        for i in range(0, LENGTH, 60):
            f.write(seq[i:i + 60] + "\n")
