#!/usr/bin/env bash
# Log-likelihoods of the nucleotide models and of LG+F on fixed trees with
# fixed parameters, computed by PAML 4.9j (baseml, codeml) and IQ-TREE 2.0.7,
# printed as the rows of modelValues.tsv. Run from anywhere:
#   tests/data/reference/modelPeers.sh > modelValues.tsv
# Needs baseml, codeml, iqtree2 and python3 on the PATH and PAML's lg.dat
# (Debian: /usr/lib/paml/data/dat/lg.dat, or LG_DAT=FILE).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lgdat=${LG_DAT:-/usr/lib/paml/data/dat/lg.dat}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/brown5.txt" "$here/sim12_wag.phy" .
alpha=0.5
kappa=4
pinv=0.3

# brown5 as FASTA for IQ-TREE (its molphy layout is PAML's).
python3 - <<'EOF'
lines = [l.strip() for l in open('brown5.txt') if l.strip()]
n, length = map(int, lines[0].split())
seqs, cur = [], None
for l in lines[1:]:
    if cur is None or len(cur[1]) >= length:
        cur = [l, '']
        seqs.append(cur)
    else:
        cur[1] += l.replace(' ', '')
with open('brown5.fa', 'w') as f:
    for name, s in seqs:
        f.write('>' + name + '\n' + s + '\n')
EOF

# tree with every length divided by 1 - pinv (the variable sites' rates).
scaled() {
  python3 -c '
import re, sys
p = float(sys.argv[2])
print(re.sub(r":([0-9.eE+-]+)", lambda m: ":%.12g" % (float(m.group(1)) / (1 - p)), open(sys.argv[1]).read().strip()))
' "$1" "$pinv"
}

# baseml on seqfile $1, tree file $2, model $3, fix_blength $4, out $5,
# gamma shape $6 (0: no gamma, one rate).
baseml_run() {
  {
    echo "seqfile = $1"; echo "treefile = $2"; echo "outfile = $5"
    echo "noisy = 0"; echo "verbose = 1"; echo "runmode = 0"; echo "model = $3"; echo "Mgene = 0"
    echo "fix_kappa = 1"; echo "kappa = $kappa"; echo "fix_alpha = 1"; echo "alpha = $6"; echo "Malpha = 0"
    echo "ncatG = 4"; echo "fix_blength = $4"; echo "clock = 0"; echo "nhomo = 0"; echo "getSE = 0"
    echo "RateAncestor = 0"; echo "cleandata = 0"; echo "method = 0"
  } > "$5.ctl"
  baseml "$5.ctl" > "$5.screen" 2>&1
  cp lnf "$5.lnf"
}
lnl_of() { sed -n 's/^lnL(.*):  *\(-[0-9.]*\).*/\1/p' "$1" | head -1; }
# The +I log-likelihood from baseml's per-pattern values on the scaled tree:
# sum of n * log(p * Linv + (1 - p) * L), Linv the frequency of the state of a
# constant pattern (0 otherwise): 1/4 for JC and K80 ($3 = equal), else
# the observed frequencies (baseml's frequencies of F81, HKY and GTR).
with_invariable() {
  python3 - "$1" "$2" "$pinv" "${3:-observed}" <<'EOF'
import math, re, sys
lnf, out, p = sys.argv[1], sys.argv[2], float(sys.argv[3])
text = open(out).read()
# The observed frequencies in full (the out file prints five decimals).
s = "".join(l.strip() for l in open("brown5.fa") if not l.startswith(">"))
freq = [s.count(x) / len(s) for x in "TCAG"]
if sys.argv[4] == "equal":
    freq = [0.25] * 4
pi = dict(zip("TCAG", freq))
total = 0.0
for line in open(lnf):
    f = line.split()
    if len(f) == 6 and f[0].isdigit() and re.fullmatch(r"[TCAG]+", f[5]):
        n, lnl, pattern = int(f[1]), float(f[2]), f[5]
        inv = pi[pattern[0]] if len(set(pattern)) == 1 else 0.0
        total += n * math.log(p * inv + (1 - p) * math.exp(lnl))
print("%.6f" % total)
EOF
}

