#ifndef VANTREL_APPS_STUDY_SIMULATIONCHOICES_H
#define VANTREL_APPS_STUDY_SIMULATIONCHOICES_H

#include <string>

#include "apps/study/studyOptions.h"
#include "models/modelTable.h"
#include "trees/tree.h"

// What a study may simulate beside a tree file under its inference model:
// a random model tree (--random-tree); the models are studyModels'.

// The name of the study's random tree in summary.tsv and in a grid's
// folders: yule<taxa>-L<length> for a death rate of 0, otherwise
// bd<taxa>-L<length>-d<death rate> (numbers as printf's %g writes them).
std::string randomTreeName(const studyOptions& options);

// The random tree of the study, drawn from the calling thread's zorRandom
// stream (randomTree).
dendrix_v1_0_0::tree drawRandomTree(const studyOptions& options);

// The tree as the tree library writes it (Newick), with lengths to 10
// decimals.
std::string newickText(const dendrix_v1_0_0::tree& t);

#endif
