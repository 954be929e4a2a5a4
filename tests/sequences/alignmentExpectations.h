#ifndef VANTREL_TESTS_SEQUENCES_ALIGNMENTEXPECTATIONS_H
#define VANTREL_TESTS_SEQUENCES_ALIGNMENTEXPECTATIONS_H

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "sequences/alphabet.h"
#include "sequences/sequenceContainer1G.h"
#include "testSupport.h"

namespace seqTest {

// The alignments that the tools wrote into the committed fixtures, row by
// row as the tools wrote them (tests/data/sequences/README.md).
inline const std::vector<std::string> prot5Names{"Alpha", "Beta", "Gamma2", "Delta", "Epsilon_long_name"};
inline const std::vector<std::string> prot5ClustaloRows{
    "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKWKRQ--",
    "MKTAYIAKQRQISFVKSHFSRQDEERLGLIEVQAPILSRVGDGTQDNLSGAEKAV--KVKALPDAQFEVVHALAKWKRQ--",
    "MKSAYIAKQRQLSFVKSHFSRQLEERLGLIEVQCPILSRVGDGTQENLSGAEKAVQVKVKALPEAQFEVVHSLAKWKRQTL",
    "MRTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVWDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKW-----",
    "MKTAYIAKQRQISFIKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKWKRQ--"};
inline const std::vector<std::string> prot5MafftRows{
    "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKWKRQ--",
    "MKTAYIAKQRQISFVKSHFSRQDEERLGLIEVQAPILSRVGDGTQDNLSGAEKA--VKVKALPDAQFEVVHALAKWKRQ--",
    "MKSAYIAKQRQLSFVKSHFSRQLEERLGLIEVQCPILSRVGDGTQENLSGAEKAVQVKVKALPEAQFEVVHSLAKWKRQTL",
    "MRTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVWDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKW-----",
    "MKTAYIAKQRQISFIKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKWKRQ--"};
inline const std::vector<std::string> nuc4Names{"SeqA", "SeqB", "SeqC", "SeqD"};
inline const std::vector<std::string> nuc4ClustaloRows{
    "ACGTTGCAAGC-TTAGCCGATAGCTAGGCTTACGATCGATCGGATCCGTAGCTAGCTAGGCTAACGTAGCTAGCT--",
    "ACGTTGCAAGCTTAGCCGATTAGCTAGGCTTACGATCGATCGGATCCGTAGCTAGCTAGGCTAACGTAGCTAGCTGG",
    "ACGTT-GCRAGCTTAGCCGATAGYTAGGCTTACGATCGATCGGATCCGTANNNAGCTAGGCTAACGTAGCTAG----",
    "acgttgcaagc-ttagccgatagctaggcttacgatcgatcggatccgtagctagctaggctaacgtagctagct--"};

// A row as the alphabets write it back: upper case, gaps as "_".
inline std::string written(const std::string& row) {
  std::string text;
  for (const char c : row) text += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Every sequence has the expected name and residues, the ids are 0, 1, 2, ...
// in the given order, and the container lists them in that order.
inline void expectAlignment(const sequenceContainer1G& sc, const std::vector<std::string>& names,
                            const std::vector<std::string>& rows) {
  ASSERT_EQ(sc.numberOfSeqs(), static_cast<int>(names.size()));
  int place = 0;
  for (const sequence& seq : sc) {
    EXPECT_EQ(seq.id(), place);
    EXPECT_EQ(seq.name(), names[static_cast<std::size_t>(place)]);
    EXPECT_EQ(seq.toString(), written(rows[static_cast<std::size_t>(place)])) << "sequence " << seq.name();
    EXPECT_EQ(sc[place].name(), seq.name());
    ++place;
  }
}

inline std::string fixture(const std::string& name) { return vantrelTest::readFile(vantrelTest::dataPath("sequences/" + name)); }

// The same text with DOS line ends.
inline std::string withCarriageReturns(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

template <class Format>
sequenceContainer1G readText(const std::string& text, const alphabet& alph) {
  std::istringstream in(text);
  return Format::read(in, &alph);
}

// A file written by a tool reads as expected, with Unix and with DOS line
// ends.
template <class Format>
void expectToolFile(const std::string& file, const alphabet& alph, const std::vector<std::string>& names,
                    const std::vector<std::string>& rows) {
  const std::string text = fixture(file);
  expectAlignment(readText<Format>(text, alph), names, rows);
  expectAlignment(readText<Format>(withCarriageReturns(text), alph), names, rows);
}

}  // namespace seqTest

#endif
