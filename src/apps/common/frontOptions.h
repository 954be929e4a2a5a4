#ifndef VANTREL_APPS_COMMON_FRONTOPTIONS_H
#define VANTREL_APPS_COMMON_FRONTOPTIONS_H

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

// What the command lines of vantrel-rates and vantrel-study share: the
// model, the categories, the seed, the threads, the chains and their steps,
// and quiet. Each program's options derive from it and set its own defaults
// of the steps (and of the model) before the options are added; the seed,
// the threads and the chains default alike in both.
struct frontOptions {
  static constexpr std::int64_t defaultSeed = 20240101;
  static constexpr int defaultChains = 4;

  std::string model;         // -m, a name of the model table
  int categories = 16;       // gamma categories of the likelihood and the site posteriors
  int screenCategories = 4;  // of the sound sampler's screen; 0: none
  std::int64_t seed = defaultSeed;  // chain i draws from zorRandom::streamSeed(seed, i)
  int threads = 0;           // the budget of chains, likelihoods and distances; 0: the cores it may run on
  int chains = defaultChains;
  long burnin = 10000;
  long thin = 10;
  long maxSteps = 1000000;
  long steps = -1;  // the program's meaning; -1: not given
  bool quiet = false;

  // threads, or the cores the process may run on.
  int usableThreads() const;
};

// The shared options as added, for a program to amend (a description of its
// own, a further check) or to ask whether they were given.
struct frontOptionHandles {
  CLI::Option* model = nullptr;
  CLI::Option* categories = nullptr;
  CLI::Option* screenCategories = nullptr;
  CLI::Option* seed = nullptr;
  CLI::Option* threads = nullptr;
  CLI::Option* chains = nullptr;
  CLI::Option* burnin = nullptr;
  CLI::Option* thin = nullptr;
  CLI::Option* maxSteps = nullptr;
  CLI::Option* steps = nullptr;
  CLI::Option* quiet = nullptr;
};

// Adds the shared options to app, with their range checks, filling o.
frontOptionHandles addFrontOptions(CLI::App& app, frontOptions& o);

// The alignment a program reads, its format and its residue type (-s,
// --format, --type); the format's names come from formatTable.
struct alignmentOptions {
  std::string alignment;  // -s
  std::string format;     // --format, empty: detected
  std::string type;       // --type, empty: detected
};
CLI::Option* addAlignmentOptions(CLI::App& app, alignmentOptions& o);

#endif
