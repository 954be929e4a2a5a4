#ifndef VANTREL_APPS_STUDY_STUDYMODELS_H
#define VANTREL_APPS_STUDY_STUDYMODELS_H

#include <memory>
#include <vector>

#include "apps/study/studyOptions.h"
#include "models/distribution.h"
#include "models/modelSpec.h"
#include "models/stochasticProcess.h"
#include "sequences/sequenceContainer.h"
#include "simulation/simulateTree.h"

// The models of one study: the inference model (--model, a model string
// such as "HKY+F") and the simulation's (--sim-model, or the same), with
// the simulation's parameters: kappa (--sim-kappa, K80 and HKY), the
// frequencies (--sim-freqs, F81, HKY, GTR and any amino-acid matrix) and
// GTR's six exchangeabilities (--sim-rates, in the order AC AG AT CG CT
// GT). The simulation takes no +F (its frequencies are --sim-freqs, or
// the model's own) and no +I.
//
// The estimators assume the inference model. Its frequencies with +F are
// the simulated alignment's; its other parameters are the simulation's true
// values expressed in it (the empirical-Bayes estimators and the specified
// chain keep them, the sound sampler starts from them), so the
// inference model must contain the simulation's model (JC in K80 and F81,
// those in HKY, HKY in GTR) when it has parameters. A model without
// parameters (JC, F81+F, a fixed matrix, LG+F) may differ from the
// simulation's freely, as before.
struct studyModels {
  modelSpec inference;
  modelSpec simulation;
  double kappa = 2.0;
  std::vector<double> frequencies;  // empty: the model's own (equal for DNA)
  std::vector<double> rates;        // empty: all equal

  // The simulation's model with its values in IQ-TREE's notation, for the
  // summary: "HKY{4}+F{0.3,0.2,0.2,0.3}", "GTR{1,4,1,1,4,1}+F{...}",
  // "K80{2}", "LG+F{...}" for a matrix with --sim-freqs; the name alone
  // for a model without parameters ("JC", "WAG").
  std::string simulationName() const;
  // The simulation's process with the variable sites' rates `rates`: the
  // model table's own process for a fixed model with its own frequencies.
  std::unique_ptr<stochasticProcess> simulationProcess(const distribution& rates) const;
  // How the simulation draws the root's characters: from the model's
  // frequencies for the models with parameters and the matrices with
  // --sim-freqs; uniformly, as studies always have, for the table's fixed
  // models with their own frequencies.
  simulateTree::rootDraw rootDraw() const;
  // The inference's process for the simulated alignment.
  std::unique_ptr<stochasticProcess> inferenceProcess(const distribution& rates,
                                                      const sequenceContainer& alignment) const;
};

// The study's models from its options. Unknown models, models of different
// characters, +I, --sim-kappa/--sim-freqs/--sim-rates for a simulation model
// without that parameter, values out of range, and an inference model that
// cannot express the simulation's parameters stop the program with a
// message naming the option.
studyModels chooseStudyModels(const studyOptions& options);

#endif
