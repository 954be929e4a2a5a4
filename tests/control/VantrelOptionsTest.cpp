/*
 * Builds VantrelOptions from made-up command lines and checks the fields, files, messages and exit
 * codes that result. Constructing the object does the work: it parses the words, creates the
 * results folder, takes the lock and opens the report, whose text reaches its final name only
 * through commitReport(). Each test therefore runs in a scratch working directory. Bad values are
 * caught in the process as stops, while the help, which ends the program, runs in a child process.
 */
#include "control/VantrelOptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <type_traits>

#include "sequences/formatTable.h"
#include "testSupport.h"

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::StrEq;
using vantrelTest::CommandLine;
using vantrelTest::ScratchDir;

namespace {

// Every test runs in its own empty working directory, where the options
// create VantrelRes// and its report file.
class VantrelOptionsTest : public ::testing::Test {
protected:
  ScratchDir scratch{true};
};

using VantrelOptionsDeathTest = VantrelOptionsTest;

// Serves tests that need the object to outlive the capture of stderr. The words die with this
// function, so whatever the options keep from them must be their own copy.
std::unique_ptr<VantrelOptions> parse(std::initializer_list<std::string> words) {
  CommandLine line(words);
  testing::internal::CaptureStderr();  // createDir's line
  auto options = std::make_unique<VantrelOptions>(line.argc(), line.argv());
  // Ended here because googletest allows one capture of stderr at a time; the next call starts
  // another.
  testing::internal::GetCapturedStderr();
  return options;
}

}  // namespace

TEST_F(VantrelOptionsTest, NoArgumentsGiveAllDefaultsAndAnEmptyReport) {
  CommandLine line{"vantrel"};
  testing::internal::CaptureStderr();
  VantrelOptions o(line.argc(), line.argv());
  // The message comes from the options, not from createDir, which only returns its outcome. The
  // doubled slash belongs to outDir and is harmless in a path: the checks below reach the same
  // files with a single one.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Directory VantrelRes// was successfully created\n");
  EXPECT_EQ(o.treeFile, "");
  EXPECT_EQ(o.seqFile, "");
  EXPECT_EQ(o.logFile, "");
  EXPECT_EQ(o.outDir, "VantrelRes//");
  EXPECT_EQ(o.referenceSeq, "none");
  EXPECT_EQ(o.logValue, 3);
  EXPECT_EQ(o.seqInputFormat, alignmentFormat::mase);
  EXPECT_EQ(o.model->name, "JTT");
  EXPECT_EQ(o.model->alphabetSize(), 20);
  EXPECT_FALSE(o.removeGapPositions);
  EXPECT_EQ(o.numberOfChains, 1);
  EXPECT_EQ(o.numberOfCategories, 16);
  EXPECT_EQ(o.calibrationCycle, 100);
  EXPECT_EQ(o.thinning, 10);
  EXPECT_EQ(o.stepsBetweenConvergenceChecks, 100);
  EXPECT_EQ(o.burnInSteps, 10000);
  EXPECT_EQ(o.inferenceSteps, 100000);
  EXPECT_FALSE(o.stopIfConverged);
  EXPECT_FALSE(o.useCorrelationTest);
  EXPECT_EQ(o.minInferenceSamples, 1000);
  EXPECT_EQ(o.minChainsCorrelation, 0.9);
  EXPECT_EQ(o.convergenceTolerance, 0.01);
  EXPECT_EQ(o.convergenceSteps, 300);
  EXPECT_TRUE(o.normalizeRates);
  EXPECT_TRUE(o.collectRates);
  // The -q letters of the format table, in the words of the refusal.
  EXPECT_EQ(formatTable::letterList(), "c (clustal), f (fasta), m (mase), mo (molphy), p (phylip)");

  // With no earlier report in the folder, an empty one is already there before anything is
  // committed.
  ASSERT_TRUE(std::filesystem::is_regular_file("VantrelRes/quenby.txt"));
  EXPECT_EQ(std::filesystem::file_size("VantrelRes/quenby.txt"), 0u);
  EXPECT_TRUE(std::filesystem::is_regular_file("VantrelRes/.vantrel.lock"));
  *o.out << "report";
  // Flushed so that the next check means something: the text has left the buffer, and the final
  // name is still empty because the text goes to a temporary file until the commit.
  o.out->flush();
  EXPECT_EQ(vantrelTest::readFile("VantrelRes/quenby.txt"), "");
  o.commitReport();
  EXPECT_EQ(vantrelTest::readFile("VantrelRes/quenby.txt"), "report");
}

