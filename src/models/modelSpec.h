#ifndef VANTREL_MODELS_MODELSPEC_H
#define VANTREL_MODELS_MODELSPEC_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "models/distribution.h"
#include "models/invariableSites.h"
#include "models/modelTable.h"
#include "models/reversibleModel.h"
#include "models/stochasticProcess.h"
#include "sequences/sequenceContainer.h"

// A model as users write it: a name of the model table followed, in any
// order and case, by "+F" (the frequencies fixed to the alignment's
// empirical ones), "+I" (a proportion of invariable sites) and "+G" or "+Gk"
// (the gamma distribution of rates, with k categories): "HKY+F+I",
// "lg+f", "GTR+I+G4".
struct modelSpec {
  const modelEntry* entry = nullptr;
  bool empiricalFrequencies = false;  // +F
  bool invariableSites = false;       // +I
  int gammaCategories = 0;            // k of +Gk; 0 when not given

  // The canonical form: the entry's name, then +F, +I and +Gk as given
  // ("HKY+F+I").
  std::string name() const;
  // True when the model has parameters a chain may change: the frequencies
  // of F81, HKY and GTR without +F, kappa of K80 and HKY, GTR's
  // exchangeabilities, or the proportion of invariable sites.
  bool hasParameters() const;
  // True when the process is the table entry's own (a fixed matrix with its
  // Chebyshev expansions, or a closed form): no +F, no +I and no
  // parameters.
  bool isFixedEntry() const;
};

namespace modelSpecs {

// The model that text names, for data of the given alphabet. An unknown name,
// a model of the other alphabet, an unknown or repeated suffix, or a +Gk
// with k outside 1 .. 64 stops the program with a message that names text
// and lists the valid forms.
modelSpec parse(std::string_view text, modelAlphabet data);

// The frequencies of the states 0 .. n-1 over every sequence and position,
// gaps, missing data and ambiguity codes left out. A state that never occurs
// gets 1e-4 before all are normalised (its frequency must be positive for
// the reversible matrix); an alignment without any state stops the program.
std::vector<double> empiricalFrequencies(const sequenceContainer& sc, int n);

// The replacement model of spec: the entry's own for a fixed entry;
// otherwise a reversibleModel (the nucleotide family, or the matrix's
// exchangeabilities with its frequencies) whose frequencies are fixed to
// `frequencies` with +F (which must then hold alphabetSize values) and whose
// free frequencies start at `frequencies` when given (else equal).
std::unique_ptr<replacementModel> makeModel(const modelSpec& spec, const std::vector<double>& frequencies);

// The process of spec with the variable sites' distribution `rates` (a
// gammaDistribution), wrapped in invariableSites with the proportion
// `proportion` when spec has +I. A fixed entry gives exactly
// modelTable::makeProcess(*spec.entry, rates); every other model uses exact
// transition probabilities (trivialAccelerator).
std::unique_ptr<stochasticProcess> makeProcess(const modelSpec& spec, const distribution& rates,
                                               const std::vector<double>& frequencies, double proportion = 0.0);

// The reversible model of a process made by makeProcess, for a caller that
// sets its parameters (a chain's own copy); null for a fixed entry.
reversibleModel* reversibleOf(stochasticProcess& sp);
const reversibleModel* reversibleOf(const stochasticProcess& sp);
// The invariable sites' distribution of a process, or null without +I.
invariableSites* invariableOf(stochasticProcess& sp);
const invariableSites* invariableOf(const stochasticProcess& sp);

}  // namespace modelSpecs

#endif
