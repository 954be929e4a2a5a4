/*
 * Decides, per inner node, whether an earlier buffer already holds its values or which buffer
 * receives new ones. beginEvaluation settles which nodes have buffers and which buffers are free,
 * then target() builds a node's label, looks for it among the node's buffers and otherwise claims
 * one through candidateBuffer. Labels refer to sons by the serial of the buffer they used, so
 * target() must be called for stored sons before their father. After that the accessors read
 * through _usedBuffer, and keep() turns the same table into the kept state.
 */
#include "likelihood/partialStore.h"

#include <algorithm>
#include <cstring>

#include "likelihood/pruningKernel.h"
#include "models/replacementModel.h"

namespace {

std::uint64_t bitsOf(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Labels of leaf sons: the sequence id with the top bit set, never a serial;
// of cherry sons: their number of sons with the next bit set, followed by
// their sons' labels and lengths.
constexpr std::uint64_t leafLabel = std::uint64_t{1} << 63;
constexpr std::uint64_t cherryLabel = std::uint64_t{1} << 62;

}  // namespace

std::size_t partialStore::bufferBytes(int categories, std::size_t size, std::size_t padded, bool single) {
  // With size 160 and padded 8, a category takes 640 + 48 = 688 bytes in single precision and 1280
  // + 32 = 1312 in double.
  const std::size_t perCategory = single ? size * sizeof(float) + padded * (sizeof(int) + sizeof(std::int16_t))
                                         : size * sizeof(double) + padded * sizeof(int);
  return static_cast<std::size_t>(std::max(0, categories)) * perCategory;
}

void partialStore::beginEvaluation(policy p, const treeMapping& map, int patterns, int n, int categories) {
  _policy = p;
  _size = pruningKernel::bufferSize(patterns, n);
  _padded = pruningKernel::paddedPatterns(patterns);
  _categories = categories;
  const std::size_t ids = static_cast<std::size_t>(map.nodes());
  if (_zeroScales.size() != _padded) _zeroScales.assign(_padded, 0);
  // The return comes before any keptStates bookkeeping, so an evaluation by single categories
  // leaves the buffers used by the last keptStates one on record, and keep() still refers to
  // those.
  if (p == policy::oneCategory) return;
  ++_evaluation;
  _nodes = 0;
  _unstored.assign(ids, 0);
  _chain.assign(ids, 0);
  for (const treeMapping::step& s : map.order()) {
    if (s.seqId >= 0) continue;
    const std::size_t id = static_cast<std::size_t>(s.nodeId);
    if (_savingLevels <= 0) {
      _unstored[id] = cherry(s, map) ? 1 : 0;
    } else {
      int below = 0;
      // Reads the sons' chains, so the order must list sons before fathers. With 2 levels a cherry
      // gets chain 1 and its father 2; the next node up would make 3, so it gets a buffer, its
      // chain stays 0 and the count starts again above it.
      for (const int sonId : s.sons) below = std::max(below, _chain[static_cast<std::size_t>(sonId)]);
      if (below + 1 <= _savingLevels) {
        _unstored[id] = 1;
        _chain[id] = below + 1;
      }
    }
    if (_unstored[id] == 0) ++_nodes;
  }
  const std::size_t perBuffer = bufferBytes(categories, _size, _padded, _single);
  if (_candidateSetting >= 0) {
    _candidateLimit = static_cast<std::size_t>(_candidateSetting);
  } else {
    // Rounds up: 100 nodes give 105 / 6 = 17 candidates.
    const std::size_t share = (_nodes + 5) / 6;
    const std::size_t fitting = perBuffer == 0 ? _nodes : candidateBytes / perBuffer;
    _candidateLimit = std::max(share, fitting);
  }
  _candidateLimit = std::min(_candidateLimit, _nodes);
  _usedBuffer.assign(ids, -1);
  // Unlike _usedBuffer, these two outlive the evaluation, so they only grow here and new ids start
  // without a kept buffer.
  if (_keptBuffer.size() < ids) _keptBuffer.resize(ids, -1);
  if (_buffersOfNode.size() < ids) _buffersOfNode.resize(ids);
  _free.clear();
  // Filled from the highest index down, so that taking from the back hands out the lowest free
  // buffer first.
  for (std::size_t i = _slots.size(); i-- > 0;) {
    if (_slots[i].keptBy < 0) _free.push_back(static_cast<int>(i));
  }
}

int partialStore::candidateBuffer(std::size_t id) {
  // Checked again when a buffer is taken from _free, because that list is not updated when a
  // buffer is claimed through _buffersOfNode and may still name one that is now in use.
  const auto isFree = [this](const labelledBuffer& b) { return b.keptBy < 0 && b.usedIn != _evaluation; };
  // A free buffer: first one that held this node (as the one candidate
  // buffer per node of a double-buffered store), else any.
  for (const int i : _buffersOfNode[id]) {
    if (isFree(_slots[static_cast<std::size_t>(i)])) return i;
  }
  while (!_free.empty()) {
    const int i = _free.back();
    _free.pop_back();
    if (isFree(_slots[static_cast<std::size_t>(i)])) return i;
  }
  if (_slots.size() < bufferLimit()) {
    _slots.emplace_back();
    return static_cast<int>(_slots.size() - 1);
  }
  // The pool is full: drop a kept state, this node's own if it has one, else
  // the oldest one this evaluation has not used.
  int dropped = _keptBuffer[id];
  if (dropped < 0) {
    for (std::size_t i = 0; i < _slots.size(); ++i) {
      const labelledBuffer& b = _slots[i];
      if (b.usedIn == _evaluation) continue;
      // Serials grow with every buffer written, so the smallest marks the values computed longest
      // ago.
      if (dropped < 0 || b.serial < _slots[static_cast<std::size_t>(dropped)].serial) dropped = static_cast<int>(i);
    }
  }
  if (dropped < 0) {
    // Every buffer serves this evaluation (a tree with more inner nodes than
    // the limit counted): one more.
    _slots.emplace_back();
    return static_cast<int>(_slots.size() - 1);
  }
  labelledBuffer& b = _slots[static_cast<std::size_t>(dropped)];
  // Both directions of the link are cut, else the former owner would still count this buffer as
  // its kept one after it is overwritten.
  if (b.keptBy >= 0) _keptBuffer[static_cast<std::size_t>(b.keptBy)] = -1;
  b.keptBy = -1;
  return dropped;
}

// Keeps _buffersOfNode and the buffer's node in step: a buffer is listed under exactly the node it
// names, which is why the find below succeeds. A buffer reused for the same node is already
// listed.
void partialStore::assign(int buffer, int node) {
  labelledBuffer& b = _slots[static_cast<std::size_t>(buffer)];
  if (b.node == node) return;
  if (b.node >= 0) {
    std::vector<int>& held = _buffersOfNode[static_cast<std::size_t>(b.node)];
    held.erase(std::find(held.begin(), held.end(), buffer));
  }
  _buffersOfNode[static_cast<std::size_t>(node)].push_back(buffer);
  b.node = node;
}

bool partialStore::cherry(const treeMapping::step& s, const treeMapping& map) {
  if (s.seqId >= 0 || s.sons.empty()) return false;
  for (const int sonId : s.sons) {
    if (map.leafSeq(sonId) < 0) return false;
  }
  return true;
}

void partialStore::appendUnstored(int sonId, const treeMapping& map) {
  const std::vector<int>& grandsons = map.sons(sonId);
  // The number of sons tells where this group of labels ends, so nested unstored nodes of
  // different shape cannot give the same sequence of words.
  _label.push_back(cherryLabel | static_cast<std::uint64_t>(grandsons.size()));
  for (const int g : grandsons) {
    if (map.leafSeq(g) >= 0)
      _label.push_back(leafLabel | static_cast<std::uint64_t>(map.leafSeq(g)));
    else if (unstored(g))
      appendUnstored(g, map);
    else
      _label.push_back(_slots[static_cast<std::size_t>(_usedBuffer[static_cast<std::size_t>(g)])].serial);
    _label.push_back(bitsOf(map.length(g)));
  }
}

// The label is the process, then for each son what it is and the bits of its length. A leaf with
// sequence 5 and a stored son computed as serial 12 give: process, leafLabel | 5, length, 12,
// length. Lengths match by their bits, so the smallest change of a length means a new computation.
double* partialStore::target(const treeMapping::step& s, const treeMapping& map, std::uint64_t process, int*& scales,
                             std::int16_t** exponents) {
  const std::size_t id = static_cast<std::size_t>(s.nodeId);
  const auto leaf = [&map](int nodeId) { return leafLabel | static_cast<std::uint64_t>(map.leafSeq(nodeId)); };
  _label.clear();
  _label.push_back(process);
  for (const int sonId : s.sons) {
    const std::size_t son = static_cast<std::size_t>(sonId);
    if (map.leafSeq(sonId) >= 0) {
      _label.push_back(leaf(sonId));
    } else if (unstored(sonId)) {
      appendUnstored(sonId, map);
    } else {
      _label.push_back(_slots[static_cast<std::size_t>(_usedBuffer[son])].serial);
    }
    _label.push_back(bitsOf(map.length(sonId)));
  }
  if (process != parameterHash::unknown) {
    for (const int i : _buffersOfNode[id]) {
      labelledBuffer& b = _slots[static_cast<std::size_t>(i)];
      // The whole label is compared, not a hash of it, so a match cannot be a collision. Marking
      // the buffer as used keeps candidateBuffer from giving it to another node later in this
      // evaluation.
      if (b.serial != 0 && b.label == _label) {
        b.usedIn = _evaluation;
        _usedBuffer[id] = i;
        return nullptr;
      }
    }
  }
  const int chosen = candidateBuffer(id);
  // The reference is taken only after candidateBuffer has returned, because that call may enlarge
  // _slots and move its elements.
  labelledBuffer& buffer = _slots[static_cast<std::size_t>(chosen)];
  buffer.label = _label;
  // A new serial for each write: labels of fathers that name the old serial no longer match, so
  // values computed from the overwritten ones are not reused for this node's new state.
  buffer.serial = ++_serial;
  assign(chosen, s.nodeId);
  buffer.usedIn = _evaluation;
  _usedBuffer[id] = chosen;
  const std::size_t categories = static_cast<std::size_t>(_categories);
  // Floats two to a double: _size is a multiple of the lane width.
  buffer.partials.resize(_single ? categories * _size / 2 : categories * _size);
  buffer.scales.resize(categories * _padded);
  if (_single) {
    buffer.exponents.resize(categories * _padded);
    if (exponents != nullptr) *exponents = buffer.exponents.data();
  }
  scales = buffer.scales.data();
  return buffer.partials.data();
}

// Valid for a node that has gone through target() in this evaluation, whether it was found or
// newly assigned; before that its _usedBuffer is -1.
const double* partialStore::partials(int nodeId, int k) const {
  const std::size_t id = static_cast<std::size_t>(nodeId);
  const labelledBuffer& buffer = _slots[static_cast<std::size_t>(_usedBuffer[id])];
  return buffer.partials.data() + static_cast<std::size_t>(k) * _size;
}

const float* partialStore::singlePartials(int nodeId, int k) const {
  const std::size_t id = static_cast<std::size_t>(nodeId);
  const labelledBuffer& buffer = _slots[static_cast<std::size_t>(_usedBuffer[id])];
  // The step is _size floats, not doubles, so category k starts at half the byte offset it has in
  // double precision.
  return reinterpret_cast<const float*>(buffer.partials.data()) + static_cast<std::size_t>(k) * _size;
}

const std::int16_t* partialStore::exponents(int nodeId, int k) const {
  const std::size_t id = static_cast<std::size_t>(nodeId);
  const labelledBuffer& buffer = _slots[static_cast<std::size_t>(_usedBuffer[id])];
  return buffer.exponents.data() + static_cast<std::size_t>(k) * _padded;
}

const int* partialStore::scales(int nodeId, int k) const {
  const std::size_t id = static_cast<std::size_t>(nodeId);
  const labelledBuffer& buffer = _slots[static_cast<std::size_t>(_usedBuffer[id])];
  return buffer.scales.data() + static_cast<std::size_t>(k) * _padded;
}

void partialStore::keep() {
  if (!_keeping) {
    _keeping = true;
    return;
  }
  // All marks are cleared before the new ones are set, so a buffer that was kept but not used last
  // time becomes free at the next beginEvaluation. Its label and values stay, and it can still be
  // matched until it is overwritten.
  for (labelledBuffer& b : _slots) b.keptBy = -1;
  _keptBuffer.assign(_usedBuffer.begin(), _usedBuffer.end());
  for (std::size_t id = 0; id < _keptBuffer.size(); ++id) {
    if (_keptBuffer[id] >= 0) _slots[static_cast<std::size_t>(_keptBuffer[id])].keptBy = static_cast<int>(id);
  }
}
