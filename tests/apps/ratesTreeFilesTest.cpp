// The trees vantrel-rates writes and reads: names that Newick must quote
// survive P.trees and its reading back (by -t and by dendropy), and every
// change made to a user's starting tree is said on standard error and in
// P.log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testSupport.h"
#include "trees/userTreeReader.h"

using ::testing::HasSubstr;

namespace {

using outcome = vantrelTest::programRun;

// Each word is shell-quoted on its own, so an argument with blanks or punctuation reaches the
// program whole. The words name files without a directory, such as u.fa, while the tests create
// them through dir.file, so the run depends on dir being its working directory.
outcome runRates(const vantrelTest::ScratchDir& dir, const std::vector<std::string>& words) {
  std::string arguments;
  for (const std::string& w : words) arguments += " " + vantrelTest::shellQuoted(w);
  return vantrelTest::runProgram(dir, VANTREL_RATES_PROGRAM, arguments, false);
}

// The newline ends a line and is dropped: text that ends in a newline gives no empty last entry,
// an empty text gives no lines, and an empty line in the middle is kept. The tree counts below
// rely on this.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The six rows of the stewart6 alignment under other names, as fasta.
std::string renamedStewart(const std::vector<std::string>& names) {
  // The first line of the alignment is its header, so the row for names[i] is rows.at(i + 1). With
  // more names than rows, at() throws instead of reading past the end.
  const std::vector<std::string> rows = lines(vantrelTest::readFile(vantrelTest::dataPath("reference/stewart6.phy")));
  std::string fasta;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::istringstream row(rows.at(i + 1));
    std::string name, residues;
    // The row's own name is read only to step over it. The residues are taken up to the next
    // blank, so a row must hold its sequence unbroken on one line.
    row >> name >> residues;
    fasta += ">" + names[i] + "\n" + residues + "\n";
  }
  return fasta;
}

// Sorted because the order of the leaves depends on how a tree branches and is rooted, which
// differs between samples. Callers sort their expected names too, so the comparison is of the set
// of names, duplicates included.
std::vector<std::string> sortedLeafNames(const dendrix_v1_0_0::tree& et) {
  std::vector<const dendrix_v1_0_0::tree::TreeNode*> leaves;
  et.getAllLeaves(leaves, et.getRoot());
  std::vector<std::string> names;
  for (const auto* leaf : leaves) names.push_back(leaf->name());
  std::sort(names.begin(), names.end());
  return names;
}

// An interpreter with dendropy: the build's Python, then the system's
// (where Debian's python3-dendropy installs it); empty when neither has it.
std::string pythonWithDendropy() {
  for (const std::string& python : {std::string(VANTREL_PYTHON), std::string("/usr/bin/python3")}) {
    // The build may define VANTREL_PYTHON as an empty string; without this check the probe would
    // try to run an empty command.
    if (python.empty()) continue;
    // The import's exit status is the whole answer, so what it prints is thrown away to keep a
    // missing module out of the test's output.
    const std::string probe = vantrelTest::shellQuoted(python) + " -c 'import dendropy' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return {};
}

// 200 steps thinned by 10 give 20 samples per chain, and two chains give 40 trees. The counts of
// 40 and 2 * 20 in the tests follow from these words and must change with them.
const std::vector<std::string> shortRun = {"--burnin", "200", "--steps", "200", "--thin", "10", "--chains", "2",
                                           "-q"};

// Takes the words by value, so the shared shortRun stays as it is and each test extends its own
// copy.
std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// Names as databases and aligners give them: blanks, Newick's punctuation,
// a quote; and one plain name, written as it stands.
const std::vector<std::string> hardNames = {"sp|P61626|LYSC_HUMAN Lysozyme C OS=Homo sapiens",
                                            "A,B",
                                            "it's (x)",
                                            "semi;colon: here",
                                            "br[ack]et",
                                            "plain_name"};

}  // namespace

