/*
 * Keeps the list of sequences and the id table in step, and finds sequences by id or by name. A
 * lookup by id goes through placeOf and the table, while a lookup by name walks the list. The
 * alphabet is taken from the first sequence, so the container relies on its sequences sharing one.
 */
#include "sequences/sequenceContainer.h"

#include "common/errorMsg.h"
#include "common/inputText.h"
#include "common/logFile.h"

void sequenceContainer::add(const sequence& seq) {
  const int id = seq.id();
  if (id < 0) {
    errorMsg::reportError("sequenceContainer::add: the sequence " + seq.name() + " has the negative id " +
                              std::to_string(id),
                          1);
  }
  // The 100 spare entries avoid a resize for every new id: id 0 makes a table of 100 entries, and
  // the next growth, to 200, comes with id 100.
  if (static_cast<std::size_t>(id) >= _id2place.size()) _id2place.resize(static_cast<std::size_t>(id) + 100, 0);
  _seqDataVec.push_back(seq);
  // Computed after the push, so size - 1 is the place of the new sequence.
  _id2place[static_cast<std::size_t>(id)] = static_cast<int>(_seqDataVec.size()) - 1;
}

std::size_t sequenceContainer::placeOf(int id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= _id2place.size()) {
    errorMsg::reportError("sequenceContainer: there is no sequence with the id " + std::to_string(id), 1);
  }
  return static_cast<std::size_t>(_id2place[static_cast<std::size_t>(id)]);
}

int sequenceContainer::alphabetSize() const {
  const alphabet* const alph = getAlphabet();
  return alph == nullptr ? 0 : alph->size();
}

int sequenceContainer::getId(const std::string& name, bool issueWarningIfNotFound) const {
  for (const sequence& seq : _seqDataVec) {
    // This is the id the sequence carries now, which differs from its place in the list if ids
    // were not given in order.
    if (seq.name() == name) return seq.id();
  }
  if (!issueWarningIfNotFound) return -1;
  LOG(0, inputText::escaped(name) << std::endl);
  errorMsg::reportError(std::vector<std::string>{"Could not find a sequence that matches the sequence name  ", name,
                                                 "in function sequenceContainer::getSeqPtr ",
                                                 " make sure that names in tree file match name in sequence file "},
                        1);
}

void sequenceContainer::changeGapsToMissingData() {
  const alphabet* const alph = getAlphabet();
  // Null for an empty container, and also when the first sequence was built without an alphabet.
  if (alph == nullptr) return;
  const int unknownCode = alph->unknown();
  // Each sequence is walked over its own length, so a shorter sequence in a
  // container that no reader has checked is never read past its end.
  for (sequence& seq : _seqDataVec) {
    for (int pos = 0; pos < seq.seqLen(); ++pos) {
      if (seq[pos] == alphabet::gapCode) seq[pos] = unknownCode;
    }
  }
}
