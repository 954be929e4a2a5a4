/*
 * Turns the model options of a study into two checked models and builds the processes that
 * simulate and infer with them. chooseStudyModels comes first: it parses both model strings, reads
 * the simulation's parameters and refuses combinations the inference model cannot hold. The member
 * functions then rely on those checks without repeating them. The simulation's values pass through
 * simulatedExchangeabilities for the summary name, the simulation process and the start of the
 * inference process, so the three agree.
 */
#include "apps/study/studyModels.h"

#include <cmath>
#include <sstream>
#include <string>

#include "common/errorMsg.h"
#include "models/reversibleModel.h"

namespace {

std::string charactersName(modelAlphabet characters) {
  return characters == modelAlphabet::nucleotides ? "nucleotides" : "amino acids";
}

std::string shortNumber(double x) {
  std::ostringstream text;
  text << x;
  return text.str();
}

// A model string of either alphabet: the alphabet is its name's. unknown
// starts the message of an unknown name.
modelSpec parseAny(const std::string& text, const std::string& option, const std::string& unknown) {
  // "HKY+F" is looked up as "HKY"; without a plus sign find returns npos and substr takes the
  // whole text.
  const std::string name = text.substr(0, text.find('+'));
  const modelEntry* entry = modelTable::findModel(name);
  if (entry == nullptr)
    errorMsg::reportError(unknown + ": the models are " + modelTable::modelNames() + ", each optionally followed by +F",
                          1);
  // The entry is known by now, so its alphabet can be handed to the parser, which gets the full
  // text with its suffixes.
  const modelSpec spec = modelSpecs::parse(text, entry->characters);
  if (spec.invariableSites)
    errorMsg::reportError("The model " + text + " (" + option +
                              ") has invariable sites (+I), which vantrel-study neither simulates nor estimates",
                          1);
  return spec;
}

std::vector<double> numberList(const std::string& text, std::size_t count, const std::string& option,
                               const std::string& what) {
  std::vector<double> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    std::size_t used = 0;
    double v = 0.0;
    try {
      // stod stops at the first character it cannot use, so "0.3x" gives 0.3 with used = 3; the
      // comparison with the item's size below catches the rest.
      v = std::stod(item, &used);
    } catch (const std::exception&) {
      // For an empty item, as in "1,,2", used equals the size 0, and it is v, still 0.0, that
      // fails the test.
      used = 0;
    }
    // Written as !(v > 0.0) so that NaN is refused along with zero and negative numbers; infinity
    // needs the isfinite test.
    if (used != item.size() || !(v > 0.0) || !std::isfinite(v))
      errorMsg::reportError(option + " must be " + std::to_string(count) + " positive numbers separated by commas (" +
                                what + "), but it is " + text,
                            1);
    values.push_back(v);
  }
  if (values.size() != count)
    errorMsg::reportError(option + " must be " + std::to_string(count) + " positive numbers separated by commas (" +
                              what + "), but it is " + text,
                          1);
  return values;
}

bool nameIs(const modelSpec& spec, const char* name) { return std::string(spec.entry->name) == name; }

// The exchangeabilities (AC AG AT CG CT GT) and frequencies of the
// simulation.
std::vector<double> simulatedExchangeabilities(const studyModels& m) {
  // GTR without --sim-rates has six equal rates.
  if (nameIs(m.simulation, "GTR")) return m.rates.empty() ? std::vector<double>(6, 1.0) : m.rates;
  // Places 1 and 4 are AG and CT, the transitions: a kappa of 4 gives 1,4,1,1,4,1.
  if (nameIs(m.simulation, "K80") || nameIs(m.simulation, "HKY")) return {1.0, m.kappa, 1.0, 1.0, m.kappa, 1.0};
  return std::vector<double>(6, 1.0);
}

bool equalValues(const std::vector<double>& v) {
  // The comparison is exact, with no tolerance. front() is read only inside the loop, so an empty
  // vector counts as equal and is not touched.
  for (const double x : v)
    if (x != v.front()) return false;
  return true;
}

}  // namespace

std::string studyModels::simulationName() const {
  const auto list = [](const std::vector<double>& values) {
    std::string text;
    // The comma goes before every value but the first, which is known by the text still being
    // empty.
    for (const double v : values) text += (text.empty() ? "" : ",") + shortNumber(v);
    return "{" + text + "}";
  };
  std::string name(simulation.entry->name);
  const bool dna = simulation.entry->characters == modelAlphabet::nucleotides;
  if (nameIs(simulation, "K80") || nameIs(simulation, "HKY")) name += "{" + shortNumber(kappa) + "}";
  if (nameIs(simulation, "GTR")) name += list(simulatedExchangeabilities(*this));
  const bool freeFrequencies = nameIs(simulation, "F81") || nameIs(simulation, "HKY") || nameIs(simulation, "GTR");
  // These models show their frequencies even when none were given: HKY with a kappa of 4 becomes
  // HKY{4}+F{0.25,0.25,0.25,0.25}. K80 and JC get no +F, as theirs are not a parameter.
  if (freeFrequencies) name += "+F" + list(frequencies.empty() ? std::vector<double>(4, 0.25) : frequencies);
  if (!dna && !frequencies.empty()) name += "+F" + list(frequencies);
  return name;
}

