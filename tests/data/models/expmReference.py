"""Transition probabilities of the empirical amino-acid models by the matrix
exponential, in 40-digit arithmetic with mpmath (Pade/Taylor, no
eigen-decomposition).

usage: python3 expmReference.py DIR > expmReference.tsv
DIR holds cpREV45.dat dayhoff.dat jones.dat mtREV24.dat wag.dat in the .dat
layout (190 exchangeabilities, row by row, then 20 frequencies).

For each model: Q[i][j] = pi_j S[i][j] (i != j), rows summing to 0, scaled so
that sum_i pi_i Q[i][i] = -1; P(t) = expm(Q t), dP/dt = Q P(t),
d2P/dt2 = Q Q P(t).
"""
import sys
import mpmath as mp

mp.mp.dps = 40
N = 20


def read_dat(path):
    numbers = []
    for token in open(path).read().split():
        try:
            numbers.append(mp.mpf(token))
        except ValueError:
            break
        if len(numbers) == 210:
            break
    s = mp.zeros(N, N)
    k = 0
    for i in range(1, N):
        for j in range(i):
            s[i, j] = s[j, i] = numbers[k]
            k += 1
    return s, numbers[190:210]


def rate_matrix(s, pi):
    q = mp.zeros(N, N)
    for i in range(N):
        for j in range(N):
            if i != j:
                q[i, j] = pi[j] * s[i, j]
        q[i, i] = -mp.fsum(q[i, j] for j in range(N) if j != i)
    total = mp.fsum(pi[i] * q[i, i] for i in range(N))
    return q * (-1 / total)


cases = [("cpREV45", 0.5), ("dayhoff", 0.5), ("jones", 0.5), ("mtREV24", 0.5), ("wag", 0.5),
         ("jones", 0.1), ("jones", 1.0)]
directory = sys.argv[1]
print("model\tt\ti\tj\tP\tdP\td2P")
for name, t in cases:
    s, pi = read_dat(f"{directory}/{name}.dat")
    q = rate_matrix(s, pi)
    p = mp.expm(q * mp.mpf(t))
    dp = q * p
    d2p = q * dp
    for i in range(N):
        for j in range(N):
            print(f"{name}\t{t}\t{i}\t{j}\t{mp.nstr(p[i, j], 17)}\t{mp.nstr(dp[i, j], 17)}\t{mp.nstr(d2p[i, j], 17)}")
