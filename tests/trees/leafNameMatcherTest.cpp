/*
 * Checks how the leaves of a user tree are paired with the sequences of an alignment. match takes
 * the leaf names, the sequence names and a label for its messages, and returns (leaf, sequence)
 * pairs in leaf order; apply then writes such pairs into a tree. Input that leaves a name over or
 * pairs one twice must stop with an exact message instead of returning a partial renaming.
 */
#include "trees/leafNameMatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testSupport.h"
#include "treeTestSupport.h"
#include "trees/userTreeReader.h"

using dendrix_v1_0_0::leafNameMatcher;
using dendrix_v1_0_0::tree;
using ::testing::StrEq;

namespace {

using renaming = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(leafNameMatcherTest, ExactThenUnderscoresThenFirstWord) {
  const std::vector<std::string> sequences{"Homo sapiens", "Pan", "Gorilla gorilla 12S rRNA", "Pongo_abelii",
                                           "Hylobates"};
  // Each rule alone, in the order of the leaves.
  EXPECT_EQ(leafNameMatcher::match({"Homo_sapiens", "Pan", "Gorilla", "Pongo_abelii", "Hylobates"}, sequences, "t"),
            (renaming{{"Homo_sapiens", "Homo sapiens"},
                      {"Pan", "Pan"},
                      {"Gorilla", "Gorilla gorilla 12S rRNA"},
                      {"Pongo_abelii", "Pongo_abelii"},
                      {"Hylobates", "Hylobates"}}));
  // An exact match wins over a first-word one: "A" is a sequence and the
  // first word of "A b".
  EXPECT_EQ(leafNameMatcher::match({"A b", "A", "C"}, {"A", "A b", "C"}, "t"),
            (renaming{{"A b", "A b"}, {"A", "A"}, {"C", "C"}}));
}

// The sequences stand in another order than the leaves, so only pairing by name gives the expected
// text. The lengths must survive the renaming.
TEST(leafNameMatcherTest, TheRenamingAppliesToATreeFromAFile) {
  tree et = dendrix_v1_0_0::userTreeReader::readText("(Homo_sapiens:0.1,Pan:0.2,(Gorilla:0.3,Pongo:0.4):0.5);", "t");
  const std::vector<std::string> sequences{"Pongo pygmaeus", "Gorilla", "Pan troglodytes", "Homo sapiens"};
  // The leaf names are read from et before apply changes them; the pairs are keyed by those old
  // names.
  leafNameMatcher::apply(et, leafNameMatcher::match(leafNameMatcher::leafNames(et), sequences, "t"));
  EXPECT_EQ(treesTest::newick(et, false, 1),
            "(Homo sapiens:0.1,Pan troglodytes:0.2,(Gorilla:0.3,Pongo pygmaeus:0.4):0.5);");
}

// Unmatched names are listed in input order, and a list that would be empty loses its whole line.
// The last two cases are ambiguities: Homo is the first word of two sequences, and "A b" is
// reached both by A_b through the underscore rule and by an equal leaf.
TEST(leafNameMatcherTest, EveryUnmatchedLeafAndSequenceIsListed) {
  const struct {
    std::vector<std::string> leaves;
    std::vector<std::string> sequences;
    const char* message;
  } cases[] = {
      {{"A", "B", "Xx", "Yy"},
       {"A", "B", "C", "D D"},
       "t.tree: the tree's leaves and the alignment's sequences do not match:\n"
       "leaves that match no sequence: Xx, Yy\n"
       "sequences that match no leaf: C, D D\n"},
      {{"A", "B", "C", "Extra"},
       {"A", "B", "C"},
       "t.tree: the tree's leaves and the alignment's sequences do not match:\n"
       "leaves that match no sequence: Extra\n"},
      {{"A", "B"},
       {"A", "B", "C"},
       "t.tree: the tree's leaves and the alignment's sequences do not match:\n"
       "sequences that match no leaf: C\n"},
      {{"Homo", "Pan", "Gorilla"},
       {"Homo sapiens", "Homo erectus", "Pan", "Gorilla"},
       "\nt.tree: the leaf Homo matches 2 sequences by the first word: Homo sapiens, Homo erectus\n"},
      {{"A_b", "A b", "C"}, {"A b", "C"}, "\nt.tree: the sequence A b matches two leaves: A_b and A b\n"},
  };
  for (const auto& c : cases) {
    vantrelTest::expectStop([&] { leafNameMatcher::match(c.leaves, c.sequences, "t.tree"); }, 1, StrEq(c.message));
  }
}
