/*
 * Holds the constant table of substitution models and everything that reads it: lookups by name or
 * letter, lists of names for messages, and factories for the model, process and alphabet of an
 * entry. An entry gives its model either as a matrix text or as a closedForm function, and its
 * accelerator settings decide how makeProcess computes transition probabilities. requireModel is
 * the strict lookup, which accepts only parameter-free models of the caller's alphabet. Name lists
 * and searches follow the order of the table.
 */
#include "models/modelTable.h"

#include <cctype>

#include "common/errorMsg.h"
#include "models/aaJC.h"
#include "models/chebyshevAccelerator.h"
#include "models/nucJC.h"
#include "models/reversibleModel.h"
#include "models/trivialAccelerator.h"
#include "models/vemAll.h"
#include "sequences/amino.h"
#include "sequences/nucleotide.h"

namespace {

// The expansions of every matrix model: 20 characters, 60 coefficients
// computed and 13 used, branch lengths 0 to 2.
constexpr acceleratorSettings MATRIX_CHEBYSHEV{acceleratorSettings::chebyshev, 20, 60, 13, 0.0, 2.0};
// makeProcess gives a trivialAccelerator to each entry whose type is not chebyshev.
constexpr acceleratorSettings EXACT{};

// Plain functions, because their addresses are constants: ENTRIES can then be constinit, and a
// model is built only when its function is called.
std::unique_ptr<replacementModel> makeAaJC() { return std::make_unique<aaJC>(); }
std::unique_ptr<replacementModel> makeNucJC() { return std::make_unique<nucJC>(); }
// The families with parameters, at their default values (reversibleModel).
std::unique_ptr<replacementModel> makeK80() { return std::make_unique<reversibleModel>(reversibleModel::k80()); }
std::unique_ptr<replacementModel> makeF81() { return std::make_unique<reversibleModel>(reversibleModel::f81()); }
std::unique_ptr<replacementModel> makeHKY() { return std::make_unique<reversibleModel>(reversibleModel::hky()); }
std::unique_ptr<replacementModel> makeGTR() { return std::make_unique<reversibleModel>(reversibleModel::gtr()); }

// clang-format off
constinit const modelEntry ENTRIES[] = {
    {"JTT", {"jones", ""}, 'j', "JTT", &datMatrixHolder::jones, nullptr, MATRIX_CHEBYSHEV, modelAlphabet::aminoAcids,
     "JTT: Jones, Taylor and Thornton (1992) CABIOS 8:275-282"},
    {"WAG", {"", ""}, 'w', "WAG", &datMatrixHolder::wag, nullptr, MATRIX_CHEBYSHEV, modelAlphabet::aminoAcids,
     "WAG: Whelan and Goldman (2001) Mol. Biol. Evol. 18:691-699"},
    {"LG", {"", ""}, '\0', "LG", &datMatrixHolder::lg, nullptr, MATRIX_CHEBYSHEV, modelAlphabet::aminoAcids,
     "LG: Le and Gascuel (2008) Mol. Biol. Evol. 25:1307-1320"},
    {"Dayhoff", {"", ""}, 'd', "DAY", &datMatrixHolder::dayhoff, nullptr, MATRIX_CHEBYSHEV, modelAlphabet::aminoAcids,
     "Dayhoff: Dayhoff, Schwartz and Orcutt (1978) Atlas of Protein Sequence and Structure 5(3):345-352"},
    {"mtREV24", {"", ""}, 'r', "REV", &datMatrixHolder::mtREV24, nullptr, MATRIX_CHEBYSHEV, modelAlphabet::aminoAcids,
     "mtREV24: mitochondrial proteins, Adachi and Hasegawa (1996) J. Mol. Evol. 42:459-468"},
    {"cpREV45", {"", ""}, 'c', "CPREV", &datMatrixHolder::cpREV45, nullptr, MATRIX_CHEBYSHEV,
     modelAlphabet::aminoAcids,
     "cpREV45: chloroplast proteins, Adachi, Waddell, Martin and Hasegawa (2000) J. Mol. Evol. 50:348-358"},
    {"Poisson", {"aaJC", ""}, 'a', "AAJC", nullptr, &makeAaJC, EXACT, modelAlphabet::aminoAcids,
     "Poisson: amino-acid Jukes-Cantor, equal exchangeabilities and frequencies"},
    {"JC", {"nucJC", ""}, 'n', "NUCJC", nullptr, &makeNucJC, EXACT, modelAlphabet::nucleotides,
     "JC: nucleotide Jukes-Cantor, Jukes and Cantor (1969)"},
    {"K80", {"K2P", ""}, '\0', "K80", nullptr, &makeK80, EXACT, modelAlphabet::nucleotides,
     "K80: transitions and transversions, Kimura (1980) J. Mol. Evol. 16:111-120"},
    {"F81", {"", ""}, '\0', "F81", nullptr, &makeF81, EXACT, modelAlphabet::nucleotides,
     "F81: equal exchangeabilities, unequal frequencies, Felsenstein (1981) J. Mol. Evol. 17:368-376"},
    {"HKY", {"HKY85", ""}, '\0', "HKY", nullptr, &makeHKY, EXACT, modelAlphabet::nucleotides,
     "HKY: kappa and unequal frequencies, Hasegawa, Kishino and Yano (1985) J. Mol. Evol. 22:160-174"},
    {"GTR", {"REV", ""}, '\0', "GTR", nullptr, &makeGTR, EXACT, modelAlphabet::nucleotides,
     "GTR: six exchangeabilities and unequal frequencies, Tavare (1986) Lect. Math. Life Sci. 17:57-86"},
};
// clang-format on

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  // Equal lengths are required first, so the loop can index both texts with i; a prefix such as
  // "HK" does not match "HKY".
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for a negative char other than EOF, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string dataName(modelAlphabet characters) {
  return characters == modelAlphabet::nucleotides ? "nucleotide" : "protein";
}

// The names of the parameters of an entry's model (K80's kappa, ...), ", "
// between them; empty for a model without parameters.
std::string parameterNames(const modelEntry& entry) {
  // Matrix entries have no closedForm and count as models without parameters.
  if (entry.closedForm == nullptr) return "";
  // The names are known only to the model itself, so one is built at its default values just to be
  // asked. A model that is not a reversibleModel fails the cast and gives an empty text.
  const std::unique_ptr<replacementModel> model = entry.closedForm();
  const auto* reversible = dynamic_cast<const reversibleModel*>(model.get());
  std::string names;
  if (reversible != nullptr) {
    for (const modelParameter& p : reversible->parameters()) names += (names.empty() ? "" : ", ") + p.name;
  }
  return names;
}

// The entries of one alphabet whose models have no parameters.
std::string fixedNames(modelAlphabet characters) {
  std::string names;
  for (const modelEntry& entry : ENTRIES) {
    // K80 is left out because its kappa is listed, whereas JC stays. Each call builds a model for
    // every closed-form entry of this alphabet, which is acceptable for messages but not for inner
    // loops.
    if (entry.characters == characters && parameterNames(entry).empty())
      names += (names.empty() ? "" : ", ") + std::string(entry.name);
  }
  return names;
}

}  // namespace

