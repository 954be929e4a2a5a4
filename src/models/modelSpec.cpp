/*
 * Turns a model text into a modelSpec, and a modelSpec into a replacement model and a stochastic
 * process. parse resolves the name through the model table and checks the suffixes; with +F the
 * caller then computes empiricalFrequencies from the alignment and passes them to makeModel or
 * makeProcess. A fixed entry is handed to modelTable, while every other spec becomes a
 * reversibleModel behind a trivialAccelerator. The number of gamma categories is only recorded
 * here: the rates passed to makeProcess decide the categories in use.
 */
#include "models/modelSpec.h"

#include <cctype>
#include <string>

#include "common/errorMsg.h"
#include "models/chebyshevAccelerator.h"
#include "models/invariableSites.h"
#include "models/trivialAccelerator.h"
#include "sequences/alphabet.h"

namespace {

// The error message in parse spells this limit out as 64, so the two have to change together.
constexpr int largestGammaCategories = 64;
constexpr double absentStateFrequency = 1e-4;

std::string upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because toupper is undefined for a negative char other
  // than EOF.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string forms(modelAlphabet data) {
  return "a model is NAME[+F][+I][+G[k]] with NAME one of " + modelTable::modelNames(data);
}

[[noreturn]] void refuse(std::string_view text, const std::string& cause, modelAlphabet data) {
  errorMsg::reportError("Unknown model " + std::string(text) + ": " + cause + "; " + forms(data), 1);
}

// The nucleotide families by name.
std::unique_ptr<reversibleModel> familyOf(const modelEntry& entry) {
  // The comparisons are case-sensitive and rely on the table's own spelling, not the user's. A
  // closed-form entry that is not listed here yields null, which makeModel turns into an error.
  const std::string name(entry.name);
  if (name == "JC") return std::make_unique<reversibleModel>(reversibleModel::jc());
  if (name == "K80") return std::make_unique<reversibleModel>(reversibleModel::k80());
  if (name == "F81") return std::make_unique<reversibleModel>(reversibleModel::f81());
  if (name == "HKY") return std::make_unique<reversibleModel>(reversibleModel::hky());
  if (name == "GTR") return std::make_unique<reversibleModel>(reversibleModel::gtr());
  if (name == "Poisson") return std::make_unique<reversibleModel>(reversibleModel::poisson());
  if (entry.matrix != nullptr) return std::make_unique<reversibleModel>(reversibleModel::fromMatrix(*entry.matrix));
  return nullptr;
}

// Without +F, frequencies passed to makeModel reach only these families; for the others they are
// ignored.
bool freeFrequencies(const modelEntry& entry) {
  const std::string name(entry.name);
  return name == "F81" || name == "HKY" || name == "GTR";
}

}  // namespace

std::string modelSpec::name() const {
  std::string text = entry != nullptr ? std::string(entry->name) : std::string();
  if (empiricalFrequencies) text += "+F";
  if (invariableSites) text += "+I";
  if (gammaCategories > 0) text += "+G" + std::to_string(gammaCategories);
  return text;
}

bool modelSpec::hasParameters() const {
  if (invariableSites) return true;
  if (entry == nullptr) return false;
  const std::string n(entry->name);
  // F81 with +F has nothing left to change, as its frequencies are its only parameters; HKY and
  // GTR still keep kappa or the exchangeabilities.
  return n == "K80" || n == "HKY" || n == "GTR" || (n == "F81" && !empiricalFrequencies);
}

// gammaCategories plays no part, because the rates are supplied separately: LG+G4 is still a fixed
// entry.
bool modelSpec::isFixedEntry() const {
  return entry != nullptr && !empiricalFrequencies && !invariableSites && !hasParameters();
}

