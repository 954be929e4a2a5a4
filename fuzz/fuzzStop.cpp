/*
 * Runs a body with the standard streams redirected, turns a thrown fatalError into a false result
 * and keeps its exit code in one variable for the whole process.
 */
#include "fuzzStop.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <streambuf>

#include "common/errorMsg.h"

namespace {

// A body that returns normally leaves this untouched, so it is meaningful only after run gave
// false.
int lastStopCode = 0;

class discardBuffer : public std::streambuf {
protected:
  // Returning anything but end-of-file reports success; otherwise the writing stream would go bad.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Points the standard streams at a sink (and standard input at nothing) for
// its lifetime, then restores them with their states cleared.
class quietStreams {
public:
  // Decided once and stored, so the destructor restores exactly what was redirected.
  quietStreams() : _active(std::getenv("VANTREL_FUZZ_VERBOSE") == nullptr) {
    if (!_active) return;
    _out = std::cout.rdbuf(&_sink);
    _err = std::cerr.rdbuf(&_sink);
    _log = std::clog.rdbuf(&_sink);
    _in = std::cin.rdbuf(&_emptyInput);
  }
  ~quietStreams() {
    if (!_active) return;
    std::cout.rdbuf(_out);
    std::cerr.rdbuf(_err);
    std::clog.rdbuf(_log);
    std::cin.rdbuf(_in);
    std::cout.clear();
    std::cerr.clear();
    std::clog.clear();
    std::cin.clear();
  }
  quietStreams(const quietStreams&) = delete;
  quietStreams& operator=(const quietStreams&) = delete;

private:
  bool _active;
  discardBuffer _sink;
  std::stringbuf _emptyInput;
  std::streambuf* _out = nullptr;
  std::streambuf* _err = nullptr;
  std::streambuf* _log = nullptr;
  std::streambuf* _in = nullptr;
};

}  // namespace

bool fuzzStop::run(const std::function<void()>& body) {
  // Declared before the try, so the streams stay redirected while the handler runs and are
  // restored on leaving the function.
  const quietStreams quiet;
  try {
    body();
  } catch (const fatalError& stop) {
    lastStopCode = stop.exitCode();
    return false;
  }
  return true;
}

int fuzzStop::lastExitCode() { return lastStopCode; }