echo -e "case\talignment\ttree\tmodel\tparameters\tpeer\tlnL"
(echo "5 1"; cat "$here/brown5.tree") > brown5.trees
(echo "5 1"; scaled "$here/brown5.tree") > brown5_scaled.trees
for m in JC:0:equal K80:1:equal F81:2:observed HKY:4:observed; do
  name=${m%%:*} model=${m#*:} freqs=${m##*:}
  model=${model%%:*}
  for g in "0:" "$alpha:+G4"; do
    shape=${g%%:*} suffix=${g#*:}
    baseml_run brown5.txt brown5.trees "$model" 2 "$name$suffix" "$shape"
    echo -e "brown5\tbrown5.txt\tbrown5.tree\t$name$suffix\tkappa=$kappa alpha=$shape\tbaseml\t$(lnl_of "$name$suffix")"
    baseml_run brown5.txt brown5_scaled.trees "$model" 2 "${name}${suffix}_scaled" "$shape"
    echo -e "brown5\tbrown5.txt\tbrown5.tree\t$name+I$suffix\tkappa=$kappa alpha=$shape pinv=$pinv\tbaseml per pattern\t$(with_invariable "${name}${suffix}_scaled.lnf" "${name}${suffix}_scaled" "$freqs")"
  done
done
# GTR: baseml cannot fix the exchangeabilities, so they are its estimates,
# with the branch lengths, at alpha 0.5 (brown5_gtr.tree holds the lengths
# it prints): at the maximum the log-likelihood is flat, and the six printed
# decimals of every estimate move it by less than 1e-8. The rates are
# printed in baseml's order T<->C, T<->A, T<->G, C<->A, C<->G (A<->G = 1).
# The estimates' line after lnL (after the branches' names when lengths
# were estimated), less the first $2 values (the lengths).
rates_of() {
  awk -v skip="$2" '/^lnL\(/ {on = 1; next} on && $1 ~ /^[0-9]+\.[0-9]+$/ {for (i = skip + 1; i <= NF; ++i) printf "%s%s", $i, (i < NF ? "," : ""); exit}' "$1"
}
baseml_run brown5.txt brown5.trees 7 1 GTR "$alpha"
python3 -c '
import re, sys
print(re.sub(r"\s+", "", re.search(r"^\(\(\(Human:.*;$", open("GTR").read(), re.M).group(0)))' > gtr.tree
cmp -s gtr.tree "$here/brown5_gtr.tree" || { echo "brown5_gtr.tree differs from baseml's tree: $(cat gtr.tree)" >&2; exit 1; }
echo -e "brown5\tbrown5.txt\tbrown5_gtr.tree\tGTR+G4\trates=$(rates_of GTR 7) alpha=$alpha\tbaseml\t$(lnl_of GTR)"
# Without gamma, and with +I: the exchangeabilities baseml estimates on the
# fixed tree (unscaled, or scaled for +I), at which its values are taken.
(echo "5 1"; cat "$here/brown5_gtr.tree") > gtr.trees
(echo "5 1"; scaled "$here/brown5_gtr.tree") > gtr_scaled.trees
baseml_run brown5.txt gtr.trees 7 2 GTR1 0
echo -e "brown5\tbrown5.txt\tbrown5_gtr.tree\tGTR\trates=$(rates_of GTR1 0) alpha=0\tbaseml\t$(lnl_of GTR1)"
for g in "0:" "$alpha:+G4"; do
  shape=${g%%:*} suffix=${g#*:}
  baseml_run brown5.txt gtr_scaled.trees 7 2 "GTR${suffix}_scaled" "$shape"
  echo -e "brown5\tbrown5.txt\tbrown5_gtr.tree\tGTR+I$suffix\trates=$(rates_of "GTR${suffix}_scaled" 0) alpha=$shape pinv=$pinv\tbaseml per pattern\t$(with_invariable "GTR${suffix}_scaled.lnf" "GTR${suffix}_scaled")"
done
# LG+F+G4: codeml's Empirical+F (model 3) with PAML's lg.dat, the
# frequencies those of the alignment.
cp "$lgdat" lg.dat
(echo "12 1"; cat "$here/t12.tree") > t12.trees
for g in "0:" "$alpha:+G4"; do
  shape=${g%%:*} suffix=${g#*:}
  cat > lgf$suffix.ctl <<CTL
  seqfile = sim12_wag.phy
  treefile = t12.trees
  outfile = lgf$suffix
  noisy = 0
  verbose = 1
  runmode = 0
  seqtype = 2
  aaRatefile = lg.dat
  model = 3
  Mgene = 0
  fix_alpha = 1
  alpha = $shape
  Malpha = 0
  ncatG = 4
  fix_blength = 2
  clock = 0
  getSE = 0
  RateAncestor = 0
  cleandata = 0
  method = 0
CTL
  codeml lgf$suffix.ctl > lgf$suffix.screen 2>&1
  echo -e "sim12_wag\tsim12_wag.phy\tt12.tree\tLG+F$suffix\talpha=$shape\tcodeml\t$(lnl_of "lgf$suffix")"
done

# IQ-TREE with every parameter fixed (-blfix, values in the model string).
# Its checkpoint keeps the log-likelihood to eight decimals (the .iqtree
# report prints four). The frequencies are the alignment's, as +F. GTR's
# exchangeabilities, fixed here (IQ-TREE's order A-C, A-G, A-T, C-G, C-T
# relative to G-T = 1), are recorded as AC,AG,AT,CG,CT,GT.
freqs=$(python3 -c '
s = "".join(l.strip() for l in open("brown5.fa") if not l.startswith(">"))
c = [s.count(x) for x in "ACGT"]
print(",".join("%.15g" % (x / sum(c)) for x in c))')
sed 's/^/x/;s/x//' "$here/brown5.tree" > brown5.nwk
iq() {
  iqtree2 -s "$1" -te "$2" -blfix -m "$3" --prefix iq -redo -quiet > /dev/null 2>&1
  gzip -dc iq.ckp.gz | sed -n '/^CandidateSet:/{n;s/^ *0: *\(-[0-9.]*\) .*/\1/p;}'
}
for m in "JC:JC" "K80:K80{$kappa}" "F81:F81+F{$freqs}" "HKY:HKY{$kappa}+F{$freqs}"; do
  name=${m%%:*} spec=${m#*:}
  echo -e "brown5\tbrown5.txt\tbrown5.tree\t$name+G4\tkappa=$kappa alpha=$alpha\tiqtree2\t$(iq brown5.fa brown5.nwk "$spec+G4{$alpha}")"
  echo -e "brown5\tbrown5.txt\tbrown5.tree\t$name+I+G4\tkappa=$kappa alpha=$alpha pinv=$pinv\tiqtree2\t$(iq brown5.fa brown5.nwk "$spec+I{$pinv}+G4{$alpha}")"
done
gtr=1.5,4.2,0.7,0.9,6.1
for v in "0::" "0:+I:+I{$pinv}" "$alpha:+G4:+G4{$alpha}" "$alpha:+I+G4:+I{$pinv}+G4{$alpha}"; do
  shape=${v%%:*} rest=${v#*:}
  suffix=${rest%%:*} spec=${rest#*:}
  parameters="exchangeabilities=$gtr,1 alpha=$shape"
  [[ $suffix == *I* ]] && parameters+=" pinv=$pinv"
  echo -e "brown5\tbrown5.txt\tbrown5.tree\tGTR$suffix\t$parameters\tiqtree2\t$(iq brown5.fa brown5.nwk "GTR{$gtr}+F{$freqs}$spec")"
done
cp "$here/t12.tree" t12.nwk
echo -e "sim12_wag\tsim12_wag.phy\tt12.tree\tLG+F+G4\talpha=$alpha\tiqtree2\t$(iq sim12_wag.phy t12.nwk "LG+F+G4{$alpha}")"
