#include "estimators/distanceTable.h"

void giveDistanceTable(const distanceMethod* dm, const sequenceContainer1G& sc, VVdouble& table,
                       std::vector<std::string>& names, const Vdouble* weights) {
  const int n = sc.numberOfSeqs();
  const std::size_t size = static_cast<std::size_t>(n);
  table.resize(size);
  for (Vdouble& row : table) row.resize(size, 0.0);
  if (n == 0) return;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          dm->giveDistance(sc[i], sc[j], weights, nullptr);
    }
    names.push_back(sc[i].name());
  }
}
