/*
 * Turns the exception being handled into one message on standard error and the exit status 1. The
 * operator new below, or recordFailedSize for other allocators, leaves the failed size in an
 * atomic, and setPhase leaves a pointer to the current activity in another. reportCurrentException
 * reads both to word its message. Threads share the two values, so the last one stored is the one
 * reported.
 */
#include "common/memoryFailure.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <system_error>

namespace {

std::atomic<std::size_t> failedSize{0};
std::atomic<const char*> currentPhase{nullptr};

}  // namespace

// The sanitizers bring their own allocator; elsewhere the programs' operator
// new is the standard one (malloc, the new-handler, std::bad_alloc) that also
// remembers the size that failed.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* operator new(std::size_t size) {
  for (;;) {
    // malloc may return null for size 0 without having failed, so one byte is requested instead.
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      failedSize.store(size);
      throw std::bad_alloc();
    }
    // A handler that returns may have freed memory, so the loop tries again; it can also leave by
    // throwing.
    handler();
  }
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#endif

void memoryFailure::setPhase(const char* phase) { currentPhase.store(phase); }

std::size_t memoryFailure::lastFailedSize() { return failedSize.load(); }

void memoryFailure::recordFailedSize(std::size_t bytes) { failedSize.store(bytes); }

std::string memoryFailure::sizeText(std::size_t bytes) {
  const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  // Example: 1536 is divided once and prints as 1.50 KiB (1536 bytes).
  while (value >= 1024.0 && unit < 4) {
    value /= 1024.0;
    ++unit;
  }
  char text[96];
  if (unit == 0)
    std::snprintf(text, sizeof text, "%zu bytes", bytes);
  else
    std::snprintf(text, sizeof text, "%.2f %s (%zu bytes)", value, units[unit], bytes);
  return text;
}

int memoryFailure::reportCurrentException(const std::string& program, const std::string& note) {
  const char* phase = currentPhase.load();
  const std::string during = phase != nullptr ? std::string(" while ") + phase : std::string();
  std::string message;
  try {
    // Rethrows the exception in hand so that the clauses below can sort it by type, the special
    // ones before std::exception. Without one in hand this would call std::terminate.
    throw;
  } catch (const std::bad_alloc&) {
    const std::size_t size = lastFailedSize();
    message = program + ": out of memory" + during + ": " +
              (size > 0 ? "could not allocate " + sizeText(size) : std::string("an allocation failed"));
  } catch (const std::system_error& error) {
    // std::thread throws this code when the system refuses a new thread.
    if (error.code() == std::errc::resource_unavailable_try_again)
      message = program + ": could not start a thread" + during + " (" + error.what() +
                "): the memory or the number of processes is limited";
    else
      message = program + ": " + error.what() + during;
  } catch (const std::exception& error) {
    message = program + ": " + error.what() + during;
  } catch (...) {
    message = program + ": an unknown error" + during;
  }
  if (!note.empty()) message += "; " + note;
  std::cout.flush();
  std::cerr << '\n' << message << '\n';
  std::cerr.flush();
  return 1;
}
