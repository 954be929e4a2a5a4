/*
 * Turns typed values into one checksummed byte string and back, so that a run's state survives a
 * stop. On the writing side each put call appends a tagged item to a payload, which either stays
 * in memory until commit or is drained to a temporary file in large pieces, with the sum and byte
 * count carried along. On the reading side the whole file is loaded and verified once, then a
 * single offset moves forward through the payload. Items carry no index, so the get calls must
 * follow exactly the order of the put calls; section names mark places where a drift is noticed.
 */
#include "common/checkpointFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "common/errorMsg.h"
#include "common/interruption.h"

namespace {

constexpr std::string_view magic = "vantrel checkpoint\n";
// Magic text, version and payload length: 19 + 4 + 8 = 31 bytes. With the 8 bytes of the sum
// behind the payload, a checkpoint without any item is 39 bytes long.
constexpr std::size_t headerBytes = magic.size() + 4 + 8;

// Shifts the value instead of copying its memory, so the bytes are the same on a machine of either
// byte order: 1 in four bytes gives 01 00 00 00.
void appendLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xffU));
}

// Does no bounds check: the caller must have made sure that at + bytes lies within the string.
// Each char passes through unsigned char first, since a negative one would be sign-extended and
// set all the higher bits of the result.
std::uint64_t readLittleEndian(const std::string& in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)])) << (8 * i);
  return value;
}

// Words for the messages of a type mismatch. The byte may come straight from the file, hence the
// default for values that are no type at all.
std::string typeName(char type) {
  switch (type) {
    case 'S': return "a section";
    case 't': return "a text";
    case 'i': return "a whole number";
    case 'd': return "a number";
    case 'b': return "a yes or no";
    case 'D': return "a list of numbers";
    case 'I': return "a list of whole numbers";
    default: return "an unknown item";
  }
}

// Writes all of `bytes` to fd; false (errno set) on a failure.
bool writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // One call may take only part of the bytes, so the loop goes on from what was accepted; a call
    // interrupted by a signal before it wrote anything is simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The rename of a file is made durable by syncing its folder.
