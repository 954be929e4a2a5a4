/*
 * Streams the chains' traces and trees to files while keeping a running length and sum of each,
 * which lets a checkpoint name them and a later run take them up again. A new run opens the files
 * and writes the trace headers; a resumed one checks the bytes already there first. After that
 * append adds the blocks, save records the state, and joinTrees gathers the trees at the end. An
 * empty _trees stands for a run that streams no trees.
 */
#include "apps/rates/chainStreams.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "common/checkpointFile.h"
#include "common/errorMsg.h"

// Text must reach a stream through here: written to the file directly, it would be missing from
// bytes and sum, and the check on resuming would fail.
void chainStreams::stream::add(const std::string& text) {
  file->stream() << text;
  bytes += text.size();
  sum.add(text);
}

chainStreams::chainStreams(const ratesOutputs& names, const std::string& logHeader) {
  for (int i = 0; i < names.chains(); ++i) {
    _logs.emplace_back().file = std::make_unique<outputFile>(names.chainLog(i));
    // The header goes through add too, so the length and sum cover the file from its first byte.
    _logs.back().add(logHeader);
    if (names.treesFile()) _trees.emplace_back().file = std::make_unique<outputFile>(names.chainTrees(i));
  }
}

chainStreams::stream chainStreams::continued(const std::string& path, checkpointReader& in) {
  stream s;
  s.bytes = static_cast<std::uint64_t>(in.getInt(0, std::numeric_limits<std::int64_t>::max(), "a stream's length"));
  // The value of an FNV-1a sum is its whole state, so the saved one is enough to go on summing.
  s.sum = fnvHash(static_cast<std::uint64_t>(in.getInt()));
  const std::string temporary = outputFile::temporaryName(path);
  std::uint64_t found = 0;
  // Just the first s.bytes bytes are compared, so text appended after the checkpoint does not
  // spoil the match.
  const bool inTemporary = fnvHash::ofFilePrefix(temporary, s.bytes, found) && found == s.sum.value();
  if (!inTemporary) {
    // A stop at a time limit committed the traces under their names.
    if (!(fnvHash::ofFilePrefix(path, s.bytes, found) && found == s.sum.value()))
      errorMsg::reportError(temporary + ": does not hold the " + std::to_string(s.bytes) + " bytes that " + in.path() +
                            " names (it is missing, shorter or changed), nor does " + path +
                            "; the run cannot be resumed");
    std::error_code ec;
    // A copy leaves the file of the final name in place and replaces a temporary file that did not
    // match.
    std::filesystem::copy_file(path, temporary, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) errorMsg::reportError(temporary + ": cannot be written (" + ec.message() + ")");
  }
  s.file = std::make_unique<outputFile>(path, s.bytes);
  return s;
}

chainStreams::chainStreams(const ratesOutputs& names, checkpointReader& in) {
  const int chains = names.chains();
  const bool trees = names.treesFile();
  in.section("streams");
  // Equal bounds pin the saved count to this run's. The reads here follow save step by step:
  // count, trees flag, then for each chain its trace before its trees.
  in.getInt(chains, chains, "the chains of the streams");
  if (in.getBool() != trees) in.damaged("its run wrote the trees where this one does not, or the other way round");
  for (int i = 0; i < chains; ++i) {
    _logs.push_back(continued(names.chainLog(i), in));
    if (trees) _trees.push_back(continued(names.chainTrees(i), in));
  }
}

void chainStreams::append(int chain, const std::string& logText, const std::string& treesText) {
  stream& log = _logs[static_cast<std::size_t>(chain)];
  log.add(logText);
  log.file->flush();
  if (_trees.empty()) return;
  stream& trees = _trees[static_cast<std::size_t>(chain)];
  trees.add(treesText);
  trees.file->flush();
}

void chainStreams::save(checkpointWriter& out) {
  out.section("streams");
  out.putInt(static_cast<std::int64_t>(_logs.size()));
  out.putBool(!_trees.empty());
  for (std::size_t i = 0; i < _logs.size(); ++i) {
    std::vector<stream*> both = {&_logs[i]};
    if (!_trees.empty()) both.push_back(&_trees[i]);
    for (stream* s : both) {
      s->file->flush();
      // The sync comes before the length and sum are put, so the checkpoint does not name bytes
      // that are not yet on the disk.
      if (!syncFileToDisk(s->file->temporaryPath()))
        errorMsg::reportError(s->file->path() + ": cannot be written (" + std::strerror(errno) + ")");
      s->file->keepOnAbort();
      out.putInt(static_cast<std::int64_t>(s->bytes));
      out.putInt(static_cast<std::int64_t>(s->sum.value()));
    }
  }
}

void chainStreams::keep() {
  for (auto& s : _logs) s.file->keep();
  for (auto& s : _trees) s.file->keep();
}

std::unique_ptr<outputFile> chainStreams::joinTrees(const std::string& treesPath) {
  auto all = std::make_unique<outputFile>(treesPath);
  for (auto& trees : _trees) {
    // Finished before it is read back, so that no text is left in the stream's buffer.
    trees.file->finish();
    std::ifstream in(trees.file->temporaryPath(), std::ios::binary);
    if (!in) errorMsg::reportError(trees.file->path() + ": cannot be read back (" + std::strerror(errno) + ")");
    // A file of 70000 bytes comes as 65536 and then 4464: the short read fails, but gcount is
    // above 0, so the tail is still written.
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) all->stream().write(buffer, in.gcount());
    // The loop ends alike at the end of the file and on a read error; bad() tells the error.
    if (in.bad()) errorMsg::reportError(trees.file->path() + ": cannot be read back");
    all->flush();
  }
  return all;
}

// The pointers are borrowed: this object still owns the files and must outlive their use.
std::vector<outputFile*> chainStreams::logs() const {
  std::vector<outputFile*> files;
  for (const auto& log : _logs) files.push_back(log.file.get());
  return files;
}
