#ifndef VANTREL_LIKELIHOOD_PRUNINGKERNELBUILDS_H
#define VANTREL_LIKELIHOOD_PRUNINGKERNELBUILDS_H

#include "likelihood/pruningKernel.h"

// The builds of pruningKernel::updatePartials, one per instruction set, each
// in its own file compiled with that instruction set's flags (see
// pruningKernelLanes.h); pruningKernel.cpp calls the one chosen.
namespace pruningKernel::builds {

bool updatePartialsSse2(int n, int patterns, const son* sons, int sonCount, bool scaling, double* parent,
                        int* parentScale, const copyTarget& copy);
bool updatePartialsAvx2(int n, int patterns, const son* sons, int sonCount, bool scaling, double* parent,
                        int* parentScale, const copyTarget& copy);
bool updatePartialsAvx512(int n, int patterns, const son* sons, int sonCount, bool scaling, double* parent,
                          int* parentScale, const copyTarget& copy);

// The same for storeSingle and loadSingle.
void storeSingleSse2(int n, int patterns, double* values, float* stored, std::int16_t* exponents);
void storeSingleAvx2(int n, int patterns, double* values, float* stored, std::int16_t* exponents);
void storeSingleAvx512(int n, int patterns, double* values, float* stored, std::int16_t* exponents);
void loadSingleSse2(int n, int patterns, const float* stored, const std::int16_t* exponents, double* values);
void loadSingleAvx2(int n, int patterns, const float* stored, const std::int16_t* exponents, double* values);
void loadSingleAvx512(int n, int patterns, const float* stored, const std::int16_t* exponents, double* values);

}  // namespace pruningKernel::builds

#endif
