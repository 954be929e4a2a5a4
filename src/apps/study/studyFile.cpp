/*
 * Puts a study's results on disk and looks after the folder they go in. A single file is written
 * and renamed in one call, while a set of files is held open under temporary names until one
 * commit. Before any of that, the model tree can be compared with the paths to be written, and the
 * folder object remembers which folders it made so that an unfinished study can take them away
 * again.
 */
#include "apps/study/studyFile.h"

#include <cctype>
#include <filesystem>

#include "apps/study/studyOutputs.h"
#include "common/errorMsg.h"
#include "common/outputFile.h"
#include "common/outputSet.h"
#include "common/runLock.h"

void writeStudyFile(const std::string& folder, const std::string& name, const std::string& text) {
  const std::string target = (std::filesystem::path(folder) / name).string();
  outputFile out(target, "Could not open the file " + outputFile::temporaryName(target) + " for writing",
                 "Could not write the file " + target);
  out.stream() << text;
  out.commit();
}

void studyFileSet::add(const std::string& name, const std::string& text) {
  const std::string target = (std::filesystem::path(_folder) / name).string();
  _files.push_back(std::make_unique<outputFile>(target, "Could not open the file " +
                                                            outputFile::temporaryName(target) + " for writing",
                                                "Could not write the file " + target));
  _files.back()->stream() << text;  // checked in commit()
}

void studyFileSet::commit() {
  // The set keeps ownership; the pointers are only lent for the call, in the order of add().
  std::vector<outputFile*> files;
  for (const auto& file : _files) files.push_back(file.get());
  outputSet::commitTogether(files, "nothing of this study was written; the earlier files are unchanged, but for the "
                                   "done marker");
}

void requireTreeNotAnOutput(const std::string& folder, const std::string& treeFile) {
  // A study with a random tree has no tree file to protect.
  if (treeFile.empty()) return;
  std::vector<std::string> written = {runLock::folderLockPath(folder)};
  for (const char* name : studyOutputs::all)
    for (const std::string& path : outputSet::namesWritten((std::filesystem::path(folder) / name).string()))
      written.push_back(path);
  outputSet::requireNoInputs(written, {{treeFile, "the model tree (--tree)"}}, "choose another --out");
}

studyFolder::studyFolder(const std::string& folder) {
  std::error_code error;
  for (std::filesystem::path p = std::filesystem::path(folder).lexically_normal();
       !p.empty() && p != p.parent_path() && !std::filesystem::exists(p, error); p = p.parent_path())
    _made.push_back(p);
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    _made.clear();
    // The cause: a file where a folder of the path should be, or the system's.
    std::error_code ignored;
    std::filesystem::path existing = std::filesystem::path(folder).lexically_normal();
    while (!existing.empty() && existing != existing.parent_path() && !std::filesystem::exists(existing, ignored))
      existing = existing.parent_path();
    std::string cause;
    if (!existing.empty() && std::filesystem::exists(existing, ignored) &&
        !std::filesystem::is_directory(existing, ignored)) {
      cause = ": " + existing.string() + " is a file, not a folder";
    } else if (error) {
      std::string text = error.message();
      // The message continues a sentence, hence the small letter; tolower needs an unsigned value,
      // as a negative char is undefined for it.
      if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      cause = " (" + text + ")";
    }
    errorMsg::reportError("Could not make the output folder " + folder + cause, 1);
  }
}

studyFolder::~studyFolder() {
  // After keep() the list is empty and nothing happens. Otherwise the deepest folder goes first,
  // since a parent is empty only once its child is gone; the first folder with content ends the
  // walk, because its parents are not empty either.
  std::error_code error;
  for (const std::filesystem::path& p : _made) {
    if (!std::filesystem::is_empty(p, error) || error) return;
    std::filesystem::remove(p, error);
  }
}
