/*
 * Checks how tree reads Newick text and writes it again. The text is first gathered without white
 * space up to the first semicolon, then read into nodes with ids in pre-order, and the node and
 * leaf counters are taken from the text itself. Bad input stops the program with a message that
 * depends on how deep the error lies. Later tests read files of other programs and compare the
 * written form with the file, then cover small trees and the table formats.
 */
#include "trees/readTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testSupport.h"
#include "treeTestSupport.h"
#include "trees/tree.h"

using dendrix_v1_0_0::tree;
using ::testing::ElementsAre;
using ::testing::StrEq;
using treesTest::fromNewick;
using treesTest::newick;

namespace {

// Lists a father before its sons and the sons from left to right, so the ids of a freshly read
// tree count up from 0. The pointers lead into et, which must outlive the list.
std::vector<const tree::TreeNode*> allNodes(const tree& et) {
  std::vector<const tree::TreeNode*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  return nodes;
}

std::vector<const tree::TreeNode*> leaves(const tree& et) {
  std::vector<const tree::TreeNode*> list;
  et.getAllLeaves(list, et.getRoot());
  return list;
}

// The length above each node, in list order; a node whose text gave no length has -1.
std::vector<double> lengths(const std::vector<const tree::TreeNode*>& nodes) {
  std::vector<double> result;
  for (const tree::TreeNode* node : nodes) result.push_back(node->dis2father());
  return result;
}

// Removes line ends only, so any other difference between a file and the written tree still fails
// the comparison.
std::string withoutLineEnds(std::string text) {
  std::string result;
  for (const char c : text) {
    if (c != '\n' && c != '\r') result += c;
  }
  return result;
}

// Reads from a stream and drops the tree; used where the reading is expected to stop.
void readText(const std::string& text) {
  tree et;
  std::istringstream in(text);
  et.readPhylipTreeTopology(in);
}

}  // namespace

// Ids, counters and names.

TEST(readTreeTest, NodesGetPreOrderIdsAndTheCountersComeFromTheText) {
  const tree small = fromNewick("((A,B),D);");
  EXPECT_THAT(treesTest::ids(allNodes(small)), ElementsAre(0, 1, 2, 3, 4));
  EXPECT_THAT(treesTest::names(allNodes(small)), ElementsAre("N1", "N2", "A", "B", "D"));
  EXPECT_EQ(small.getLeavesNum(), 3);
  EXPECT_EQ(small.getNodesNum(), 5);

  // Ids run over all nodes but the N names over internal nodes only: the second inner node has id
  // 4 and is called N3.
  const tree four = fromNewick("((A,B),(D,E));");
  EXPECT_THAT(treesTest::ids(allNodes(four)), ElementsAre(0, 1, 2, 3, 4, 5, 6));
  EXPECT_THAT(treesTest::names(allNodes(four)), ElementsAre("N1", "N2", "A", "B", "N3", "D", "E"));
  EXPECT_EQ(four.getLeavesNum(), 4);
  EXPECT_EQ(four.getNodesNum(), 7);
  EXPECT_FALSE(four.WithBranchLength());
  EXPECT_EQ(newick(four), "((A:-1.000000,B:-1.000000):-1.000000,(D:-1.000000,E:-1.000000):-1.000000);");

  // Text after the root's closing bracket still counts: the node counter
  // never falls below the ids in use.
  const tree trailing = fromNewick("(A,B)),(C);");
  // Two commas give three leaves and three closing brackets give three internal nodes, so the
  // counter says 6, although only the root, A and B are built.
  EXPECT_EQ(trailing.getNodesNum(), 6);
  EXPECT_EQ(allNodes(trailing).size(), 3u);
}

