#ifndef VANTREL_COMMON_OUTPUTSET_H
#define VANTREL_COMMON_OUTPUTSET_H

#include <string>
#include <utility>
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

  // Stops the program when a file the run would write (a result, its
  // temporary name, the copy of an earlier one, the lock) is one of its
  // inputs, compared by identity (device and inode), so that another name
  // of the same file (a link, a path through another folder) counts too.
  // `inputs` pairs each input path with what it is ("the alignment (-s)");
  // the message ends with `advice`.
  static void requireNoInputs(const std::vector<std::string>& written,
                              const std::vector<std::pair<std::string, std::string>>& inputs,
                              const std::string& advice);

  // The names a result's commit uses besides its own: the temporary name
  // and the kept earlier copy.
  static std::vector<std::string> namesWritten(const std::string& path);

  // The note of the rates and study programs: "nothing of this run was
  // written; the earlier results are unchanged".
  static const std::string& nothingWritten();
};

#endif
