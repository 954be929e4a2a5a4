#ifndef VANTREL_TESTS_LIKELIHOOD_LIKELIHOODFIXTURES_H
#define VANTREL_TESTS_LIKELIHOOD_LIKELIHOODFIXTURES_H

// The likelihood tests use the shared builders of the processes, alphabets,
// trees and reference data.
#include "modelFixtures.h"

namespace likelihoodFixtures {

using vantrelTest::aminoAlphabet;
using vantrelTest::makeProcess;
using vantrelTest::nucleotideAlphabet;
using vantrelTest::readReferenceAlignment;
using vantrelTest::readReferenceTree;
using vantrelTest::treeFromText;

}  // namespace likelihoodFixtures

#endif