// Braces work as round brackets, and the two kinds may even close each other. A colon without a
// number gives length 0, while no colon at all gives -1.
TEST(readTreeTest, AcceptedTextsReadAsTheirGrammarSays) {
  const struct {
    const char* text;
    const char* written;  // with internal names
  } cases[] = {
      {"((A:0.1,B:0.2):0.05,D:0.3);", "((A:0.100000,B:0.200000)N2:0.050000,D:0.300000);"},
      {"{A,B,(D,E)};", "(A:-1.000000,B:-1.000000,(D:-1.000000,E:-1.000000)N2:-1.000000);"},
      {"(A,B,{D,E});", "(A:-1.000000,B:-1.000000,(D:-1.000000,E:-1.000000)N2:-1.000000);"},
      {"(A,B};", "(A:-1.000000,B:-1.000000);"},
      // A root label and length are ignored.
      {"(A,B)root:0.7;", "(A:-1.000000,B:-1.000000);"},
      {"((A,B):1e-3,D);", "((A:-1.000000,B:-1.000000)N2:0.001000,D:-1.000000);"},
      {"(A:,B);", "(A:0.000000,B:-1.000000);"},
      {"(A:-0.5,B:+2,C:.25);", "(A:-0.500000,B:2.000000,C:0.250000);"},
      // White space disappears everywhere, also inside names and numbers.
      {" ( Homo sapiens :0.1,\n\tPan troglodytes: 0.2 ,\r\nGorilla:0. 3\v\f) ;",
       "(Homosapiens:0.100000,Pantroglodytes:0.200000,Gorilla:0.300000);"},
      // Quotes and square brackets are ordinary name characters.
      {"('a'[&x=1]:1,B,C);", "('a'[&x=1]:1.000000,B:-1.000000,C:-1.000000);"},
      // Only the first tree of a file is read.
      {"(A:1,B:2,C:3);\n(D,E,F);", "(A:1.000000,B:2.000000,C:3.000000);"},
  };
  for (const auto& c : cases) EXPECT_EQ(newick(fromNewick(c.text), true), c.written) << c.text;

  const tree exponent = fromNewick("((A,B):1e-3,D);");
  // Compared as a double, since six decimals would hide a small error in reading the exponent.
  EXPECT_EQ(exponent.getRoot()->getSon(0)->dis2father(), 0.001);
  // Empty brackets still hold one leaf, whose name is empty.
  const tree empty = fromNewick("();");
  ASSERT_EQ(empty.getRoot()->getNumberOfSons(), 1);
  EXPECT_EQ(empty.getRoot()->getSon(0)->name(), "");
}

// An error in the root's own list gives the first message, and one in a deeper list gives the
// message with (2). Texts without a semicolon are the exception: nothing is kept of them, so
// "((A,B),C" fails like the empty text whatever its depth.
TEST(readTreeTest, BadTextsStopWithTheMessageOfTheirLevel) {
  const std::string top = "\nError reading tree file.\n";
  const std::string below = "\nError reading tree file (2)\n";
  const struct {
    const char* text;
    // Refers to top or below, which both live until the loop has ended.
    const std::string& message;
  } cases[] = {
      {"((A,B)x,D);", top},          // a label after a son of the root
      {"(((A,B)x,D),E);", below},    // the same one level down
      {"((A,B):1E-3,D);", top},      // an upper-case exponent ends the number
      {"((A:1E-3,B),D);", below},
      {"(A(B,C));", top},            // a bracket right after a name
      {"A:0.1;", top},               // no opening bracket
      {";", top},
      {"", top},                     // no ";": the text is empty
      {"(A,B)", top},
      {"(A,B;", top},                // the text ends inside the root's list
      {"((A,B;", below},
      {"((A,B),C", top},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    vantrelTest::expectStop([&] { readText(text); }, 1, StrEq(c.message), (::testing::Message() << text).GetString());
  }
}

// One call per level would need 200000 nested calls, so reading, copying, writing and destroying
// the tree must all manage without recursion of that depth.
TEST(readTreeTest, DeeplyNestedTextIsReadWithoutExhaustingTheStack) {
  const std::size_t depth = 200000;
  const std::string open(depth, '(');
  std::string text = open + "A:1";
  // Each round closes one level and the last adds B to the root's list. With a depth of 2 the text
  // is ((A:1):1,B:1); which has two internal nodes and two leaves, hence depth + 2 nodes.
  for (std::size_t i = 0; i < depth; ++i) text += i == depth - 1 ? ",B:1);" : "):1";
  const tree et = fromNewick(text);
  EXPECT_EQ(et.getNodesNum(), static_cast<int>(depth) + 2);
  const tree copy(et);
  EXPECT_EQ(newick(copy, false, 0), "(" + std::string(depth - 1, '(') + "A:1" + [&] {
    std::string closing;
    for (std::size_t i = 0; i + 1 < depth; ++i) closing += "):1";
    return closing;
  }() + ",B:1);");

  // 999998 brackets and the semicolon make 999999 characters, the most that is accepted, so the
  // nesting fails here and not the size.
  const std::string unbalanced = std::string(999998, '(') + ";";
  vantrelTest::expectStop([&] { readText(unbalanced); }, 1, StrEq("\nError reading tree file (2)\n"));
}

