#include "mcmc/chainFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/errorMsg.h"
#include "likelihood/likelihoodEngine.h"

using dendrix_v1_0_0::tree;

namespace {

// Stops the program naming the file that could not be opened and the cause
// (errno of the failed open).
[[noreturn]] void cannotOpen(const std::string& path, int cause) {
  errorMsg::reportError("Could not open the file " + path + " for writing: " + std::strerror(cause), 1);
}

// Opens a file for writing (truncating it) or stops the program naming it.
void openOrStop(std::ofstream& stream, const std::string& path) {
  errno = 0;
  stream.open(path, std::ios::out | std::ios::trunc);
  if (!stream.is_open()) cannotOpen(path, errno);
}

// Writes out what the stream holds; a failed write (a full disk) stops the
// program naming the file.
void flushOrStop(std::ofstream& stream, const std::string& path) {
  stream.flush();
  if (!stream) errorMsg::reportError("Could not write the file " + path, 1);
}

// Writes a tree in Newick form, without internal names, to its own file.
void writeTreeFile(const tree& et, const std::string& path) {
  std::ofstream out;
  openOrStop(out, path);
  et.output(out, tree::PHYLIP_TREE, false);
  flushOrStop(out, path);
  out.close();
}

// A result file of the chain, streamed under its temporary name.
std::unique_ptr<outputFile> resultFile(const std::string& path) {
  return std::make_unique<outputFile>(path, "Could not open the file " + path + " for writing",
                                      "Could not write the file " + path);
}

}  // namespace

chainFiles::chainFiles(std::string fileBase, std::string currentTreeFile, std::string startingTreeFile)
    : _fileBase(std::move(fileBase)),
      _currentTreeFile(std::move(currentTreeFile)),
      _startingTreeFile(std::move(startingTreeFile)) {}

chainFiles::~chainFiles() {
  if (_currentTreeFd >= 0) ::close(_currentTreeFd);
}

chainOutputFactory chainFiles::factory() {
  return [](int /*index*/, const std::string& fileBase) { return std::make_unique<chainFiles>(fileBase); };
}

void chainFiles::startingTree(const tree& et) { writeTreeFile(et, _startingTreeFile); }

void chainFiles::start() {
  _resFile = resultFile(_fileBase + "_res.txt");
  _logFile = resultFile(_fileBase + "_Log.txt");
  _treesFile = resultFile(_fileBase + "_trees.txt");
  _resFile->stream() << "step" << '\t' << "likelihood" << '\t' << "alpha" << '\n';
  _resFile->flush();
}

void chainFiles::stepStarts(const tree& et) {
  if (likelihoodEngine::referenceRequested()) {
    writeTreeFile(et, _currentTreeFile);
    return;
  }
  // The text is written into the previous step's string, whose storage the
  // stream takes over and gives back.
  _currentTreeText.clear();
  _currentTreeStream.str(std::move(_currentTreeText));
  et.output(_currentTreeStream, tree::PHYLIP_TREE, false);
  _currentTreeText = std::move(_currentTreeStream).str();
  if (_currentTreeFd < 0) {
    _currentTreeFd = ::open(_currentTreeFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (_currentTreeFd < 0) cannotOpen(_currentTreeFile, errno);
  }
  // Another chain of the run may have written the file since, so its length
  // is asked of the file itself; it is cut only when the text is shorter
  // (cutting to the same length costs about as much as the write).
  const std::size_t size = _currentTreeText.size();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written =
        ::pwrite(_currentTreeFd, _currentTreeText.data() + done, size - done, static_cast<off_t>(done));
    if (written <= 0) errorMsg::reportError("Could not write the file " + _currentTreeFile, 1);
    done += static_cast<std::size_t>(written);
  }
  struct stat file {};
  if (::fstat(_currentTreeFd, &file) != 0) errorMsg::reportError("Could not write the file " + _currentTreeFile, 1);
  if (file.st_size > static_cast<off_t>(size) && ::ftruncate(_currentTreeFd, static_cast<off_t>(size)) != 0)
    errorMsg::reportError("Could not write the file " + _currentTreeFile, 1);
}

void chainFiles::record(int step, double logLikelihood, double alpha) {
  _resFile->stream() << step << '\t' << logLikelihood << '\t' << alpha << '\n';
}

void chainFiles::phaseEnds(bool burnIn) {
  if (_resFile) _resFile->flush();
  if (burnIn && _logFile) _logFile->flush();
}

void chainFiles::finish() {
  if (_resFile) _resFile->commit();
  if (_logFile) _logFile->commit();
  if (_treesFile) _treesFile->commit();
}