std::unique_ptr<stochasticProcess> studyModels::simulationProcess(const distribution& r) const {
  // rootDraw() tests the same condition; change both together, or the root's characters would be
  // drawn by a rule meant for another kind of process.
  if (simulation.isFixedEntry() && frequencies.empty()) return modelTable::makeProcess(*simulation.entry, r);
  modelSpec free = simulation;
  // No observed frequencies are passed in the next call, so the copy must not ask for them; the
  // parameters are set on the finished model instead.
  free.empiricalFrequencies = false;
  std::unique_ptr<stochasticProcess> sp = modelSpecs::makeProcess(free, r, {});
  reversibleModel* model = modelSpecs::reversibleOf(*sp);
  if (model == nullptr) {
    // A fixed matrix with other frequencies.
    free.empiricalFrequencies = true;
    return modelSpecs::makeProcess(free, r, frequencies);
  }
  // Each setter is called only when the model's structure has that parameter. Without --sim-freqs
  // the frequencies stay as the model was made.
  if (!frequencies.empty() && model->frequencyStructure() == reversibleModel::frequencies::free)
    model->setFrequencies(frequencies);
  if (model->exchangeabilityStructure() == reversibleModel::exchangeabilities::kappa) model->setKappa(kappa);
  if (model->exchangeabilityStructure() == reversibleModel::exchangeabilities::free)
    model->setExchangeabilities(simulatedExchangeabilities(*this));
  return sp;
}

simulateTree::rootDraw studyModels::rootDraw() const {
  return simulation.isFixedEntry() && frequencies.empty() ? simulateTree::rootDraw::uniform
                                                          : simulateTree::rootDraw::frequencies;
}

std::unique_ptr<stochasticProcess> studyModels::inferenceProcess(const distribution& r,
                                                                 const sequenceContainer& alignment) const {
  // A fixed entry has nothing to estimate or to start from, so neither the alignment nor the
  // simulation's values are used.
  if (inference.isFixedEntry()) return modelTable::makeProcess(*inference.entry, r);
  const int n = inference.entry->alphabetSize();
  // Counted from the alignment only for +F; otherwise the vector stays empty.
  const std::vector<double> observed =
      inference.empiricalFrequencies ? modelSpecs::empiricalFrequencies(alignment, n) : std::vector<double>();
  std::unique_ptr<stochasticProcess> sp = modelSpecs::makeProcess(inference, r, observed);
  reversibleModel* model = modelSpecs::reversibleOf(*sp);
  if (model == nullptr || !inference.hasParameters()) return sp;
  // The true values (chooseStudyModels checked that the model holds them).
  const std::unique_ptr<stochasticProcess> truth = simulationProcess(r);
  // Read from the finished process, not from the frequencies member, which is empty when the
  // simulation uses its model's own.
  std::vector<double> pi;
  for (int i = 0; i < n; ++i) pi.push_back(truth->freq(i));
  if (model->frequencyStructure() == reversibleModel::frequencies::free) model->setFrequencies(pi);
  const std::vector<double> s = simulatedExchangeabilities(*this);
  // Kappa is a ratio, so the scale of --sim-rates drops out: 2,8,2,2,8,2 gives 8 / 2 = 4. One
  // ratio is enough because chooseStudyModels let only rates of this pattern reach a kappa model.
  if (model->exchangeabilityStructure() == reversibleModel::exchangeabilities::kappa) model->setKappa(s[1] / s[0]);
  if (model->exchangeabilityStructure() == reversibleModel::exchangeabilities::free) model->setExchangeabilities(s);
  return sp;
}

