#include "sequences/formatTable.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "sequences/alignmentLayout.h"
#include "sequences/amino.h"
#include "sequences/formatDetector.h"
#include "sequences/nucleotide.h"
#include "sequences/sequence.h"
#include "testSupport.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// Every row is found by its format and its name, and the names, the shown
// names and the -q letters are each used once.
TEST(formatTableTest, EveryRowIsFoundByItsFormatAndName) {
  std::set<std::string> names;
  std::set<std::string> letters;
  for (const formatEntry& entry : formatTable::entries()) {
    EXPECT_EQ(formatTable::find(entry.format), &entry);
    EXPECT_EQ(formatFromName(std::string(entry.name)), entry.format);
    EXPECT_EQ(formatName(entry.format), entry.name);
    EXPECT_TRUE(names.insert(std::string(entry.name)).second) << entry.name;
    if (!entry.letters.empty()) {
      EXPECT_TRUE(letters.insert(std::string(entry.letters)).second) << entry.letters;
      EXPECT_NE(entry.read, nullptr) << entry.name << ": vantrel's letters need vantrel's reader";
    }
  }
  EXPECT_EQ(formatTable::find(alignmentFormat::automatic), nullptr);
  EXPECT_EQ(formatTable::shownNames(), "mase, clustal, fasta, molphy, phylip or NEXUS");
}

// vantrel's -q argument: the longest letters that begin it, any case.
TEST(formatTableTest, TheQLettersChooseByTheLongestBeginning) {
  const struct {
    const char* argument;
    const formatEntry* expected;
  } cases[] = {
      {"m", formatTable::find(alignmentFormat::mase)},     {"mase", formatTable::find(alignmentFormat::mase)},
      {"Mx", formatTable::find(alignmentFormat::mase)},    {"mo", formatTable::find(alignmentFormat::molphy)},
      {"MOLPHY", formatTable::find(alignmentFormat::molphy)}, {"c", formatTable::find(alignmentFormat::clustal)},
      {"F", formatTable::find(alignmentFormat::fasta)},    {"phylip", formatTable::find(alignmentFormat::phylip)},
      {"n", nullptr},                                      {"nexus", nullptr},
      {"", nullptr},                                       {"x", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(formatTable::findByLetters(c.argument), c.expected) << c.argument;
}

// For files written by real tools (and a molphy file by hand): the detector
// names the row, and the row's reader and its line layout give the same
// sequences, so that the messages by line speak of what the reader reads.
TEST(formatTableTest, ARowsReaderAndLayoutAgreeOnItsFiles) {
  const struct {
    std::string text;
    alignmentFormat format;
    bool amino;
  } cases[] = {
      {vantrelTest::readFile(vantrelTest::dataPath("sequences/nuc4_seqret.mase")), alignmentFormat::mase, false},
      {vantrelTest::readFile(vantrelTest::dataPath("sequences/prot5_clustalo.aln")), alignmentFormat::clustal, true},
      {vantrelTest::readFile(vantrelTest::dataPath("sequences/nuc4_clustalo.fa")), alignmentFormat::fasta, false},
      {vantrelTest::readFile(vantrelTest::dataPath("sequences/nuc4_seqret.phy")), alignmentFormat::phylip, false},
      {"3 6\nAlpha one\nACDEF\nG\nBeta\nACDEFG\nGamma\nACD\nEFG\n", alignmentFormat::molphy, true},
  };
  const amino aminoAcids;
  const nucleotide nucleotides;
  for (const auto& c : cases) {
    const formatEntry& entry = *formatTable::find(c.format);
    SCOPED_TRACE(std::string(entry.name));
    const std::vector<std::string> lines = linesOf(c.text);
    EXPECT_EQ(formatDetector::detect(lines, "in.txt"), c.format);
    const alignmentLayout layout(c.format, lines);
    ASSERT_TRUE(layout.fits()) << layout.problem();
    std::istringstream in(c.text);
    const alphabet* alph = c.amino ? static_cast<const alphabet*>(&aminoAcids) : &nucleotides;
    const sequenceContainer1G sc = entry.read(in, alph, "in.txt");
    ASSERT_EQ(static_cast<std::size_t>(sc.numberOfSeqs()), layout.records().size());
    for (int i = 0; i < sc.numberOfSeqs(); ++i) {
      const alignmentLayout::record& rec = layout.records()[static_cast<std::size_t>(i)];
      EXPECT_EQ(sc[i].name(), rec.name);
      EXPECT_EQ(sc[i].toString(), sequence(rec.residues, rec.name, "", i, alph).toString());
    }
  }
}
