#ifndef VANTREL_COMMON_DEFINITIONS_H
#define VANTREL_COMMON_DEFINITIONS_H

#include <vector>

// Numeric vectors used by every signature of the program: a list of doubles
// and a square matrix of doubles indexed [row][column].
using Vdouble = std::vector<double>;
using VVdouble = std::vector<Vdouble>;
using Vint = std::vector<int>;
using VVint = std::vector<Vint>;

#endif
