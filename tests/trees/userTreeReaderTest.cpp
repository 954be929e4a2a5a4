/*
 * Checks the reader of user tree files against trees built by the plain Newick reader, against
 * written-out text and against exact error messages. Program output comes from data files through
 * readData, while short cases go to readText under the label t, which then opens the error
 * messages. Trees from different sources meet in expectSameTree, which also compares ids and
 * internal names, so both readers must number and name nodes alike. An optional details argument
 * collects counts beside the returned tree.
 */
#include "trees/userTreeReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "testSupport.h"
#include "treeTestSupport.h"

using dendrix_v1_0_0::tree;
using dendrix_v1_0_0::userTreeReader;
using ::testing::ElementsAre;
using ::testing::StrEq;
using treesTest::fromNewick;
using treesTest::newick;

namespace {

tree readData(const std::string& file) { return userTreeReader::read(vantrelTest::dataPath("trees/" + file)); }

// The pointers refer to nodes of et, so the tree must outlive the list. Tests index the result, as
// in leaves(et)[4], and so rely on the traversal order.
std::vector<const tree::TreeNode*> leaves(const tree& et) {
  std::vector<const tree::TreeNode*> list;
  et.getAllLeaves(list, et.getRoot());
  return list;
}

// Same nodes, ids, names, order and lengths, and the same counters.
void expectSameTree(const tree& a, const tree& b) {
  // The text covers shape, names, order and lengths to ten decimal places. Ids do not appear in
  // it, which is why they are compared separately below.
  EXPECT_EQ(newick(a, true, 10), newick(b, true, 10));
  EXPECT_EQ(a.getLeavesNum(), b.getLeavesNum());
  EXPECT_EQ(a.getNodesNum(), b.getNodesNum());
  std::vector<const tree::TreeNode*> x;
  std::vector<const tree::TreeNode*> y;
  a.getAllNodes(x, a.getRoot());
  b.getAllNodes(y, b.getRoot());
  EXPECT_EQ(treesTest::ids(x), treesTest::ids(y));
}

// The tree text of a MrBayes file's TREE line, its numbers replaced by the
// names of the TRANSLATE table, for the plain Newick reader.
std::string translatedTreeLine(const std::string& file, std::size_t whichTree) {
  const std::string text = vantrelTest::readFile(vantrelTest::dataPath("trees/" + file));
  std::map<std::string, std::string> names;
  // Matches a table row that stands on a line of its own, such as "  2 Pan,". Names may hold
  // letters and underscores only; a row with any other character in its name would be passed over.
  const std::regex pair(R"(^\s+(\d+)\s+([A-Za-z_]+)[,;]?\s*$)");
  std::vector<std::string> trees;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, pair)) names[m[1]] = m[2];
    // Cutting at the first bracket drops the command and whatever precedes the tree text.
    const std::size_t at = line.find("tree con_50_majrule = ");
    if (at != std::string::npos) trees.push_back(line.substr(line.find('(')));
  }
  // Counted from 0 in file order; at() throws if the file has fewer such trees.
  const std::string& newickText = trees.at(whichTree);
  std::string out;
  // A leaf number stands between "(" or "," and ":", so branch lengths, which follow a colon, are
  // left alone. With 1 for Pan and 2 for Gorilla, "(1:0.2,2:0.3)" becomes "(Pan:0.2,Gorilla:0.3)".
  // A number without a table row makes names.at throw.
  const std::regex leaf(R"(([(,])(\d+):)");
  std::sregex_iterator it(newickText.begin(), newickText.end(), leaf);
  // End of the last match copied. Each round adds the text between matches unchanged, and the
  // return adds the tail after the final one.
  std::size_t last = 0;
  for (; it != std::sregex_iterator(); ++it) {
    out += newickText.substr(last, static_cast<std::size_t>(it->position()) - last);
    out += (*it)[1].str() + names.at((*it)[2]) + ":";
    last = static_cast<std::size_t>(it->position() + it->length());
  }
  return out + newickText.substr(last);
}

}  // namespace

