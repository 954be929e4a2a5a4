/*
 * Turns the command line into run parameters and prepares the folder and stream that receive the
 * rate report. The constructor fixes the order: parse, check the counts, make the directory, then
 * lock it and open the report. A bad option or a request for help therefore ends the program
 * before the output folder is touched. Parsing relies on getopt's global variables, and the
 * handlers for the model and the alignment format read their argument from optarg, so they belong
 * inside the parsing loop.
 */
#include "control/VantrelOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "common/errorMsg.h"
#include "common/inputText.h"
#include "common/someUtil.h"
#include "control/outputDirectory.h"
#include "sequences/formatTable.h"

namespace {

// Base-10 integer with strtol semantics: leading blanks and a sign, reading
// stops at the first non-digit, no digits give 0. A number outside the range
// of int would wrap around silently, so it stops the program instead.
int optionInteger(const char* text, char letter) {
  // strtol clamps a number too large for long to the limit of long, so where long is wider than
  // int even a very long row of digits fails the range test. For example, "12abc" gives 12, while
  // 3000000000 is above 2147483647 and stops the program.
  const long value = std::strtol(text == nullptr ? "" : text, nullptr, 10);
  if (value < INT_MIN || value > INT_MAX)
    errorMsg::reportError(std::string("The value ") + text + " of option -" + static_cast<char>(std::toupper(letter)) +
                              " is out of range",
                          1);
  return static_cast<int>(value);
}

// The text of an option's argument in a message, in double quotes, with its
// bytes escaped as every message shows input.
std::string shownArgument(const std::string& text) { return "\"" + inputText::escaped(text) + "\""; }

// The category boundaries of the discrete gamma are found to within this
// probability (gammaDistribution's quantile search); two neighbouring
// boundaries, each that far off, must not meet, so a category of probability
// 1/K needs 1/K > 2 * tolerance.
constexpr double QUANTILE_TOLERANCE = 1e-5;
// 1 / 50000 is 2e-5, exactly twice the tolerance, so the assertion holds with nothing to spare:
// raising this constant or the tolerance stops the build.
constexpr int MOST_CATEGORIES = 50000;
static_assert(1.0 / MOST_CATEGORIES >= 2 * QUANTILE_TOLERANCE, "categories wider than twice the tolerance");

// Files a chain keeps open while it runs (its trace, log and trees files and
// the current-tree file), and those the rest of the run may hold at once
// (the standard streams, the report, the study's results, the input being
// read, the simulated alignment and rates, locks), with room to spare.
constexpr long FILES_PER_CHAIN = 4;
constexpr long FILES_OF_THE_RUN = 16;

// A colon makes getopt demand an argument, so optarg is set for those letters. u and U take one
// too, although it is ignored, which keeps a value such as "-5" from being parsed as an option.
// The final ? makes -? a valid option.
const char* const OPTION_STRING = "A:a:b:B:c:C:e:E:gGi:I:k:K:m:M:n:N:pPT:t:s:S:O:o:l:L:v:V:u:U:Q:q:DJRC:djrc:Hh?";

}  // namespace

VantrelOptions::VantrelOptions(int& argc, char** argv) : out(&std::cout) {
  readOptions(argc, argv);
  checkCounts();
  // A failure here is only printed; openReportFile() stops the program when the directory does not
  // exist.
  makeOutputDirectory("", outDir);
  openReportFile();
}

VantrelOptions::~VantrelOptions() {
  // The report file goes while the folder is still locked, so its temporary file is dealt with
  // before another run can take the folder.
  _reportFile.reset();
  _outLock.reset();
}