TEST(ratesTreeFiles, namesThatNewickQuotesSurviveTheTreesFileAndReadBackWithT) {
  vantrelTest::ScratchDir dir;
  vantrelTest::writeFile(dir.file("u.fa"), renamedStewart(hardNames));
  // No --prefix here, so the output is named after the alignment: u.fa.trees.
  const outcome o = runRates(dir, with(shortRun, {"-s", "u.fa"}));
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> expected = hardNames;
  std::sort(expected.begin(), expected.end());
  const std::string trees = vantrelTest::readFile(dir.file("u.fa.trees"));
  const std::vector<std::string> treeLines = lines(trees);
  ASSERT_EQ(treeLines.size(), 40u);
  // The colon belongs to each pattern: it shows that the name ends where the branch length begins.
  // For the plain name it also shows that no quotes were written, since a closing quote would
  // stand between the name and the colon. A quote inside a name is doubled.
  EXPECT_THAT(treeLines[0], HasSubstr("'sp|P61626|LYSC_HUMAN Lysozyme C OS=Homo sapiens':"));
  EXPECT_THAT(treeLines[0], HasSubstr("'it''s (x)':"));
  EXPECT_THAT(treeLines[0], HasSubstr("plain_name:"));
  // Each line is parsed by itself, so every one must be a complete tree with all six names.
  for (const std::string& line : treeLines)
    EXPECT_EQ(sortedLeafNames(dendrix_v1_0_0::userTreeReader::readText(line, "u.fa.trees")), expected) << line;

  // The file as a starting tree, free and fixed: the first tree, said so.
  for (const bool fixed : {false, true}) {
    SCOPED_TRACE(fixed ? "--fix-tree" : "free");
    // The prefix keeps the output apart from u.fa.trees, which is this run's input and is read
    // again on the second pass.
    std::vector<std::string> words = with(shortRun, {"-s", "u.fa", "-t", "u.fa.trees", "--prefix", "back"});
    if (fixed) words.push_back("--fix-tree");
    // Both passes write under the prefix back, so the second one meets the files of the first.
    words.push_back("--redo");
    const outcome back = runRates(dir, words);
    ASSERT_EQ(back.status, 0) << back.err;
    const std::string note = "u.fa.trees holds 40 trees; the first is the starting tree";
    // Equality, not a substring: the note on the number of trees must be all there is on standard
    // error. A sampled tree read back therefore needs no change to its branch lengths, even with
    // --fix-tree.
    EXPECT_EQ(back.err, "vantrel-rates: note: " + note + "\n");
    EXPECT_THAT(vantrelTest::readFile(dir.file("back.log")), HasSubstr("\nnote: " + note + "\n"));
    EXPECT_THAT(vantrelTest::readFile(dir.file("back.trees")), HasSubstr("'A,B':"));
  }
}

TEST(ratesTreeFiles, theTreesFileReadsThroughDendropyWithEveryNameAndLeaf) {
  const std::string python = pythonWithDendropy();
  if (python.empty()) GTEST_SKIP() << "dendropy is not installed (Debian: python3-dendropy); the trees file is not "
                                      "read through it";
  vantrelTest::ScratchDir dir;
  vantrelTest::writeFile(dir.file("u.fa"), renamedStewart(hardNames));
  ASSERT_EQ(runRates(dir, with(shortRun, {"-s", "u.fa"})).status, 0);
  // Underscores kept: unquoted, Newick reads them as blanks, and dendropy
  // does so unless told otherwise.
  vantrelTest::writeFile(dir.file("read.py"),
                         "import sys, dendropy\n"
                         "trees = dendropy.TreeList.get(path=sys.argv[1], schema='newick', preserve_underscores=True)\n"
                         "for tree in trees:\n"
                         "    print('\\t'.join(sorted(leaf.taxon.label for leaf in tree.leaf_node_iter())))\n");
  const outcome read = vantrelTest::runProgram(dir, python, "read.py u.fa.trees", false);
  ASSERT_EQ(read.status, 0) << read.err;
  std::vector<std::string> expected = hardNames;
  std::sort(expected.begin(), expected.end());
  std::string row;
  // The names are joined by tabs as the script prints them. Python sorts strings by code point and
  // std::sort by byte, which agree for these ASCII names.
  for (const std::string& name : expected) row += (row.empty() ? "" : "\t") + name;
  const std::vector<std::string> rows = lines(read.out);
  ASSERT_EQ(rows.size(), 40u);
  for (const std::string& r : rows) EXPECT_EQ(r, row);
}

