#ifndef VANTREL_COMMON_OUTPUTFILE_H
#define VANTREL_COMMON_OUTPUTFILE_H

#include <cstdint>
#include <fstream>
#include <string>

#include "common/interruption.h"

// An output file that looks finished only when it is: it is written under a
// temporary name beside its own ("NAME.partial") and renamed to NAME by
// commit(). An object destroyed before commit() removes what it wrote, so a
// failed or interrupted run leaves no half-written file under the final name
// and an earlier complete file of that name as it was; so does a second stop
// signal, which ends the program at once (interruption).
//
// The messages of a failure name the final path. By default they read
// "NAME: cannot be written (cause)"; the second constructor takes the two
// texts (the file cannot be opened, followed by ": " and the cause; a write
// failed) as they are.
class outputFile {
public:
  explicit outputFile(std::string path);
  outputFile(std::string path, std::string cannotOpen, std::string cannotWrite);
  // Continues the temporary file of a stopped run, which a checkpoint names:
  // its first keptBytes stay (what follows them is cut off) and the stream
  // appends. A temporary file that is missing or shorter stops the program.
  outputFile(std::string path, std::uintmax_t keptBytes);
  ~outputFile();
  outputFile(const outputFile&) = delete;
  outputFile& operator=(const outputFile&) = delete;

  std::ostream& stream() { return _out; }
  const std::string& path() const { return _path; }
  const std::string& temporaryPath() const { return _temporary; }
  bool committed() const { return _committed; }
  // Writes out what the stream holds; a failed write stops the program with
  // the write message (and removes the temporary file).
  void flush();
  // Closes the file and gives it its name; a write or rename that fails
  // stops the program with a message naming the file.
  void commit();
  // The first half of commit(): flushes and closes the file, stopping the
  // program when a write failed; the file keeps its temporary name.
  void finish();
  // Says that the temporary file now has its name (renamed by outputSet).
  void renamed() { _committed = true; }
  // Leaves the temporary file in place when the object goes, flushed and
  // closed (the stream of a run stopped with a checkpoint, to be continued).
  void keep();
  // A second stop signal leaves the temporary file in place (a checkpoint
  // names it); an error or the object's end still removes it.
  void keepOnAbort() { _removal.release(); }

  static std::string temporaryName(const std::string& path) { return path + ".partial"; }

private:
  [[noreturn]] void fail(const std::string& cause);

  std::string _path;
  std::string _temporary;
  abortRemoval _removal{_temporary};
  std::string _cannotOpen;
  std::string _cannotWrite;
  std::ofstream _out;
  bool _committed = false;
  bool _finished = false;
};

#endif