void VantrelOptions::openReportFile() {
  const std::string path = outDir + "quenby.txt";
  const std::string cannotOpen = "Could not open the report file " + path + " for writing";
  struct stat info {};
  if (::stat(outDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) errorMsg::reportError(cannotOpen, 1);
  _outLock = std::make_unique<runLock>(runLock::folderLockPath(outDir), "the folder " + outDir);
  if (::stat(path.c_str(), &info) != 0) {
    // O_EXCL creates the file only if nothing has that name, so a report that appears after the
    // stat call is not truncated. EEXIST tells of just that case and is no failure, since the file
    // is then there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) errorMsg::reportError(cannotOpen, 1);
    if (fd >= 0) ::close(fd);
  }
  _reportFile = std::make_unique<outputFile>(path, cannotOpen, "Could not write the rate report " + path);
  // From here on the rate report goes to the file; until now out pointed at standard output.
  out = &_reportFile->stream();
}

void VantrelOptions::commitReport() {
  if (_reportFile) _reportFile->commit();
}

void VantrelOptions::checkCounts() const {
  const auto atLeast = [](int value, int least, const std::string& option, const std::string& what) {
    if (value < least)
      errorMsg::reportError("The " + what + " (option " + option + ") must be at least " + int2string(least) +
                                ", but it is " + int2string(value),
                            1);
  };
  // Text without digits was read as 0, so "-N x" is refused here, while "-B x" and "-I x" pass as
  // 0 steps.
  atLeast(thinning, 1, "-E", "thinning");
  atLeast(calibrationCycle, 1, "-C", "calibration cycle");
  atLeast(numberOfChains, 1, "-N", "number of chains");
  atLeast(numberOfCategories, 1, "-K", "number of discrete gamma categories");
  atLeast(burnInSteps, 0, "-B", "number of burn-in steps");
  atLeast(inferenceSteps, 0, "-I", "number of inference steps");
  if (numberOfCategories > MOST_CATEGORIES)
    errorMsg::reportError("-K " + int2string(numberOfCategories) +
                              " is too many categories: the category boundaries of the discrete gamma are found to "
                              "within 1e-5 in probability, so categories of probability 1/K stay apart only for K "
                              "up to " +
                              int2string(MOST_CATEGORIES),
                          1);
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    const long limit = static_cast<long>(files.rlim_cur);
    // With a limit of 1024 files, (1024 - 16) / 4 allows 252 chains. A very low limit can make
    // this negative, such as (10 - 16) / 4 = -1, which the message shows as 0.
    const long mostChains = (limit - FILES_OF_THE_RUN) / FILES_PER_CHAIN;
    if (numberOfChains > mostChains)
      errorMsg::reportError("-N " + int2string(numberOfChains) + " is too many chains: each chain keeps " +
                                std::to_string(FILES_PER_CHAIN) + " files open, and this process may open " +
                                std::to_string(limit) + " files (RLIMIT_NOFILE, ulimit -n), which allows at most " +
                                std::to_string(mostChains < 0 ? 0 : mostChains) + " chains",
                            1);
  }
}

// Options are applied in the order they are parsed, so the last value given for a parameter
// counts, except for -o, which adds to outDir.
void VantrelOptions::readOptions(int& argc, char** argv) {
#ifdef __GLIBC__
  optind = 0;  // full reinitialisation of the platform parser
#else
  optind = 1;
#endif
  // An int rather than a char, because getopt ends with -1, which an unsigned char type could not
  // hold.
  int c = 0;
  // On an error getopt sets optopt to the offending letter; for a valid "-?"
  // it clears optopt or leaves it alone, depending on the platform.
  while ((optopt = '?', c = getopt(argc, argv, OPTION_STRING)) != -1) {
    switch (c) {
      case 't': case 'T': treeFile = optarg; break;
      case 's': case 'S': seqFile = optarg; break;
      case 'l': case 'L': logFile = optarg; break;
      case 'a': case 'A': referenceSeq = optarg; break;
      // The argument goes in front of the current value: if outDir is empty, "-o a" gives "a//",
      // and a further "-o b" gives "b//a//". The closing separator is needed because file names
      // are appended directly.
      case 'o': case 'O': outDir = std::string(optarg) + "//" + outDir; break;
      case 'v': case 'V': logValue = optionInteger(optarg, static_cast<char>(c)); break;
      case 'n': case 'N': numberOfChains = optionInteger(optarg, static_cast<char>(c)); break;
      case 'k': case 'K': numberOfCategories = optionInteger(optarg, static_cast<char>(c)); break;
      case 'c': case 'C': calibrationCycle = optionInteger(optarg, static_cast<char>(c)); break;
      case 'e': case 'E': thinning = optionInteger(optarg, static_cast<char>(c)); break;
      case 'b': case 'B': burnInSteps = optionInteger(optarg, static_cast<char>(c)); break;
      case 'i': case 'I': inferenceSteps = optionInteger(optarg, static_cast<char>(c)); break;
      case 'm': case 'M': getModelName(); break;
      case 'q': case 'Q': getSeqInputFormat(); break;
      case 'g': case 'G': removeGapPositions = true; break;
      case 'p': case 'P': stopIfConverged = true; break;
      // printHelp() does not return, so this case cannot run into the next one.
      case 'h': case 'H': printHelp(argv, 0);
      case '?':
        // getopt answers '?' for -? itself, for an unknown letter and for a
        // missing argument; only the first is a request for help, the others
        // are usage errors.
        printHelp(argv, (optopt == '?' || optopt == 0) ? 0 : 1);
      // These letters are accepted but set nothing, so a command line that has them is not a usage
      // error.
      case 'u': case 'U':
      case 'd': case 'D': case 'j': case 'J': case 'r': case 'R':
      default: break;
    }
  }
}

