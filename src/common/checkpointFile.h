#ifndef VANTREL_COMMON_CHECKPOINTFILE_H
#define VANTREL_COMMON_CHECKPOINTFILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/interruption.h"

// FNV-1a 64 of a byte stream, taken in piece by piece: the sum of the
// checkpoint's payload, and of the files a run streams, which a checkpoint
// names with their length.
class fnvHash {
public:
  fnvHash() = default;
  // Continues a sum: the bytes added next follow those summed to `sum`.
  explicit fnvHash(std::uint64_t sum) : _value(sum) {}
  void add(std::string_view bytes);
  std::uint64_t value() const { return _value; }

  // The sum of the first `length` bytes of a file; false when the file
  // cannot be read or is shorter.
  static bool ofFilePrefix(const std::string& path, std::uint64_t length, std::uint64_t& sum);

private:
  std::uint64_t _value = 14695981039346656037ULL;
};

// The file a long run writes so that it can be continued where it was: a
// versioned binary container of typed values, read back exactly (doubles by
// their 64 bits, so that a resumed run repeats the arithmetic of one that
// never stopped).
//
// Layout, every integer little-endian:
//   "vantrel checkpoint\n"        19 bytes
//   format version                 uint32
//   payload length in bytes        uint64
//   payload
//   FNV-1a 64 of the payload       uint64
// The payload is a sequence of items, each a one-byte type followed by its
// value: 'S' a section name and 't' a text (uint64 length, bytes), 'i' an
// int64, 'd' a double (its IEEE 754 bits as uint64), 'b' a bool (one byte 0
// or 1), 'D' a list of doubles and 'I' a list of int64 (uint64 count, then
// the values). The reader checks the magic text, the version, the length
// and the sum before it hands out a value, and the type of every item it
// reads, so that a damaged, truncated or foreign file is refused instead of
// misread.
class checkpointWriter {
public:
  static constexpr std::uint32_t formatVersion = 1;

  // The file in memory (fileBytes(), or commit() at the end).
  checkpointWriter() = default;
  // The file streamed into "PATH.partial" while the values are put, in
  // pieces of about a megabyte, so that a checkpoint as large as a run's
  // sums costs no copy of them in memory; commit(path) completes it. A
  // writer that goes without commit() removes its temporary file.
  explicit checkpointWriter(const std::string& path);
  ~checkpointWriter();
  checkpointWriter(const checkpointWriter&) = delete;
  checkpointWriter& operator=(const checkpointWriter&) = delete;

  void section(std::string_view name);
  void putInt(std::int64_t value);
  void putDouble(double value);
  void putBool(bool value);
  void putText(std::string_view text);
  void putDoubles(const std::vector<double>& values);
  void putInts(const std::vector<std::int64_t>& values);

  // The whole file: header, payload and sum (a writer in memory only).
  std::string fileBytes() const;
  // Writes the file under `path` atomically: its bytes go to
  // "PATH.partial", which is synced to the disk and renamed over PATH, and
  // the folder is synced, so that a crash at any moment leaves either the
  // earlier checkpoint or this one, never a mixture. A failure stops the
  // program with a message naming PATH (and the earlier file is kept).
  void commit(const std::string& path);

private:
  void putRaw(std::uint64_t value);
  // A streaming writer's payload so far goes to the file once it holds at
  // least `least` bytes.
  void spill(std::size_t least = 1 << 20);
  [[noreturn]] void cannotWrite(int cause);
  std::string header(std::uint64_t length) const;
  std::string _payload;
  std::string _path;  // of a streaming writer
  int _fd = -1;
  std::uint64_t _spilled = 0;  // payload bytes in the file
  fnvHash _sum;                // of those bytes
  std::unique_ptr<abortRemoval> _removal;
};

class checkpointReader {
public:
  // Reads and checks the file; a file that cannot be read, is not a
  // checkpoint, is of another format version, or whose length or sum does
  // not match stops the program with a message naming it.
  explicit checkpointReader(const std::string& path);
  // The same check of bytes already read (tests, files read elsewhere).
  checkpointReader(std::string path, const std::string& fileBytes);

  const std::string& path() const { return _path; }

  // Each stops the program (a damaged file) when the next item is not of
  // its type, or not the section named.
  void section(std::string_view name);
  std::int64_t getInt();
  double getDouble();
  bool getBool();
  std::string getText();
  std::vector<double> getDoubles();
  std::vector<std::int64_t> getInts();
  // getInt() within [lower, upper], else the file is damaged.
  std::int64_t getInt(std::int64_t lower, std::int64_t upper, std::string_view what);
  bool atEnd() const { return _at == _payload.size(); }
  // The file is damaged unless every item was read.
  void expectEnd();

  // Stops the program: "PATH: is not a complete checkpoint (CAUSE)".
  [[noreturn]] void damaged(const std::string& cause) const;

private:
  void check(std::string fileBytes);
  void expectType(char type, std::string_view what);
  std::uint64_t getRaw();
  std::uint64_t getCount(std::size_t itemBytes);

  std::string _path;
  std::string _payload;
  std::size_t _at = 0;
};

// Writes what the system holds of the file at `path` to the disk (fsync);
// false when it cannot be opened or synced.
bool syncFileToDisk(const std::string& path);

#endif
