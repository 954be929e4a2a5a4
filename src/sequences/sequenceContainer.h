#ifndef VANTREL_SEQUENCES_SEQUENCECONTAINER_H
#define VANTREL_SEQUENCES_SEQUENCECONTAINER_H

#include <string>
#include <vector>

#include "common/definitions.h"
#include "sequences/alphabet.h"
#include "sequences/sequence.h"

// An ordered set of sequences, owned by value, with a table from sequence id
// to position in the list so that a lookup by id costs one table read.
//
// The id table is indexed by id and holds the position of that sequence in
// the list; entries of ids that were never added hold 0. Readers give the ids
// 0, 1, 2, ... in file order, so after reading the ids 0 .. numberOfSeqs()-1
// reach every sequence. Copies are deep; they share the alphabet.
class sequenceContainer {
public:
  using const_iterator = std::vector<sequence>::const_iterator;

  sequenceContainer() = default;
  virtual ~sequenceContainer() = default;
  sequenceContainer(const sequenceContainer&) = default;
  sequenceContainer& operator=(const sequenceContainer&) = default;
  sequenceContainer(sequenceContainer&&) = default;
  sequenceContainer& operator=(sequenceContainer&&) = default;

  // Appends a copy of seq. The id table grows to id + 100 entries when the id
  // does not fit; the entry for the id then points to the new sequence (a
  // second sequence with the same id takes over the entry, both stay in the
  // list). A negative id stops the program.
  void add(const sequence& seq);

  // The sequence with the given id. An id outside the id table stops the
  // program. The id table is not updated when a sequence's id is changed
  // through the non-const form.
  const sequence& operator[](int id) const { return _seqDataVec[placeOf(id)]; }
  sequence& operator[](int id) { return _seqDataVec[placeOf(id)]; }

  int numberOfSeqs() const { return static_cast<int>(_seqDataVec.size()); }
  // The length of the first sequence, 0 for an empty container.
  int seqLen() const { return _seqDataVec.empty() ? 0 : _seqDataVec.front().seqLen(); }
  // The size of the first sequence's alphabet, 0 for an empty container.
  int alphabetSize() const;
  // The first sequence's alphabet, null for an empty container.
  const alphabet* getAlphabet() const { return _seqDataVec.empty() ? nullptr : _seqDataVec.front().getAlphabet(); }

  // The id of the first sequence, in list order, named exactly name. When
  // none is, -1 is returned if issueWarningIfNotFound is false; otherwise the
  // program stops with a message naming it.
  int getId(const std::string& name, bool issueWarningIfNotFound) const;

  // Turns every gap code (-1) into the unknown code of the first sequence's
  // alphabet; the character "." (-3) is left alone.
  void changeGapsToMissingData();

  // The mase file's lines beginning with ";;"; empty for other formats.
  const std::vector<std::string>& generalRemarks() const { return _generalRemarks; }
  void addGeneralRemark(const std::string& remark) { _generalRemarks.push_back(remark); }

  // The sequences in the order in which they were added.
  const_iterator begin() const { return _seqDataVec.begin(); }
  const_iterator end() const { return _seqDataVec.end(); }

private:
  std::size_t placeOf(int id) const;

  std::vector<sequence> _seqDataVec;
  std::vector<std::string> _generalRemarks;
  Vint _id2place;
};

#endif