// A support stands where an internal node's name would, and expectSameTree writes internal names,
// so a support kept as a name would show up as a difference.
TEST(userTreeReaderTest, FastTreeSupportsAreIgnored) {
  // The same tree written by FastTree with and without local supports; the
  // plain one is read by the Newick reader.
  expectSameTree(readData("sim12_fasttree.tree"), tree(vantrelTest::dataPath("trees/sim12_fasttree_nosupport.tree")));
}

TEST(userTreeReaderTest, IqTreeBootstrapAndAlrtSupportsAreIgnored) {
  // "77" (ultrafast bootstrap) and "83.1/77" (SH-aLRT/bootstrap) labels on
  // the same tree, and the text without labels for the Newick reader.
  const tree plain = fromNewick(
      "(Langur:0.0175426494,(Baboon:0.0289825756,(Human:0.0677989337,(Rat:0.2296663862,Horse:0.7901162388):"
      "0.0998818884):0.0189189967):0.0685043995,Cow:0.3007673391);");
  expectSameTree(readData("stewart6_iqtree_ufboot.tree"), plain);
  expectSameTree(readData("stewart6_iqtree_alrt_ufboot.tree"), plain);
  const tree et = readData("stewart6_iqtree_alrt_ufboot.tree");
  EXPECT_THAT(treesTest::names(leaves(et)), ElementsAre("Langur", "Baboon", "Human", "Rat", "Horse", "Cow"));
  // Compared exactly, beyond the ten places of expectSameTree; index 4 is Horse in the order
  // checked above.
  EXPECT_EQ(leaves(et)[4]->dis2father(), 0.7901162388);
}

TEST(userTreeReaderTest, MrBayesConsensusTreesReadThroughTheirTranslateTable) {
  // The consensus in MrBayes's FigTree format ([&prob=...] comments after
  // every node) and in its simple format (supports after brackets), and the
  // simple one's plain tree translated here for the Newick reader.
  const tree figtree = readData("primates_mrbayes.con.tre");
  const tree simple = readData("primates_mrbayes_simple.con.tre");
  // Index 1 picks the second consensus tree in the file. Both formats are held against this one
  // reference, so they must agree with each other too.
  const tree reference = fromNewick(translatedTreeLine("primates_mrbayes_simple.con.tre", 1));
  expectSameTree(figtree, reference);
  expectSameTree(simple, reference);
  EXPECT_EQ(figtree.getRoot()->getNumberOfSons(), 3);
  EXPECT_EQ(leaves(figtree).size(), 12u);
  EXPECT_EQ(leaves(figtree)[0]->name(), "Tarsius_syrichta");
  EXPECT_EQ(leaves(figtree)[0]->dis2father(), 3.984969e-01);
  EXPECT_EQ(leaves(figtree)[11]->name(), "Saimiri_sciureus");
}

TEST(userTreeReaderTest, TheFirstTreeOfAMrBayesSampleFileIsRead) {
  const tree et = readData("primates_mrbayes.t");
  std::set<std::string> names;
  for (const tree::TreeNode* leaf : leaves(et)) {
    names.insert(leaf->name());
    EXPECT_EQ(leaf->dis2father(), 0.02);
  }
  EXPECT_EQ(names, (std::set<std::string>{"Tarsius_syrichta", "Lemur_catta", "Homo_sapiens", "Pan", "Gorilla", "Pongo",
                                          "Hylobates", "Macaca_fuscata", "M_mulatta", "M_fascicularis", "M_sylvanus",
                                          "Saimiri_sciureus"}));
  EXPECT_EQ(leaves(et)[0]->name(), "M_fascicularis");  // "tree gen.0 = [&U] (((10:..."
  // Twelve leaves and ten internal nodes, the count for a fully resolved tree whose root has three
  // sons.
  EXPECT_EQ(et.getNodesNum(), 22);
}

