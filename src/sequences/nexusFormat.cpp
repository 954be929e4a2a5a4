/*
 * Turns NEXUS text into sequences in three steps. read() takes in the whole stream, parse() runs
 * the library's reader over it, and extract() translates the single character matrix cell by cell
 * into plain text rows. Only then does an alphabet see the data, when read() builds the sequences.
 * Failures found here and the library's own exceptions both end in refuse(), which does not
 * return, so a matrix that comes back has passed the checks.
 */
#include "sequences/nexusFormat.h"

#include <ncl/ncl.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

#include "common/errorMsg.h"
#include "sequences/sequenceUtility.h"

namespace {

// The IUPAC code of a set of nucleotides, indexed by the bits A=1, C=2, G=4,
// T (or U)=8.
const char iupacOfSet[16] = {'-', 'A', 'C', 'M', 'G', 'R', 'S', 'V', 'T', 'W', 'Y', 'H', 'K', 'D', 'B', 'N'};

// The casts to unsigned char matter: toupper is undefined for a negative char, which a byte above
// 127 can be.
std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A reader that keeps its progress messages to itself, and notes the
// blocks it skips.
class quietReader : public PublicNexusReader {
 public:
  using PublicNexusReader::PublicNexusReader;
  void statusMessage(const std::string&) const override {}
  // Names are noted at every skip, repeats included; the upper case lets parse() drop repeats by
  // plain comparison.
  void SkippingBlock(NxsString blockName) override { skipped.push_back(upperCase(blockName)); }
  void SkippingDisabledBlock(NxsString blockName) override { skipped.push_back(upperCase(blockName)); }
  std::vector<std::string> skipped;
};

// A line of 0 or less means that no line is known, and the message then leaves it out. The
// [[noreturn]] promise rests on reportError ending the program; callers go on without a return of
// their own.
[[noreturn]] void refuse(const std::string& source, long line, const std::string& what) {
  errorMsg::reportError(source + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + what, 1);
}

// State s sets bit s, so A and G (0 and 2) give the mask 1 + 4 = 5, which is "R". Values outside 0
// to 3 add no bit, and an empty mask gives "-". Only a lone T (mask 8) depends on tSymbol; C with
// T is 10, "Y", for DNA and RNA alike.
char nucleotideOf(const std::set<NxsDiscreteStateCell>& states, char tSymbol) {
  unsigned mask = 0;
  for (const NxsDiscreteStateCell s : states) {
    if (s >= 0 && s < 4) mask |= 1u << static_cast<unsigned>(s);
  }
  if (mask == 8) return tSymbol;
  return iupacOfSet[mask];
}

// A state is an index into symbols. The set yields its states in ascending order, so letters come
// in the order of symbols however the file wrote them: {N D} and {D N} both give "DN", provided D
// stands before N there.
char aminoOf(const std::set<NxsDiscreteStateCell>& states, const std::string& symbols) {
  std::string letters;
  for (const NxsDiscreteStateCell s : states) {
    if (s >= 0 && static_cast<std::size_t>(s) < symbols.size()) letters += symbols[static_cast<std::size_t>(s)];
  }
  if (letters.size() == 1) return letters[0];
  if (letters == "DN") return 'B';
  if (letters == "EQ") return 'Z';
  return letters.empty() ? '-' : 'X';
}

// The library's message on one line.
std::string oneLine(const std::string& message) {
  // A run of line breaks becomes one blank, and breaks at either end leave none: "Bad\n\ntoken\n"
  // gives "Bad token".
  std::string what;
  for (const char c : message) {
    if (c != '\n') {
      what += c;
    } else if (!what.empty() && what.back() != ' ') {
      what += ' ';
    }
  }
  while (!what.empty() && what.back() == ' ') what.pop_back();
  return what;
}

}  // namespace

nexusFormat::matrix nexusFormat::parse(const std::string& text, const std::string& source) {
  const int blocks = PublicNexusReader::NEXUS_TAXA_BLOCK_BIT | PublicNexusReader::NEXUS_CHARACTERS_BLOCK_BIT;
  quietReader reader(blocks, NxsReader::IGNORE_WARNINGS);
  // The reader owns the blocks it made and deletes them with itself.
  struct blockCleaner {
    quietReader& r;
    // Declared after the reader, the cleaner is destroyed before it, so the blocks are deleted
    // while the reader still exists, on a normal return as well as when an exception leaves the
    // try block.
    ~blockCleaner() { r.DeleteBlocksFromFactories(); }
  } cleaner{reader};

  try {
    reader.ReadStringAsNexusContent(text);
    // Done inside the try, so that a library exception raised while the matrix is being fetched is
    // reported like a parsing error. The result holds copies only and outlives the reader's
    // blocks.
    matrix result = extract(reader, source);
    for (const std::string& block : reader.skipped) {
      // The linear search keeps the order of first appearance: TREES, SETS, TREES gives TREES,
      // SETS.
      if (std::find(result.ignoredBlocks.begin(), result.ignoredBlocks.end(), block) == result.ignoredBlocks.end())
        result.ignoredBlocks.push_back(block);
    }
    return result;
  } catch (const NxsException& e) {
    refuse(source, e.line, oneLine(e.msg));
  }
}