void syncFolderOf(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent path, which open would refuse; its folder is the current
  // one.
  if (folder.empty()) folder = ".";
  // A folder that cannot be opened or synced is passed over in silence: the rename has already
  // taken effect by then.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

void checkpointWriter::putRaw(std::uint64_t value) { appendLittleEndian(_payload, value, 8); }

void checkpointWriter::section(std::string_view name) {
  _payload.push_back('S');
  putRaw(name.size());
  _payload.append(name);
  spill();
}

void checkpointWriter::putInt(std::int64_t value) {
  _payload.push_back('i');
  // The cast keeps the two's complement bits, so -1 is stored as eight bytes 0xff and getInt casts
  // it back unchanged. Single numbers and bools do not spill; they wait in the payload for the
  // next section, text or list.
  putRaw(static_cast<std::uint64_t>(value));
}

void checkpointWriter::putDouble(double value) {
  _payload.push_back('d');
  // The bit pattern rather than a decimal text, so that signed zeros, infinities and NaNs come
  // back as they were too.
  putRaw(std::bit_cast<std::uint64_t>(value));
}

void checkpointWriter::putBool(bool value) {
  _payload.push_back('b');
  _payload.push_back(value ? '\1' : '\0');
}

void checkpointWriter::putText(std::string_view text) {
  _payload.push_back('t');
  putRaw(text.size());
  _payload.append(text);
  spill();
}

void checkpointWriter::putDoubles(const std::vector<double>& values) {
  _payload.push_back('D');
  putRaw(values.size());
  for (const double x : values) putRaw(std::bit_cast<std::uint64_t>(x));
  spill();
}

void checkpointWriter::putInts(const std::vector<std::int64_t>& values) {
  _payload.push_back('I');
  putRaw(values.size());
  for (const std::int64_t x : values) putRaw(static_cast<std::uint64_t>(x));
  spill();
}

std::string checkpointWriter::header(std::uint64_t length) const {
  std::string out(magic);
  appendLittleEndian(out, formatVersion, 4);
  appendLittleEndian(out, length, 8);
  return out;
}

std::string checkpointWriter::fileBytes() const {
  fnvHash sum;
  sum.add(_payload);
  std::string trailer;
  appendLittleEndian(trailer, sum.value(), 8);
  return header(_payload.size()) + _payload + trailer;
}

// If a failure stops this constructor, the destructor does not run, which is why cannotWrite
// closes and removes the temporary file itself.
checkpointWriter::checkpointWriter(const std::string& path) : _path(path) {
  const std::string temporary = path + ".partial";
  _removal = std::make_unique<abortRemoval>(temporary);
  _fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (_fd < 0) errorMsg::reportError(path + ": cannot be written (" + std::strerror(errno) + ")");
  // the length is written over at the end
  if (!writeAll(_fd, header(0))) cannotWrite(errno);
}

checkpointWriter::~checkpointWriter() {
  // The descriptor is -1 for a writer in memory and after a commit or a failure, so only a
  // streaming writer left unfinished has something to clean up.
  if (_fd < 0) return;
  ::close(_fd);
  std::remove((_path + ".partial").c_str());
}

void checkpointWriter::cannotWrite(int cause) {
  ::close(_fd);
  // Marks the file as dealt with before the error is thrown: the destructor that runs during
  // unwinding must not close the same descriptor number again.
  _fd = -1;
  std::remove((_path + ".partial").c_str());
  errorMsg::reportError(_path + ": cannot be written (" + std::strerror(cause) +
                        "); the earlier checkpoint, if any, is kept");
}

void checkpointWriter::spill(std::size_t least) {
  // Does nothing for a writer in memory, whose payload must stay whole for fileBytes.
  if (_fd < 0 || _payload.size() < least) return;
  if (!writeAll(_fd, _payload)) cannotWrite(errno);
  // The sum depends only on the order of the bytes, so adding piece after piece gives the same
  // value as hashing the whole payload at once. Sum and count advance together with the file,
  // before the buffer is emptied.
  _sum.add(_payload);
  _spilled += _payload.size();
  _payload.clear();
}

void checkpointWriter::commit(const std::string& path) {
  const std::string temporary = path + ".partial";
  if (_fd >= 0) {
    // The temporary file was opened under the constructor's path, while the rename below builds
    // its name from this argument, so the two have to agree.
    if (path != _path) errorMsg::reportError(path + ": a checkpoint streamed into " + _path + " is committed there");
    // The rest goes out whatever its size, even below the usual megabyte. It must precede the
    // trailer and the header, since only now do the sum and the count cover the entire payload.
    spill(0);
    std::string trailer;
    appendLittleEndian(trailer, _sum.value(), 8);
    // The real length replaces the 0 written at the start. The header has a fixed size, so pwrite
    // at offset 0 overlays it exactly and leaves the payload behind it alone.
    const std::string fullHeader = header(_spilled);
    if (!writeAll(_fd, trailer) ||
        ::pwrite(_fd, fullHeader.data(), fullHeader.size(), 0) != static_cast<ssize_t>(fullHeader.size()) ||
        ::fsync(_fd) != 0)
      cannotWrite(errno);
    const int fd = _fd;
    // Given up before the close, because a descriptor is not to be closed a second time even when
    // close reports an error.
    _fd = -1;
    if (::close(fd) != 0) {
      const int cause = errno;
      std::remove(temporary.c_str());
      errorMsg::reportError(path + ": cannot be written (" + std::strerror(cause) +
                            "); the earlier checkpoint, if any, is kept");
    }
  } else {
    const abortRemoval removal(temporary);
    const std::string bytes = fileBytes();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) errorMsg::reportError(path + ": cannot be written (" + std::strerror(errno) + ")");
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int cause = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      std::remove(temporary.c_str());
      errorMsg::reportError(path + ": cannot be written (" + std::strerror(written ? errno : cause) +
                            "); the earlier checkpoint, if any, is kept");
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
      const int renameCause = errno;
      std::remove(temporary.c_str());
      errorMsg::reportError(path + ": cannot be written (" + std::strerror(renameCause) + ")");
    }
    syncFolderOf(path);
    return;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameCause = errno;
    std::remove(temporary.c_str());
    errorMsg::reportError(path + ": cannot be written (" + std::strerror(renameCause) + ")");
  }
  syncFolderOf(path);
}