TEST(userTreeReaderTest, LabelsCommentsQuotesAndLayoutAreTolerated) {
  // A branch without a length is written as -1. The root takes the name N1 and is written without
  // it, so the inner node appears as N2 whatever label the text gave it.
  const struct {
    const char* text;
    const char* written;  // by tree::output, internal names included
  } cases[] = {
      {"(A,B,(C,D));", "(A:-1.000000,B:-1.000000,(C:-1.000000,D:-1.000000)N2:-1.000000);"},
      {"(A:0.1,B:0.2,(C:0.3,D:0.4)'clade one':0.5)root;",
       "(A:0.100000,B:0.200000,(C:0.300000,D:0.400000)N2:0.500000);"},
      {"[&R] ( 'A b':1e-1 ,\n B[&x=1]:0.2,\r\n (C:.3,'D''s':4E-1)95/100:0.5):0.0;\n",
       "(A b:0.100000,B:0.200000,(C:0.300000,D's:0.400000)N2:0.500000);"},
      {"(A_1:0.1,B:0.2,(C:0.3,D:0.4)0.95:0.5);(X,Y,Z);",
       "(A_1:0.100000,B:0.200000,(C:0.300000,D:0.400000)N2:0.500000);"},
      {"#nexus\nBEGIN TAXA; TAXLABELS A B C D; END;\nbegin trees;\n tree t1 = [&U] (A,B,(C,D));\nend;\n",
       "(A:-1.000000,B:-1.000000,(C:-1.000000,D:-1.000000)N2:-1.000000);"},
      {"#NEXUS\nbegin trees; translate 1 'Homo sapiens', 2 Pan, 3 Gorilla;\ntree * best = (1:1,2:2,3:3);\nend;",
       "(Homo sapiens:1.000000,Pan:2.000000,Gorilla:3.000000);"},
  };
  // In the third case the comments vanish, the line breaks count as space, the doubled quote in
  // 'D''s' yields D's, and the support 95/100 is dropped. In the fourth, a second tree follows and
  // only the first is returned.
  for (const auto& c : cases) {
    EXPECT_EQ(newick(userTreeReader::readText(c.text, "t"), true), c.written) << c.text;
  }
}

TEST(userTreeReaderTest, BadTreesStopWithTheFileTheLineAndWhatWasExpected) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "\nt: the file is empty; expected a tree\n"},
      {"A,B;", "\nt, line 1: found \"A\"; expected \"(\" opening a tree\n"},
      {"(A,B,\n(C,D);", "\nt, line 2: found \";\"; expected \",\" or \")\"\n"},
      {"(A,B:x1,C);", "\nt, line 1: found \"x1\" after \":\"; expected a branch length\n"},
      {"(A,B,C)\n", "\nt, line 2: found the end of the file; expected \";\" ending the tree\n"},
      {"(A,,C);", "\nt, line 1: found \",\"; expected a leaf name or \"(\"\n"},
      {"(A,B,C) [unclosed\n;", "\nt, line 1: a comment \"[\" is not closed; expected \"]\"\n"},
      {"(A,B,A);", "\nt: the leaf name A is used twice in the tree\n"},
      {"(A,'',C);", "\nt: a leaf of the tree has no name\n"},
      {"(A);", "\nt: the root of the tree has one son; expected two or more subtrees in its brackets\n"},
      {"#NEXUS\nbegin data;\nend;\n", "\nt, line 4: no TREES block found; expected \"begin trees;\"\n"},
      {"#NEXUS\nbegin trees;\nend;\n", "\nt, line 3: the TREES block holds no TREE command\n"},
      {"(A:0.1,\nB:nan,C:0.2);", "\nt, line 2: the branch length \"nan\" is not a finite number; expected a branch length\n"},
      {"(A:0.1,B:0.1,(C:0.2,D:0.3):-inf);",
       "\nt, line 1: the branch length \"-inf\" is not a finite number; expected a branch length\n"},
      {"(A:1e999,B,C);", "\nt, line 1: the branch length \"1e999\" is not a finite number; expected a branch length\n"},
      {"(A:1e-999,B,C);",
       "\nt, line 1: the branch length \"1e-999\" is outside the range of a double; expected a branch length\n"},
      {"('it's (x)':0.1,B:0.2,C:0.3);", "\nt, line 1: found \"s\"; expected \",\" or \")\"\n"},
      {"(A:0.1,B:0.2,'C:0.3);", "\nt, line 1: a quoted name is not closed; expected '\n"},
  };
  for (const auto& c : cases) {
    vantrelTest::expectStop([&] { userTreeReader::readText(c.text, "t"); }, 1, StrEq(c.message),
                            (::testing::Message() << c.text).GetString());
  }
  vantrelTest::expectStop([] { userTreeReader::read("no/such.tree"); }, 1,
                          StrEq("\ncould not open the tree file no/such.tree\n"));
}

