#ifndef VANTREL_APPS_RATES_RATESPLOT_H
#define VANTREL_APPS_RATES_RATESPLOT_H

#include <string>

// --plot: runs vantrel-plot (beside this executable, then on PATH) on the
// files of prefix. Its absence or failure is said on standard error and does
// not change the run's status.
void runPlotProgram(const std::string& prefix);

#endif
