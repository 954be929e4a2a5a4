// Peak memory of one chain against its number of samples: the chain of the
// study (JTT, 4 gamma categories for the likelihood, 16 for the site-rate
// posteriors) on a given tree and mase alignment, sampled at every step of
// the inference (thinning 1), without burn-in. Prints the samples taken and
// the peak resident size; compare the peaks of different sample counts.
//
// usage: bench_chain_memory <tree> <mase alignment> <samples>
// The chain's files go to the working directory.
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "common/errorMsg.h"
#include "common/progressSink.h"
#include "mcmc/Chain.h"
#include "mcmc/chainFiles.h"
#include "mcmc/samplerSettings.h"
#include "models/chebyshevAccelerator.h"
#include "models/datMatrixHolder.h"
#include "models/gammaDistribution.h"
#include "models/stochasticProcess.h"
#include "models/vemAll.h"
#include "sequences/amino.h"
#include "sequences/maseFormat.h"
#include "trees/tree.h"

int main(int argc, char** argv) {
  if (argc != 4) errorMsg::reportError("usage: bench_chain_memory <tree> <mase alignment> <samples>", 1);
  const int samples = std::atoi(argv[3]);
  if (samples < 1) errorMsg::reportError("The number of samples must be at least 1", 1);
  const dendrix_v1_0_0::tree et(argv[1]);
  const amino alph;
  std::ifstream in(argv[2]);
  if (!in) errorMsg::reportError(std::string("Could not open the alignment ") + argv[2], 1);
  sequenceContainer1G sc = maseFormat::read(in, &alph);
  sc.changeGapsToMissingData();

  const vemAll jtt(datMatrixHolder::jones);
  const gammaDistribution distribution(1.0, 4);
  const chebyshevAccelerator accelerator(&jtt, 20, 60, 13, 0.0, 2.0);
  const stochasticProcess sp(&distribution, &accelerator);
  samplerSettings parameters;
  parameters.thinning = 1;
  streamSink progress(std::cout);
  Chain chain(et, sc, &sp, parameters, std::make_unique<chainFiles>("memory"), &progress);
  chain.makeInferenceSteps(samples, true, true);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::cerr << '\n'
            << sc.seqLen() << " columns, " << chain.getSampleCount() << " samples, peak resident size "
            << usage.ru_maxrss << " KiB\n";
  return 0;
}
