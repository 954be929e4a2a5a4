// Bad inputs through the real executable: for each, the exit status, the
// first line of the message on standard error, and that no result file
// claims success (the comparison table stays empty, the closing line is not
// printed).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "testSupport.h"

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Relative, with single slashes: it is used after the shell has changed into the scratch
// directory.
const std::string STUDY_MSA = "Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt";

// One row of the table. A null prepare leaves the standard layout as it is. The arguments go to
// the shell unquoted, so they are split at spaces. firstLine may be just the beginning of the
// message, and an empty one skips the message check.
struct BadInput {
  std::string name;
  std::function<void(const fs::path&)> prepare;  // lays out the damaged input
  std::string arguments;
  std::string firstLine;  // the first line of the message
};

// Pseudo-random bytes that are the same in every run, so a failure can be repeated. The unsigned
// arithmetic wraps, and the top byte of each 32-bit state is kept: the first state is 3554416254,
// which gives the byte 211 (0xD3).
std::string binaryGarbage() {
  std::string bytes;
  unsigned state = 12345;
  for (int i = 0; i < 4000; ++i) {
    state = state * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(state >> 24));
  }
  return bytes;
}

void write(const fs::path& dir, const std::string& name, const std::string& content) {
  vantrelTest::writeFile((dir / name).string(), content);
}

// Reads from the test data, not from the scratch directory; a case then writes the content under
// the short name that its arguments use.
std::string dataFile(const std::string& relative) { return vantrelTest::readFile(vantrelTest::dataPath(relative)); }

// Starts with a space because it is appended directly to the arguments. The small step counts keep
// a case short if its input is accepted after all.
const std::string QUICK = " -b 5 -i 5 -k 4";

// The cases with a bad tree name an alignment x that is never created, so a run that got past the
// tree would stop with another message and fail the check. The cases with a bad alignment use the
// bundled modelTree.txt, which leaves the alignment as the damaged part. Where a message quotes
// varying details, the row gives only its fixed beginning.
const std::vector<BadInput> CASES = {
    {"tree file missing", nullptr, "-t absent.tree -s x", "Error - unable to locate tree file."},
    {"tree file empty", [](const fs::path& d) { write(d, "t.tree", ""); }, "-t t.tree -s x",
     "Error reading tree file."},
    {"tree file of binary garbage", [](const fs::path& d) { write(d, "t.tree", binaryGarbage()); }, "-t t.tree -s x",
     "Error reading tree file."},
    {"tree file is a directory", [](const fs::path& d) { fs::create_directory(d / "t.tree"); }, "-t t.tree -s x",
     "The tree file t.tree is a directory, not a file"},
    {"tree of a million characters", [](const fs::path& d) { write(d, "t.tree", std::string(1000000, '(')); },
     "-t t.tree -s x", "Error reading tree file. The tree file is too large"},
    {"tree with support values (FastTree)",
     [](const fs::path& d) { write(d, "t.tree", dataFile("trees/sim12_fasttree.tree")); }, "-t t.tree -s x",
     "Error reading tree file."},
    {"tree cut short", [](const fs::path& d) { write(d, "t.tree", "((Human:0.1,Mouse:0.2):0.05,(Chicken:0.1"); },
     "-t t.tree -s x", "Error reading tree file."},
    {"model tree without branch lengths",
     [](const fs::path& d) { write(d, "t.tree", "((Human,Mouse),(Chicken,Xenopus),(Zebrafish,Drosophila));"); },
     "-t t.tree -s x", "the branch to the node"},
    {"model tree with a repeated leaf name",
     [](const fs::path& d) { write(d, "t.tree", "((A:0.1,B:0.2):0.1,(A:0.1,C:0.2):0.1,D:0.3);"); }, "-t t.tree -s x",
     "The model tree t.tree names the leaf A more than once"},
    {"model tree with an unnamed leaf", [](const fs::path& d) { write(d, "t.tree", "((:0.1,B:0.2):0.1,C:0.1,D:0.3);"); },
     "-t t.tree -s x", "The model tree t.tree has a leaf without a name"},
    {"rates-distribution file missing", [](const fs::path& d) { fs::remove_all(d / "Rates"); },
     "-t modelTree.txt -s x", "unable to open file, or file is empty in SimulateRates::loadRatesDistFromFile"},
    {"alignment file missing", nullptr, "-t modelTree.txt -s absent.txt" + QUICK,
     "Could not open the alignment file absent.txt"},
    {"alignment file is a directory", [](const fs::path& d) { fs::create_directory(d / "msa"); },
     "-t modelTree.txt -s msa" + QUICK, "The alignment file msa is a directory, not a file"},
    {"alignment file empty", [](const fs::path& d) { write(d, "a.txt", ""); }, "-t modelTree.txt -s a.txt" + QUICK,
     "Error reading mase file, no sequence found in the file"},
    {"alignment of binary garbage", [](const fs::path& d) { write(d, "a.fa", binaryGarbage()); },
     "-t modelTree.txt -s a.fa -q f" + QUICK, "Error reading fasta file, error finding sequence name starting with >"},
    {"alignment with a huge line", [](const fs::path& d) { write(d, "a.fa", ">A\n" + std::string(20000, 'A') + "\n"); },
     "-t modelTree.txt -s a.fa -q f" + QUICK, "Unable to read file. It is required that each line is no longer than"},
    {"clustal with residue counts (Clustal Omega --resno)",
     [](const fs::path& d) { write(d, "a.aln", dataFile("sequences/prot5_clustalo_resno.aln")); },
     "-t modelTree.txt -s a.aln -q c" + QUICK, " The amino-acid sequences contained the character: \\x09"},
    {"wrapped sequential phylip (seqret)",
     [](const fs::path& d) { write(d, "a.phy", dataFile("sequences/prot5_seqret_sequential.phy")); },
     "-t modelTree.txt -s a.phy -q p" + QUICK, " The amino-acid sequences contained the character: "},
    {"phylip cut short",
     [](const fs::path& d) {
       const std::string full = dataFile("reference/stewart6.phy");
       // Cuts at half the byte count, wherever that falls, so the sequences no longer have equal
       // lengths.
       write(d, "a.phy", full.substr(0, full.size() / 2));
     },
     "-t modelTree.txt -s a.phy -q p" + QUICK, "not all seq are the same length..."},
    {"fasta with an unknown residue", [](const fs::path& d) { write(d, "a.fa", ">A\nMKJL\n>B\nMKVL\n"); },
     "-t modelTree.txt -s a.fa -q f" + QUICK, " The amino-acid sequences contained the character: J"},
    {"fasta of unequal lengths", [](const fs::path& d) { write(d, "a.fa", ">A\nMKVL\n>B\nMKV\n"); },
     "-t modelTree.txt -s a.fa -q f" + QUICK, "not all seq are the same length..."},
    {"alignment whose names do not match the tree",
     [](const fs::path& d) { write(d, "a.fa", ">A\nMKVL\n>B\nMKVL\n>C\nMRVL\n>D\nMKIL\n>E\nMKVF\n>F\nMKVY\n"); },
     "-t modelTree.txt -s a.fa -q f" + QUICK, "Could not find a sequence that matches the sequence name  "},
    {"alignment of another length than the simulation",
     [](const fs::path& d) {
       // The alignment comes with a tree of its own in place of modelTree.txt, so that the run
       // gets as far as comparing the lengths, 130 columns against 150.
       write(d, "a.phy", dataFile("reference/stewart6.phy"));
       write(d, "s.tree", dataFile("reference/stewart6.tree"));
     },
     "-t s.tree -s a.phy -q p" + QUICK,
     "The alignment a.phy has 130 columns, but the study compares the rates of its 150 simulated positions with the "
     "alignment's column by column, so it needs 150 columns"},
};

}  // namespace

