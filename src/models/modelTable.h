#ifndef VANTREL_MODELS_MODELTABLE_H
#define VANTREL_MODELS_MODELTABLE_H

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "models/datMatrixHolder.h"
#include "models/distribution.h"
#include "models/replacementModel.h"
#include "models/stochasticProcess.h"
#include "sequences/alphabet.h"

// The characters a model describes.
enum class modelAlphabet { aminoAcids, nucleotides };

// How the transition probabilities of a model are provided: exactly, by the
// model itself (trivialAccelerator), or from Chebyshev expansions over the
// branch lengths [from, to] (chebyshevAccelerator with a table of
// alphabetSize characters, totalNumOfCoef coefficients computed and
// usingNumberOfCoef of them used).
struct acceleratorSettings {
  enum kind { trivial, chebyshev };
  kind type = trivial;
  int alphabetSize = 0;
  int totalNumOfCoef = 0;
  int usingNumberOfCoef = 0;
  double from = 0.0;
  double to = 0.0;
};

// One substitution model of the program. A matrix model is vemAll on an
// embedded matrix text (matrix non-null); a closed-form model is built by
// closedForm (matrix null). Every model the program offers is one constant
// entry of the table below, which lives for the whole run: entries are
// referred to by address.
struct modelEntry {
  std::string_view name;                              // canonical name, as listed to users
  std::array<std::string_view, 2> otherNames;         // further accepted names (empty: none)
  char letter;                                        // vantrel's -m letter (lower case), '\0' for none
  std::string_view label;                             // short label of vantrel's parameter echo
  const datMatrixString* matrix;                      // the matrix text, or null for a closed form
  std::unique_ptr<replacementModel> (*closedForm)();  // the closed form, or null for a matrix model
  acceleratorSettings accelerator;
  modelAlphabet characters;
  std::string_view description;  // one line for help texts: the model and its reference

  // 20 for amino acids, 4 for nucleotides.
  int alphabetSize() const { return characters == modelAlphabet::nucleotides ? 4 : 20; }
};

namespace modelTable {

// Every model, in the order in which they are listed to users.
std::span<const modelEntry> entries();

// The entry whose canonical or other name equals name, ignoring case; null
// for an unknown name.
const modelEntry* findModel(std::string_view name);

// The entry of vantrel's -m letter, ignoring case; null for a letter that
// names no model (and for '\0').
const modelEntry* findModelByLetter(char letter);

// The entry of a name the program itself uses (such as "JTT"); an unknown
// name is a fault of the program and stops it.
const modelEntry& modelNamed(std::string_view name);

// The canonical names, separated by ", ", in table order: of every model, or
// of the models of one alphabet.
std::string modelNames();
std::string modelNames(modelAlphabet characters);

// The entry of a name given by a user for data of the given alphabet, for a
// program that takes models without parameters only. An unknown name, a
// model of the other alphabet, or one with parameters (K80, F81, HKY, GTR)
// stops the program with a message that lists the valid names for that data.
const modelEntry& requireModel(std::string_view name, modelAlphabet data);

// A new replacement model of the entry.
std::unique_ptr<replacementModel> makeModel(const modelEntry& entry);

// The stochastic process of the entry's model and accelerator with the
// distribution of rates among sites (the process keeps copies of both).
std::unique_ptr<stochasticProcess> makeProcess(const modelEntry& entry, const distribution& rates);

// A new alphabet of the entry's characters (amino or nucleotide).
std::unique_ptr<alphabet> makeAlphabet(const modelEntry& entry);

}  // namespace modelTable

#endif