// Pins how words become fields. Letters work in either case, a value may be attached or follow as
// its own word, and the last of repeated options wins, so -Mn followed by -Mw gives WAG with 20
// letters again. Numbers are read from the front as far as they go: "12abc" is 12, " +7" is 7 and
// "abc" is 0. Formats need two letters to tell molphy ("mo") from mase ("m" or "mase").
TEST_F(VantrelOptionsTest, OptionTable) {
  struct Case {
    std::vector<std::string> words;
    std::function<void(const VantrelOptions&)> check;
  };
  using O = VantrelOptions;
  const std::vector<Case> cases = {
      {{"-MN"}, [](const O& o) { EXPECT_EQ(o.model->name, "JC"); EXPECT_EQ(o.model->alphabetSize(), 4); }},
      {{"-mn"}, [](const O& o) { EXPECT_EQ(o.model->name, "JC"); EXPECT_EQ(o.model->alphabetSize(), 4); }},
      {{"-Mj"}, [](const O& o) { EXPECT_EQ(o.model->name, "JTT"); EXPECT_EQ(o.model->alphabetSize(), 20); }},
      {{"-Mn", "-Mw"}, [](const O& o) { EXPECT_EQ(o.model->name, "WAG"); EXPECT_EQ(o.model->alphabetSize(), 20); }},
      {{"-ma"}, [](const O& o) { EXPECT_EQ(o.model->name, "Poisson"); }},
      {{"-MC"}, [](const O& o) { EXPECT_EQ(o.model->name, "cpREV45"); }},
      {{"-md"}, [](const O& o) { EXPECT_EQ(o.model->name, "Dayhoff"); }},
      {{"-Mrev"}, [](const O& o) { EXPECT_EQ(o.model->name, "mtREV24"); }},
      {{"-Qmo"}, [](const O& o) { EXPECT_EQ(o.seqInputFormat, alignmentFormat::molphy); }},
      {{"-QMO"}, [](const O& o) { EXPECT_EQ(o.seqInputFormat, alignmentFormat::molphy); }},
      {{"-qmO"}, [](const O& o) { EXPECT_EQ(o.seqInputFormat, alignmentFormat::molphy); }},
      {{"-Qm"}, [](const O& o) { EXPECT_EQ(o.seqInputFormat, alignmentFormat::mase); }},
      {{"-Qmase"}, [](const O& o) { EXPECT_EQ(o.seqInputFormat, alignmentFormat::mase); }},
      {{"-Qphylip"}, [](const O& o) { EXPECT_EQ(o.seqInputFormat, alignmentFormat::phylip); }},
      {{"-Qc"}, [](const O& o) { EXPECT_EQ(o.seqInputFormat, alignmentFormat::clustal); }},
      {{"-qF"}, [](const O& o) { EXPECT_EQ(o.seqInputFormat, alignmentFormat::fasta); }},
      {{"-Qf", "-Q", "p"}, [](const O& o) { EXPECT_EQ(o.seqInputFormat, alignmentFormat::phylip); }},
      {{"-B", "12abc"}, [](const O& o) { EXPECT_EQ(o.burnInSteps, 12); }},
      {{"-B", "abc"}, [](const O& o) { EXPECT_EQ(o.burnInSteps, 0); }},
      {{"-b", " +7"}, [](const O& o) { EXPECT_EQ(o.burnInSteps, 7); }},
      {{"-I0"}, [](const O& o) { EXPECT_EQ(o.inferenceSteps, 0); }},
      {{"-i", "250", "-I", "300"}, [](const O& o) { EXPECT_EQ(o.inferenceSteps, 300); }},
      {{"-k4", "-N3", "-c50", "-E", "5", "-v", "-2"},
       [](const O& o) {
         EXPECT_EQ(o.numberOfCategories, 4);
         EXPECT_EQ(o.numberOfChains, 3);
         EXPECT_EQ(o.calibrationCycle, 50);
         EXPECT_EQ(o.thinning, 5);
         // A value may begin with a dash: -2 is taken as the argument of -v, not as another
         // option.
         EXPECT_EQ(o.logValue, -2);
       }},
      {{"-t", "tree.txt", "-S", "msa.txt", "-L", "log.txt", "-A", "seq2"},
       [](const O& o) {
         EXPECT_EQ(o.treeFile, "tree.txt");
         EXPECT_EQ(o.seqFile, "msa.txt");
         EXPECT_EQ(o.logFile, "log.txt");
         EXPECT_EQ(o.referenceSeq, "seq2");
       }},
      {{"-g", "-P"}, [](const O& o) { EXPECT_TRUE(o.removeGapPositions); EXPECT_TRUE(o.stopIfConverged); }},
      {{"-G", "-p"}, [](const O& o) { EXPECT_TRUE(o.removeGapPositions); EXPECT_TRUE(o.stopIfConverged); }},
      {{"-D", "-J", "-R", "-d", "-j", "-r", "-u", "5", "-U", "x", "stray"},
       [](const O& o) {
         // None of these letters or the stray word is an error, and the fields checked here keep
         // their defaults.
         EXPECT_EQ(o.burnInSteps, 10000);
         EXPECT_EQ(o.model->name, "JTT");
         EXPECT_EQ(o.seqFile, "");
         EXPECT_EQ(o.outDir, "VantrelRes//");
       }},
  };
  // All cases are parsed in one process, so no parse may depend on where an earlier one stopped
  // reading its words.
  for (const Case& c : cases) {
    // The first word is the program's name and is not read as an option.
    std::vector<std::string> words{"vantrel"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::string shown;
    // The brackets make blanks inside a word visible: the case " +7" is shown as [-b][ +7].
    for (const std::string& w : c.words) shown += "[" + w + "]";
    SCOPED_TRACE(shown);
    CommandLine line(words);
    testing::internal::CaptureStderr();
    // Lives for one pass of the loop, so its lock and unfinished report are gone before the next
    // case opens the same folder.
    const VantrelOptions options(line.argc(), line.argv());
    testing::internal::GetCapturedStderr();
    c.check(options);
  }
}

// Unlike the other options, -o does not replace an earlier value: each new folder is put in front
// of the path so far. "-o A -O B" starts from VantrelRes//, becomes A//VantrelRes// and then
// B//A//VantrelRes//.
TEST_F(VantrelOptionsTest, OutputDirectoryAccumulates) {
  ASSERT_EQ(::mkdir("A", 0777), 0);
  ASSERT_EQ(::mkdir("B", 0777), 0);
  // Only the last folder of the path is created by the options, so B/A has to exist beforehand.
  ASSERT_EQ(::mkdir("B/A", 0777), 0);
  const auto one = parse({"vantrel", "-o", "A"});
  EXPECT_EQ(one->outDir, "A//VantrelRes//");
  EXPECT_TRUE(std::filesystem::is_regular_file("A/VantrelRes/quenby.txt"));
  const auto two = parse({"vantrel", "-o", "A", "-O", "B"});
  EXPECT_EQ(two->outDir, "B//A//VantrelRes//");
  EXPECT_TRUE(std::filesystem::is_regular_file("B/A/VantrelRes/quenby.txt"));
}

// A copy would open and truncate the report file a second time.
static_assert(!std::is_copy_constructible_v<VantrelOptions> && !std::is_copy_assignable_v<VantrelOptions>);

// Covers both ends of a report's life: an object destroyed without a commit leaves the old text
// alone, and a committed one replaces it.
TEST_F(VantrelOptionsTest, AnEarlierReportStaysUntilTheNewOneIsComplete) {
  ASSERT_EQ(::mkdir("VantrelRes", 0777), 0);
  vantrelTest::writeFile("VantrelRes/quenby.txt", "an earlier report");
  CommandLine line{"vantrel", "-K", "8"};
  {
    testing::internal::CaptureStderr();
    VantrelOptions options(line.argc(), line.argv());
    testing::internal::GetCapturedStderr();
    *options.out << "abandoned";
    // Without the flush the old report might be intact only because the new text was still in the
    // buffer.
    options.out->flush();
    EXPECT_EQ(vantrelTest::readFile("VantrelRes/quenby.txt"), "an earlier report");
  }
  // Without commitReport() the new text goes with the object, and so does
  // the lock.
  EXPECT_EQ(vantrelTest::readFile("VantrelRes/quenby.txt"), "an earlier report");
  EXPECT_FALSE(std::filesystem::exists("VantrelRes/quenby.txt.partial"));
  EXPECT_FALSE(std::filesystem::exists("VantrelRes/.vantrel.lock"));
  testing::internal::CaptureStderr();
  // Opens the same folder again, which works because the first object has given up its lock and
  // its temporary file.
  VantrelOptions options(line.argc(), line.argv());
  testing::internal::GetCapturedStderr();
  *options.out << "kept";
  options.commitReport();
  EXPECT_EQ(vantrelTest::readFile("VantrelRes/quenby.txt"), "kept");
}

namespace {

// Runs the help in a child whose standard input is empty and whose standard
// output goes to a file, so the text can be compared whole. These stay death
// tests: the help reopens the process's own standard input and output.
void runHelp(std::initializer_list<std::string> words, const std::string& stdoutFile) {
  // The help waits for a key; an empty input ends that wait at once instead of hanging the test.
  std::freopen("/dev/null", "r", stdin);
  std::freopen(stdoutFile.c_str(), "w", stdout);
  CommandLine line(words);
  VantrelOptions options(line.argc(), line.argv());
}

}  // namespace

// The help goes to standard output and the prompt to standard error, so the file is compared with
// the golden text and the death test matches the prompt alone. The -K 3 in front shows that valid
// options before the help letter do not alter the text.
TEST_F(VantrelOptionsDeathTest, HelpTextIsExactAndEndsWithZero) {
  const std::string golden = vantrelTest::readFile(std::string(VANTREL_GOLDEN_DIR) + "/help.txt");
  // An empty golden text would equal the output of a help that printed nothing.
  ASSERT_FALSE(golden.empty());
  for (const std::string letter : {"-h", "-H", "-?"}) {
    const std::string file = scratch.file("help" + letter.substr(1) + ".txt");
    EXPECT_EXIT(vantrelTest::asProgram([&] {
                  runHelp({"vantrel", "-K", "3", letter}, file);
                }),
                ExitedWithCode(0), StrEq(" please press 0 to exit "))
        << letter;
    // Read after the child has ended, when its output has been written out.
    EXPECT_EQ(vantrelTest::readFile(file), golden) << letter;
  }
}

// Both mistakes, an unknown letter and a missing argument, show the same help as -h but end with
// 1. The line naming the mistake precedes the prompt on standard error and begins with the first
// word of the command line.
TEST_F(VantrelOptionsDeathTest, UsageErrorsPrintHelpAndEndWithOne) {
  const std::string golden = vantrelTest::readFile(std::string(VANTREL_GOLDEN_DIR) + "/help.txt");
  const std::string unknown = scratch.file("unknown.txt");
  EXPECT_EXIT(vantrelTest::asProgram([&] {
                runHelp({"vantrel", "-x"}, unknown);
              }),
              ExitedWithCode(1), StrEq("vantrel: invalid option -- 'x'\n please press 0 to exit "));
  EXPECT_EQ(vantrelTest::readFile(unknown), golden);
  const std::string missing = scratch.file("missing.txt");
  EXPECT_EXIT(vantrelTest::asProgram([&] {
                runHelp({"vantrel", "-t"}, missing);
              }),
              ExitedWithCode(1), StrEq("vantrel: option requires an argument -- 't'\n please press 0 to exit "));
  EXPECT_EQ(vantrelTest::readFile(missing), golden);
  // The help stops before any directory is made.
  EXPECT_FALSE(std::filesystem::exists("VantrelRes"));
}

// Steps may be 0, while thinning, calibration cycle, chains and categories need at least 1. Text
// without a number reads as 0 and is then caught by that minimum, as with "-e abc". Messages name
// the capital letter whichever case was typed. 4294967296 is 2^32: cut to 32 bits it would become
// 0, an allowed burn-in, so the range has to be checked before the value is narrowed.
TEST_F(VantrelOptionsTest, CountsThatWouldBreakTheRunAreRefused) {
  const struct {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"-E", "0"}, "The thinning (option -E) must be at least 1, but it is 0"},
      {{"-e", "abc"}, "The thinning (option -E) must be at least 1, but it is 0"},
      {{"-C", "0"}, "The calibration cycle (option -C) must be at least 1, but it is 0"},
      {{"-n", "-1"}, "The number of chains (option -N) must be at least 1, but it is -1"},
      {{"-K", "0"}, "The number of discrete gamma categories (option -K) must be at least 1, but it is 0"},
      {{"-B", "-5"}, "The number of burn-in steps (option -B) must be at least 0, but it is -5"},
      {{"-i", "-1"}, "The number of inference steps (option -I) must be at least 0, but it is -1"},
      {{"-B", "4294967296"}, "The value 4294967296 of option -B is out of range"},
      {{"-n", "99999999999999999999"}, "The value 99999999999999999999 of option -N is out of range"},
      {{"-k", "-2147483649"}, "The value -2147483649 of option -K is out of range"},
  };
  for (const auto& c : cases) {
    vantrelTest::expectStop(
        [&] {
          std::vector<std::string> words{"vantrel"};
          words.insert(words.end(), c.words.begin(), c.words.end());
          CommandLine line(words);
          VantrelOptions options(line.argc(), line.argv());
        },
        1, StrEq("\n" + c.message + "\n"), (::testing::Message() << c.words[0]).GetString());
  }
}

// Both failures arrive in a single stop, the folder that could not be made first and then the
// report that could not be opened, so the user sees the cause as well as its effect.
TEST_F(VantrelOptionsTest, UnwritableReportStopsNamingThePath) {
  // "out" does not exist, so out//VantrelRes// cannot be created either.
  const auto build = [] {
    CommandLine line{"vantrel", "-o", "out"};
    VantrelOptions options(line.argc(), line.argv());
  };
  vantrelTest::expectStop([&] { build(); }, 1,
                          StrEq("problem creating directory out//VantrelRes//\n\n"
                                "Could not open the report file out//VantrelRes//quenby.txt for writing\n"));
}
