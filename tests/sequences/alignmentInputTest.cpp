/*
 * Checks the route from an alignment file or text to a container: finding the format, finding the
 * residue type, reading the sequences and reporting faults. One nucleotide alignment stored in
 * several formats must give equal containers, and a type or format given by the caller must be
 * honoured over detection. Faults are caught as exceptions where only the message matters, and run
 * in a child process where the exit status matters too.
 */
#include "sequences/alignmentInput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "alignmentExpectations.h"
#include "sequences/fastaFormat.h"
#include "sequences/nucleotide.h"
#include "testSupport.h"

using ::testing::ExitedWithCode;
using ::testing::StrEq;

namespace {

alignmentInput::result readFixture(const std::string& file) {
  return alignmentInput::read(vantrelTest::dataPath("sequences/" + file));
}

// The nucleotide fixtures as a molphy file (no tool among ours writes molphy).
std::string nuc4Molphy() {
  // The header declares 4 sequences of 77 columns. Each name stands on its own line, and its
  // residues are split after column 60, which leaves 17 for the second line.
  std::string text = "4 77\n";
  for (std::size_t i = 0; i < seqTest::nuc4Names.size(); ++i) {
    const std::string& row = seqTest::nuc4ClustaloRows[i];
    text += seqTest::nuc4Names[i] + "\n" + row.substr(0, 60) + "\n" + row.substr(60) + "\n";
  }
  return text;
}

void expectSameContainers(const sequenceContainer1G& a, const sequenceContainer1G& b) {
  // These two checks end the helper on a mismatch, because the loops below index both containers
  // with the bounds of the first. Residues are compared as codes, so the letter case of the source
  // files does not matter.
  ASSERT_EQ(a.numberOfSeqs(), b.numberOfSeqs());
  ASSERT_EQ(a.seqLen(), b.seqLen());
  for (int id = 0; id < a.numberOfSeqs(); ++id) {
    EXPECT_EQ(a[id].name(), b[id].name());
    EXPECT_EQ(a[id].id(), b[id].id());
    for (int pos = 0; pos < a.seqLen(); ++pos) EXPECT_EQ(a[id][pos], b[id][pos]) << a[id].name() << " " << pos;
  }
}

// Returns the message of the stop, or a marker text that matches no expected message when the
// input is accepted. The fixed name in.txt is what the expected messages begin with.
std::string stopText(const std::string& text, alignmentFormat format = alignmentFormat::automatic,
                     residueType type = residueType::automatic) {
  try {
    alignmentInput::readText(text, "in.txt", format, type);
  } catch (const fatalError& stop) {
    return stop.text();
  }
  return "(no stop)";
}

}  // namespace

TEST(alignmentInputTest, OneAlignmentInEveryFormatReadsToTheSameContainer) {
  const nucleotide nuc;
  // The reference comes straight from the fasta reader, without format or type detection, so a
  // detection error cannot affect both sides of the comparison.
  const sequenceContainer1G reference = seqTest::readText<fastaFormat>(seqTest::fixture("nuc4_clustalo.fa"), nuc);
  const struct {
    const char* file;
    alignmentFormat format;
  } cases[] = {
      {"nuc4_clustalo.fa", alignmentFormat::fasta},
      {"nuc4_clustalo.aln", alignmentFormat::clustal},
      {"nuc4_clustalo.phy", alignmentFormat::phylip},
      {"nuc4_seqret.phy", alignmentFormat::phylip},
      {"nuc4_seqret.mase", alignmentFormat::mase},
      {"nuc4_seqret.nex", alignmentFormat::nexus},
      {"nuc4_seqret_sequential.nex", alignmentFormat::nexus},
      {"nuc4_mrbayes_interleaved.nex", alignmentFormat::nexus},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // No format is passed, so the format checked next is the one that was detected from the
    // content.
    const alignmentInput::result r = readFixture(c.file);
    EXPECT_EQ(r.format, c.format);
    EXPECT_EQ(r.type, residueType::nucleotide);
    EXPECT_FALSE(r.rna);
    EXPECT_TRUE(r.allGapColumns.empty());
    expectSameContainers(r.container, reference);
  }
  const alignmentInput::result molphy = alignmentInput::readText(nuc4Molphy(), "nuc4.molphy");
  EXPECT_EQ(molphy.format, alignmentFormat::molphy);
  expectSameContainers(molphy.container, reference);
}

TEST(alignmentInputTest, DetectsProteinsAndHonoursAGivenFormatAndType) {
  for (const char* file : {"prot5_clustalo.fa", "prot5_clustalo.aln", "prot5_seqret.mase", "prot5_seqret.nex"}) {
    SCOPED_TRACE(file);
    const alignmentInput::result r = readFixture(file);
    EXPECT_EQ(r.type, residueType::amino);
    seqTest::expectAlignment(r.container, seqTest::prot5Names, seqTest::prot5ClustaloRows);
  }
  // ACGT-only residues are nucleotides unless amino acids are asked for.
  const std::string text = ">a\nACGTAC\n>b\nACGTAA\n>c\nACG-AC\n";
  EXPECT_EQ(alignmentInput::readText(text, "x").type, residueType::nucleotide);
  const alignmentInput::result asAmino =
      alignmentInput::readText(text, "x", alignmentFormat::fasta, residueType::amino);
  EXPECT_EQ(asAmino.type, residueType::amino);
  EXPECT_EQ(asAmino.container[0][1], 4);  // C is cysteine, code 4
  // A fasta file given as mase is laid out as mase, and refused by line.
  EXPECT_EQ(stopText(text, alignmentFormat::mase),
            "\nin.txt, line 1: found \">a\"; expected a remark line beginning with \";\" (reading mase)\n");
  // RNA, from the residues and from NEXUS.
  const alignmentInput::result rna = alignmentInput::readText(">a\nACGU\n>b\nACGU\n>c\nAC-U\n", "r");
  EXPECT_EQ(rna.type, residueType::nucleotide);
  EXPECT_TRUE(rna.rna);
  // U is written back as U and not as T, although both belong to the nucleotide alphabet.
  EXPECT_EQ(rna.container[0].toString(), "ACGU");
}