checkpointReader::checkpointReader(const std::string& path) : _path(path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) errorMsg::reportError(path + ": cannot be read (" + std::strerror(errno) + ")");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) errorMsg::reportError(path + ": cannot be read");
  check(std::move(bytes));
}

checkpointReader::checkpointReader(std::string path, const std::string& fileBytes) : _path(std::move(path)) {
  check(fileBytes);
}

void checkpointReader::check(std::string bytes) {
  // The magic text is tested before the size of the header, so a short foreign file is called
  // foreign and not a truncated checkpoint.
  if (bytes.size() < magic.size() || bytes.compare(0, magic.size(), magic) != 0)
    errorMsg::reportError(_path + ": is not a checkpoint of vantrel-rates");
  if (bytes.size() < headerBytes) damaged("it ends within its header");
  const std::uint64_t version = readLittleEndian(bytes, magic.size(), 4);
  if (version != checkpointWriter::formatVersion)
    errorMsg::reportError(_path + ": is a checkpoint of format version " + std::to_string(version) +
                          ", and this program reads version " + std::to_string(checkpointWriter::formatVersion));
  const std::uint64_t length = readLittleEndian(bytes, magic.size() + 4, 8);
  // The first test keeps the unsigned subtraction of the second from wrapping below zero. A
  // payload of 100 bytes makes a file of 139, and 139 - 31 - 8 = 100 must equal the stored length;
  // bytes too many are refused like bytes too few. In the message, a length so large that adding
  // 39 would overflow is given as "more".
  if (bytes.size() - headerBytes < 8 || length != bytes.size() - headerBytes - 8)
    damaged("its length is " + std::to_string(bytes.size()) + " bytes, its header says " +
            (length > std::numeric_limits<std::uint64_t>::max() - headerBytes - 8
                 ? std::string("more")
                 : std::to_string(length + headerBytes + 8)));
  fnvHash sum;
  sum.add(std::string_view(bytes).substr(headerBytes, length));
  if (sum.value() != readLittleEndian(bytes, headerBytes + length, 8)) damaged("its checksum does not match");
  // the payload in place of the file's bytes, without a second copy
  bytes.resize(headerBytes + length);
  // The sum was cut off by the resize and the header goes here, so offset 0 of the payload is the
  // first item's type byte.
  bytes.erase(0, headerBytes);
  _payload = std::move(bytes);
}

void checkpointReader::damaged(const std::string& cause) const {
  errorMsg::reportError(_path + ": is not a complete checkpoint (" + cause + ")");
}

// Consumes the type byte only when it matches. An empty `what` leaves the name of the item out of
// the message.
void checkpointReader::expectType(char type, std::string_view what) {
  if (_at >= _payload.size())
    damaged("it ends where " + typeName(type) + " was expected" + (what.empty() ? "" : ": " + std::string(what)));
  if (_payload[_at] != type)
    damaged(typeName(_payload[_at]) + " stands where " + typeName(type) + " was expected" +
            (what.empty() ? "" : ": " + std::string(what)));
  ++_at;
}

std::uint64_t checkpointReader::getRaw() {
  // The offset never passes the payload's size, so the subtraction cannot wrap.
  if (_payload.size() - _at < 8) damaged("it ends within a value");
  const std::uint64_t value = readLittleEndian(_payload, _at, 8);
  _at += 8;
  return value;
}