namespace modelTable {

// The table has static storage, so this span and the pointers and references returned by the
// lookups stay valid for the whole run; modelSpec keeps such a pointer.
std::span<const modelEntry> entries() { return ENTRIES; }

const modelEntry* findModel(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const modelEntry& entry : ENTRIES) {
    // The first match in table order wins, so a new name or alias must not repeat an earlier one.
    // "REV" finds GTR through its alias; the "REV" in the mtREV24 entry is in another field, which
    // is not searched here.
    if (sameIgnoringCase(name, entry.name)) return &entry;
    for (const std::string_view other : entry.otherNames) {
      if (!other.empty() && sameIgnoringCase(name, other)) return &entry;
    }
  }
  return nullptr;
}

const modelEntry* findModelByLetter(char letter) {
  // '\0' marks an entry without a letter, so it must not be looked up as one.
  if (letter == '\0') return nullptr;
  const int lower = std::tolower(static_cast<unsigned char>(letter));
  for (const modelEntry& entry : ENTRIES) {
    // Only the argument is folded to lower case, so letters in the table must be lower case: 'J'
    // and 'j' both find JTT.
    if (entry.letter != '\0' && entry.letter == lower) return &entry;
  }
  return nullptr;
}

const modelEntry& modelNamed(std::string_view name) {
  const modelEntry* entry = findModel(name);
  // reportError stops the program, so a null entry is not dereferenced below.
  if (entry == nullptr) errorMsg::reportError("error in modelTable: no model is named " + std::string(name), 1);
  return *entry;
}

