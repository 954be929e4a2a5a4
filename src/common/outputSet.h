#ifndef VANTREL_COMMON_OUTPUTSET_H
#define VANTREL_COMMON_OUTPUTSET_H

#include <string>
#include <vector>

#include "common/outputFile.h"

// The files of one run, replaced together or not at all. Every file is
// complete under its temporary name (flushed and closed, each write's result
// checked) before the first is renamed; an earlier file of each name is kept
// as a hard link until all renames have succeeded, and put back when one
// fails. A failure stops the program (status 1) with the file's message,
// followed by `failureNote` (what it means for the run), and removes every
// temporary file; the earlier files stay as they were.
class outputSet {
public:
  outputSet() = delete;

  static void commitTogether(const std::vector<outputFile*>& files, const std::string& failureNote);

  // Stops the program when one of the paths is a folder (a rename over it
  // would fail only once everything else is written).
  static void requireNoFolders(const std::vector<std::string>& paths, const std::string& failureNote);

  // The note of the rates and study programs: "nothing of this run was
  // written; the earlier results are unchanged".
  static const std::string& nothingWritten();
};

#endif
