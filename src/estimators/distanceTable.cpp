#include "estimators/distanceTable.h"

#include <exception>

#include "common/taskRunner.h"

void giveDistanceTable(const distanceMethod* dm, const sequenceContainer1G& sc, VVdouble& table,
                       std::vector<std::string>& names, const Vdouble* weights, int threads) {
  const int n = sc.numberOfSeqs();
  const std::size_t size = static_cast<std::size_t>(n);
  table.resize(size);
  for (Vdouble& row : table) row.resize(size, 0.0);
  if (n == 0) return;
  const auto fillRow = [&](int i) {
    for (int j = i + 1; j < n; ++j) {
      table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          dm->giveDistance(sc[i], sc[j], weights, nullptr);
    }
  };
  if (threads <= 1) {
    for (int i = 0; i < n; ++i) fillRow(i);
  } else {
    // Every row runs to its end or its first error, whatever the other rows
    // do, so that the error passed on is the one a single thread would meet
    // first. The last row has no entries above the diagonal.
    std::vector<std::exception_ptr> errors(size);
    taskRunner::run(n - 1, threads, [&](int i, const std::atomic<bool>&) {
      try {
        fillRow(i);
      } catch (...) {
        errors[static_cast<std::size_t>(i)] = std::current_exception();
      }
    });
    for (const std::exception_ptr& error : errors) {
      if (error) std::rethrow_exception(error);
    }
  }
  for (int i = 0; i < n; ++i) names.push_back(sc[i].name());
}
