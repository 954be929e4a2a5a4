/*
 * Turns raw bytes into calls of the program's text readers and checks what they return. A caller
 * picks a target through find, which searches the list that all builds once from the named methods
 * and from one lambda per readable format around readAlignment. A target makes a string or a word
 * list of the bytes and hands it to its reader inside fuzzStop::run, where a fatal stop ends that
 * body while a failed require ends the process. Alphabets, the rates fixture and the options
 * object are function statics reused from input to input, so ratesDistribution and options reset
 * what an earlier input may have left before they parse.
 */
#include "readerTargets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "common/errorMsg.h"
#include "control/VantrelOptions.h"
#include "fuzzStop.h"
#include "models/gammaDistribution.h"
#include "models/nucJC.h"
#include "models/readDatMatrix.h"
#include "models/stochasticProcess.h"
#include "models/trivialAccelerator.h"
#include "sequences/amino.h"
#include "sequences/formatTable.h"
#include "sequences/maseFormat.h"
#include "sequences/nucleotide.h"
#include "simulation/SimulateRates.h"
#include "trees/leafNameMatcher.h"
#include "trees/tree.h"
#include "trees/treeUtil.h"
#include "trees/userTreeReader.h"
#if defined(VANTREL_FUZZ_ALIGNMENT_INPUT)
#include "sequences/alignmentInput.h"
#endif

