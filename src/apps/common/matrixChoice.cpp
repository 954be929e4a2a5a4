/*
 * Turns the model text of an average over matrices into entries of the model table, and such a
 * list back into text. isMixed decides whether the text has that form and must have said yes
 * before matrices is called, since matrices takes the text apart by length and position alone. The
 * pointers returned are to table entries, not copies.
 */
#include "apps/common/matrixChoice.h"

#include <algorithm>
#include <cctype>

#include "common/errorMsg.h"

namespace {

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts are needed since tolower is undefined for negative char values.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool matrixChoice::isMixed(std::string_view model) {
  // At least one character must follow the colon, so "mixed:" alone is not a mixed model.
  return sameIgnoringCase(model, "mixed") || (model.size() > 6 && sameIgnoringCase(model.substr(0, 6), "mixed:"));
}

std::vector<const modelEntry*> matrixChoice::matrices(std::string_view model, modelAlphabet data) {
  const std::string given(model);
  if (data == modelAlphabet::nucleotides)
    errorMsg::reportError("-m " + given + ": an average over matrices is for protein alignments; this one is DNA");
  std::vector<const modelEntry*> chosen;
  // Of the texts isMixed accepts, the bare word is the one with five characters; the rest start
  // with the six of "mixed:".
  if (model.size() == 5) {
    for (const modelEntry& e : modelTable::entries())
      if (e.characters == modelAlphabet::aminoAcids) chosen.push_back(&e);
    return chosen;
  }
  std::string_view rest = model.substr(6);
  for (;;) {
    const std::size_t comma = rest.find(',');
    // Without a further comma the count is npos, and substr then gives the whole rest as the last
    // name.
    const std::string_view name = rest.substr(0, comma);
    const modelEntry* e = modelTable::findModel(name);
    if (e == nullptr || e->characters != modelAlphabet::aminoAcids)
      errorMsg::reportError("-m " + given + ": \"" + std::string(name) +
                            "\" is not a protein matrix; the protein matrices are " +
                            modelTable::modelNames(modelAlphabet::aminoAcids));
    // Entries are compared, not spellings, so "LG,lg" counts as a repeat.
    if (std::find(chosen.begin(), chosen.end(), e) != chosen.end())
      errorMsg::reportError("-m " + given + ": " + std::string(e->name) + " is named twice");
    chosen.push_back(e);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  // A list such as "mixed:LG" gets this far with a single matrix.
  if (chosen.size() < 2) errorMsg::reportError("-m " + given + ": an average needs two matrices or more");
  return chosen;
}

std::string matrixChoice::text(const std::vector<const modelEntry*>& matrices) {
  std::string out = "mixed(";
  for (std::size_t i = 0; i < matrices.size(); ++i) out += (i ? ", " : "") + std::string(matrices[i]->name);
  return out + ")";
}
