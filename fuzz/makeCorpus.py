#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Seeds are the test fixtures (files written by real tools, see the README.md
files under tests/data), the bundled example and small hand-made texts for
the rules and edge cases of each reader. Run from anywhere:
    python3 fuzz/makeCorpus.py
"""
import pathlib
import re
import shutil

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "tests" / "data"
OUT = ROOT / "fuzz" / "corpus"
LIMIT = 4096  # seeds stay small; longer files are cut to their head


def put(target, name, content, limit=LIMIT):
    if isinstance(content, str):
        content = content.encode()
    folder = OUT / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(content[:limit])


def fixture(target, relative, name=None):
    path = DATA / relative
    put(target, name or path.name, path.read_bytes())


def variants(target, stem, text):
    """The text, with DOS line ends, and cut in the middle."""
    put(target, stem, text)
    put(target, stem + "_crlf", text.replace("\n", "\r\n"))
    put(target, stem + "_cut", text[: len(text) // 2])


if OUT.exists():
    shutil.rmtree(OUT)

# Newick trees.
for f in ["trees/sim12_neighbor.tree", "trees/stewart6_iqtree.tree", "trees/stewart6_iqtree_ufboot.tree",
          "trees/sim12_fasttree.tree", "trees/sim12_fasttree_nosupport.tree", "reference/brown5.tree",
          "reference/t12.tree", "reference/stewart6.tree", "simulation/stewart6_jtt_seed2_iqtree.tree"]:
    fixture("newick", f)
put("newick", "example_modelTree.txt", (ROOT / "examples" / "modelTree.txt").read_bytes())
for i, text in enumerate([
    "((A:0.1,B:0.2):0.05,D:0.3);", "{A,B,(D,E)};", "(A,B};", "(A,B)root:0.7;", "((A,B)x,D);",
    "(((A,B)x,D),E);", "((A,B):1E-3,D);", "((A,B):1e-3,D);", "A:0.1;", "(A:,B);", "(A,B);(C,D,E);",
    "((A,B),(D,E));", "(Homo sapiens:0.1,\n Pan\ttroglodytes:0.2,Gorilla:0.3);\n", "(A);", "();", "(,,);",
    "((((((((A))))))));", "(A:1e-400,B:1e400,C:-0.5);", "(A:1e+2,B:2e,C:.5e-1);", "(A,B", "", ";",
]):
    put("newick", "case%02d" % i, text)

# Users' trees: the Newick seeds, and NEXUS trees written by MrBayes.
for f in ["trees/sim12_fasttree.tree", "trees/stewart6_iqtree_ufboot.tree", "trees/stewart6_iqtree_alrt_ufboot.tree",
          "trees/primates_mrbayes.con.tre", "trees/primates_mrbayes_simple.con.tre", "trees/primates_mrbayes.t"]:
    fixture("userTree", f)
for i, text in enumerate([
    "(A,B,(C,D));", "(A:0.1,B:0.2,(C:0.3,D:0.4)'clade one':0.5)root;", "[&R] ('A b':1e-1,B[&x=1]:0.2,(C,'D''s'))95/100;",
    "#NEXUS\nbegin trees; translate 1 'Homo sapiens', 2 Pan, 3 Gorilla;\ntree * best = [&U] (1:1,2:2,3:3);\nend;\n",
    "#NEXUS\nbegin trees;\nend;\n", "(A,B,A);", "(A,'',C);", "(A);", "(A,B,C) [unclosed", "(A:x,B,C);", "((A,B,C));",
    "(A,B,C)'unclosed", "#NEXUS\nbegin trees; translate 1 A, 2;\ntree t = (1,2,3);\nend;",
]):
    put("userTree", "case%02d" % i, text)

# Tree walks: the Newick seeds, and deep trees in the expanded form of the
# walk targets (count, head, open, middle, close and tail between NUL bytes).
walk_seeds = {path.name: path.read_bytes() for path in sorted((OUT / "newick").iterdir())}
for name, pieces in [
    ("deep100000", ["100000", "(Mouse:0.1,Chicken:0.1,", "(", "Human:0.1", "):0", ");"]),
    ("caterpillar50000", ["50000", "(", "(L:0.01,", "R:0.01", "):0.01", ",Out:0.1);"]),
    ("deep_unnamed", ["20000", "(A,B,", "(", "C", ")", ");"]),
    ("deep_too_large", ["999999999", "(A:0.1,B:0.1,", "(", "C:0.1", "):0.1", ");"]),
    ("deep_unclosed", ["30000", "(A:0.1,B:0.1,", "(", "C:0.1", "", ");"]),
]:
    walk_seeds[name] = b"\0".join(piece.encode() for piece in pieces)
for target in ["walkSimulate", "walkCopy", "walkWrite", "walkNJ"]:
    for name, content in walk_seeds.items():
        put(target, name, content)

# Alignments.
mase_files = ["sequences/nuc4_seqret.mase", "sequences/prot5_seqret.mase", "simulation/stewart6_jtt_seed2.mase"]
clustal_files = ["sequences/prot5_clustalo.aln", "sequences/prot5_mafft.aln", "sequences/prot5_seqret.aln",
                 "sequences/prot5_clustalo_resno.aln", "sequences/nuc4_clustalo.aln"]
fasta_files = ["sequences/prot5_mafft.fa", "sequences/prot5_input.fa", "sequences/prot5_clustalo.fa",
               "sequences/nuc4_input.fa", "sequences/nuc4_clustalo.fa"]
phylip_files = ["sequences/nuc4_seqret_sequential.phy", "sequences/prot5_seqret.phy",
                "sequences/prot5_seqret_sequential.phy", "sequences/nuc4_seqret.phy", "sequences/prot5_clustalo.phy",
                "sequences/nuc4_clustalo.phy", "trees/stewart6.phy", "trees/sim12_wag.phy"]
for f in mase_files:
    fixture("mase", f)
for f in clustal_files:
    fixture("clustal", f)
for f in fasta_files:
    fixture("fasta", f)
for f in phylip_files:
    fixture("phylip", f)
nexus_files = ["sequences/nuc4_seqret.nex", "sequences/nuc4_seqret_sequential.nex",
               "sequences/nuc4_mrbayes_interleaved.nex", "sequences/prot5_seqret.nex",
               "sequences/avian_ovomucoids_mrbayes.nex"]
for f in mase_files + clustal_files + fasta_files + phylip_files + nexus_files:
    fixture("alignmentInput", f)
for i, text in enumerate([
    "2 2\nA\nCC\nGG\nTT\n", "3 6\nAlpha one\nACDEF\nG\nBeta\nACDEFG\nGamma\nACD\nEFG\n", ">a\nACGU\n>b\nACGU\n>c\nAC-U\n",
    ">a\n-AC--G\n>b\n-AC-TG\n>c\n_GC--G\n", ">a\nRYKM\n>b\nSWDH\n>c\nVBRY\n", ">a\nAC\n>a\nAC\n>c\nAC\n",
    "#NEXUS\nbegin data; dimensions ntax=3 nchar=8;\nformat datatype=dna gap=- missing=? matchchar=.;\nmatrix\n"
    "a ACGT{AG}(CT)?-\nb ..gtNRYK\nc ACGT{ACGT}{ACG}{GT}{CGT}\n;\nend;\n",
    "#NEXUS\nbegin data; dimensions ntax=2 nchar=2;\nformat datatype=standard;\nmatrix\na 01\nb 10\n;\nend;\n",
    "#NEXUS\nbegin data; dimensions ntax=3 nchar=3;\nformat datatype=protein interleave;\nmatrix\na M\nb M\nc M\n"
    "a KV\nb KV\nc KV\n;\nend;\n", "MSF: 10\n", "",
]):
    put("alignmentInput", "case%02d" % i, text)

variants("mase", "hand", ";;header\n;;second\n;remark one\nAlpha\nACDEF 10\nGHIKL 20\n;\nBeta\nACDEFGHIKL\n;r\n;r2\nGamma\n"
         "AC-EF\n\nGHIK*\n")
for i, text in enumerate([";\nA\nAC\n;\nB\n", ";only a remark\n", "no remark\nAC\n", ";;\n;;\n", ";\n\nname\n\nACGT\n",
                          ";\nA\nAC\tGT\n;\nB\nACGT\n"]):
    put("mase", "case%02d" % i, text)

variants("clustal", "hand", "CLUSTAL W (1.83) multiple sequence alignment\n\nAlpha      ACDEFGHIKL\nBeta       ACDEF-HIKL\n"
         "           ***** ****\n\nAlpha      MNPQ\nBeta       MNPQ\n")
for i, text in enumerate(["MSF: 10\n", "clustal\n", "Clustal\nA AC\nB\nA GT\nB ACGT\n", "clustaX\nA AC\n",
                          "CLUSTAL\nA AC 2\nB AC 2\n", "clustal\n \n  \n"]):
    put("clustal", "case%02d" % i, text)

variants("fasta", "hand", ">Alpha one\nACDEF GHIKL\n\n>Beta\nACDEF\nGHIKL\n>Gamma\nAC-EF*HIKL\n")
for i, text in enumerate([">A\n", ">A\nAC\n>B\n", "AC\n>A\nAC\n", "\n\n>A\nA C G T\n>B\nACGT\n", ">\nACGT\n", ">A\nAC\tGT\n"]):
    put("fasta", "case%02d" % i, text)

variants("molphy", "hand", "3 20\nAlpha\nACDEFGHIKL\nMNPQRSTVWY\n\nBeta\nACDEFGHIKLMNPQRSTVWY\nGamma\nACDEF-HIKL\nMNPQRSTVWY\n")
for i, text in enumerate(["2 4\nA\nACGT\nB\nACGT\n", "x 4\n", "2\n", "2 4\nA\nAC\n", "1 0\nA\n", "2 4\nA\nAC GT\nB\nACGT\n",
                          "99999999999999999999 1\nA\nA\n", "2 3\nA\nACGTACGT\nB\nACG\n"]):
    put("molphy", "case%02d" % i, text)

variants("phylip", "hand", "3 20\nAlpha      ACDEFGHIKL\nBeta       ACDEF-HIKL\nGamma      ACDEFGHIKL\n\nMNPQRSTVWY\n"
         "MNPQRSTVWY\nMNPQRSTVWY\n\nAAAA\nCCCC\n")
for i, text in enumerate(["0 5\n", "2\n", "x\n", "2 4\nA ACGT\nB ACGT\n", "2 4\nA AC\nB AC\nGT\nGT\n",
                          "1 4\nAveryveryverylongname ACGT\n", "3 2\nA AC\n", "2 99999999999999\nA A\nB A\n", "2 4\nA\tACGT\nB ACGT\n"]):
    put("phylip", "case%02d" % i, text)

# Lines at the reader's limit of 10000 characters and one past it.
put("fasta", "line10000", ">A\n" + "A" * 10000 + "\n>B\n" + "A" * 10000 + "\n", limit=None)
put("phylip", "line10001", "2 10000\nA " + "C" * 9999 + "\nB " + "C" * 10000 + "\n", limit=None)

# Rates-distribution files.
put("ratesDistribution", "example_500", (ROOT / "examples" / "Rates" / "500_SH2_34_forSimulationBayes.txt").read_bytes())
for f in ["reference/stewart6_jones_a1_K16_rates.txt", "reference/sim12_wag_jones_a1_K16_system_rates.txt"]:
    fixture("ratesDistribution", f)
variants("ratesDistribution", "written",
         "# the date is Thu Nov 17 10:00:00 2005\n\n# rates were created with SimulateRates\n1\t0.5\n2\t1.5\n3\t1\n"
         "# Average = 1\n# Standard Deviation = 0.5\n")
for i, text in enumerate(["#c\n1\t0.5\n2\t1.5\tx\n3\n", "#only comments\n", "", "1\t2\t3\n", "a\tb\tc\n",
                          "1\t1e5\n2\t1e-5\n3\t-2\n", "1\t\n\t\t\n", "1\t1e999999999999\n", "1\t0.5\t\n"]):
    put("ratesDistribution", "case%02d" % i, text)

# Amino-acid matrix texts: the five compiled-in texts.
holder = (ROOT / "src" / "models" / "datMatrixHolder.cpp").read_text()
for match in re.finditer(r'constexpr char (\w+)Text\[\] = R"dat\((.*?)\)dat"', holder, re.S):
    put("datMatrix", match.group(1) + ".dat", match.group(2))
numbers = " ".join(str(0.5 + k % 7) for k in range(190)) + "\n" + " ".join(["0.05"] * 20) + "\n"
put("datMatrix", "synthetic", numbers)
put("datMatrix", "synthetic_short", numbers[: len(numbers) // 2])
put("datMatrix", "synthetic_trailer", numbers + "A R N D\nreference text\n")
put("datMatrix", "synthetic_words", "x " + numbers)
put("datMatrix", "synthetic_odd", numbers.replace("0.5", "inf", 1).replace("1.5", "nan", 1).replace("2.5", "1e400", 1))

# Command lines: words separated by NUL characters.
for i, words in enumerate([
    [], ["-h"], ["-?"], ["-x"], ["-t"], ["-Mn"], ["-mn", "-Mw"], ["-Qmo"], ["-qmO"], ["-Qphylip"], ["-Qz"],
    ["-o", "out"], ["-o", "A", "-o", "B"], ["-B", "12abc"], ["-B", "abc"], ["-D", "-J", "-R", "-d", "-j", "-r"],
    ["-u", "5"], ["-P", "-G"], ["-s", "aln.phy", "-Qp", "-t", "tree.txt", "-N", "2", "-K", "4", "-B", "100", "-I", "1000"],
    ["-M"], ["-M", ""], ["-E", "-1"], ["-C", "0"], ["-N", "99999999999999999999"], ["plain", "words", "-Ma"],
    ["--", "-h"], ["-"], ["-aHuman", "-vx", "-l", "log.txt"],
]):
    put("options", "case%02d" % i, b"\0".join(w.encode() for w in words))

for target in sorted(p.name for p in OUT.iterdir()):
    print(target, len(list((OUT / target).iterdir())))