namespace {

using dendrix_v1_0_0::tree;

std::string asText(const std::uint8_t* data, std::size_t size) {
  // The explicit length keeps NUL bytes inside the text; building from the pointer alone would end
  // at the first one.
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A broken invariant is a finding: abort, which the fuzzer reports.
void require(bool condition) {
  // abort raises a signal rather than an exception, so fuzzStop::run cannot mistake a failed check
  // for a reader's stop. Unlike assert, it also stays active when NDEBUG is defined.
  if (!condition) std::abort();
}

// Every node reachable from the root once, with an id below the node count
// and a father link that matches the sons lists.
void checkTree(const tree& t) {
  // A tree without a root passes as it is; the checks below all start from the root.
  if (t.getRoot() == nullptr) return;
  std::vector<const tree::TreeNode*> nodes;
  t.getAllNodes(nodes, t.getRoot());
  std::set<int> ids;
  for (const tree::TreeNode* node : nodes) {
    require(node->id() >= 0 && node->id() < t.getNodesNum());
    // insert reports false for an id already present, so ids 0, 1, 1 fail at the third node.
    require(ids.insert(node->id()).second);
    for (const tree::TreeNode* son : node->sons) require(son->father() == node);
  }
  require(t.getRoot()->isRoot());
}

void readTree(const std::string& text) {
  std::istringstream in(text);
  tree t;
  t.readPhylipTreeTopology(in);
  t.create_names_to_internal_nodes();
  checkTree(t);
  std::ostringstream out;
  t.output(out, tree::PHYLIP_TREE, false);
  t.output(out, tree::PHYLIP_TREE, true);
  t.output(out, tree::ANCESTOR_TREE, true);
  t.output(out, tree::ANCESTORID_TREE, false);
  // Unrooting takes the tree by reference and may relink its nodes, hence the second checkTree
  // before it is written again.
  dendrix_v1_0_0::rootToUnrootedTree(t);
  checkTree(t);
  t.output(out, tree::PHYLIP_TREE, false);
}

const alphabet& aminoAlphabet() {
  static const amino alph;
  return alph;
}

const alphabet& nucleotideAlphabet() {
  static const nucleotide alph;
  return alph;
}

using alignmentReader = sequenceContainer1G (*)(std::istream&, const alphabet*, const std::string&);

// Each alphabet gets its own run and a fresh stream over the same text, so a stop under the
// amino-acid alphabet neither skips the nucleotide pass nor leaves it a half-read stream.
void readAlignment(alignmentReader reader, const std::uint8_t* data, std::size_t size) {
  const std::string text = asText(data, size);
  for (const alphabet* alph : {&aminoAlphabet(), &nucleotideAlphabet()}) {
    fuzzStop::run([&] {
      std::istringstream in(text);
      sequenceContainer1G sc = reader(in, alph, "fuzz");
      // Other code fetches the sequences by the ids 0 .. n-1.
      for (int id = 0; id < sc.numberOfSeqs(); ++id) require(sc[id].seqLen() == sc.seqLen());
      sc.changeGapsToMissingData();
      std::ostringstream out;
      maseFormat::write(out, sc);
    });
  }
}

// A file the rates loader can open by name, held in memory: the input is
// written into it before each load.
class memoryFile {
public:
  memoryFile() : _fd(::memfd_create("rates", 0)) {
    if (_fd < 0) std::abort();
    // Opening this path gives the loader its own descriptor with its own offset, so each load
    // starts at the first byte.
    _path = "/proc/self/fd/" + std::to_string(_fd);
  }
  ~memoryFile() { ::close(_fd); }
  // A copy would close the same descriptor twice.
  memoryFile(const memoryFile&) = delete;
  memoryFile& operator=(const memoryFile&) = delete;

  const std::string& path() const { return _path; }
  void fill(const std::string& content) {
    // Without the cut, a 4-byte input after a 10-byte one would keep the old bytes 4 to 9.
    if (::ftruncate(_fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < content.size()) {
      // pwrite may store only part of the request, so the loop continues at offset done. Empty
      // content skips the loop and leaves an empty file.
      const ssize_t n = ::pwrite(_fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
  }

private:
  int _fd;
  std::string _path;
};

// The loader is a member of the simulator: one simulator over a small tree
// and process serves every input.
struct ratesFixture {
  // Members are built in this order and destroyed in reverse: accelerator needs the address of
  // model, process those of dist and accelerator, and simulator, last, goes away before everything
  // it was given.
  memoryFile file;
  nucleotide alph;
  nucJC model;
  trivialAccelerator accelerator{&model};
  gammaDistribution dist{1.0, 4};
  stochasticProcess process{&dist, &accelerator};
  tree modelTree;
  std::unique_ptr<SimulateRates> simulator;

  ratesFixture() {
    std::istringstream treeText("(A:0.1,B:0.2,C:0.3);");
    modelTree.readPhylipTreeTopology(treeText);
    // The simulator's constructor receives this path and the column count 2, so the file must
    // already hold a line of two values.
    file.fill("1\t1\n");
    simulator = std::make_unique<SimulateRates>(modelTree, file.path(), 2, process, &alph);
  }
};

ratesFixture& rates() {
  static ratesFixture fixture;
  return fixture;
}

// One options object for every input: built once from the bare program name
// (which creates its output directory and report file in the working
// directory), then reset to the defaults before each parse.
VantrelOptions& optionsObject() {
  // Static like opts itself, so the argument pointers handed to the constructor stay valid as long
  // as opts exists.
  static std::string programName = "vantrel";
  static char* argv[] = {programName.data(), nullptr};
  static int argc = 1;
  static VantrelOptions opts(argc, argv);
  return opts;
}

}  // namespace

const std::vector<readerTargets::target>& readerTargets::all() {
  static const std::vector<target> targets = [] {
    std::vector<target> all{
      {"newick", &readerTargets::newick},
      {"userTree", &readerTargets::userTree},
      {"alignmentInput", &readerTargets::alignmentInput},
      {"ratesDistribution", &readerTargets::ratesDistribution},
      {"datMatrix", &readerTargets::datMatrix},
      {"options", &readerTargets::options},
      {"walkSimulate", &readerTargets::walkSimulate},
      {"walkCopy", &readerTargets::walkCopy},
      {"walkWrite", &readerTargets::walkWrite},
      {"walkNJ", &readerTargets::walkNJ},
    };
    for (const formatEntry& format : formatTable::entries()) {
      if (format.read == nullptr) continue;
      const auto read = format.read;
      // Only the pointer to the name is kept: the table's text must outlive this list and end in a
      // NUL, because find compares it as a C string.
      all.push_back({format.name.data(), [read](const std::uint8_t* data, std::size_t size) {
                       readAlignment(read, data, size);
                     }});
    }
    return all;
  }();
  return targets;
}

// The first match wins if two targets share a name. An unknown name gives an empty function, which
// compares equal to nullptr and must not be called.
readerTargets::entry readerTargets::find(const std::string& name) {
  for (const target& t : all()) {
    if (name == t.name) return t.run;
  }
  return nullptr;
}

void readerTargets::newick(const std::uint8_t* data, std::size_t size) {
  const std::string text = asText(data, size);
  fuzzStop::run([&] { readTree(text); });
}

void readerTargets::userTree(const std::uint8_t* data, std::size_t size) {
  const std::string text = asText(data, size);
  fuzzStop::run([&] {
    tree t = dendrix_v1_0_0::userTreeReader::readText(text, "fuzz");
    checkTree(t);
    // Sequences named as the leaves with a suffix after a blank: matched by
    // their first word.
    std::vector<std::string> sequences;
    for (const std::string& leaf : dendrix_v1_0_0::leafNameMatcher::leafNames(t)) sequences.push_back(leaf + " seq");
    // The match is complete before apply starts to change t, since arguments are evaluated before
    // the call.
    dendrix_v1_0_0::leafNameMatcher::apply(
        t, dendrix_v1_0_0::leafNameMatcher::match(dendrix_v1_0_0::leafNameMatcher::leafNames(t), sequences, "fuzz"));
    std::ostringstream out;
    t.output(out, tree::PHYLIP_TREE, true);
    dendrix_v1_0_0::rootToUnrootedTree(t);
    checkTree(t);
  });
}

void readerTargets::alignmentInput(const std::uint8_t* data, std::size_t size) {
#if defined(VANTREL_FUZZ_ALIGNMENT_INPUT)
  const std::string text = asText(data, size);
  const auto read = [&text](alignmentFormat format, residueType type) {
    fuzzStop::run([&] {
      ::alignmentInput::result r = ::alignmentInput::readText(text, "fuzz", format, type);
      require(r.container.numberOfSeqs() >= ::alignmentInput::minimumSequences);
      for (int id = 0; id < r.container.numberOfSeqs(); ++id) require(r.container[id].seqLen() == r.container.seqLen());
      for (const int col : r.allGapColumns) require(col >= 0 && col < r.container.seqLen());
      r.container.changeGapsToMissingData();
      std::ostringstream out;
      maseFormat::write(out, r.container);
    });
  };
  // One detected read, then two per format: a table of 3 formats gives 7 reads, each in its own
  // run so that a refusal does not end the others.
  read(alignmentFormat::automatic, residueType::automatic);
  for (const formatEntry& format : formatTable::entries()) {
    read(format.format, residueType::nucleotide);
    read(format.format, residueType::amino);
  }
#else
  (void)data;
  (void)size;
#endif
}

void readerTargets::ratesDistribution(const std::uint8_t* data, std::size_t size) {
  ratesFixture& fixture = rates();
  fixture.file.fill(asText(data, size));
  for (const int columns : {2, 3}) {
    // Cleared before each load, not after, so rates left by a stopped load or by the previous
    // column count are gone.
    fixture.simulator->ratesDistribution.clear();
    fuzzStop::run([&] { fixture.simulator->loadRatesDistributionFromFile(fixture.file.path(), columns); });
  }
}

void readerTargets::datMatrix(const std::uint8_t* data, std::size_t size) {
  const std::string text = asText(data, size);
  fuzzStop::run([&] {
    VVdouble s;
    Vdouble freq;
    readDatMatrixFromString(text, s, freq);
    // The sizes are checked first because the loops below index 20 by 20 without bounds checks.
    require(s.size() == 20 && freq.size() == 20);
    for (std::size_t i = 0; i < 20; ++i) {
      require(s[i].size() == 20);
      // NaN differs from itself, so a pair of NaNs passes though they do not compare equal. A NaN
      // facing a number still fails, when the loop reaches the entry holding the number.
      for (std::size_t j = 0; j < 20; ++j) require(s[i][j] == s[j][i] || (s[i][j] != s[i][j]));
    }
  });
}

void readerTargets::options(const std::uint8_t* data, std::size_t size) {
  VantrelOptions& opts = optionsObject();
  // The words of the command line, each ended by a NUL.
  std::vector<std::string> words{"vantrel"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      // Two NULs in a row give an empty word, as an empty quoted argument would.
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  // The last word needs no NUL: "-a" and "-a" followed by a NUL both give the words vantrel and
  // -a.
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  // Pointers are taken only once words is complete, as a later push_back could move the strings
  // and leave them dangling.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());

  // Assigns the RunParameters base alone; members that VantrelOptions adds keep their values.
  static_cast<RunParameters&>(opts) = RunParameters();
  opterr = 0;  // the parser's own complaints would only fill the output
  fuzzStop::run([&] { opts.readOptions(argc, argv.data()); });
  // Reached after a caught stop too, since run then returns false instead of throwing.
  opterr = 1;
}