std::string modelNames() {
  std::string names;
  for (const modelEntry& entry : ENTRIES) names += (names.empty() ? "" : ", ") + std::string(entry.name);
  return names;
}

std::string modelNames(modelAlphabet characters) {
  std::string names;
  for (const modelEntry& entry : ENTRIES) {
    // Unlike fixedNames, this keeps the models with parameters, since modelSpecs::parse accepts
    // them and lists these names in its messages.
    if (entry.characters == characters) names += (names.empty() ? "" : ", ") + std::string(entry.name);
  }
  return names;
}

const modelEntry& requireModel(std::string_view name, modelAlphabet data) {
  const modelEntry* entry = findModel(name);
  // Ends all three messages below, and is built even when the lookup succeeds. It uses fixedNames
  // so that the user is offered only models this function accepts.
  const std::string valid = "the models for " + dataName(data) + " data are " + fixedNames(data);
  if (entry == nullptr) errorMsg::reportError("Unknown model " + std::string(name) + ": " + valid, 1);
  // Tested before the parameters, so that HKY given for protein data is reported as the wrong kind
  // of data and not as a model with parameters.
  if (entry->characters != data)
    errorMsg::reportError(
        "The model " + std::string(entry->name) + " is a model of " + dataName(entry->characters) + " data: " + valid,
        1);
  const std::string parameters = parameterNames(*entry);
  if (!parameters.empty())
    errorMsg::reportError("The model " + std::string(entry->name) + " has parameters (" + parameters +
                              ") that this program does not estimate: " + valid,
                          1);
  return *entry;
}

std::unique_ptr<replacementModel> makeModel(const modelEntry& entry) {
  // Each table entry sets exactly one of matrix and closedForm; an entry with neither would call a
  // null function pointer below.
  if (entry.matrix != nullptr) return std::make_unique<vemAll>(*entry.matrix);
  return entry.closedForm();
}

std::unique_ptr<stochasticProcess> makeProcess(const modelEntry& entry, const distribution& rates) {
  const std::unique_ptr<replacementModel> model = makeModel(entry);
  const acceleratorSettings& a = entry.accelerator;
  // For a matrix entry the settings ask for 60 coefficients, of which 13 are used, on branch
  // lengths 0 to 2. The alphabet size of 20 comes from the table and not from the model, so the
  // two have to agree.
  if (a.type == acceleratorSettings::chebyshev) {
    const chebyshevAccelerator accelerator(model.get(), a.alphabetSize, a.totalNumOfCoef, a.usingNumberOfCoef, a.from,
                                           a.to);
    // The accelerator and the model it was given are locals that end with this call, so the
    // process must not keep pointers to them; the same holds for the exact path below.
    return std::make_unique<stochasticProcess>(&rates, &accelerator);
  }
  const trivialAccelerator accelerator(model.get());
  return std::make_unique<stochasticProcess>(&rates, &accelerator);
}

std::unique_ptr<alphabet> makeAlphabet(const modelEntry& entry) {
  // Every value other than nucleotides gets the amino alphabet, so a further modelAlphabet value
  // would need its own branch here.
  if (entry.characters == modelAlphabet::nucleotides) return std::make_unique<nucleotide>();
  return std::make_unique<amino>();
}

}  // namespace modelTable