// P.trees holds every N-th sample's tree with --tree-thin N, the same trees
// as a run that writes them all, and none with --no-trees; the consensus of
// the trees kept, P.con.tree, is the same in all three and reads back with
// every name, quoted where Newick needs it.
TEST(ratesTreeFiles, theTreesFileIsThinnedOrLeftOutAndTheConsensusIsAlwaysWritten) {
  vantrelTest::ScratchDir dir;
  vantrelTest::writeFile(dir.file("u.fa"), renamedStewart(hardNames));
  // The three runs share the seed as well as the settings, so they can differ only through the
  // options for the trees file, and their files can be compared as text.
  const std::vector<std::string> run = with(shortRun, {"-s", "u.fa", "--seed", "3"});
  ASSERT_EQ(runRates(dir, with(run, {"--tree-thin", "1", "--prefix", "all"})).status, 0);
  ASSERT_EQ(runRates(dir, with(run, {"--tree-thin", "3", "--prefix", "third"})).status, 0);
  ASSERT_EQ(runRates(dir, with(run, {"--no-trees", "--prefix", "none"})).status, 0);
  const std::vector<std::string> all = lines(vantrelTest::readFile(dir.file("all.trees")));
  ASSERT_EQ(all.size(), 2u * 20u);
  std::vector<std::string> everyThird;
  for (std::size_t chain = 0; chain < 2; ++chain)
    for (std::size_t k = 0; k < 20; k += 3) everyThird.push_back(all[chain * 20 + k]);
  EXPECT_EQ(lines(vantrelTest::readFile(dir.file("third.trees"))), everyThird);
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.trees")));
  const std::string consensus = vantrelTest::readFile(dir.file("all.con.tree"));
  // Compared as whole texts: the consensus must come from every kept sample, not from the trees
  // that were written out.
  EXPECT_EQ(vantrelTest::readFile(dir.file("third.con.tree")), consensus);
  EXPECT_EQ(vantrelTest::readFile(dir.file("none.con.tree")), consensus);
  EXPECT_THAT(vantrelTest::readFile(dir.file("third.log")), HasSubstr("trees file: a tree every 3 samples (--tree-thin)\n"));
  EXPECT_THAT(vantrelTest::readFile(dir.file("none.log")), HasSubstr("trees file: none (--no-trees)\n"));
  std::vector<std::string> expected = hardNames;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sortedLeafNames(dendrix_v1_0_0::userTreeReader::read(dir.file("all.con.tree"))), expected);
  EXPECT_THAT(consensus, HasSubstr("('sp|P61626|LYSC_HUMAN Lysozyme C OS=Homo sapiens':"));
}

// The consensus through dendropy: every name, and a support in (0.5, 1] on
// every inner node but the root, read as the node's label.
TEST(ratesTreeFiles, theConsensusTreeReadsThroughDendropyWithItsSupports) {
  const std::string python = pythonWithDendropy();
  if (python.empty()) GTEST_SKIP() << "dendropy is not installed (Debian: python3-dendropy)";
  vantrelTest::ScratchDir dir;
  vantrelTest::writeFile(dir.file("u.fa"), renamedStewart(hardNames));
  ASSERT_EQ(runRates(dir, with(shortRun, {"-s", "u.fa"})).status, 0);
  // The script prints the names on one row and the check of the supports with the number of inner
  // nodes on the next. An inner node without a label makes float() raise, so the script fails and
  // the status check below catches it.
  vantrelTest::writeFile(dir.file("read.py"),
                         "import sys, dendropy\n"
                         "tree = dendropy.Tree.get(path=sys.argv[1], schema='newick', preserve_underscores=True)\n"
                         "print('\\t'.join(sorted(leaf.taxon.label for leaf in tree.leaf_node_iter())))\n"
                         "inner = [n for n in tree.internal_nodes() if n is not tree.seed_node]\n"
                         "print(all(0.5 < float(n.label) <= 1.0 for n in inner), len(inner))\n");
  const outcome read = vantrelTest::runProgram(dir, python, "read.py u.fa.con.tree", false);
  ASSERT_EQ(read.status, 0) << read.err;
  std::vector<std::string> expected = hardNames;
  std::sort(expected.begin(), expected.end());
  std::string row;
  for (const std::string& name : expected) row += (row.empty() ? "" : "\t") + name;
  const std::vector<std::string> rows = lines(read.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], row);
  // Only the verdict is fixed; the number after it depends on how many groups the consensus
  // resolves.
  EXPECT_THAT(rows[1], ::testing::StartsWith("True "));
}

