/*
 * Gives several finished output files their final names as one set, and on a failed rename goes
 * back to the earlier files. commitTogether closes all temporary files, refuses folders, links the
 * earlier files to backup names, renames, and then drops the backups. The two require functions
 * stop the program when a name to be written is an input or a folder.
 */
#include "common/outputSet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/errorMsg.h"

namespace {

std::string backupName(const std::string& path) { return path + ".earlier"; }

// Strips line ends at both ends so that a note can follow the text on the same line.
std::string withoutLineEnds(std::string text) {
  while (!text.empty() && text.front() == '\n') text.erase(text.begin());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

const std::string& outputSet::nothingWritten() {
  static const std::string note = "nothing of this run was written; the earlier results are unchanged";
  return note;
}

std::vector<std::string> outputSet::namesWritten(const std::string& path) {
  return {path, outputFile::temporaryName(path), backupName(path)};
}

void outputSet::requireNoInputs(const std::vector<std::string>& written,
                                const std::vector<std::pair<std::string, std::string>>& inputs,
                                const std::string& advice) {
  for (const auto& [input, what] : inputs) {
    struct stat in {};
    // An input without a name, or one that stat cannot find, is passed over.
    if (input.empty() || ::stat(input.c_str(), &in) != 0) continue;
    for (const std::string& path : written) {
      struct stat out {};
      // Device and inode identify the file itself, so a link or another spelling of the path is
      // caught as well.
      if (::stat(path.c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
        errorMsg::reportError(path + ": would overwrite " + what + " " + input + "; " + advice);
    }
  }
}

void outputSet::requireNoFolders(const std::vector<std::string>& paths, const std::string& failureNote) {
  for (const std::string& path : paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      errorMsg::reportError(path + ": is a folder, not a file; " + failureNote);
  }
}

void outputSet::commitTogether(const std::vector<outputFile*>& files, const std::string& failureNote) {
  // Every file complete under its temporary name first.
  for (outputFile* file : files) {
    try {
      file->finish();
    } catch (const fatalError& stop) {
      errorMsg::reportError(withoutLineEnds(stop.text()) + "; " + failureNote, stop.exitCode());
    }
  }
  std::vector<std::string> finals;
  for (const outputFile* file : files) finals.push_back(file->path());
  // Checked before the first rename, since renaming a file onto a folder fails and would force a
  // rollback.
  requireNoFolders(finals, failureNote);

  // The earlier files, kept under a second name until the renames are done.
  std::vector<bool> kept(files.size(), false);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string backup = backupName(finals[i]);
    // link() does not replace an existing name, so a leftover backup has to go first.
    std::remove(backup.c_str());
    kept[i] = ::link(finals[i].c_str(), backup.c_str()) == 0;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (std::rename(files[i]->temporaryPath().c_str(), finals[i].c_str()) == 0) {
      files[i]->renamed();
      continue;
    }
    // Saved now because the calls of the rollback may change errno.
    const std::string cause = std::strerror(errno);
    // Back to the earlier set: those renamed go, the earlier files return.
    for (std::size_t j = 0; j < files.size(); ++j) {
      const std::string backup = backupName(finals[j]);
      // Example with three files and a failure at i = 1: file 0 gets its backup back, or is
      // removed if none was kept; files 1 and 2 were never renamed, so only their backups go.
      if (j < i) {
        if (kept[j])
          std::rename(backup.c_str(), finals[j].c_str());
        else
          std::remove(finals[j].c_str());
      } else if (kept[j]) {
        std::remove(backup.c_str());
      }
    }
    errorMsg::reportError(finals[i] + ": cannot be written (" + cause + "); " + failureNote);
  }
  for (std::size_t i = 0; i < files.size(); ++i)
    if (kept[i]) std::remove(backupName(finals[i]).c_str());
}
