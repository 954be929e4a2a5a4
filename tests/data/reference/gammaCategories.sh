#!/usr/bin/env bash
# The category rates of the discrete gamma of mean 1 (categories at the
# means of equal-probability slices) for a few shapes, printed as the rows of
# gammaCategories.tsv: exact to 17 significant digits (python3 with mpmath,
# 40 decimal digits: quantiles by bisection on the regularized incomplete
# gamma function), and as PAML 4.9j baseml prints them (with
# RateAncestor = 1, its file "rates": five decimals). Run from anywhere:
#   tests/data/reference/gammaCategories.sh > gammaCategories.tsv
# Needs baseml and python3 with mpmath on the PATH.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/brown5.txt" .
(echo "5 1"; cat "$here/brown5.tree") > brown5.trees
cases="0.1:4 0.5:4 1:16 2:8 5:4"

echo -e "alpha\tcategories\tsource\trates"
python3 - $cases <<'EOF2'
import sys
import mpmath
mpmath.mp.dps = 40
def quantile(a, p):
    lo, hi = mpmath.mpf(0), mpmath.mpf(1)
    while mpmath.gammainc(a, 0, hi, regularized=True) < p:
        hi *= 2
    for _ in range(160):
        mid = (lo + hi) / 2
        if mpmath.gammainc(a, 0, mid, regularized=True) < p:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2
for case in sys.argv[1:]:
    alpha, k = case.split(":")
    a, k = mpmath.mpf(alpha), int(k)
    rates, below = [], mpmath.mpf(0)
    for i in range(k):
        # the slice's mean: the gamma(a + 1) mass below a times the boundary
        above = mpmath.gammainc(a + 1, 0, quantile(a, mpmath.mpf(i + 1) / k), regularized=True) if i + 1 < k else mpmath.mpf(1)
        rates.append((above - below) * k)
        below = above
    print("%s\t%d\tmpmath\t%s" % (alpha, k, ",".join(mpmath.nstr(r, 17, min_fixed=-30, max_fixed=30) for r in rates)))
EOF2
for case in $cases; do
  alpha=${case%%:*} k=${case#*:}
  cat > g.ctl <<CTL
seqfile = brown5.txt
treefile = brown5.trees
outfile = g
noisy = 0
verbose = 0
runmode = 0
model = 0
fix_alpha = 1
alpha = $alpha
Malpha = 0
ncatG = $k
fix_blength = 2
clock = 0
RateAncestor = 1
cleandata = 0
CTL
  baseml g.ctl > screen 2>&1
  echo -e "$alpha\t$k\tbaseml\t$(sed -n 's/^rate: *//p' rates | head -1 | tr -s ' ' ',')"
done
