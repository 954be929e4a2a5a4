#ifndef VANTREL_APPS_STUDY_STUDYFILE_H
#define VANTREL_APPS_STUDY_STUDYFILE_H

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/outputFile.h"
#include <vector>

// Writes a whole file of a study at once through outputFile: the text goes
// to a temporary file beside it ("<name>.partial"), which is flushed, closed
// and then renamed to its name, so a file of the study is either complete or
// as it was before. A failed write stops the program naming the file.
void writeStudyFile(const std::string& folder, const std::string& name, const std::string& text);

// The files of a study, replaced together at its end: each added file is
// written under its temporary name at once, and commit() renames them all,
// in the order added, or (a write or rename failed) none, through outputSet;
// the message then says that nothing of the study was written.
class studyFileSet {
public:
  explicit studyFileSet(std::string folder) : _folder(std::move(folder)) {}
  void add(const std::string& name, const std::string& text);
  void commit();

private:
  std::string _folder;
  std::vector<std::unique_ptr<outputFile>> _files;
};

// Stops the program when a file the study would write in folder (a result,
// its temporary name, the kept earlier copy, the done marker, the lock) is
// its model tree, compared as files (outputSet::requireNoInputs).
void requireTreeNotAnOutput(const std::string& folder, const std::string& treeFile);

// The output folder of a study, made with its parents when absent. A study
// that ends before keep() (an error, a signal) removes the folders it made,
// as long as they are empty, so that a failed study leaves no empty folder.
class studyFolder {
public:
  // Stops the program when the folder cannot be made.
  explicit studyFolder(const std::string& folder);
  ~studyFolder();
  studyFolder(const studyFolder&) = delete;
  studyFolder& operator=(const studyFolder&) = delete;

  void keep() { _made.clear(); }

private:
  std::vector<std::filesystem::path> _made;  // the folders made, deepest first
};

#endif
