#ifndef VANTREL_APPS_STUDY_STUDYOUTPUTS_H
#define VANTREL_APPS_STUDY_STUDYOUTPUTS_H

// The names of the files of a study in its output folder, all of them here
// (parameterStudy.h says what each holds), in the order they are written.
namespace studyOutputs {
inline constexpr const char* modelTree = "model-tree.nwk";  // with --random-tree only
inline constexpr const char* alignment = "alignment.phy";
inline constexpr const char* trueRates = "true-rates.tsv";
inline constexpr const char* sites = "sites.tsv";
inline constexpr const char* summary = "summary.tsv";
inline constexpr const char* trees = "mcmc.trees";  // with --tree-thin only
inline constexpr const char* done = "done";  // written last: the study is complete
inline constexpr const char* all[] = {modelTree, alignment, trueRates, sites, summary, trees, done};
}  // namespace studyOutputs

#endif