void VantrelOptions::getModelName() {
  const std::string argument = (optarg != nullptr) ? optarg : "";
  // Only the first character is looked up, so text after the letter is ignored; an empty argument
  // is looked up as '\0'.
  const modelEntry* chosen = modelTable::findModelByLetter(argument.empty() ? '\0' : argument[0]);
  if (chosen == nullptr) {
    std::string letters;
    for (const modelEntry& entry : modelTable::entries()) {
      // An entry with '\0' has no letter to type, so the message leaves it out.
      if (entry.letter == '\0') continue;
      letters += (letters.empty() ? "" : ", ") + std::string(1, entry.letter) + " (" + std::string(entry.name) + ")";
    }
    errorMsg::reportError("The model (option -M) must be one of the letters " + letters + ", but it is " +
                              shownArgument(argument),
                          1);
  }
  model = chosen;
}

void VantrelOptions::getSeqInputFormat() {
  const std::string argument = (optarg != nullptr) ? optarg : "";
  const formatEntry* entry = formatTable::findByLetters(argument);
  if (entry == nullptr)
    errorMsg::reportError("The alignment format (option -Q) must be one of " + formatTable::letterList() +
                              ", but it is " + shownArgument(argument),
                          1);
  // Only the format is kept; Vantrel finds the reader for it with formatTable::find() when it
  // loads the alignment.
  seqInputFormat = entry->format;
}

void VantrelOptions::printHelp(char** argv, int exitCode) {
  std::cout << "USAGE:\t" << ((argv != nullptr && argv[0] != nullptr) ? argv[0] : "vantrel") << " [-options] " << '\n' << '\n';
  // The table is fixed text: its defaults, model letters and format letters are not read from
  // RunParameters, modelTable or formatTable, so a change there must be repeated here.
  std::cout << "|/-------------------- +-----------------------+" << '\n'
            << "|-t    tree file       |-Q    input seq format |" << '\n'
            << "|-s    seq file        |-Qc   Clustal          |" << '\n'
            << "|-l    log file        |-Qf   Fasta            |" << '\n'
            << "|-v    log value       |-Qm   Mase             |" << '\n'
            << "|                      |-Qmo  Molphy           |" << '\n'
            << "|                      |-Qp   Phylip           |" << '\n'
            << "|/-------------------- +-----------------------+" << '\n'
            << "|-M     model name                             |" << '\n'
            << "|-Mj    JTT                                    |" << '\n'
            << "|-Mr    REV (for mitochondrial genomes)        |" << '\n'
            << "|-Md    DAY                                    |" << '\n'
            << "|-Mw    WAG                                    |" << '\n'
            << "|-MC    cpREV (for chloroplasts genomes)       |" << '\n'
            << "|-Ma    JC amino acids                         |" << '\n'
            << "|-Mn    JC nucleotides                         |" << '\n'
            << "|----------------------------------------------|" << '\n'
            << "|-Kxx number of discrete categories            |" << '\n'
            << "| default: 16\t\t\t\t\t\t\t\t   |" << '\n'
            << "|-Nxx number of chains                         |" << '\n'
            << "| default: 1\t\t\t\t\t\t\t\t   |" << '\n'
            << "|-Cxx calibarate chain every xxth step         |" << '\n'
            << "| default: 100\t\t\t\t\t\t\t\t   |" << '\n'
            << "|-Exx thinning param\t\t\t\t\t\t   |" << '\n'
            << "| default: 10\t\t\t\t\t\t\t\t   |" << '\n'
            << "|----------------------------------------------|" << '\n'
            << "|-Bxx Burning time = xx\t\t\t               |" << '\n'
            << "| default: 10000\t\t\t\t\t\t\t   |" << '\n'
            << "|-Ixx Inference time = xx\t\t\t           |" << '\n'
            << "| default: 100000\t\t\t\t\t\t\t   |" << '\n'
            << "|-P stop chains if rates have converged        |" << '\n'
            << "|default: chains are run <inferenc time> steps |" << '\n'
            << "|----------------------------------------------|" << '\n'
            << "|-G remove positions with gaps                 |" << '\n'
            << "|default: gaps are treated as missing data     |" << '\n'
            << "|----------------------------------------------|" << '\n'
            << "|-h or -? or -H     help                       |" << '\n'
            << "|capital and no captial letters are ok         |" << '\n'
            << "+----------------------+-----------------------+" << '\n'
            << '\n';
  // Standard output is flushed first so that the help appears before the prompt, which goes to
  // standard error.
  std::cout.flush();
  std::cerr << " please press 0 to exit ";
  std::cerr.flush();
  int answer = 0;
  // The value is not used: any integer, other text or the end of input lets the program end with
  // exitCode.
  std::cin >> answer;
  errorMsg::endProcess(exitCode);
}