// The starting tree's faults: refused with the file and the cause, or
// mended and the mend said on standard error and in P.log.
TEST(ratesTreeFiles, everyChangeToTheStartingTreeIsSaidAndEveryRefusalNamesTheFileAndTheCause) {
  // Several trees appear both free and fixed, because the outcome differs. Horse without a length
  // starts at 0.1 when free but is refused under --fix-tree. A zero length is raised to 1e-06 when
  // free and to 1e-08 when fixed. In the first tree -0.03 and -0.3 make two negative branches, and
  // the inner one is named by the leaves below it.
  const struct {
    std::string tree;
    bool fixed;
    int status;
    // A refusal begins with an empty line, a note with the program's name, which the check of the
    // log strips off.
    std::string said;  // standard error: the whole of it for a refusal, the notes otherwise
  } cases[] = {
      {"(Langur:0.08,Baboon:-0.03,(Human:0.07,(Rat:0.33,(Cow:0.26,Horse:0.8):0.11):-0.3):0.02);", false, 0,
       "vantrel-rates: note: t.tree: 2 branches have negative lengths (the most negative -0.3, the branch above the "
       "subtree of Rat, Cow, Horse); taken as missing, they start at 0.1\n"},
      {"(Langur:0.08,Baboon:-0.03,(Human:0.07,(Rat:0.33,(Cow:0.26,Horse:0.8):0.11):-0.3):0.02);", true, 1,
       "\nt.tree: the branch above the leaf Baboon has the negative length -0.03 (and 1 other branch), and --fix-tree "
       "keeps the tree's lengths\n"},
      {"(Langur:0.08,Baboon:0.03,(Human:0.07,(Rat:0.33,(Cow:0.26,Horse):0.11):0.1):0.02);", true, 1,
       "\nt.tree: the branch above the leaf Horse has no length, and --fix-tree keeps the tree's lengths\n"},
      {"(Langur:0.08,Baboon:0.03,(Human:0.07,(Rat:0.33,(Cow:0.26,Horse):0.11):0.1):0.02);", false, 0,
       "vantrel-rates: note: 1 branch of the starting tree without a length starts at 0.1\n"},
      {"(Langur:0.08,Baboon:0.03,(Human:0,(Rat:0.33,(Cow:1e308,Horse:2000):0.11):0.1):0.02);", true, 0,
       "vantrel-rates: note: 1 branch of the starting tree shorter than 1e-08 is set to 1e-08, the shortest the "
       "sampler takes\n"
       "vantrel-rates: note: 2 branches of the starting tree longer than 1000 (the longest 1e+308) are set to 1000, "
       "the longest the sampler takes\n"},
      {"(Langur:0.08,Baboon:0.03,(Human:0,(Rat:0.33,(Cow:1e308,Horse:0.2):0.11):0.1):0.02);", false, 0,
       "vantrel-rates: note: 1 branch of the starting tree shorter than 1e-06 starts at 1e-06\n"
       "vantrel-rates: note: 1 branch of the starting tree longer than 1000 (the longest 1e+308) starts at 1000, the "
       "longest the sampler takes\n"},
      {"(Langur:0.08,Baboon:0.03,\n(Human:nan,(Rat:0.33,(Cow:0.2,Horse:0.2):0.11):0.1):0.02);", false, 1,
       "\nt.tree, line 2: the branch length \"nan\" is not a finite number; expected a branch length\n"},
      {"(Langur:1,Baboon:1,(Human:1,(Rat:1,(Cow:1,Horse:1):1):1):1);\n"
       "(Langur:2,Baboon:2,(Human:2,(Rat:2,(Cow:2,Horse:2):2):2):2);\n",
       true, 0, "vantrel-rates: note: t.tree holds 2 trees; the first is the starting tree\n"},
  };
  vantrelTest::ScratchDir dir;
  // The alignment keeps its own names here, since the trees in the cases use them.
  std::filesystem::copy_file(vantrelTest::dataPath("reference/stewart6.phy"), dir.file("s.phy"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tree + (c.fixed ? " --fix-tree" : ""));
    vantrelTest::writeFile(dir.file("t.tree"), c.tree);
    std::vector<std::string> words = with(shortRun, {"-s", "s.phy", "-t", "t.tree", "--prefix", "p", "--redo"});
    if (c.fixed) words.push_back("--fix-tree");
    // All cases share one directory and the prefix p. A log left by an earlier case would make a
    // refusal look as if it had written one, or let old notes pass for new.
    std::filesystem::remove(dir.file("p.log"));
    const outcome o = runRates(dir, words);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, c.said);
    // A refused tree must stop the run before the log is created, so there is nothing more to
    // read.
    if (c.status != 0) {
      EXPECT_FALSE(std::filesystem::exists(dir.file("p.log")));
      continue;
    }
    // The same notes in P.log.
    const std::string log = vantrelTest::readFile(dir.file("p.log"));
    // The log holds each note without the leading program name. The newlines on both sides make
    // the match a whole line, so a longer or shortened note fails.
    for (const std::string& line : lines(c.said))
      EXPECT_THAT(log, HasSubstr("\n" + line.substr(std::string("vantrel-rates: ").size()) + "\n"));
  }
}