// Each case gets its own directory with the standard layout, which is then damaged, and the real
// program is run there through the shell. One loop covers the whole table: the EXPECT checks let
// it go on to the next case, while a failed ASSERT ends the test.
TEST(badInputTest, EveryBadInputStopsClearlyWithoutClaimingSuccess) {
  for (const BadInput& c : CASES) {
    // Adds the case's name to every failure reported in this pass of the loop.
    SCOPED_TRACE(c.name);
    const vantrelTest::ScratchDir dir;
    fs::create_directories(dir.path() / "Runs");
    fs::create_directories(dir.path() / "Rates");
    // The standard inputs are put in place before prepare runs, because a case may remove them
    // again, as the one with the missing rates-distribution file does.
    fs::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/Rates/500_SH2_34_forSimulationBayes.txt",
                  dir.path() / "Rates" / "500_SH2_34_forSimulationBayes.txt");
    fs::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/modelTree.txt", dir.path() / "modelTree.txt");
    if (c.prepare) c.prepare(dir.path());
    // The cd comes first, so the program's relative paths and both output files land in the
    // scratch directory. The empty standard input keeps the program from waiting for an answer.
    const std::string command = "cd '" + dir.path().string() + "' && '" + VANTREL_EXECUTABLE + "' " + c.arguments +
                                " < /dev/null > stdout.txt 2> stderr.txt";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status that has to be decoded. A program killed by a signal fails
    // here, or at the next check if the shell passes the death on as 128 plus the signal number.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string err = vantrelTest::readFile(dir.file("stderr.txt"));
    if (!c.firstLine.empty()) {
      // The newline in front ties the message to the start of a line. Its end is left open, since
      // rows may give only a beginning.
      EXPECT_THAT(err, HasSubstr("\n" + c.firstLine));
    }
    // The comparison table may be absent or empty after a refused run; content in it would look
    // like a result.
    const fs::path comparison = dir.path() / "Runs" / "Nov17_1.0Alpha_6Tree" / "comparison.txt";
    if (fs::exists(comparison)) {
      EXPECT_EQ(fs::file_size(comparison), 0u);
    }
    EXPECT_EQ(vantrelTest::readFile(dir.file("stdout.txt")).find("study is complete"), std::string::npos);
  }
}

