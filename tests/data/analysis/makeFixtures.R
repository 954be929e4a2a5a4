# Writes the reference values of the run statistics of src/analysis:
#   Rscript makeFixtures.R        (from this folder; needs r-cran-mcmc, r-cran-coda)
# Every number is written with 17 significant digits, so the traces read back
# exactly as R held them.
library(mcmc)
library(coda)

set.seed(20261225)
fmt <- function(v) sprintf("%.17g", v)
writeColumns <- function(file, columns) {
  m <- do.call(cbind, lapply(columns, fmt))
  write.table(m, file, quote = FALSE, sep = "\t", row.names = FALSE, col.names = FALSE)
}
values <- character(0)
addValue <- function(case, quantity, value) {
  values <<- c(values, paste(case, quantity, fmt(value), sep = "\t"))
}
ar1 <- function(n, phi) {
  x <- numeric(n)
  x[1] <- rnorm(1) / sqrt(1 - phi^2)
  for (i in 2:n) x[i] <- phi * x[i - 1] + rnorm(1)
  x
}

# Effective sample size: Geyer's initial monotone sequence (Gamma.dec, var.dec)
# on centred traces; ESS = n * gamma0 / var.dec.
essTraces <- list(
  ess_ar1_0.9 = ar1(5000, 0.9),
  ess_ar1_0.5_odd = ar1(2001, 0.5),
  ess_ar1_neg0.3 = ar1(1000, -0.3),
  ess_iid = rnorm(1000),
  ess_short7 = round(runif(7), 3),
  ess_short4 = c(0.25, 1.5, 0.75, 2.0))
for (case in names(essTraces)) {
  x <- essTraces[[case]]
  writeColumns(paste0(case, ".txt"), list(x))
  s <- initseq(x)
  addValue(case, "gamma0", s$gamma0)
  addValue(case, "asymptoticVariance", s$var.dec)
  addValue(case, "ess", length(x) * s$gamma0 / s$var.dec)
}

# Potential scale reduction factor: coda's "Point est." without burn-in
# removal, one column per chain.
psrfCases <- list(
  psrf_ar1_4x500 = lapply(1:4, function(i) ar1(500, 0.7)),
  psrf_shifted_3x200 = lapply(c(0, 0.3, 0.6), function(mu) mu + ar1(200, 0.5)),
  psrf_iid_2x50 = lapply(1:2, function(i) rnorm(50, sd = 2)),
  psrf_apart_2x30 = lapply(c(0, 5), function(mu) mu + rnorm(30)))
for (case in names(psrfCases)) {
  chains <- psrfCases[[case]]
  writeColumns(paste0(case, ".txt"), chains)
  g <- gelman.diag(mcmc.list(lapply(chains, mcmc)), autoburnin = FALSE)
  addValue(case, "psrf", g$psrf[1, 1])
}

# Comparison measures: columns truth, estimate, lower, upper.
compare <- function(case, truth, estimate, lower, upper) {
  writeColumns(paste0(case, ".txt"), list(truth, estimate, lower, upper))
  addValue(case, "pearson", cor(truth, estimate, method = "pearson"))
  addValue(case, "spearman", cor(truth, estimate, method = "spearman"))
  addValue(case, "rmse", sqrt(mean((estimate - truth)^2)))
  addValue(case, "coverage", mean(truth >= lower & truth <= upper))
}
truth <- rgamma(40, shape = 0.5, rate = 0.5)
estimate <- truth * exp(rnorm(40, sd = 0.4))
compare("compare_gamma40", truth, estimate, estimate * 0.5, estimate * 1.6)
# Ties on both sides: values rounded to one decimal.
truth <- round(runif(25, 0, 2), 1)
estimate <- round(truth + rnorm(25, sd = 0.3), 1)
compare("compare_ties25", truth, estimate, estimate - 0.3, estimate + 0.3)

writeLines(c("case\tquantity\tvalue", values), "values.tsv")