TEST(alignmentInputTest, ListsColumnsOfGapsOnlyAndKeepsThem) {
  const alignmentInput::result r = alignmentInput::readText(">a\n-AC--G\n>b\n-AC-TG\n>c\n_GC--G\n", "gaps.fa");
  // Columns count from 0. Column 0 holds -, - and _, and both characters are gaps; column 3 holds
  // three dashes. Column 4 is not listed because sequence b has a T there. The length stays 6, so
  // the columns are reported but not removed.
  EXPECT_EQ(r.allGapColumns, (std::vector<int>{0, 3}));
  EXPECT_EQ(r.container.seqLen(), 6);
  // MrBayes's protein example has no such column; its "?" runs are missing data.
  EXPECT_TRUE(readFixture("avian_ovomucoids_mrbayes.nex").allGapColumns.empty());
}

TEST(alignmentInputTest, NamesTheFileAndTheLineOfEveryFault) {
  const struct {
    std::string text;
    alignmentFormat format;
    residueType type;
    std::string message;
  } cases[] = {
      {">a\nACGT\n>b\nACJT\n>c\nACGT\n", alignmentFormat::automatic, residueType::automatic,
       "\nin.txt, line 4 (the sequence b, column 3): cannot tell nucleotides from amino acids: the character \"J\" "
       "is neither a nucleotide nor an amino-acid code; give the sequence type\n"},
      {">a\nACGT\n>b\nACGT\nAC\n>c\nACGT\n", alignmentFormat::automatic, residueType::automatic,
       "\nin.txt, line 3: the sequence b holds 6 characters; expected 4 as the first sequence, a, holds (reading "
       "fasta)\n"},
      {">a\nACGT\n>b\nAC1T\n>c\nACGT\n", alignmentFormat::automatic, residueType::nucleotide,
       "\nin.txt, line 4 (the sequence b, column 3): found \"1\"; expected a nucleotide (A C G T U, R Y K M S W B D H "
       "V N, X), a gap (- _) or missing data (? * .)\n"},
      {">a\nMKVL\n>b\nMKUL\n>c\nMKVL\n", alignmentFormat::automatic, residueType::amino,
       "\nin.txt, line 4 (the sequence b, column 3): found \"U\"; expected an amino acid (A R N D C Q E G H I L K M "
       "F P S T W Y V, B, Z, X), a gap (- _) or missing data (? * .)\n"},
      {"3 4\na ACGT\nb ACGT\n", alignmentFormat::phylip, residueType::automatic,
       "\nin.txt, line 3: the file holds 2 sequence lines; expected the 3 sequences that line 1 declares (reading "
       "phylip)\n"},
      {">a\nACGT\n>b\nACGT\n>a\nACGA\n", alignmentFormat::automatic, residueType::automatic,
       "\nin.txt: the sequence name a is used twice, at line 1 and at line 5; every sequence needs a name of its "
       "own\n"},
      {";\na\nACGT\n;\nb\nACGA\n", alignmentFormat::automatic, residueType::automatic,
       "\nin.txt: holds 2 sequences; at least 3 are needed\n"},
      {"#NEXUS\nbegin data; dimensions ntax=3 nchar=2;\nformat datatype=protein;\nmatrix\na MK\nb MK\na MK\n;\nend;\n",
       alignmentFormat::automatic, residueType::automatic, "\nin.txt, line 7: "},
      {"#NEXUS\nbegin data; dimensions ntax=3 nchar=2;\nformat datatype=dna;\nmatrix\na AC\nb AC\nc AC\n;\nend;\n",
       alignmentFormat::automatic, residueType::amino,
       "\nin.txt: the NEXUS matrix declares nucleotide data but amino was asked for\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = stopText(c.text, c.format, c.type);
    EXPECT_EQ(text.substr(0, c.message.size()), c.message);
    if (c.message.back() == '\n') {
      EXPECT_EQ(text, c.message);
    }
  }
}

TEST(alignmentInputTest, StopsWithStatusOneOnAFileThatCannotBeOpened) {
  EXPECT_EXIT(vantrelTest::asProgram([] { alignmentInput::read("no/such/alignment.fa"); }), ExitedWithCode(1),
              StrEq("\ncould not open the alignment file no/such/alignment.fa\n"));
  // Both sequences are well formed and equally long, so only the minimum of three can stop this
  // input. The text has no file behind it, and the given name takes the place of the path in the
  // message.
  EXPECT_EXIT(vantrelTest::asProgram([] { alignmentInput::readText(">a\nAC\n>b\nAC\n", "two.fa"); }), ExitedWithCode(1),
              StrEq("\ntwo.fa: holds 2 sequences; at least 3 are needed\n"));
}
