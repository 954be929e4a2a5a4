/*
 * Covers the NEXUS reader at two levels. Most tests read a text into a container through an
 * alphabet and look at the codes that come back; others call parse, which gives the names, the
 * rows as characters and the declared data type before an alphabet is involved. The inputs vary
 * the block layout, interleaving, comments, quoted names, ambiguity groups and the symbols for
 * gaps, missing data and matches. Bad input must stop with a message that begins with the source
 * name.
 */
#include "sequences/nexusFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "alignmentExpectations.h"
#include "sequences/amino.h"
#include "sequences/fastaFormat.h"
#include "sequences/nucleotide.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

sequenceContainer1G readNexus(const std::string& text, const alphabet& alph) {
  return seqTest::readText<nexusFormat>(text, alph);
}

}  // namespace

TEST(nexusFormatTest, ReadsSeqretAndMrBayesStyleFilesAsTheFastaTheyCameFrom) {
  const nucleotide nuc;
  const amino prot;
  // seqret writes missing=N for DNA: those cells come back as the unknown
  // code, which the nucleotide alphabet writes as N.
  const struct {
    const char* file;
    const alphabet& alph;
    const std::vector<std::string>& names;
    const std::vector<std::string>& rows;
  } cases[] = {
      {"nuc4_seqret.nex", nuc, seqTest::nuc4Names, seqTest::nuc4ClustaloRows},
      {"nuc4_seqret_sequential.nex", nuc, seqTest::nuc4Names, seqTest::nuc4ClustaloRows},
      {"nuc4_mrbayes_interleaved.nex", nuc, seqTest::nuc4Names, seqTest::nuc4ClustaloRows},
      {"prot5_seqret.nex", prot, seqTest::prot5Names, seqTest::prot5ClustaloRows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    seqTest::expectToolFile<nexusFormat>(c.file, c.alph, c.names, c.rows);
  }
}

TEST(nexusFormatTest, ResolvesMatchcharAndKeepsMissingAndGapsOfMrBayesExample) {
  // MrBayes's avian ovomucoid example: 89 proteins of 88 columns written
  // with MATCHCHAR=. against the first row, MISSING=? and GAP=-, DOS line
  // ends and numbered comment lines inside the matrix.
  const nexusFormat::matrix m = nexusFormat::parse(seqTest::fixture("avian_ovomucoids_mrbayes.nex"), "avian");
  // The checks below index the first two entries, so a wrong count has to end the test here.
  ASSERT_EQ(m.names.size(), 89u);
  EXPECT_EQ(m.type, nexusFormat::declaredType::amino);
  EXPECT_EQ(m.names[0], "Struthio_camelus");
  EXPECT_EQ(m.rows[0], "VKYPNTNEEGKEVVLPKILSPIGSDGVYSNELANIEYTNVSK??????FAT--VDDYKPVPLDYMLDSKTSNKNNVVESSGTLRHFGK");
  EXPECT_EQ(m.names[1], "Rhea_americana");
  EXPECT_EQ(m.rows[1], "VKYPNTNEEGKEVLLPEILNPVGTDGVYSNELANIEYTNV?KD?????FAT--VDDHKPVSLEYMLDSKTSNKDNVVESNGTLSHFGK");
  // A row of another length would mean that a comment inside the matrix was taken for residues or
  // that a piece of an interleaved row was lost.
  for (const std::string& row : m.rows) EXPECT_EQ(row.size(), 88u);
}

TEST(nexusFormatTest, ReadsACharactersBlockWithItsOwnTaxaBlock) {
  // The layout PAUP* writes: TAXA apart, then CHARACTERS, interleaved, with
  // a quoted name and bracket comments.
  const nucleotide nuc;
  // The two pieces of each row have 5 columns and add up to the declared 10. The bracketed 5 after
  // the first piece is a comment and must not count as a column.
  const sequenceContainer1G sc = readNexus(
      "#NEXUS\n[written by hand in the layout of PAUP*]\n"
      "begin taxa;\n  dimensions ntax=3;\n  taxlabels Homo_sapiens 'Pan troglodytes' Gorilla;\nend;\n"
      "begin characters;\n  dimensions nchar=10;\n  format datatype=dna missing=? gap=- interleave;\n  matrix\n"
      "  Homo_sapiens       ACGTA [5]\n  'Pan troglodytes'  ACGTT\n  Gorilla            AC-TA\n\n"
      "  Homo_sapiens       CCGG?\n  'Pan troglodytes'  CCGGA\n  Gorilla            CCG-A\n  ;\nend;\n",
      nuc);
  ASSERT_EQ(sc.numberOfSeqs(), 3);
  EXPECT_EQ(sc[0].name(), "Homo_sapiens");
  // The quotes are removed and the blank inside them becomes an underscore.
  EXPECT_EQ(sc[1].name(), "Pan_troglodytes");
  EXPECT_EQ(sc[2].name(), "Gorilla");
  // The last column was ?, the declared missing symbol, which the nucleotide alphabet writes as N.
  EXPECT_EQ(sc[0].toString(), "ACGTACCGGN");
  EXPECT_EQ(sc[1].toString(), "ACGTTCCGGA");
  EXPECT_EQ(sc[2].toString(), "AC_TACCG_A");
}

// A group in braces or parentheses fills one column, so row a has 8: four plain letters, {AG} as
// R, (CT) as Y, the missing symbol as N and the gap as _. In row c, {ACGT} gives N, {ACG} gives V,
// {GT} gives K and {CGT} gives B. Lower case and the ambiguity letters themselves are accepted as
// well.
TEST(nexusFormatTest, TurnsAmbiguitiesIntoTheAlphabetsCodes) {
  const nucleotide nuc;
  const sequenceContainer1G dna = readNexus(
      "#NEXUS\nbegin data; dimensions ntax=3 nchar=8;\n"
      "format datatype=dna gap=- missing=?;\nmatrix\n"
      "a ACGT{AG}(CT)?-\nb acgtNRYK\nc ACGT{ACGT}{ACG}{GT}{CGT}\n;\nend;\n",
      nuc);
  EXPECT_EQ(dna[0].toString(), "ACGTRYN_");
  EXPECT_EQ(dna[1].toString(), "ACGTNRYK");
  EXPECT_EQ(dna[2].toString(), "ACGTNVKB");

  const sequenceContainer1G rna =
      readNexus("#NEXUS\nbegin data; dimensions ntax=1 nchar=3;\nformat datatype=rna;\nmatrix\nx ACU\n;\nend;\n", nuc);
  // U is kept and not turned into T. The format line declares neither a gap nor a missing symbol,
  // so both may be left out.
  EXPECT_EQ(rna[0].toString(), "ACU");

  const amino prot;
  const sequenceContainer1G aa = readNexus(
      "#NEXUS\nbegin data; dimensions ntax=1 nchar=6;\nformat datatype=protein gap=-;\nmatrix\n"
      "x A{DN}{EQ}{AL}X-\n;\nend;\n",
      prot);
  // {DN} and {EQ} have codes of their own, B and Z. {AL} has none, so it becomes the unknown
  // residue, written * like the X after it.
  EXPECT_EQ(aa[0].toString(), "ABZ**_");
}

TEST(nexusFormatTest, StopsOnBadNexusWithTheSourceAndLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"#NEXUS\nbegin data; dimensions ntax=2 nchar=3;\nformat datatype=dna;\nmatrix\na ACG\nb AJG\n;\nend;\n",
       "\nin, line 6: "},
      {"#NEXUS\nbegin data; dimensions ntax=2 nchar=1;\nformat datatype=dna;\nmatrix\na A\nb C\n;\nend;\n"
       "begin data; dimensions ntax=2 nchar=1;\nformat datatype=dna;\nmatrix\na A\nb C\n;\nend;\n",
       "\nin: holds 2 character matrices; expected exactly one\n"},
      {"#NEXUS\nbegin trees; tree t = (a,b,c);\nend;\n",
       "\nin: no DATA or CHARACTERS block found; expected one character matrix\n"},
      {"#NEXUS\nbegin data; dimensions ntax=2 nchar=2;\nformat datatype=standard;\nmatrix\na 01\nb 10\n;\nend;\n",
       "\nin: the character matrix has DATATYPE=STANDARD; expected DNA, RNA, NUCLEOTIDE or PROTEIN\n"},
  };
  for (const auto& c : cases) {
    vantrelTest::expectStop([&] { nexusFormat::parse(c.text, "in"); }, 1, ::testing::StartsWith(c.message),
                            (::testing::Message() << c.text).GetString());
  }
}
