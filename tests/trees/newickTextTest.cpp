/*
 * Checks the writer that turns a tree into Newick text with quoted names. One name is tried alone
 * first, then whole trees are compared with the plain writer, and last a tree with awkward names
 * is written and read back through userTreeReader. The plain reader behind fromNewick does not
 * undo quotes, so the round trip needs the other reader.
 */
#include "trees/newickText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testSupport.h"
#include "treeTestSupport.h"
#include "trees/userTreeReader.h"

using dendrix_v1_0_0::newickText;
using dendrix_v1_0_0::tree;
using dendrix_v1_0_0::userTreeReader;
using treesTest::fromNewick;
using treesTest::newick;

// White space, brackets, commas, colons, semicolons, equals signs and both kinds of quote force
// quoting; a bar or an underscore does not. Inside the quotes only the single quote is doubled, so
// a name of two single quotes becomes six: four for the pair and two around it.
TEST(newickTextTest, NamesAreQuotedWhereNewickNeedsIt) {
  const struct {
    std::string name;
    std::string written;
  } cases[] = {
      {"Langur", "Langur"},
      {"LYSC_HUMAN", "LYSC_HUMAN"},
      {"sp|P61626|LYSC_HUMAN", "sp|P61626|LYSC_HUMAN"},
      {"sp|P61626|LYSC_HUMAN Lysozyme C OS=Homo sapiens", "'sp|P61626|LYSC_HUMAN Lysozyme C OS=Homo sapiens'"},
      {"A,B", "'A,B'"},
      {"it's", "'it''s'"},
      {"''", "''''''"},
      {"x(y)", "'x(y)'"},
      {"p[q]", "'p[q]'"},
      {"c:d", "'c:d'"},
      {"e;f", "'e;f'"},
      {"g=h", "'g=h'"},
      {"say\"hi\"", "'say\"hi\"'"},
      {"tab\there", "'tab\there'"},
      {"", "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(newickText::name(c.name), c.written) << c.name;
}

// Plain names give exactly the text of tree::output, which the specified
// program writes.
TEST(newickTextTest, TreesOfPlainNamesAreWrittenAsTreeOutputWritesThem) {
  // The last text mixes very small, large and zero lengths, so both writers must round alike: 1e-9
  // disappears at six decimals.
  for (const std::string text :
       {"((Human:0.061,Mouse:0.094):0.052,(Chicken:0.138,Xenopus:0.172):0.046,(Zebrafish:0.243,Drosophila:0.512):0.118);",
        "(A:0.1,B:0.2);", "(A:1e-9,(B:12345.678901234,(C:0,D_d:0.30000001192092896):0.5):0.25,E:3);"}) {
    const tree et = fromNewick(text);
    EXPECT_EQ(newickText::of(et), newick(et)) << text;
  }
  tree rootedAtLeaf = fromNewick("(A:0.1,B:0.2,C:0.3);");
  // Rooting at a leaf gives the root a name that belongs in the text, a case the trees read above
  // do not have.
  rootedAtLeaf.rootAt(rootedAtLeaf.getRoot()->getSon(0));
  EXPECT_EQ(newickText::of(rootedAtLeaf), newick(rootedAtLeaf));
}

// What is written reads back with the same names and lengths, whatever the
// names hold.
TEST(newickTextTest, QuotedNamesReadBackAsTheyWere) {
  const std::vector<std::string> names = {"sp|P61626|LYSC_HUMAN Lysozyme C OS=Homo sapiens", "A,B", "it's (x)",
                                          "semi;colon", "br[ack]et", "plain_name", "c:d", "'quoted'", "g=h"};
  // The fifteen lengths all differ, so a length that moved to another node would show up.
  tree et = fromNewick("(L0:0.1,(L1:0.2,(L2:0.3,L3:0.4):0.5):0.6,((L4:0.7,L5:0.8):0.9,(L6:1,(L7:1.1,L8:1.2):1.3):1.4):1.5);");
  std::vector<tree::nodeP> leaves;
  et.getAllLeaves(leaves, et.getRoot());
  ASSERT_EQ(leaves.size(), names.size());
  // The names are set after reading because fromNewick would drop their blanks and split them at
  // commas and brackets. Leaf i gets names[i], the order in which the leaves are collected again
  // below.
  for (std::size_t i = 0; i < leaves.size(); ++i) leaves[i]->setName(names[i]);
  const std::string text = newickText::of(et);
  userTreeReader::details found;
  const tree back = userTreeReader::readText(text + "\n", "written", &found);
  EXPECT_EQ(newick(back), newick(et));
  std::vector<const tree::TreeNode*> backLeaves;
  back.getAllLeaves(backLeaves, back.getRoot());
  EXPECT_EQ(treesTest::names(backLeaves), names);
  // The line end added after the semicolon must not count as a second tree.
  EXPECT_EQ(found.trees, 1);
  EXPECT_EQ(found.missingLengths, 0);
}
