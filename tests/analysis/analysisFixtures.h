#ifndef VANTREL_TESTS_ANALYSIS_ANALYSISFIXTURES_H
#define VANTREL_TESTS_ANALYSIS_ANALYSISFIXTURES_H

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/definitions.h"
#include "testSupport.h"

// Readers of the reference files in tests/data/analysis (made by R, see the
// README there).
namespace analysisFixtures {

// The columns of a tab-separated file of numbers.
inline VVdouble readColumns(const std::string& name) {
  std::ifstream in(vantrelTest::dataPath("analysis/" + name));
  EXPECT_TRUE(in.good()) << name;
  VVdouble columns;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double value = 0.0;
    for (std::size_t c = 0; fields >> value; ++c) {
      if (columns.size() <= c) columns.emplace_back();
      columns[c].push_back(value);
    }
  }
  return columns;
}

// The value R gave for (case, quantity) in values.tsv.
inline double referenceValue(const std::string& caseName, const std::string& quantity) {
  std::ifstream in(vantrelTest::dataPath("analysis/values.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string c, q, value;
    if (std::getline(fields, c, '\t') && std::getline(fields, q, '\t') && std::getline(fields, value) &&
        c == caseName && q == quantity)
      return std::stod(value);
  }
  ADD_FAILURE() << "no reference value " << caseName << " " << quantity;
  return 0.0;
}

}  // namespace analysisFixtures

#endif