// The limit includes the semicolon: 1 bracket, 999994 letters and the 4 characters of ",B);" make
// exactly 999999.
TEST(readTreeTest, TheTreeTextIsLimitedTo999999Characters) {
  // Blanks are not kept, so they do not count.
  const std::string longest = "(" + std::string(999994, 'A') + ",B);";
  const std::string spaced = std::string(5000, ' ') + longest;
  std::istringstream in(spaced);
  const std::vector<char> text = dendrix_v1_0_0::PutTreeFileIntoVector(in);
  EXPECT_EQ(text.size(), 999999u);
  const tree et = fromNewick(longest);
  EXPECT_EQ(et.getRoot()->getSon(0)->name().size(), 999994u);

  // One letter more gives 1000000 characters and must stop.
  const std::string tooLong = "(" + std::string(999995, 'A') + ",B);";
  vantrelTest::expectStop([&] { readText(tooLong); }, 1,
                          StrEq("Error reading tree file. The tree file is too large\n"));
  // Without a semicolon the size limit is met before the end of the text, so this gives the size
  // message and not the one for an unfinished tree.
  const std::string noEnd = std::string(1000000, 'A');
  vantrelTest::expectStop([&] { readText(noEnd); }, 1, StrEq("Error reading tree file. The tree file is too large\n"));
}

// These helpers share a cursor that moves through the text, so the calls on it below depend on
// their order.
TEST(readTreeTest, TheTextHelpersFollowTheGrammar) {
  std::istringstream in("  (A :1,\nB)x;(C,D);");
  const std::vector<char> text = dendrix_v1_0_0::PutTreeFileIntoVector(in);
  // Reading ends at the first semicolon; the second tree is left out, but the root label x is
  // still part of the text.
  EXPECT_EQ(std::string(text.begin(), text.end()), "(A:1,B)x;");
  EXPECT_EQ(dendrix_v1_0_0::GetNumberOfLeaves(text), 2);
  EXPECT_EQ(dendrix_v1_0_0::GetNumberOfInternalNodes(text), 1);
  std::istringstream unfinished("(A,B)");
  EXPECT_TRUE(dendrix_v1_0_0::PutTreeFileIntoVector(unfinished).empty());

  // The cursor holds iterators into this vector, so the vector must stay alive and unchanged while
  // the cursor is in use.
  const std::vector<char> number{':', '1', '.', '5', 'e', '-', '3', 'E', ')'};
  dendrix_v1_0_0::treeTextCursor cursor{number.begin(), number.end()};
  // An opening bracket starts a list and so is no atomic part; the colon on the next line is
  // accepted as one.
  EXPECT_FALSE(dendrix_v1_0_0::IsAtomicPart({text.begin(), text.end()}));
  EXPECT_TRUE(dendrix_v1_0_0::IsAtomicPart(cursor));
  EXPECT_TRUE(dendrix_v1_0_0::DistanceExists(cursor));
  // The first call stepped over the colon, so the same question now gets the answer no, and the
  // cursor stands at the number.
  EXPECT_FALSE(dendrix_v1_0_0::DistanceExists(cursor));
  // Takes "1.5e-3" and stops at the upper-case E, which is not part of a number here.
  EXPECT_DOUBLE_EQ(dendrix_v1_0_0::getDistance(cursor), 0.0015);
  EXPECT_TRUE(dendrix_v1_0_0::verifyChar(cursor, 'E'));
  EXPECT_EQ(dendrix_v1_0_0::getDistance(cursor), 0.0);  // an empty number
  // At the end there is no character to look at; the answer must be false without reading past the
  // vector.
  cursor.pos = cursor.end;
  EXPECT_FALSE(dendrix_v1_0_0::verifyChar(cursor, ')'));
}

TEST(readTreeTest, AMissingFileStopsTheProgram) {
  const vantrelTest::ScratchDir dir;
  const std::string path = dir.file("none.tree");
  vantrelTest::expectStop([&] { tree{path}; }, 1, StrEq("\nError - unable to locate tree file.\n"));
}

