/*
 * Registers options with a CLI11 app, binding each to the caller's variable and attaching its
 * check. The app owns the options behind the returned handles, and the variables must live until
 * the parse is over, since the parser writes into them.
 */
#include "apps/common/samplerOptions.h"

#include "apps/common/optionChecks.h"

CLI::Option* addStartOption(CLI::App& app, std::string& start, const std::string& description) {
  return app.add_option("--start", start, description)->check(CLI::IsMember({"ml", "nj"}));
}

CLI::Option* addBurninFractionOption(CLI::App& app, double& fraction, const std::string& description) {
  // capture_default_str reads the variable now, so the caller sets its default before this call.
  return app.add_option("--burnin-fraction", fraction, description)
      ->capture_default_str()
      ->check(numberWhere([](double x) { return x >= 0.0 && x < 1.0; }, "a number of at least 0 and below 1",
                          "0<=NUMBER<1"));
}

treeFileOptionHandles addTreeFileOptions(CLI::App& app, long& treeThin, bool& noTrees,
                                         const std::string& treeThinDescription,
                                         const std::string& noTreesDescription) {
  treeFileOptionHandles handles;
  handles.treeThin = app.add_option("--tree-thin", treeThin, treeThinDescription)->check(atLeast(1));
  handles.noTrees = app.add_flag("--no-trees", noTrees, noTreesDescription);
  // Excluding from one side is enough: CLI11 enters it on both options.
  handles.noTrees->excludes(handles.treeThin);
  return handles;
}