// One recursive call per bracket would need 200000 nested frames. The tree is also destroyed when
// the test ends, so freeing it has to cope with the same depth.
TEST(userTreeReaderTest, DeeplyNestedTextIsReadWithoutExhaustingTheStack) {
  const int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "(A" + std::to_string(i) + ":0.1,";
  text += "B:0.1,C:0.1";
  for (int i = 0; i < depth; ++i) text += ")0.9:0.2";
  text += ";";
  const tree et = userTreeReader::readText(text, "deep");
  EXPECT_EQ(et.getLeavesNum(), depth + 2);
  // Each bracket adds one internal node and one leaf, and the innermost also holds B and C. At
  // depth 1 that is (A0,B,C): three leaves and four nodes.
  EXPECT_EQ(et.getNodesNum(), 2 * depth + 2);
}

// What the programs report beside the tree: the trees of the file, the
// branches without a length and those with a negative one.
TEST(userTreeReaderTest, TheDetailsCountTreesMissingAndNegativeLengths) {
  const struct {
    std::string text;
    // Counts the whole file, although only the first tree is returned. Semicolons inside quotes or
    // comments do not end a tree, UTREE commands count, and a tree command in another block does
    // not.
    int trees;
    // Concerns the returned tree only: the three-tree cases expect 0 although later trees lack
    // lengths. The root has no branch, so (A,B,(C,D)) gives 5: four leaves and the inner node.
    int missing;
    std::vector<double> negative;  // the lengths of the listed branches
  } cases[] = {
      {"(A:1,B:2,C:3);", 1, 0, {}},
      {"(A,B:2,(C:-0.5,D:1):-1);", 1, 1, {-0.5, -1.0}},
      {"(A,B,(C,D));", 1, 5, {}},
      {"((A:1,B:1):1,C:1):-3;", 1, 0, {}},  // the root's length is ignored
      {"(A:1,B:1,C:1);\n(A:1,B:1,C:1);\n[a comment; with a semicolon] ('x;y':1,\"u;v\",C);\n", 3, 0, {}},
      {"(A:1,B:1,C:1);\n(A:1,B", 1, 0, {}},  // a tree cut off is not counted
      {"(A:1,B:1,C:1);\n\n  \n", 1, 0, {}},
      {"#NEXUS\nbegin trees;\n translate 1 A, 2 B, 3 C;\n tree a = [&U] (1:1,2:1,3:1);\n tree 'b;c' = (1,2,3);\n"
       "  UTREE * c = (1,(2,3));\nend;\nbegin other;\n tree x;\nend;\n",
       3, 0, {}},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so that no count carries over from the one before.
    userTreeReader::details found;
    const tree et = userTreeReader::readText(c.text, "t", &found);
    EXPECT_EQ(found.trees, c.trees) << c.text;
    EXPECT_EQ(found.missingLengths, c.missing) << c.text;
    std::vector<const tree::TreeNode*> nodes;
    et.getAllNodes(nodes, et.getRoot());
    std::vector<double> negative;
    // The reader lists node ids, and looping over them on the outside keeps its order. In the
    // second case C's -0.5 comes before its father's -1, because a bracket's length is read after
    // its contents. That -1 was written in the text, so it counts as negative, while A, which has
    // no length, counts as missing.
    for (const int id : found.negativeLengths) {
      for (const tree::TreeNode* node : nodes)
        if (node->id() == id) negative.push_back(node->dis2father());
    }
    EXPECT_EQ(negative, c.negative) << c.text;
  }
  // A MrBayes sample file: its 21 TREE commands, counted as grep counts them.
  userTreeReader::details found;
  userTreeReader::read(vantrelTest::dataPath("trees/primates_mrbayes.t"), &found);
  EXPECT_EQ(found.trees, 21);
}