// Files written by other programs.

TEST(readTreeTest, AnIqTreeFileReadsAndWritesBackByteForByte) {
  const std::string path = vantrelTest::dataPath("trees/stewart6_iqtree.tree");
  const tree et(path);
  EXPECT_THAT(treesTest::names(leaves(et)), ElementsAre("Langur", "Baboon", "Human", "Rat", "Horse", "Cow"));
  // ElementsAre compares the doubles exactly, so each length must be read to the same value as the
  // literal.
  EXPECT_THAT(lengths(leaves(et)),
              ElementsAre(0.0175417179, 0.0289825685, 0.0677989163, 0.2296666278, 0.7901162791, 0.3007673563));
  EXPECT_EQ(et.getLeavesNum(), 6);
  // Six leaves and four internal nodes: 2n - 2 nodes for a tree whose root has three sons and
  // whose other internal nodes have two.
  EXPECT_EQ(et.getNodesNum(), 10);
  // The file has ten decimals, so ten are written to get the same text back.
  EXPECT_EQ(newick(et, false, 10), withoutLineEnds(vantrelTest::readFile(path)));
}

TEST(readTreeTest, AWrappedPhylipTreeReadsWithLfAndCrLfLineEnds) {
  const std::string path = vantrelTest::dataPath("trees/sim12_neighbor.tree");
  const std::string content = vantrelTest::readFile(path);
  // The first line end must not be the last character, or the file would not test wrapped text.
  ASSERT_NE(content.find('\n'), content.size() - 1);  // wrapped over several lines
  const tree et(path);
  EXPECT_THAT(treesTest::names(leaves(et)),
              ElementsAre("S06", "S02", "S09", "S07", "S05", "S10", "S04", "S01", "S12", "S03", "S08", "S11"));
  EXPECT_EQ(leaves(et)[4]->dis2father(), 0.04112);
  EXPECT_EQ(leaves(et)[11]->dis2father(), 0.15231);
  EXPECT_EQ(newick(et, false, 5), withoutLineEnds(content));

  std::string crlf;
  // Puts a carriage return before each line feed; both are white space to the reader, so the tree
  // must be the same.
  for (const char c : content) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(newick(fromNewick(crlf), false, 5), newick(et, false, 5));
}

// A support value directly after a closing bracket is a label on an internal node, which the
// reader refuses. The two files with supports stop with different messages, one for the root's
// list and one for a deeper list.
TEST(readTreeTest, FastTreeOutputReadsWithoutSupportsAndIsRefusedWithThem) {
  const std::string plain = vantrelTest::dataPath("trees/sim12_fasttree_nosupport.tree");
  const tree et(plain);
  EXPECT_EQ(et.getRoot()->getNumberOfSons(), 3);
  EXPECT_EQ(leaves(et).size(), 12u);
  EXPECT_EQ(newick(et, false, 9), withoutLineEnds(vantrelTest::readFile(plain)));

  const std::string supported = vantrelTest::dataPath("trees/sim12_fasttree.tree");
  vantrelTest::expectStop([&] { tree{supported}; }, 1, StrEq("\nError reading tree file.\n"));
  const std::string ufboot = vantrelTest::dataPath("trees/stewart6_iqtree_ufboot.tree");
  vantrelTest::expectStop([&] { tree{ufboot}; }, 1, StrEq("\nError reading tree file (2)\n"));
}

// Writing.

TEST(readTreeTest, NewickWritingUsesFixedSixDecimalsAndLeavesTheStreamFixed) {
  const tree et = fromNewick("((A:0.1,B:0.2):0.05,D:0.3);");
  std::ostringstream out;
  et.output(out, tree::PHYLIP_TREE, false);
  // The stream keeps the fixed format that output set, so 0.5 comes out as 0.500000. Callers that
  // go on using the stream get this format too.
  out << 0.5 << '\n';
  et.output(out, tree::PHYLIP_TREE, true);
  EXPECT_EQ(out.str(),
            "((A:0.100000,B:0.200000):0.050000,D:0.300000);\n0.500000\n"
            "((A:0.100000,B:0.200000)N2:0.050000,D:0.300000);\n");
}