namespace modelSpecs {

modelSpec parse(std::string_view text, modelAlphabet data) {
  // Without a plus sign this is npos, so substr takes the whole text as the name and the suffix
  // loop is skipped.
  const std::size_t plus = text.find('+');
  const std::string_view name = text.substr(0, plus);
  const modelEntry* entry = modelTable::findModel(name);
  if (entry == nullptr) refuse(text, "no model is named " + std::string(name), data);
  if (entry->characters != data) {
    const std::string other = entry->characters == modelAlphabet::nucleotides ? "nucleotide" : "protein";
    const std::string here = data == modelAlphabet::nucleotides ? "nucleotide" : "protein";
    refuse(text, std::string(entry->name) + " is a model of " + other + " data, and these are " + here + " data",
           data);
  }
  modelSpec spec;
  spec.entry = entry;
  bool gamma = false;
  std::size_t at = plus;
  while (at != std::string_view::npos) {
    const std::size_t next = text.find('+', at + 1);
    // In "HKY+F+I" the first plus is at 3 and the next at 5, so the suffix is 5 - 3 - 1 = 1
    // character from position 4, "F"; the last suffix runs to the end. A trailing plus gives an
    // empty suffix, refused below.
    const std::string_view raw = text.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    const std::string suffix = upper(raw);
    // Each branch also requires that its suffix has not been seen yet, so a repeated one falls
    // through to the final refusal.
    if (suffix == "F" && !spec.empiricalFrequencies) {
      spec.empiricalFrequencies = true;
    } else if (suffix == "I" && !spec.invariableSites) {
      spec.invariableSites = true;
    } else if (!suffix.empty() && suffix[0] == 'G' && !gamma) {
      gamma = true;
      // A bare +G is accepted but leaves gammaCategories at 0, so name() does not show it.
      if (suffix.size() > 1) {
        const std::string digits = suffix.substr(1);
        // Limiting the text to one or two digits keeps stoi from throwing or overflowing. "G04"
        // gives 4, while "G100" and "G4x" give 0 and are refused below.
        const bool number = digits.size() <= 2 && std::isdigit(static_cast<unsigned char>(digits[0])) &&
                            (digits.size() == 1 || std::isdigit(static_cast<unsigned char>(digits[1])));
        const int k = number ? std::stoi(digits) : 0;
        if (k < 1 || k > largestGammaCategories)
          refuse(text, "+" + std::string(raw) + " is not +G followed by a number of categories from 1 to 64", data);
        spec.gammaCategories = k;
      }
    } else {
      refuse(text, raw.empty() ? std::string("an empty suffix after +") : "+" + std::string(raw) + " is unknown or repeated",
             data);
    }
    at = next;
  }
  return spec;
}

std::vector<double> empiricalFrequencies(const sequenceContainer& sc, int n) {
  std::vector<double> counts(static_cast<std::size_t>(n), 0.0);
  double total = 0.0;
  for (const sequence& s : sc) {
    for (int pos = 0; pos < s.seqLen(); ++pos) {
      const int code = s[pos];
      if (code >= 0 && code < n) {
        counts[static_cast<std::size_t>(code)] += 1.0;
        total += 1.0;
      }
    }
  }
  // Without this stop every state would take absentStateFrequency and come out as 1/n, as if the
  // alignment had shown equal frequencies.
  if (total == 0.0)
    errorMsg::reportError("The alignment holds no residue that is not a gap, missing or ambiguous: it has no "
                          "empirical frequencies (+F)",
                          1);
  double sum = 0.0;
  for (double& c : counts) {
    // Counts 2, 1, 1, 0 become 0.5, 0.25, 0.25 and 0.0001, with sum 1.0001; dividing by that sum
    // makes them add up to one again.
    c = c > 0.0 ? c / total : absentStateFrequency;
    sum += c;
  }
  for (double& c : counts) c /= sum;
  return counts;
}

std::unique_ptr<replacementModel> makeModel(const modelSpec& spec, const std::vector<double>& frequencies) {
  // The frequencies argument is ignored on this path. Past it, spec.entry must not be null, which
  // holds for each spec that parse returns.
  if (spec.isFixedEntry()) return modelTable::makeModel(*spec.entry);
  std::unique_ptr<reversibleModel> model = familyOf(*spec.entry);
  if (model == nullptr)
    errorMsg::reportError("error in modelSpecs: the model " + std::string(spec.entry->name) +
                              " cannot take +F or +I",
                          1);
  // With +F the values are fixed; otherwise they only set the starting point of free frequencies,
  // and an empty vector leaves the family's defaults.
  if (spec.empiricalFrequencies) {
    model->fixFrequencies(frequencies);
  } else if (freeFrequencies(*spec.entry) && !frequencies.empty()) {
    model->setFrequencies(frequencies);
  }
  return model;
}

std::unique_ptr<stochasticProcess> makeProcess(const modelSpec& spec, const distribution& rates,
                                               const std::vector<double>& frequencies, double proportion) {
  if (spec.isFixedEntry()) return modelTable::makeProcess(*spec.entry, rates);
  const std::unique_ptr<replacementModel> model = makeModel(spec, frequencies);
  // The model, this accelerator and the wrapper below are locals destroyed on return, so the
  // process must hold its own copies of them.
  const trivialAccelerator accelerator(model.get());
  if (spec.invariableSites) {
    const invariableSites withInvariable(rates, proportion);
    return std::make_unique<stochasticProcess>(&withInvariable, &accelerator);
  }
  return std::make_unique<stochasticProcess>(&rates, &accelerator);
}

reversibleModel* reversibleOf(stochasticProcess& sp) {
  // Both casts are needed: a fixed JC or Poisson also runs on a trivialAccelerator, but its model
  // comes from the table's closed form and not from familyOf.
  auto* trivial = dynamic_cast<trivialAccelerator*>(sp.getPijAccelerator());
  return trivial != nullptr ? dynamic_cast<reversibleModel*>(trivial->getReplacementModel()) : nullptr;
}

const reversibleModel* reversibleOf(const stochasticProcess& sp) {
  const auto* trivial = dynamic_cast<const trivialAccelerator*>(sp.getPijAccelerator());
  return trivial != nullptr ? dynamic_cast<const reversibleModel*>(trivial->getReplacementModel()) : nullptr;
}

invariableSites* invariableOf(stochasticProcess& sp) { return dynamic_cast<invariableSites*>(sp.distr()); }

const invariableSites* invariableOf(const stochasticProcess& sp) {
  return dynamic_cast<const invariableSites*>(sp.distr());
}

}  // namespace modelSpecs
