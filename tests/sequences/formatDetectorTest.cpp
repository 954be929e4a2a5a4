/*
 * Checks that the format of an alignment is told from its lines alone. Texts are split by linesOf
 * and handed to the detector together with a source name, with which its messages begin. Real
 * files are tried with both kinds of line end, and hand-made texts cover the cases where one
 * header fits two formats, or where no format fits.
 */
#include "sequences/formatDetector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "alignmentExpectations.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline removes the newline but leaves the carriage return of a DOS line end. The test for
    // an empty line must come first, since back() on an empty string is undefined.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

alignmentFormat detectText(const std::string& text) { return formatDetector::detect(linesOf(text), "in.txt"); }

}  // namespace

TEST(formatDetectorTest, TellsTheFormatOfFilesWrittenByTools) {
  const struct {
    const char* file;
    alignmentFormat format;
  } cases[] = {
      {"prot5_clustalo.aln", alignmentFormat::clustal},
      {"prot5_seqret.aln", alignmentFormat::clustal},
      {"prot5_mafft.aln", alignmentFormat::clustal},
      {"prot5_clustalo.fa", alignmentFormat::fasta},
      {"prot5_seqret.mase", alignmentFormat::mase},
      {"nuc4_clustalo.phy", alignmentFormat::phylip},
      {"nuc4_seqret.phy", alignmentFormat::phylip},
      {"nuc4_seqret.nex", alignmentFormat::nexus},
      {"avian_ovomucoids_mrbayes.nex", alignmentFormat::nexus},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(detectText(seqTest::fixture(c.file)), c.format);
    EXPECT_EQ(detectText(seqTest::withCarriageReturns(seqTest::fixture(c.file))), c.format);
  }
  // Leading empty lines, and a molphy file: the header, then name lines.
  EXPECT_EQ(detectText("\n  \n>a\nAC\n"), alignmentFormat::fasta);
  // The same header, 3 6, begins this text and the next, so the lines below it must decide. Here
  // whole lines are names and the residues add up to 6 below each: 5 + 1, 6, 3 + 3. In the next
  // text name and residues share a line, which makes it phylip.
  EXPECT_EQ(detectText("3 6\nAlpha one\nACDEF\nG\nBeta\nACDEFG\nGamma\nACD\nEFG\n"), alignmentFormat::molphy);
  EXPECT_EQ(detectText("3 6\nAlpha ACDEFG\nBeta  ACDEFG\nGamma ACDEFG\n"), alignmentFormat::phylip);
}

TEST(formatDetectorTest, StopsOnEmptyUnknownAndAmbiguousContent) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"",
       "\nin.txt: the file is empty; expected an alignment in mase, clustal, fasta, molphy, phylip or NEXUS "
       "format\n"},
      {"\n\nMSF: 81 Type: P\n",
       "\nin.txt, line 3: found \"MSF: 81 Type: P\"; expected \"#NEXUS\", a line beginning with CLUSTAL, a fasta name "
       "line beginning with \">\", a mase remark line beginning with \";\", or the number of sequences and their "
       "length (phylip, molphy)\n"},
      // Two names without residues, then one line each: phylip and molphy alike.
      {"2 2\nA\nCC\nGG\nTT\n", "\nin.txt: the file reads both as phylip and as molphy; give its format\n"},
      {"3 4\na AC\nb ACGT\nc ACGT\n",
       "in.txt, line 1: a header of the number of sequences and their length, but the file fits neither phylip nor "
       "molphy:\n"
       "as phylip, line 3: the sequence b holds 4 characters; expected 2 as the first sequence, a, holds\n"
       "as molphy, line 4: the file holds 2 records of a name line and sequence lines; expected the 3 that line 1 "
       "declares\n"},
  };
  for (const auto& c : cases) {
    vantrelTest::expectStop([&] { detectText(c.text); }, 1, StrEq(c.message),
                            (::testing::Message() << c.text).GetString());
  }
}
