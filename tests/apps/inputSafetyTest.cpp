// Any input the readers accept is safe, through the real executables: trees
// of 100,000 levels run to the end, files without line ends (or /dev/zero)
// stop at the line limit at once, names with control characters are refused
// with the file and the line, and bytes of input in messages are escaped.
// Each case checks the exit status and the exact end of standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "refusalTexts.h"
#include "testSupport.h"

using ::testing::EndsWith;

namespace {

namespace fs = std::filesystem;

// (Mouse:0.1,Chicken:0.1,(((...(Human:0.1):0...):0):0); nesting Human
// levels deep.
std::string deepTree(int levels) {
  std::string text = "(Mouse:0.1,Chicken:0.1,";
  text.append(static_cast<std::size_t>(levels), '(');
  text += "Human:0.1";
  for (int i = 0; i < levels; ++i) text += "):0";
  return text + ");\n";
}

std::string withByte(const std::string& before, char byte, const std::string& after) { return before + byte + after; }

enum class program { vantrel, rates, study };

struct inputCase {
  std::string name;
  program run;
  std::vector<std::pair<std::string, std::string>> files;  // written into the scratch folder
  std::string arguments;
  int status;
  std::string errorEnd;  // the exact end of standard error
  int stackKiB = 0;      // a stack limit for the run (0: the shell's)
};

const std::string QUICK = " -b 2 -i 2 -k 2";
#ifdef VANTREL_SANITIZED_BUILD
constexpr int SMALL_STACK_KIB = 128;
#else
constexpr int SMALL_STACK_KIB = 64;
#endif
const std::string STUDY_MSA = " -s Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt";
const std::string LINE_MESSAGE =
    "\nUnable to read file. It is required that each line is no longer than\n10000 characters. \n";
const std::string NO_CONTROL = "; a name must not hold control characters\n";
const std::string STUDY_QUICK =
    " --model JC --positions 5 --burnin 2 --steps 2 --thin 1 --chains 1 --categories 2 --out out";

// What the test list and a failure show of a case.
void PrintTo(const inputCase& c, std::ostream* out) { *out << c.name; }

std::vector<inputCase> cases() {
  const std::string lysozyme = std::string(VANTREL_EXAMPLES_DIR) + "/lysozyme/lysozyme.phy";
  return {
      // Deep trees, under stacks that a walk by recursion over the levels
      // overflows. vantrel holds partial likelihoods of 500 columns per node
      // (a tree of 100,000 levels takes 83 s and 8 GB), so its study runs
      // 1,000 levels here under 64 KiB of stack (128 KiB under the
      // sanitizers, whose frames of the likelihood kernel alone take more
      // than 64; a walk by recursion would need more than 200 there);
      // vantrel-study on five columns takes the 100,000 levels under 1 MiB.
      {"vantrel on a tree of 1,000 levels, a small stack",
       program::vantrel,
       {{"deep.tree", deepTree(1000)}},
       "-t deep.tree" + STUDY_MSA + QUICK,
       0,
       "",
       SMALL_STACK_KIB},
      {"vantrel-study on a tree of 100,000 levels",
       program::study,
       {{"deep.tree", deepTree(100000)}},
       "--tree deep.tree" + STUDY_QUICK,
       0,
       "vantrel-study: the study is complete in out\n",
       1024},
      {"vantrel-study, the chains of vantrel from the model tree of 100,000 levels",
       program::study,
       {{"deep.tree", deepTree(100000)}},
       "--tree deep.tree --mcmc specified --start-tree model" + STUDY_QUICK,
       0,
       "vantrel-study: the study is complete in out\n",
       1024},

      // Files without line ends.
      {"vantrel, alignment /dev/zero", program::vantrel, {}, "-t modelTree.txt -s /dev/zero" + QUICK, 1, LINE_MESSAGE},
      {"vantrel, alignment of one line of 20000 characters without line end",
       program::vantrel,
       {{"a.fa", ">A\n" + std::string(20000, 'A')}},
       "-t modelTree.txt -s a.fa -q f" + QUICK,
       1,
       LINE_MESSAGE},
      {"vantrel, tree /dev/zero",
       program::vantrel,
       {},
       "-t /dev/zero -s x",
       1,
       "\nError reading tree file. The tree file is too large\n"},
      {"vantrel-rates, alignment /dev/zero",
       program::rates,
       {},
       "-s /dev/zero --prefix p",
       1,
       "\n/dev/zero: line 1 is longer than 16777216 characters, more than an alignment file holds\n"},
      {"vantrel-rates, tree /dev/zero",
       program::rates,
       {},
       "-s '" + lysozyme + "' -t /dev/zero --prefix p",
       1,
       "\n/dev/zero: line 1 is longer than 16777216 characters, more than a tree file holds\n"},

      // Control characters in names, and bytes of input in messages.
      {"vantrel, NUL byte in a leaf name of the model tree",
       program::vantrel,
       {{"nul.tree", withByte("((Human:0.061,Mouse:0.094):0.052,\n(Chicken:0.138,Xeno", '\0',
                              "pus:0.172):0.046,(Zebrafish:0.243,Drosophila:0.512):0.118);\n")}},
       "-t nul.tree -s x",
       1,
       "\nnul.tree, line 2: a name in the tree holds the control character \\x00" + NO_CONTROL},
      {"vantrel, escape sequence in a fasta name",
       program::vantrel,
       {{"esc.fa", ">A\nMKVL\n>B\x1b[2J\nMKVL\n>C\nMKVL\n"}},
       "-t modelTree.txt -s esc.fa -q f" + QUICK,
       1,
       "\nesc.fa, line 3: the sequence name \"B\\x1B[2J\" holds the control character \\x1B" + NO_CONTROL},
      {"vantrel, NUL byte in a mase name",
       program::vantrel,
       {{"nul.mase", withByte(";;\n;\nA", '\0', "B\nMKVL\n;\nC\nMKVL\n")}},
       "-t modelTree.txt -s nul.mase" + QUICK,
       1,
       "\nnul.mase, line 3: the sequence name \"A\\x00B\" holds the control character \\x00" + NO_CONTROL},
      {"vantrel, fasta beginning with an escape sequence and a NUL byte",
       program::vantrel,
       {{"g.fa", withByte("x\x1b[31mred", '\0', "\n>A\nMK\n")}},
       "-t modelTree.txt -s g.fa -q f" + QUICK,
       1,
       "problem in line: x\\x1B[31mred\\x00\n\nError reading fasta file, error finding sequence name starting with "
       ">\n"},
      {"vantrel, escape byte among residues",
       program::vantrel,
       {{"r.fa", ">A\nMK\x1bL\n>B\nMKVL\n"}},
       "-t modelTree.txt -s r.fa -q f" + QUICK,
       1,
       "\n" + vantrelTest::aminoRefusal("\\x1B")},
      {"vantrel-rates, NUL byte in a phylip name",
       program::rates,
       {{"a.phy", withByte("3 4\nA", '\0', "B  MKVL\nC    MKVL\nD    MKVL\n")}},
       "-s a.phy --prefix p",
       1,
       "\na.phy, line 2, character 2: found a NUL byte (0x00); an alignment file is text, and a NUL byte means a "
       "damaged or binary file\n"},
      {"vantrel-rates, escape sequence in a leaf name of the starting tree",
       program::rates,
       {{"t.tree", "(Langur,Baboon,\n(Human,(Rat,\x1bOPx\x07)),Cow,Horse);\n"}},
       "-s '" + lysozyme + "' -t t.tree --prefix p",
       1,
       "\nt.tree, line 2: the leaf name \"\\x1BOPx\\x07\" holds the control character \\x1B" + NO_CONTROL},
      {"vantrel-rates, a name of UTF-8 letters used twice",
       program::rates,
       {{"a.fa", ">caf\xc3\xa9\nACGT\n>b\nACGT\n>caf\xc3\xa9\nACGA\n"}},
       "-s a.fa --prefix p",
       1,
       "\na.fa: the sequence name caf\\xC3\\xA9 is used twice, at line 1 and at line 5; every sequence needs a name "
       "of its own\n"},
  };
}

std::string executable(program run) {
  switch (run) {
    case program::vantrel: return VANTREL_EXECUTABLE;
    case program::rates: return VANTREL_RATES_PROGRAM;
    case program::study: return VANTREL_STUDY_PROGRAM;
  }
  return std::string();
}

// Standard error shows no byte of the input raw: nothing but printable
// ASCII and line feeds.
bool onlyPrintable(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c != '\n' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

}  // namespace

class inputSafetyTest : public ::testing::TestWithParam<inputCase> {};

TEST_P(inputSafetyTest, EndsCleanly) {
  const inputCase& c = GetParam();
  const vantrelTest::ScratchDir dir;
  if (c.run == program::vantrel) {
    fs::create_directories(dir.path() / "Runs");
    fs::create_directories(dir.path() / "Rates");
    fs::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/Rates/500_SH2_34_forSimulationBayes.txt",
                  dir.path() / "Rates" / "500_SH2_34_forSimulationBayes.txt");
    fs::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/modelTree.txt", dir.path() / "modelTree.txt");
  }
  for (const auto& [name, content] : c.files) vantrelTest::writeFile(dir.file(name), content);
  const std::string command = vantrelTest::shellQuoted(executable(c.run)) + " " + c.arguments;
  const std::string limited =
      c.stackKiB > 0 ? "ulimit -s " + std::to_string(c.stackKiB) + " && exec " + command : "exec " + command;
  const vantrelTest::programRun ran =
      vantrelTest::runProgram(dir, "/bin/sh", "-c " + vantrelTest::shellQuoted(limited));
  EXPECT_EQ(ran.status, c.status);
  EXPECT_THAT(ran.err, EndsWith(c.errorEnd));
  EXPECT_TRUE(onlyPrintable(ran.err)) << ran.err;
  if (c.status == 0 && c.run == program::vantrel) {
    EXPECT_THAT(ran.out, ::testing::HasSubstr("The simulation study is complete"));
  }
}

