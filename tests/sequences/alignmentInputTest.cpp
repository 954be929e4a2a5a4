#include "sequences/alignmentInput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "alignmentExpectations.h"
#include "sequences/fastaFormat.h"
#include "sequences/nucleotide.h"
#include "testSupport.h"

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
  // Clustal's residue counts at the ends of lines (Clustal Omega --resno
  // after a tab) are no residues.
  for (const char* file : {"prot5_clustalo.fa", "prot5_clustalo.aln", "prot5_clustalo_resno.aln", "prot5_seqret.mase",
                           "prot5_seqret.nex"}) {
    SCOPED_TRACE(file);
    const alignmentInput::result r = readFixture(file);
    EXPECT_EQ(r.type, residueType::amino);
    seqTest::expectAlignment(r.container, seqTest::prot5Names, seqTest::prot5ClustaloRows);
  }
  // ClustalW's sequence numbers (SEQNOS=ON), after a blank.
  const alignmentInput::result counted = alignmentInput::readText(
      "CLUSTAL W (1.83) multiple sequence alignment\n\na    ACGTAC 6\nb    ACGTAA 6\nc    ACG-AC 5\n"
      "     *** **\n\na    GG 8\nb    GG 8\nc    GG 7\n",
      "w.aln");
  EXPECT_EQ(counted.container[0].toString(), "ACGTACGG");
  EXPECT_EQ(counted.container[2].toString(), "ACG_ACGG");  // the alphabet writes a gap as _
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
  vantrelTest::expectStop(
      [] { alignmentInput::read("no/such/alignment.fa"); }, 1,
      StrEq("\ncould not open the alignment file no/such/alignment.fa: no such file or directory\n"));
  vantrelTest::expectStop([] { alignmentInput::readText(">a\nAC\n>b\nAC\n", "two.fa"); }, 1,
                          StrEq("\ntwo.fa: holds 2 sequences; at least 3 are needed\n"));
}

