#ifndef VANTREL_APPS_COMMON_SAMPLEROPTIONS_H
#define VANTREL_APPS_COMMON_SAMPLEROPTIONS_H

#include <CLI/CLI.hpp>
#include <string>

// The options of a long run of the sampler that vantrel-rates and
// vantrel-study share: where the chains start, the share of the samples left
// out, and the trees written. Each program gives its own description (and
// its own default, in the variable); the names, the checks and the
// messages of a refusal are the same in both.

// --start ml|nj.
CLI::Option* addStartOption(CLI::App& app, std::string& start, const std::string& description);

// --burnin-fraction F, a number of at least 0 and below 1; its default
// shown.
CLI::Option* addBurninFractionOption(CLI::App& app, double& fraction, const std::string& description);

// --tree-thin N (at least 1) and --no-trees, which exclude each other.
struct treeFileOptionHandles {
  CLI::Option* treeThin = nullptr;
  CLI::Option* noTrees = nullptr;
};
treeFileOptionHandles addTreeFileOptions(CLI::App& app, long& treeThin, bool& noTrees,
                                         const std::string& treeThinDescription,
                                         const std::string& noTreesDescription);

#endif