studyModels chooseStudyModels(const studyOptions& options) {
  studyModels m;
  // The inference model is parsed first because the simulation falls back on it when --sim-model
  // is empty.
  m.inference = parseAny(options.model, "--model", "Unknown model " + options.model);
  m.simulation = options.simModel.empty()
                     ? m.inference
                     : parseAny(options.simModel, "--sim-model",
                                "Unknown simulation model " + options.simModel + " (--sim-model)");
  // Both alphabets must agree, since the alignment that one model simulates is the data of the
  // other.
  if (m.simulation.entry->characters != m.inference.entry->characters)
    errorMsg::reportError("The simulation model " + m.simulation.name() + " (--sim-model) is a model of " +
                              charactersName(m.simulation.entry->characters) + " and the inference model " +
                              m.inference.name() + " of " + charactersName(m.inference.entry->characters) +
                              ": they must describe the same characters",
                          1);
  // The simulation's frequencies are its own (or --sim-freqs), never an
  // alignment's.
  m.simulation.empiricalFrequencies = false;
  // Taken after +F was dropped, so the messages below name the model as it is simulated.
  const std::string sim = m.simulation.name();
  const bool dna = m.simulation.entry->characters == modelAlphabet::nucleotides;
  const bool hasKappa = nameIs(m.simulation, "K80") || nameIs(m.simulation, "HKY");
  // Every amino-acid model takes --sim-freqs, but only three of the DNA models do; JC and K80 are
  // defined by equal frequencies.
  const bool hasFrequencies = !dna || nameIs(m.simulation, "F81") || nameIs(m.simulation, "HKY") || nameIs(m.simulation, "GTR");
  const bool hasRates = nameIs(m.simulation, "GTR");
  if (options.simKappaGiven) {
    if (!hasKappa)
      errorMsg::reportError("--sim-kappa is a parameter of K80 and HKY, not of the simulation model " + sim, 1);
    // The negated range also refuses NaN, for which both comparisons are false.
    if (!(options.simKappa >= reversibleModel::kappaLower && options.simKappa <= reversibleModel::kappaUpper))
      errorMsg::reportError("--sim-kappa must be a number from 0.001 to 1000, but it is " +
                                shortNumber(options.simKappa),
                            1);
  }
  // Copied even when the option was not given, so that K80 and HKY get the default; the other
  // models do not read it.
  m.kappa = options.simKappa;
  if (!options.simFreqs.empty()) {
    if (!hasFrequencies)
      errorMsg::reportError("--sim-freqs are a parameter of F81, HKY, GTR and the amino-acid models, not of the "
                                "simulation model " + sim,
                            1);
    // The list must have one value per character, 4 for DNA and 20 for amino acids.
    const std::size_t n = static_cast<std::size_t>(m.simulation.entry->alphabetSize());
    m.frequencies = numberList(options.simFreqs, n, "--sim-freqs", dna ? "A, C, G, T" : "the amino acids A R N D C Q E G H I L K M F P S T W Y V");
    double sum = 0.0;
    for (const double f : m.frequencies) sum += f;
    // The tolerance allows for rounded decimals: 0.3,0.2,0.2,0.3000005 sums to 1.0000005 and
    // passes, while 0.3,0.2,0.2,0.2 sums to 0.9 and is refused.
    if (std::abs(sum - 1.0) > 1e-6)
      errorMsg::reportError("--sim-freqs must sum to 1, but they sum to " + shortNumber(sum), 1);
    // Removes the small remainder the tolerance let through. Equal values stay equal, being
    // divided by the same sum, which equalValues below depends on.
    for (double& f : m.frequencies) f /= sum;
  }
  if (!options.simRates.empty()) {
    if (!hasRates) errorMsg::reportError("--sim-rates are a parameter of GTR, not of the simulation model " + sim, 1);
    // Unlike the frequencies, the rates are kept on the scale given.
    m.rates = numberList(options.simRates, 6, "--sim-rates", "A<->C, A<->G, A<->T, C<->G, C<->T, G<->T");
  }
  // An inference model with parameters takes the simulation's values: it
  // must be able to express them.
  if (m.inference.hasParameters()) {
    const int n = m.inference.entry->alphabetSize();
    // Built only to ask which parameters its structure leaves free; the equal frequencies, 0.25
    // each for DNA, just fill the argument and the model is dropped afterwards.
    const std::unique_ptr<replacementModel> made =
        modelSpecs::makeModel(m.inference, std::vector<double>(static_cast<std::size_t>(n), 1.0 / n));
    const auto* model = dynamic_cast<const reversibleModel*>(made.get());
    const std::vector<double> s = simulatedExchangeabilities(m);
    // True when the four transversions are equal and the two transitions are equal: 1,4,1,1,4,1
    // fits one kappa, 1,4,1,1,5,1 does not. Equal rates fit as well, with a kappa of 1.
    const bool kappaPattern = s[0] == s[2] && s[0] == s[3] && s[0] == s[5] && s[1] == s[4];
    const bool exchangeable = model != nullptr &&
                              (model->exchangeabilityStructure() == reversibleModel::exchangeabilities::free ||
                               (model->exchangeabilityStructure() == reversibleModel::exchangeabilities::kappa &&
                                kappaPattern) ||
                               (model->exchangeabilityStructure() == reversibleModel::exchangeabilities::equal &&
                                equalValues(s)));
    // Only a model with equal frequencies can fail here, and only when --sim-freqs gave unequal
    // ones; an empty list stands for equal frequencies in DNA.
    const bool frequent = model != nullptr &&
                          (model->frequencyStructure() != reversibleModel::frequencies::equal ||
                           m.frequencies.empty() || equalValues(m.frequencies));
    if (!exchangeable || !frequent)
      errorMsg::reportError("The inference model " + m.inference.name() +
                                " (--model) cannot hold the parameters of the simulation model " + sim +
                                ", and vantrel-study takes them from the simulation: choose an inference model that "
                                "contains it, or one without parameters",
                            1);
  }
  return m;
}