// PAML's data file writes "." where a row matches the first; read with the
// first row's characters it is the resolved alignment of the reference data.
TEST(alignmentInputTest, PamlMatchCharactersAreTheFirstSequencesCharacter) {
  const alignmentInput::result paml = readFixture("stewart_paml.aa");
  const alignmentInput::result resolved = alignmentInput::read(vantrelTest::dataPath("reference/stewart6.phy"));
  EXPECT_EQ(paml.format, alignmentFormat::phylip);
  EXPECT_EQ(paml.matchCharacters, 483U);
  EXPECT_EQ(resolved.matchCharacters, 0U);
  expectSameContainers(paml.container, resolved.container);
  EXPECT_EQ(paml.residues, resolved.residues);

  const struct {
    std::string text;
    std::size_t resolved;
    std::vector<std::string> rows;  // as the alphabet writes them back
  } cases[] = {
      // A "." of the first row stays missing data, and so do the dots below it.
      {"3 5\na AC.TA\nb .C..A\nc ..G.-\n", 5, {"AC.TA", "AC.TA", "ACGT_"}},
      // molphy too (PAML's sequential files with names on lines of their own).
      {"3 4\na\nMKVL\nb\n.K.I\nc\n....\n", 6, {"MKVL", "MKVI", "MKVL"}},
      // fasta is no PAML format: "." stays missing data.
      {">a\nACGT\n>b\n.C.T\n>c\nACGT\n", 0, {"ACGT", ".C.T", "ACGT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const alignmentInput::result r = alignmentInput::readText(c.text, "in.txt");
    EXPECT_EQ(r.matchCharacters, c.resolved);
    ASSERT_EQ(r.container.numberOfSeqs(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.container[i].toString(), c.rows[static_cast<std::size_t>(i)]);
  }
}

// Strict phylip (a name field of ten characters, which may touch the
// residues) as Clustal Omega, EMBOSS and Biopython write it, and relaxed
// phylip, sequential and interleaved: the layout that gives the declared
// length is taken, also when the format is given.
TEST(alignmentInputTest, ReadsStrictAndRelaxedPhylipSequentialAndInterleaved) {
  std::vector<std::string> prot5Strict = seqTest::prot5Names;
  prot5Strict.back() = "Epsilon_lo";
  const struct {
    const char* file;
    std::string layout;
  } cases[] = {
      {"prot5_clustalo.phy", "strict (a name field of 10 characters), interleaved"},
      {"prot5_seqret.phy", "strict (a name field of 10 characters), interleaved"},
      {"prot5_seqret_sequential.phy", "strict (a name field of 10 characters), sequential"},
      {"prot5_biopython_sequential.phy", "strict (a name field of 10 characters), one line per sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    for (const alignmentFormat format : {alignmentFormat::automatic, alignmentFormat::phylip}) {
      const alignmentInput::result r = alignmentInput::read(vantrelTest::dataPath(std::string("sequences/") + c.file), format);
      EXPECT_EQ(r.format, alignmentFormat::phylip);
      EXPECT_EQ(r.layout, c.layout);
      seqTest::expectAlignment(r.container, prot5Strict, seqTest::prot5ClustaloRows);
    }
  }
  // IQ-TREE's relaxed phylip: names padded with blanks to the longest.
  const alignmentInput::result iqtree = readFixture("prot6_iqtree_uniqueseq.phy");
  EXPECT_EQ(iqtree.layout, "relaxed (a name, blanks, the residues), one line per sequence");
  std::vector<std::string> iqNames = seqTest::prot5Names;
  iqNames.push_back("Alpha_copy_of_the_first");
  std::vector<std::string> iqRows = seqTest::prot5ClustaloRows;
  iqRows.push_back(iqRows.front());
  seqTest::expectAlignment(iqtree.container, iqNames, iqRows);
  const alignmentInput::result wrapped = readFixture("nuc4_seqret_sequential.phy");
  EXPECT_EQ(wrapped.layout, "relaxed (a name, blanks, the residues), sequential");
  seqTest::expectAlignment(wrapped.container, seqTest::nuc4Names, seqTest::nuc4ClustaloRows);
  EXPECT_EQ(readFixture("nuc4_clustalo.phy").layout, "relaxed (a name, blanks, the residues), interleaved");
  // PAML's sequential file: names on lines of their own, codons apart,
  // tabs and lines of blanks and tabs between the sequences, DOS line ends.
  const alignmentInput::result paml = readFixture("lysozymeSmall_paml.nuc");
  EXPECT_EQ(paml.layout, "relaxed (a name, blanks, the residues), sequential");
  ASSERT_EQ(paml.container.numberOfSeqs(), 7);
  EXPECT_EQ(paml.container.seqLen(), 390);
  EXPECT_EQ(paml.container[1].name(), "Hla_gibbon");
  EXPECT_EQ(paml.container[0].toString().substr(0, 12), "AAGGTCTTTGAA");
  EXPECT_EQ(paml.container[0].toString().substr(360), "GTCCGTCAGTATGTTCAAGGTTGTGGAGTG");
  // A strict name field may hold blanks.
  const alignmentInput::result blanks =
      alignmentInput::readText("3 4\nHomo sapieACGT\nPan troglo ACGA\nGorilla   ACGG\n", "in.txt");
  EXPECT_EQ(blanks.container[0].name(), "Homo sapie");
  EXPECT_EQ(blanks.container[1].name(), "Pan troglo");
  EXPECT_EQ(blanks.container[2].toString(), "ACGG");
  // Neither layout fits: the relaxed layout's problem is reported.
  EXPECT_EQ(stopText("3 4\nHomo sapieACGTA\nPan troglo ACGA\nGorilla   ACGG\n"),
            "in.txt, line 1: a header of the number of sequences and their length, but the file fits neither "
            "phylip nor molphy:\nas phylip, line 4: the sequence Gorilla holds 4 characters; expected 10 as the first "
            "sequence, Homo, holds\nas molphy, line 4: the file holds 2 records of a name line and sequence lines; "
            "expected the 3 that line 1 declares\n");
}

// PHYLIP ignores digits among the residues, and PAML's data files number
// their sites: at the end of each line (mtprim9.nuc, sequential, names of
// ten characters with blanks) or on lines of their own between the blocks
// (abglobin.nuc, interleaved with the names listed first). The expected
// rows were cut from the files by hand (digits and blanks removed, "." of
// abglobin resolved against human).
TEST(alignmentInputTest, DigitsAmongPhylipResiduesAreSiteNumbers) {
  const struct {
    const char* file;
    int taxa;
    int columns;
    std::string layout;
    std::size_t matches;
    int row;
    std::string name;
    std::string head;
    std::string tail;
  } cases[] = {
      {"abglobin_paml.nuc", 5, 855, "relaxed (a name, blanks, the residues), interleaved", 2806, 1, "goat-cow",
       "GTGCTGTCTGCC", "CACAGATATCAT"},
      {"abglobin_paml.nuc", 5, 855, "relaxed (a name, blanks, the residues), interleaved", 2806, 4, "marsupial",
       "GTGCTCTCGGAT", "CACAAGTACCAC"},
      {"mtprim9_paml.nuc", 9, 888, "strict (a name field of 10 characters), sequential", 0, 5, "ce macaque",
       "AAGCTTCTCCGG", "AACACTAAGCTT"},
      {"mtprim9_paml.nuc", 9, 888, "strict (a name field of 10 characters), sequential", 0, 8, "lemur",
       "AAGCTTCATAGG", "ATCTATTAGCTT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.name);
    const alignmentInput::result r = readFixture(c.file);
    EXPECT_EQ(r.format, alignmentFormat::phylip);
    EXPECT_EQ(r.layout, c.layout);
    EXPECT_EQ(r.matchCharacters, c.matches);
    ASSERT_EQ(r.container.numberOfSeqs(), c.taxa);
    ASSERT_EQ(r.container.seqLen(), c.columns);
    EXPECT_EQ(r.container[c.row].name(), c.name);
    const std::string row = r.container[c.row].toString();
    EXPECT_EQ(row.substr(0, 12), c.head);
    EXPECT_EQ(row.substr(row.size() - 12), c.tail);
  }
  // A name keeps its digits; a line of digits alone is no row of an
  // interleaved block.
  const alignmentInput::result small =
      alignmentInput::readText("3 8\nseq1 ACGT 4\nseq2 ACGA 4\nseq3 ACGG 4\n5\nTTTT 8\nTTTA 8\nTTTC 8\n", "in.txt");
  EXPECT_EQ(small.container[0].name(), "seq1");
  EXPECT_EQ(small.container[0].toString(), "ACGTTTTT");
  EXPECT_EQ(small.container[2].toString(), "ACGGTTTC");
}

// Lines of any length up to the reader's bound, in every line format: a
// sequential phylip of one line per sequence as IQ-TREE and simulators
// write it, and the same as fasta.
TEST(alignmentInputTest, ReadsLinesLongerThanTenThousandCharacters) {
  const int columns = 12000;
  std::string row;
  for (int i = 0; i < columns; ++i) row += "ACGT"[(i * 7 + i / 3) % 4];
  std::string phylip = "4 " + std::to_string(columns) + "\n";
  std::string fasta;
  for (const char* name : {"t1", "t2", "t3", "t4"}) {
    phylip += std::string(name) + "        " + row + "\n";
    fasta += ">" + std::string(name) + "\n" + row + "\n";
  }
  for (const std::string& text : {phylip, fasta}) {
    const alignmentInput::result r = alignmentInput::readText(text, "long");
    EXPECT_EQ(r.container.numberOfSeqs(), 4);
    EXPECT_EQ(r.container.seqLen(), columns);
    EXPECT_EQ(r.container[3].toString(), row);
  }
}

// The residues as read, and the columns without any informative character.
TEST(alignmentInputTest, ListsColumnsWithoutDataAndKeepsTheResiduesAsRead) {
  const alignmentInput::result amino = alignmentInput::readText(">a\nxM?K-\n>b\nXM*K-\n>c\nXL.R_\n", "x.fa");
  EXPECT_EQ(amino.allGapColumns, (std::vector<int>{4}));
  EXPECT_EQ(amino.noDataColumns, (std::vector<int>{0, 2}));
  EXPECT_EQ(amino.residues[0], "XM?K-");
  EXPECT_EQ(amino.residues[2], "XL.R_");
  // N says nothing of a nucleotide; of an amino acid it is asparagine.
  const alignmentInput::result dna = alignmentInput::readText(">a\nNAC?\n>b\nnAC-\n>c\nNACX\n", "x.fa");
  EXPECT_EQ(dna.noDataColumns, (std::vector<int>{0, 3}));
  const alignmentInput::result protein =
      alignmentInput::readText(">a\nNAC?\n>b\nnAC-\n>c\nNACX\n", "x.fa", alignmentFormat::fasta, residueType::amino);
  EXPECT_EQ(protein.noDataColumns, (std::vector<int>{3}));
}

// What the reading chose without being asked is said: residues that look
// like the other type, fewer than 4 sequences, NEXUS blocks not read.
TEST(alignmentInputTest, WarnsOfChoicesMadeWithoutAWord) {
  const alignmentInput::result dnaAsProtein =
      alignmentInput::readText(">a\nACGTAC\n>b\nACGTAA\n>c\nACG-AC\n>d\nACGTAC\n", "d.fa", alignmentFormat::automatic,
                               residueType::amino);
  EXPECT_EQ(dnaAsProtein.warnings,
            (std::vector<std::string>{
                "d.fa: the residues look like nucleotides, but they are read as amino acids (--type); check that "
                "this is meant"}));
  EXPECT_EQ(alignmentInput::readText("#NEXUS\nbegin data; dimensions ntax=4 nchar=6; format datatype=protein;\n"
                                     "matrix\na ACGTAC\nb ACGTAA\nc ACGAAC\nd ACGTAC\n;\nend;\n",
                                     "p.nex")
                .warnings,
            (std::vector<std::string>{"p.nex: the residues look like nucleotides, but the NEXUS matrix declares amino "
                                      "acids (DATATYPE); check that this is meant"}));
  const alignmentInput::result three = alignmentInput::readText(">a\nACGT\n>b\nACGA\n>c\nACGG\n", "t.fa");
  EXPECT_EQ(three.warnings, (std::vector<std::string>{"t.fa holds only 3 sequences: with fewer than 4 sequences "
                                                      "there is one unrooted tree, and the rates rest on very little "
                                                      "data"}));
  EXPECT_TRUE(readFixture("nuc4_clustalo.fa").warnings.empty());
  // Columns of gaps and missing data only: nothing for the rates to rest on.
  EXPECT_EQ(alignmentInput::readText(">a\nXX??\n>b\n--??\n>c\nXX-?\n>d\n????\n", "n.fa", alignmentFormat::automatic,
                                     residueType::amino)
                .warnings,
            (std::vector<std::string>{"n.fa: no column holds data (only gaps and missing data): every rate, the tree "
                                      "and alpha are those of the priors"}));
  EXPECT_TRUE(alignmentInput::readText(">a\nXL??\n>b\n--??\n>c\nXX-?\n>d\n????\n", "o.fa", alignmentFormat::automatic,
                                       residueType::amino)
                  .warnings.empty());
  const std::string nexus =
      "#NEXUS\nbegin data; dimensions ntax=4 nchar=4; format datatype=dna;\nmatrix\na ACGT\nb ACGA\nc ACGG\nd "
      "ACGC\n;\nend;\nbegin mrbayes;\nexclude 1-2;\ncharset first = 1-2;\nlset nst=6;\nend;\nbegin trees;\ntree t = "
      "((a,b),c,d);\nend;\n";
  EXPECT_EQ(alignmentInput::readText(nexus, "m.nex").warnings,
            (std::vector<std::string>{"m.nex: the NEXUS blocks MRBAYES, TREES not read: only the TAXA and DATA (or "
                                      "CHARACTERS) blocks are, so commands of other blocks (exclude, charset, lset, "
                                      "...) are not applied"}));
}

// Small faults of files: each refused with its line and cause, or read and
// noted.
TEST(alignmentInputTest, SmallFaultsOfFilesAreReadOrRefusedWithTheirCause) {
  const std::string fasta = ">a\nACGTAC\n>b\nACGTAA\n>c\nACG-AC\n>d\nACGTAC\n";
  const alignmentInput::result plain = alignmentInput::readText(fasta, "in.txt");
  const struct {
    std::string text;
    std::string note;
  } read[] = {
      {"\xEF\xBB\xBF" + fasta, "the UTF-8 byte order mark at the start of the file was skipped"},
      {">a\rACGTAC\r>b\rACGTAA\r>c\rACG-AC\r>d\rACGTAC\r",
       "the file has CR line ends (old Macintosh text); each was read as a line end"},
  };
  for (const auto& c : read) {
    SCOPED_TRACE(c.note);
    const alignmentInput::result r = alignmentInput::readText(c.text, "in.txt");
    EXPECT_EQ(r.notes, (std::vector<std::string>{c.note}));
    expectSameContainers(r.container, plain.container);
  }
  EXPECT_TRUE(plain.notes.empty());
  std::string withNul = fasta;
  withNul[17] = '\0';  // the fifth residue of b
  const struct {
    std::string text;
    std::string message;
  } refused[] = {
      {">a\nACGTAC\n>\nACGTAA\n>c\nACG-AC\n",
       "\nin.txt, line 3: a sequence without a name (reading fasta); every sequence needs a name\n"},
      {"3 4\n ACGT\nb ACGT\nc ACGT\n",
       "\nin.txt, line 2: a sequence without a name (reading phylip); every sequence needs a name\n"},
      {withNul,
       "\nin.txt, line 4, character 5: found a NUL byte (0x00); an alignment file is text, and a NUL byte means a "
       "damaged or binary file\n"},
      {">a ACGTAC >b ACGTAA >c ACG-AC\n",
       "\nin.txt: the file is a single line, and read as fasta it holds 1 sequence without residues (named \"a "
       "ACGTAC >b ACGTAA >c ACG-AC\"); expected the residues after each name\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(stopText(c.text), c.message);
  }
  EXPECT_EQ(stopText("3 4 a ACGT b ACGT c ACGT\n"),
            "in.txt, line 1: a header of the number of sequences and their length, but the file fits neither phylip "
            "nor molphy:\nas phylip, line 1: the file holds 0 sequence lines; expected the 3 sequences that line 1 "
            "declares\nas molphy, line 1: the file holds 0 records of a name line and sequence lines; expected the 3 "
            "that line 1 declares\nthe whole file is this one line of 24 characters: the header, names and residues "
            "need lines of their own\n");
  EXPECT_EQ(alignmentInput::openFailure(EACCES), "permission denied");
}
