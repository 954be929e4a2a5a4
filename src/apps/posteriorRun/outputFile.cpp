/*
 * Writes output to a temporary file, which commit() flushes, closes and renames to the final name;
 * an object destroyed without a commit() deletes it instead.
 */
#include "apps/posteriorRun/outputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/errorMsg.h"

// _path is declared before _temporary, so it already holds the moved string when the temporary
// name is built from it.
outputFile::outputFile(std::string path) : _path(std::move(path)), _temporary(temporaryName(_path)) {
  _out.open(_temporary, std::ios::out | std::ios::trunc);
  if (!_out) errorMsg::reportError(_path + ": cannot be written (" + std::strerror(errno) + ")");
}

outputFile::~outputFile() {
  if (_committed) return;
  _out.close();
  std::remove(_temporary.c_str());
}

void outputFile::commit() {
  if (_committed) return;
  _out.flush();
  const bool written = static_cast<bool>(_out);
  _out.close();
  if (!written || _out.fail()) {
    std::remove(_temporary.c_str());
    // Marks the object as finished before the error is reported, so the destructor leaves the
    // names alone.
    _committed = true;
    errorMsg::reportError(_path + ": cannot be written (the disk may be full)");
  }
  if (std::rename(_temporary.c_str(), _path.c_str()) != 0) {
    const std::string cause = std::strerror(errno);
    std::remove(_temporary.c_str());
    _committed = true;
    errorMsg::reportError(_path + ": cannot be written (" + cause + ")");
  }
  _committed = true;
}
