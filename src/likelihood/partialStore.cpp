#include "likelihood/partialStore.h"

#include <cstring>

#include "likelihood/pruningKernel.h"
#include "models/replacementModel.h"

namespace {

std::uint64_t bitsOf(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Labels of leaf sons: the sequence id with the top bit set, never a serial.
constexpr std::uint64_t leafLabel = std::uint64_t{1} << 63;

}  // namespace

void partialStore::beginEvaluation(policy p, const treeMapping& map, int patterns, int n, int categories) {
  _policy = p;
  _size = pruningKernel::bufferSize(patterns, n);
  _padded = pruningKernel::paddedPatterns(patterns);
  _categories = categories;
  const std::size_t nodes = static_cast<std::size_t>(map.nodes());
  if (_zeroScales.size() != _padded) _zeroScales.assign(_padded, 0);
  if (p == policy::oneCategory) {
    if (_partials.size() < nodes) {
      _partials.resize(nodes);
      _scales.resize(nodes);
    }
    return;
  }
  if (_buffers.size() < 2 * nodes) _buffers.resize(2 * nodes);
  _usedBuffer.assign(nodes, -1);
  if (_keptBuffer.size() < nodes) _keptBuffer.resize(nodes, -1);
}

double* partialStore::target(const treeMapping::step& s, const treeMapping& map, std::uint64_t process, int*& scales) {
  const std::size_t id = static_cast<std::size_t>(s.nodeId);
  if (_policy == policy::oneCategory) {
    _partials[id].resize(_size);
    _scales[id].resize(_padded);
    scales = _scales[id].data();
    return _partials[id].data();
  }
  _label.clear();
  _label.push_back(process);
  for (const int sonId : s.sons) {
    const int seq = map.leafSeq(sonId);
    _label.push_back(seq >= 0
                         ? (leafLabel | static_cast<std::uint64_t>(seq))
                         : _buffers[static_cast<std::size_t>(_usedBuffer[static_cast<std::size_t>(sonId)])].serial);
    _label.push_back(bitsOf(map.length(sonId)));
  }
  const int first = 2 * s.nodeId;
  if (process != parameterHash::unknown) {
    for (const int b : {first, first + 1}) {
      const labelledBuffer& buffer = _buffers[static_cast<std::size_t>(b)];
      if (buffer.serial != 0 && buffer.label == _label) {
        _usedBuffer[id] = b;
        return nullptr;
      }
    }
  }
  // Never the kept buffer. The second buffer of a node exists only once the
  // first holds a kept state.
  const int chosen = (_keptBuffer[id] == first) ? first + 1 : first;
  labelledBuffer& buffer = _buffers[static_cast<std::size_t>(chosen)];
  buffer.label = _label;
  buffer.serial = ++_serial;
  _usedBuffer[id] = chosen;
  const std::size_t categories = static_cast<std::size_t>(_categories);
  buffer.partials.resize(categories * _size);
  buffer.scales.resize(categories * _padded);
  scales = buffer.scales.data();
  return buffer.partials.data();
}

const double* partialStore::partials(int nodeId, int k) const {
  const std::size_t id = static_cast<std::size_t>(nodeId);
  if (_policy == policy::oneCategory) return _partials[id].data();
  const labelledBuffer& buffer = _buffers[static_cast<std::size_t>(_usedBuffer[id])];
  return buffer.partials.data() + static_cast<std::size_t>(k) * _size;
}

const int* partialStore::scales(int nodeId, int k) const {
  const std::size_t id = static_cast<std::size_t>(nodeId);
  if (_policy == policy::oneCategory) return _scales[id].data();
  const labelledBuffer& buffer = _buffers[static_cast<std::size_t>(_usedBuffer[id])];
  return buffer.scales.data() + static_cast<std::size_t>(k) * _padded;
}

void partialStore::keep() {
  if (!_keeping) {
    _keeping = true;
    return;
  }
  _keptBuffer.assign(_usedBuffer.begin(), _usedBuffer.end());
}
