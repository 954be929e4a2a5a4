/*
 * Exercises sequenceContainer through sequenceContainer1G: adding, lookup by id and by name, gap
 * replacement and copying. The container keeps sequences in the order they were added and beside
 * them a table from id to position, so indexing and iteration can give different orders. Sequences
 * hold a pointer to their alphabet, which the tests declare before the container so that it lives
 * longer.
 */
#include "sequences/sequenceContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sequences/amino.h"
#include "sequences/nucleotide.h"
#include "sequences/sequenceContainer1G.h"
#include "testSupport.h"

using ::testing::StrEq;

TEST(sequenceContainerTest, EmptyContainerHasNoLengthAndNoAlphabet) {
  const sequenceContainer1G sc;
  EXPECT_EQ(sc.numberOfSeqs(), 0);
  EXPECT_EQ(sc.seqLen(), 0);
  EXPECT_EQ(sc.alphabetSize(), 0);
  EXPECT_EQ(sc.getAlphabet(), nullptr);
  EXPECT_TRUE(sc.generalRemarks().empty());
}

TEST(sequenceContainerTest, LooksSequencesUpByIdThroughTheTable) {
  const amino alph;
  sequenceContainer1G sc;
  // The ids arrive as 2, 0, 1 to tell the two orders apart: indexing goes by id, while the loop
  // further down goes by order of addition.
  sc.add(sequence("ACD", "two", "", 2, &alph));
  sc.add(sequence("EFG", "zero", "", 0, &alph));
  sc.add(sequence("HIK", "one", "", 1, &alph));
  EXPECT_EQ(sc.numberOfSeqs(), 3);
  EXPECT_EQ(sc.seqLen(), 3);
  EXPECT_EQ(sc.alphabetSize(), 20);
  EXPECT_EQ(sc.getAlphabet(), &alph);
  EXPECT_EQ(sc[0].name(), "zero");
  EXPECT_EQ(sc[1].name(), "one");
  EXPECT_EQ(sc[2].name(), "two");
  std::vector<std::string> order;
  for (const sequence& seq : sc) order.push_back(seq.name());
  EXPECT_EQ(order, (std::vector<std::string>{"two", "zero", "one"}));

  // Indexing gives access to the stored sequence itself, so the write lasts. Code 19 is V in the
  // amino alphabet, which turns HIK into VIK.
  sc[1][0] = 19;
  EXPECT_EQ(sc[1].toString(), "VIK");
}

TEST(sequenceContainerTest, LargeIdGrowsTheTableToIdPlusHundred) {
  const nucleotide nuc;
  sequenceContainer1G sc;
  // Id 250 makes the table 250 + 100 = 350 entries long, with valid indices 0 to 349.
  sc.add(sequence("AC", "far", "", 250, &nuc));
  EXPECT_EQ(sc[250].name(), "far");
  // Entries of ids never added hold position 0; the table ends at 349.
  EXPECT_EQ(sc[349].name(), "far");
  // 350 is the first id past the table, so this lookup stops where 349 still answered. The cast to
  // void marks the result as unused.
  vantrelTest::expectStop([&] { (void)sc[350]; }, 1,
                          StrEq("\nsequenceContainer: there is no sequence with the id 350\n"));
}

TEST(sequenceContainerTest, SameIdTwiceKeepsBothAndPointsToTheLater) {
  const nucleotide nuc;
  sequenceContainer1G sc;
  sc.add(sequence("AC", "first", "", 0, &nuc));
  // The table entry of id 0 now points to this sequence. The earlier one can no longer be reached
  // by that id but still counts in numberOfSeqs.
  sc.add(sequence("GT", "second", "", 0, &nuc));
  EXPECT_EQ(sc.numberOfSeqs(), 2);
  EXPECT_EQ(sc[0].name(), "second");
}