std::uint64_t checkpointReader::getCount(std::size_t itemBytes) {
  const std::uint64_t count = getRaw();
  // Divides what is left instead of multiplying the count: 2^61 items of 8 bytes would wrap to 0
  // and pass. Checking here also means that no vector or string is allocated for more than the
  // payload can hold.
  if (count > (_payload.size() - _at) / itemBytes) damaged("a list or text runs past its end");
  return count;
}

void checkpointReader::section(std::string_view name) {
  expectType('S', name);
  const std::uint64_t length = getCount(1);
  const std::string found = _payload.substr(_at, length);
  _at += length;
  if (found != name) damaged("the section \"" + found + "\" stands where \"" + std::string(name) + "\" was expected");
}

std::int64_t checkpointReader::getInt() {
  expectType('i', {});
  return static_cast<std::int64_t>(getRaw());
}

std::int64_t checkpointReader::getInt(std::int64_t lower, std::int64_t upper, std::string_view what) {
  const std::int64_t value = getInt();
  if (value < lower || value > upper)
    damaged(std::string(what) + " is " + std::to_string(value) + ", outside " + std::to_string(lower) + " .. " +
            std::to_string(upper));
  return value;
}

double checkpointReader::getDouble() {
  expectType('d', {});
  return std::bit_cast<double>(getRaw());
}

bool checkpointReader::getBool() {
  expectType('b', {});
  // The value is a single byte, so the 8-byte check of getRaw does not serve here.
  if (_at >= _payload.size()) damaged("it ends within a value");
  const char c = _payload[_at++];
  if (c != '\0' && c != '\1') damaged("a yes or no is neither");
  return c == '\1';
}

std::string checkpointReader::getText() {
  expectType('t', {});
  const std::uint64_t length = getCount(1);
  std::string text = _payload.substr(_at, length);
  _at += length;
  return text;
}

std::vector<double> checkpointReader::getDoubles() {
  expectType('D', {});
  const std::uint64_t count = getCount(8);
  std::vector<double> values(count);
  // getCount has already found room for all the values, so getRaw's own check does not fail within
  // this loop.
  for (double& x : values) x = std::bit_cast<double>(getRaw());
  return values;
}

std::vector<std::int64_t> checkpointReader::getInts() {
  expectType('I', {});
  const std::uint64_t count = getCount(8);
  std::vector<std::int64_t> values(count);
  for (std::int64_t& x : values) x = static_cast<std::int64_t>(getRaw());
  return values;
}

void checkpointReader::expectEnd() {
  if (!atEnd()) damaged(std::to_string(_payload.size() - _at) + " bytes follow its last item");
}

void fnvHash::add(std::string_view bytes) {
  for (const char c : bytes) {
    // The xor comes before the multiplication, as FNV-1a has it; the product wraps modulo 2^64.
    // Without the unsigned cast, bytes from 0x80 up would be sign-extended and change the upper
    // bits as well.
    _value ^= static_cast<unsigned char>(c);
    _value *= 1099511628211ULL;
  }
}

bool fnvHash::ofFilePrefix(const std::string& path, std::uint64_t length, std::uint64_t& sum) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  fnvHash hash;
  std::string buffer(1 << 16, '\0');
  std::uint64_t left = length;
  while (left > 0) {
    // Reads in blocks of 64 KiB and never past the prefix: for a length of 100000 the blocks are
    // 65536 and 34464 bytes. Bytes after the prefix do not matter.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    in.read(buffer.data(), static_cast<std::streamsize>(want));
    if (static_cast<std::size_t>(in.gcount()) != want) return false;
    hash.add(std::string_view(buffer.data(), want));
    left -= want;
  }
  // Set only on success; after a false return the caller's variable still has its old value.
  sum = hash.value();
  return true;
}

bool syncFileToDisk(const std::string& path) {
  // Reading access is enough, since fsync acts on the file and not just on what this descriptor
  // wrote. Bytes still in a stream's own buffer are not covered, so a writer has to flush before
  // this call.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}