nexusFormat::matrix nexusFormat::extract(PublicNexusReader& reader, const std::string& source) {
  matrix result;
  const unsigned matrices = reader.GetNumCharactersBlocks(nullptr);
  if (matrices == 0) refuse(source, 0, "no DATA or CHARACTERS block found; expected one character matrix");
  if (matrices > 1) {
    refuse(source, 0, "holds " + std::to_string(matrices) + " character matrices; expected exactly one");
  }
  // Index 0 is valid because the two checks above leave exactly one block.
  NxsCharactersBlock* block = reader.GetCharactersBlock(nullptr, 0);
  const NxsCharactersBlock::DataTypesEnum type = block->GetDataType();
  // RNA is kept apart from the other nucleotide types because it decides whether state 3 is
  // written "U" or "T". The default case does not return, so the loop below meets only the three
  // declared types.
  switch (type) {
    case NxsCharactersBlock::dna:
    case NxsCharactersBlock::nucleotide: result.type = declaredType::nucleotide; break;
    case NxsCharactersBlock::rna: result.type = declaredType::rna; break;
    case NxsCharactersBlock::protein: result.type = declaredType::amino; break;
    default:
      refuse(source, 0,
             "the character matrix has DATATYPE=" + upperCase(NxsCharactersBlock::GetNameOfDatatype(type)) +
                 "; expected DNA, RNA, NUCLEOTIDE or PROTEIN");
  }

  const unsigned ntax = block->GetNTaxTotal();
  const unsigned nchar = block->GetNumChar();
  for (unsigned t = 0; t < ntax; ++t) {
    // Taxa can be declared without a matrix row, so this is checked before the row is fetched.
    if (!block->TaxonIndHasData(t))
      refuse(source, 0, "the taxon " + block->GetTaxonLabel(t) + " has no row in the matrix");
    const NxsDiscreteStateRow& cells = block->GetDiscreteMatrixRow(t);
    std::string row;
    row.reserve(nchar);
    for (unsigned c = 0; c < nchar; ++c) {
      const NxsDiscreteDatatypeMapper* mapper = block->GetDatatypeMapperForChar(c);
      const NxsDiscreteStateCell code = cells[c];
      // Missing and gap are settled before the mapper is asked, so both keep their own character;
      // the remaining codes stand for one state or a set of them.
      if (code == NXS_MISSING_CODE) {
        row += '?';
      } else if (code == NXS_GAP_STATE_CODE) {
        row += '-';
      } else {
        const std::set<NxsDiscreteStateCell>& states = mapper->GetStateSetForCode(code);
        const std::string symbols = mapper->GetSymbols();
        row += result.type == declaredType::amino ? aminoOf(states, symbols)
                                                  : nucleotideOf(states, result.type == declaredType::rna ? 'U' : 'T');
      }
    }
    // NEXUS reads an unquoted "_" as a blank; names are written back the way
    // NEXUS writers write them, and the other formats keep them: "_".
    std::string name = block->GetTaxonLabel(t);
    for (char& ch : name) {
      if (ch == ' ') ch = '_';
    }
    // Names and rows grow together: index i is the same taxon in both, which read() relies on.
    result.names.push_back(name);
    result.rows.push_back(row);
  }
  return result;
}

sequenceContainer1G nexusFormat::read(std::istream& in, const alphabet* alph) {
  // Stream buffer iterators skip no white space, so the line breaks survive and the library can
  // count lines.
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const matrix m = parse(text, "the NEXUS input");
  sequenceContainer1G sc;
  // The index becomes the id, so ids follow the matrix order; the remark stays empty.
  for (std::size_t i = 0; i < m.names.size(); ++i)
    sc.add(sequence(m.rows[i], m.names[i], "", static_cast<int>(i), alph));
  makeSureAllSeqAreSameLength(sc);
  return sc;
}
