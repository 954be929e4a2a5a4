#ifndef VANTREL_COMMON_PROGRESSSINK_H
#define VANTREL_COMMON_PROGRESSSINK_H

#include <mutex>
#include <ostream>
#include <string_view>

// Where a library's progress marks and notes go. The libraries only tell;
// the front end decides what is shown and where, by the sink it passes in.
// This base class is the silent sink: it drops everything.
//
// A sink may be called from the thread of the chain or estimator that holds
// it. A front end that runs several of them on threads gives each its own
// sink or passes a sink that is safe to share (streamSink is).
class progressSink {
public:
  progressSink() = default;
  progressSink(const progressSink&) = delete;
  progressSink& operator=(const progressSink&) = delete;
  virtual ~progressSink() = default;

  // A mark of progress (a step done, a sample taken), line ends included.
  virtual void progress(std::string_view /*text*/) {}
  // A note on something unusual the user should see, line ends included.
  virtual void note(std::string_view /*text*/) {}
  // What was told so far should reach the reader now.
  virtual void flush() {}
};

// The process's silent sink, for callers that are given none. It has no
// state, so every thread may use it.
progressSink& silentProgress();

// Writes progress and notes, as they come, to one stream. Calls from several
// threads are serialised, so one streamSink may be shared; the texts of
// different callers then interleave call by call.
class streamSink : public progressSink {
public:
  explicit streamSink(std::ostream& out) : _out(out) {}

  void progress(std::string_view text) override { write(text); }
  void note(std::string_view text) override { write(text); }
  void flush() override {
    const std::lock_guard<std::mutex> lock(_mutex);
    _out.flush();
  }

private:
  void write(std::string_view text) {
    const std::lock_guard<std::mutex> lock(_mutex);
    _out << text;
  }

  std::ostream& _out;
  std::mutex _mutex;
};

#endif
