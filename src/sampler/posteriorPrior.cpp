/*
 * Turns the text of a prior option into a prior object, and supplies the defaults shared by priors
 * of one value. readPrior splits the text at the colon, looks the kind up in the table, reads the
 * numbers and hands them to that row's maker, which answers null for values out of range. Its
 * refusals go through one helper that fills in the reason and gives null. priorHolder then lets a
 * prior be copied by value through clone().
 */
#include "sampler/posteriorPrior.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "common/errorMsg.h"
#include "sampler/exponentialPrior.h"
#include "sampler/gammaDirichletPrior.h"

double posteriorPrior::jointLogDensity(std::span<const double> values) const {
  double sum = 0.0;
  for (const double x : values) sum += logDensity(x);
  return sum;
}

double posteriorPrior::branchLogDensity(std::span<const double> lengths, const std::vector<bool>& /*inner*/) const {
  return jointLogDensity(lengths);
}

std::vector<double> posteriorPrior::draws(std::size_t count) const {
  std::vector<double> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) values.push_back(draw());
  return values;
}

priorHolder::priorHolder(std::unique_ptr<posteriorPrior> prior) : _prior(std::move(prior)) {
  // The copies and the dereferences do not test for null, so an empty pointer has to be reported
  // here.
  if (!_prior) errorMsg::reportError("priorHolder: no prior");
}

priorHolder& priorHolder::operator=(const priorHolder& other) {
  // The clone is complete before the old prior is released, so a clone that throws leaves this
  // holder as it was.
  if (this != &other) _prior = other._prior->clone();
  return *this;
}

namespace {

// A number of an option, read as the command line reads numbers (a long
// double rounded to double), so that "0.1" here and elsewhere is the same
// double; false when the text is not a finite number.
bool readNumber(const std::string& text, double& value) {
  try {
    std::size_t used = 0;
    const double checked = std::stod(text, &used);
    // stod stops at the first character it cannot use: "0.1x" gives 3 used of 4 and is refused, as
    // are "inf" and "nan".
    if (used != text.size() || !std::isfinite(checked)) return false;
  } catch (const std::exception&) {
    // stod throws on a text with no number in it and on a value outside the range of a double.
    return false;
  }
  value = static_cast<double>(std::strtold(text.c_str(), nullptr));
  return true;
}

// One row per kind of prior: its name in options (any case), its form and
// description for messages, the count of its parameters, the form with
// their range, and how it is made from them (null when they are out of
// that range).
struct priorKind {
  const char* name;
  const char* form;
  const char* description;
  std::size_t parameters;
  const char* range;
  std::function<std::unique_ptr<posteriorPrior>(const std::vector<double>&)> make;
  bool joint = false;  // a prior of all the branch lengths together
};

// The table is built on the first call and the same vector is returned from then on, so iterators
// taken from separate calls can be compared.
const std::vector<priorKind>& priorKinds() {
  static const std::vector<priorKind> kinds = {
      {"exp", "exp:MEAN", "exponential", 1, "exp:MEAN with a MEAN above 0",
       [](const std::vector<double>& p) -> std::unique_ptr<posteriorPrior> {
         if (!(p[0] > 0.0)) return nullptr;
         return std::make_unique<exponentialPrior>(p[0]);
       }},
      {"gammadir", "gammadir:ALPHAT,BETAT,A,C", "gamma-Dirichlet of all branch lengths", 4,
       "gammadir:ALPHAT,BETAT,A,C with four numbers above 0",
       [](const std::vector<double>& p) -> std::unique_ptr<posteriorPrior> {
         for (const double v : p)
           if (!(v > 0.0)) return nullptr;
         return std::make_unique<gammaDirichletPrior>(p[0], p[1], p[2], p[3]);
       },
       true},
  };
  return kinds;
}

std::string lowered(std::string text) {
  // tolower is undefined for negative values other than EOF, hence the unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string priorForms(bool branchLengths) {
  std::string forms;
  for (const priorKind& kind : priorKinds())
    if (branchLengths || !kind.joint) forms += std::string(kind.form) + " (" + kind.description + "), ";
  return forms + "or a bare MEAN for exp:MEAN";
}

std::unique_ptr<posteriorPrior> readPrior(const std::string& text, std::string* why, bool branchLengths) {
  const auto refuse = [&](const std::string& expected) -> std::unique_ptr<posteriorPrior> {
    if (why != nullptr) *why = "must be " + expected + ", not " + text;
    return nullptr;
  };
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    double mean = 0.0;
    if (readNumber(text, mean)) {
      if (!(mean > 0.0)) return refuse("a number above 0");
      return std::make_unique<exponentialPrior>(mean);
    }
    return refuse(priorForms(branchLengths));
  }
  const std::string name = lowered(text.substr(0, colon));
  const auto kind = std::find_if(priorKinds().begin(), priorKinds().end(),
                                 [&](const priorKind& k) { return name == k.name; });
  // A joint kind asked for where it is not allowed is refused like an unknown one, and the forms
  // listed leave it out too.
  if (kind == priorKinds().end() || (kind->joint && !branchLengths)) return refuse(priorForms(branchLengths));
  std::vector<double> parameters;
  std::size_t start = colon + 1;
  while (true) {
    const std::size_t comma = text.find(',', start);
    double value = 0.0;
    // For "exp:0.1,2" the pieces are "0.1" and "2", which then fail the count of one. An empty
    // piece, as in "exp:" or between two commas, is refused here because it holds no number.
    if (!readNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), value))
      return refuse(std::string(kind->form) + " with numbers");
    parameters.push_back(value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parameters.size() != kind->parameters)
    return refuse(std::string(kind->form) + " (" + std::to_string(kind->parameters) +
                  (kind->parameters == 1 ? " number)" : " numbers)"));
  // The makers index their parameters without a test, so the count has to be checked before this
  // call.
  std::unique_ptr<posteriorPrior> prior = kind->make(parameters);
  if (!prior) return refuse(kind->range);
  return prior;
}