// Makes one output at a time impossible to write and expects the run to stop with status 1 and a
// message naming the final path, without the .partial ending. The inputs are sound, so the blocked
// file is the only reason to stop.
TEST(badInputTest, FailedWritesStopNamingThePath) {
  // A result is written under its temporary name (NAME.partial), so that
  // name is linked to the full device; the working files (chainTree.txt,
  // initTree.txt) are written under their own.
  const struct {
    // Given with single slashes, as a path below the scratch directory; the message shows the same
    // path with the double slashes that the program prints.
    std::string file;  // made a link to the full device
    std::string message;
  } cases[] = {
      {"VantrelRes/quenby.txt.partial", "Could not write the rate report VantrelRes//quenby.txt"},
      {"Runs/Nov17_1.0Alpha_6Tree/comparison.txt.partial",
       "Could not write the file Runs//Nov17_1.0Alpha_6Tree//comparison.txt"},
      {"Runs/Nov17_1.0Alpha_6Tree/mlTree.txt.partial",
       "Could not write the file Runs//Nov17_1.0Alpha_6Tree//mlTree.txt"},
      {"VantrelRes/chain0_res.txt.partial", "Could not write the file VantrelRes//chain0_res.txt"},
      {"VantrelRes/chain0_Log.txt.partial", "Could not write the file VantrelRes//chain0_Log.txt"},
      {"chainTree.txt", "Could not write the file chainTree.txt"},
      {"initTree.txt", "Could not write the file initTree.txt"},
      {"Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt.partial",
       "Could not write the file Runs//Nov17_1.0Alpha_6Tree//msa//simulateMSA.txt"},
      {"Runs/Nov17_1.0Alpha_6Tree/simRates/_simKorlin.txt.partial",
       "Could not write the file Runs//Nov17_1.0Alpha_6Tree//simRates//_simKorlin.txt"},
      {"Runs/Nov17_1.0Alpha_6Tree/NJTreeRates.txt.partial",
       "Could not write the file Runs//Nov17_1.0Alpha_6Tree//NJTreeRates.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const vantrelTest::ScratchDir dir;
    // The folders are made before the run because a link can only be created in a folder that
    // exists.
    fs::create_directories(dir.path() / "Runs" / "Nov17_1.0Alpha_6Tree" / "msa");
    fs::create_directories(dir.path() / "Runs" / "Nov17_1.0Alpha_6Tree" / "simRates");
    fs::create_directories(dir.path() / "VantrelRes");
    fs::create_directories(dir.path() / "Rates");
    fs::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/Rates/500_SH2_34_forSimulationBayes.txt",
                  dir.path() / "Rates" / "500_SH2_34_forSimulationBayes.txt");
    fs::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/modelTree.txt", dir.path() / "modelTree.txt");
    // Opening /dev/full succeeds and writing to it fails for lack of space. The failure therefore
    // comes from the write or the flush, and a check on opening alone would miss it.
    fs::create_symlink("/dev/full", dir.path() / c.file);
    const std::string command = "cd '" + dir.path().string() + "' && '" + VANTREL_EXECUTABLE + "' -t modelTree.txt -s " +
                                STUDY_MSA + QUICK + " < /dev/null > stdout.txt 2> stderr.txt";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    // Newlines on both sides: the message must be a whole line, with nothing added after the path.
    EXPECT_THAT(vantrelTest::readFile(dir.file("stderr.txt")), HasSubstr("\n" + c.message + "\n"));
    EXPECT_EQ(vantrelTest::readFile(dir.file("stdout.txt")).find("study is complete"), std::string::npos);
    // The failed temporary file is removed, and no result takes its name
    // (the report stays as it was created, empty).
    const std::string result = c.file.substr(0, c.file.rfind(".partial"));
    // For a name without .partial, rfind returns npos and substr keeps the whole string. result
    // then equals c.file, and the working files chainTree.txt and initTree.txt skip these checks.
    if (result != c.file) {
      // symlink_status looks at the link itself. A plain exists would follow it to the device,
      // while the question is whether the link is gone.
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / c.file)));
      // The report is the one result expected to exist; the others must be absent.
      EXPECT_EQ(fs::exists(dir.path() / result), result == "VantrelRes/quenby.txt");
      // For the absent results this counts on readFile giving an empty string.
      EXPECT_EQ(vantrelTest::readFile((dir.path() / result).string()), "");
    }
  }
}