// The test's name: the case's words, letters and digits only.
std::string caseName(const ::testing::TestParamInfo<inputCase>& info) {
  std::string name;
  bool upper = true;
  for (const char c : info.param.name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(inputs, inputSafetyTest, ::testing::ValuesIn(cases()), caseName);

// Memory that runs out (a limit on the address space or, for vantrel-rates,
// whose memory estimate refuses a run beyond the address space, on the heap)
// ends each program like
// any other error: status 1, one message that names the allocation's size
// (or the thread that could not start), and no temporary or lock file left.
// The sanitizers reserve far more address space than any such limit allows.
TEST(memoryLimitTest, EveryProgramEndsWithAMessageWhenMemoryRunsOut) {
#ifdef VANTREL_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers' allocators need more address space than the limit";
#endif
  const std::string modelTree = std::string(VANTREL_EXAMPLES_DIR) + "/modelTree.txt";
  const struct {
    std::string name;
    program run;
    std::string limit;  // of ulimit, in KiB
    std::string arguments;
    std::string note;  // the end of the message
  } cases[] = {
      {"vantrel", program::vantrel, "-v 8000",
       "-t modelTree.txt -s Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt -b 40 -i 60 -c 20 -k 4", ""},
      {"vantrel-rates", program::rates, "-d 30000", "-s s.phy -q --threads 1 --burnin 100 --steps 200",
       "; nothing of this run was written; the earlier results are unchanged"},
      {"vantrel-study", program::study, "-v 30000",
       "--tree " + vantrelTest::shellQuoted(modelTree) + " --burnin 20 --steps 50 --thin 5 --chains 2 --threads 1 "
       "--out out",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vantrelTest::ScratchDir dir;
    fs::create_directories(dir.path() / "Runs");
    fs::create_directories(dir.path() / "Rates");
    fs::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/Rates/500_SH2_34_forSimulationBayes.txt",
                  dir.path() / "Rates" / "500_SH2_34_forSimulationBayes.txt");
    fs::copy_file(modelTree, dir.path() / "modelTree.txt");
    fs::copy_file(std::string(VANTREL_TEST_DATA_DIR) + "/reference/stewart6.phy", dir.path() / "s.phy");
    const std::string command = "ulimit " + c.limit + " && exec " +
                                vantrelTest::shellQuoted(executable(c.run)) + " " + c.arguments;
    const vantrelTest::programRun ran =
        vantrelTest::runProgram(dir, "/bin/sh", "-c " + vantrelTest::shellQuoted(command), false);
    EXPECT_EQ(ran.status, 1);
    EXPECT_THAT(ran.err, ::testing::ContainsRegex("\n" + c.name +
                                                  ": (out of memory( while [a-z ]+)?: could not allocate [0-9.]+ "
                                                  "(bytes|KiB|MiB|GiB)|could not start a thread)"));
    EXPECT_THAT(ran.err, EndsWith(c.note + "\n"));
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.ends_with(".partial") || name.ends_with(".lock")) << entry.path();
    }
    if (c.run == program::rates) {
      EXPECT_FALSE(fs::exists(dir.file("s.phy.log")));
    }
  }
}