// Here a root can itself be a leaf. Such a root is written as the first entry of the list with
// length 0.0, so that its name is not lost; a tree of one node becomes a list of one name.
TEST(readTreeTest, SmallTreesAreWrittenWithoutLosingALeaf) {
  tree lone;
  lone.createRootNode()->setName("A");

  tree oneLeaf;  // as neighbour joining makes it from one name
  tree::nodeP r1 = oneLeaf.createRootNode();
  oneLeaf.createNode(r1, 1)->setName("A");
  r1->getSon(0)->setDisToFather(0.3);

  tree leafRooted;  // a tree rooted at one of its two leaves
  tree::nodeP r2 = leafRooted.createRootNode();
  r2->setName("A");
  tree::nodeP b = leafRooted.createNode(r2, 1);
  b->setName("B");
  b->setDisToFather(0.5);

  const tree twoLeaves = fromNewick("(A:0.3,B:0.3);");

  const struct {
    // References to the trees above, which must therefore live as long as this table.
    const tree& et;
    const char* written;
    std::vector<std::string> leafNames;  // as read back
  } cases[] = {
      {lone, "(A);", {"A"}},
      {oneLeaf, "(A:0.300000);", {"A"}},
      {leafRooted, "(A:0.0,B:0.500000);", {"A", "B"}},
      {twoLeaves, "(A:0.300000,B:0.300000);", {"A", "B"}},
  };
  for (const auto& c : cases) {
    const std::string text = newick(c.et);
    EXPECT_EQ(text, c.written);
    // Reading back need not give the same shape: the tree rooted at A has two nodes, but its text
    // gives an unnamed-leaf-free tree of three, with a new root above A and B.
    const tree back = fromNewick(text);
    std::vector<std::string> names;
    for (const tree::TreeNode* node : allNodes(back)) {
      // Counts nodes without sons, so a root with a single son is not taken for a leaf.
      if (node->getNumberOfSons() == 0) names.push_back(node->name());
    }
    EXPECT_EQ(names, c.leafNames) << text;
  }
}

// The name column is one wider than the longest name: 3 for Bb, 4 for Bcd. The heading "name"
// fills or exceeds it, which is why "father" follows without a blank.
TEST(readTreeTest, TableFormatsListLeavesThenInternalNodes) {
  const tree et = fromNewick("((A:0.1,Bb:0.2):0.05,D:0.3);");
  const struct {
    tree::TREEformats format;
    bool distances;
    const char* body;
  } cases[] = {
      {tree::ANCESTOR_TREE, false,
       "namefather  sons\n"
       "A  N2     \n"
       "Bb N2     \n"
       "D  N1     \n"
       "N1 root! N2 D\n"
       "N2 N1      A Bb\n\n"},
      {tree::ANCESTOR_TREE, true,
       "namefather disance to father     sons\n"
       "A  N2     0.1\n"
       "Bb N2     0.2\n"
       "D  N1     0.3\n"
       "N1 root! N2 D\n"
       "N2 N1     0.05 A Bb\n\n"},
      {tree::ANCESTORID_TREE, false,
       "name    father  sons    \n"
       "A(2)    N2     \n"
       "Bb(3)   N2     \n"
       "D(4)    N1     \n"
       "N1(0)   root!    N2 D\n"
       "N2(1)   N1      A Bb\n\n"},
  };
  for (const auto& c : cases) {
    // Each case gets a new stream, so no number format is carried over and 0.1 is expected without
    // trailing zeros.
    std::ostringstream out;
    et.output(out, c.format, c.distances);
    const std::string text = out.str();
    // rfind with position 0 tests whether the text starts with this. The rest of that first line
    // changes from run to run, so only what follows it is compared.
    EXPECT_EQ(text.rfind("# created on ", 0), 0u);
    EXPECT_EQ(text.substr(text.find('\n') + 1), c.body);
  }

  // A root with one son is listed with the leaves, and its row shows both "root!" and the son.
  tree leafRooted;
  tree::nodeP root = leafRooted.createRootNode();
  root->setName("A");
  leafRooted.createNode(root, 1)->setName("Bcd");
  std::ostringstream out;
  leafRooted.output(out, tree::ANCESTOR_TREE, false);
  EXPECT_EQ(out.str().substr(out.str().find('\n') + 1), "namefather  sons\nA   root!   Bcd\nBcd A      \n\n");
}
