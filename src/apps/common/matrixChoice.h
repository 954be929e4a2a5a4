#ifndef VANTREL_APPS_COMMON_MATRIXCHOICE_H
#define VANTREL_APPS_COMMON_MATRIXCHOICE_H

#include <string>
#include <string_view>
#include <vector>

#include "models/modelTable.h"

// The replacement matrices a sampler averages over, by the model text
// "mixed" (every protein matrix of the model table, in the table's order)
// or "mixed:NAME,NAME,..." (the listed ones, in the order given; names as
// in -m, any case). The word "mixed" may be written in any case.
namespace matrixChoice {

// Whether the text asks for an average over matrices.
bool isMixed(std::string_view model);

// The matrices of a mixed model text, for data of the given alphabet. A
// name that is unknown or not a protein matrix, a name given twice, fewer
// than two matrices, or DNA data stop the program with a message.
std::vector<const modelEntry*> matrices(std::string_view model, modelAlphabet data);

// "mixed(JTT, WAG, LG)"
std::string text(const std::vector<const modelEntry*>& matrices);

}  // namespace matrixChoice

#endif