TEST(sequenceContainerTest, GetIdReturnsTheFirstMatchOrMinusOneSilently) {
  const amino alph;
  sequenceContainer1G sc;
  sc.add(sequence("A", "shared", "", 0, &alph));
  sc.add(sequence("C", "other", "", 1, &alph));
  sc.add(sequence("D", "shared", "", 2, &alph));
  // Two sequences carry this name, with ids 0 and 2, and the earlier one wins. The warning flag
  // has no effect when a name is found.
  EXPECT_EQ(sc.getId("shared", true), 0);
  EXPECT_EQ(sc.getId("other", false), 1);
  // Capturing stderr shows that a failed search with the flag off prints nothing. Names must match
  // in full: another case or a trailing blank is enough to miss.
  testing::internal::CaptureStderr();
  EXPECT_EQ(sc.getId("Shared", false), -1);
  EXPECT_EQ(sc.getId("shared ", false), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(sequenceContainerTest, GetIdWithWarningStopsWithTheFourLineMessage) {
  const amino alph;
  sequenceContainer1G sc;
  sc.add(sequence("A", "present", "", 0, &alph));
  // The same search with the flag on ends in a stop in place of -1, and the message holds the name
  // twice.
  vantrelTest::expectStop([&] { sc.getId("absent", true); }, 1,
                          StrEq("absent\n"
                                "Could not find a sequence that matches the sequence name  \n"
                                "absent\n"
                                "in function sequenceContainer::getSeqPtr \n"
                                " make sure that names in tree file match name in sequence file \n"));
}

TEST(sequenceContainerTest, GapsBecomeTheUnknownCodeAndDotsStay) {
  const nucleotide nuc;
  sequenceContainer1G dna;
  dna.add(sequence("A-.T", "a", "", 0, &nuc));
  dna.add(sequence("--G", "b", "", 1, &nuc));  // shorter: walked over its own length
  dna.changeGapsToMissingData();
  EXPECT_EQ(dna[0].toString(), "AN.T");
  // The gap takes the alphabet's own unknown code, 15 for nucleotides, while the dot at position 2
  // keeps -3.
  EXPECT_EQ(dna[0][1], 15);
  EXPECT_EQ(dna[0][2], -3);
  EXPECT_EQ(dna[1].toString(), "NNG");

  const amino alph;
  sequenceContainer1G protein;
  protein.add(sequence("_W-", "p", "", 0, &alph));
  protein.changeGapsToMissingData();
  // For amino acids the unknown code is -2, written as '*', so the replacement has to ask the
  // alphabet and cannot use one fixed number.
  EXPECT_EQ(protein[0][0], -2);
  EXPECT_EQ(protein[0].toString(), "*W*");

  sequenceContainer1G empty;
  // With no sequence added there is no alphabet to ask, and the call must still return normally.
  empty.changeGapsToMissingData();
  EXPECT_EQ(empty.numberOfSeqs(), 0);
}

TEST(sequenceContainerTest, CopiesAreIndependentAndShareTheAlphabet) {
  const amino alph;
  sequenceContainer1G original;
  original.add(sequence("AC", "a", "", 0, &alph));
  original.addGeneralRemark(";; first");
  // The sequences and remarks are duplicated, but the alphabet pointer is taken as it is, so both
  // containers need the same alphabet alive.
  sequenceContainer1G copy(original);
  copy.add(sequence("DE", "b", "", 1, &alph));
  // Code 4 is C, so the copy reads CC while the original keeps AC.
  copy[0][0] = 4;
  copy.addGeneralRemark(";; second");
  EXPECT_EQ(original.numberOfSeqs(), 1);
  EXPECT_EQ(original[0].toString(), "AC");
  EXPECT_EQ(original.generalRemarks().size(), 1u);
  EXPECT_EQ(copy[0].toString(), "CC");
  EXPECT_EQ(copy.getAlphabet(), &alph);

  sequenceContainer1G assigned;
  assigned = copy;
  // This write comes after the assignment, so an unchanged DE in the assigned container shows that
  // its codes are its own.
  copy[1][0] = 0;
  EXPECT_EQ(assigned[1].toString(), "DE");
  EXPECT_EQ(assigned.generalRemarks().size(), 2u);
}

TEST(sequenceContainerTest, NegativeAndMissingIdsStop) {
  const amino alph;
  sequenceContainer1G sc;
  // Even id 0 is missing while nothing has been added.
  vantrelTest::expectStop([&] { (void)sc[0]; }, 1, StrEq("\nsequenceContainer: there is no sequence with the id 0\n"));
  const auto addNegative = [&sc, &alph] { sc.add(sequence("A", "neg", "", -1, &alph)); };
  vantrelTest::expectStop([&] { addNegative(); }, 1,
                          StrEq("\nsequenceContainer::add: the sequence neg has the negative id -1\n"));
  // With one sequence present, -1 must still stop, so a negative id is caught apart from the empty
  // case.
  sc.add(sequence("A", "a", "", 0, &alph));
  vantrelTest::expectStop([&] { (void)sc[-1]; }, 1,
                          StrEq("\nsequenceContainer: there is no sequence with the id -1\n"));
}
