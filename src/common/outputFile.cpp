/*
 * Writes a file under its temporary name and renames it to the final one on commit. Two flags
 * carry the state: _finished means flushed and closed, _committed means the object no longer owns
 * a temporary file to remove. Once _committed is set, flush, finish, keep, commit and the
 * destructor do nothing. Failed writes and renames go through fail(), which removes the temporary
 * file before it reports.
 */
#include "common/outputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "common/errorMsg.h"

outputFile::outputFile(std::string path) : _path(std::move(path)), _temporary(temporaryName(_path)) {
  _out.open(_temporary, std::ios::out | std::ios::trunc);
  if (!_out) errorMsg::reportError(_path + ": cannot be written (" + std::strerror(errno) + ")");
}

outputFile::outputFile(std::string path, std::string cannotOpen, std::string cannotWrite)
    : _path(std::move(path)),
      _temporary(temporaryName(_path)),
      _cannotOpen(std::move(cannotOpen)),
      _cannotWrite(std::move(cannotWrite)) {
  _out.open(_temporary, std::ios::out | std::ios::trunc);
  if (!_out) errorMsg::reportError(_cannotOpen + ": " + std::strerror(errno), 1);
}

outputFile::outputFile(std::string path, std::uintmax_t keptBytes)
    : _path(std::move(path)), _temporary(temporaryName(_path)) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(_temporary, ec);
  if (ec) errorMsg::reportError(_temporary + ": cannot be continued (" + ec.message() + ")");
  // With keptBytes 500, a file of 800 bytes is cut back to 500, while one of 300 is refused
  // because part of the kept output is absent.
  if (size < keptBytes)
    errorMsg::reportError(_temporary + ": cannot be continued (it holds " + std::to_string(size) + " bytes, not " +
                          std::to_string(keptBytes) + ")");
  std::filesystem::resize_file(_temporary, keptBytes, ec);
  if (ec) errorMsg::reportError(_temporary + ": cannot be continued (" + ec.message() + ")");
  // Append mode keeps the bytes left by the cut; opening with trunc would empty the file.
  _out.open(_temporary, std::ios::out | std::ios::app);
  if (!_out) errorMsg::reportError(_path + ": cannot be written (" + std::strerror(errno) + ")");
}

void outputFile::keep() {
  if (_committed) return;
  finish();
  // Set only after finish(), which would return at once on this flag and leave the stream
  // unflushed.
  _committed = true;
}

outputFile::~outputFile() {
  if (_committed) return;
  _out.close();
  std::remove(_temporary.c_str());
}

void outputFile::fail(const std::string& cause) {
  _out.close();
  std::remove(_temporary.c_str());
  _committed = true;
  if (!_cannotWrite.empty()) errorMsg::reportError(_cannotWrite, 1);
  errorMsg::reportError(_path + ": cannot be written (" + cause + ")");
}

void outputFile::flush() {
  if (_committed || _finished) return;
  _out.flush();
  if (!_out) fail("the disk may be full");
}

void outputFile::finish() {
  if (_committed || _finished) return;
  _out.flush();
  // The state is taken before close(), and checked again after it, because closing can fail too.
  const bool written = static_cast<bool>(_out);
  _out.close();
  if (!written || _out.fail()) fail("the disk may be full");
  _finished = true;
}

void outputFile::commit() {
  if (_committed) return;
  finish();
  if (std::rename(_temporary.c_str(), _path.c_str()) != 0) fail(std::strerror(errno));
  _committed = true;
}
