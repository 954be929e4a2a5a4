/*
 * Checks the table of substitution models from lookup to likelihood. Names, aliases and letters
 * must lead to exactly one entry, and requireModel must refuse, with a message, an entry that does
 * not fit the data or needs estimated parameters. The processes that makeProcess builds are then
 * compared bit for bit with ones assembled by hand from the same matrices and closed forms.
 * Finally, LG's log-likelihoods are held against reference values read from a data file.
 */
#include "models/modelTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "likelihood/likelihoodComputation.h"
#include "modelFixtures.h"
#include "models/aaJC.h"
#include "models/chebyshevAccelerator.h"
#include "models/datMatrixHolder.h"
#include "models/gammaDistribution.h"
#include "models/nucJC.h"
#include "models/trivialAccelerator.h"
#include "models/vemAll.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

// A failed lookup becomes the text "(none)", so the test reports a mismatch instead of reading
// through a null pointer.
std::string nameOf(const modelEntry* entry) { return entry == nullptr ? "(none)" : std::string(entry->name); }

}  // namespace

TEST(modelTableTest, NamesAndLettersFindTheirEntryIgnoringCase) {
  // A query, the name of the entry it must find, and the size of that entry's alphabet: 20 for
  // amino acids, 4 for nucleotides.
  struct Case {
    const char* query;
    const char* name;
    int alphabetSize;
  };
  // clang-format off
  const Case byName[] = {
      {"JTT", "JTT", 20},         {"jtt", "JTT", 20},         {"Jones", "JTT", 20},      {"WAG", "WAG", 20},
      {"wag", "WAG", 20},         {"LG", "LG", 20},           {"lg", "LG", 20},          {"Lg", "LG", 20},
      {"Dayhoff", "Dayhoff", 20}, {"DAYHOFF", "Dayhoff", 20}, {"mtREV24", "mtREV24", 20}, {"MTREV24", "mtREV24", 20},
      {"cpREV45", "cpREV45", 20}, {"cprev45", "cpREV45", 20}, {"Poisson", "Poisson", 20}, {"POISSON", "Poisson", 20},
      {"aaJC", "Poisson", 20},    {"JC", "JC", 4},            {"jc", "JC", 4},           {"nucJC", "JC", 4},
  };
  for (const Case& c : byName) {
    const modelEntry* entry = modelTable::findModel(c.query);
    // An assertion rather than an expectation, because the next lines dereference the entry.
    ASSERT_NE(entry, nullptr) << c.query;
    EXPECT_EQ(entry->name, c.name) << c.query;
    EXPECT_EQ(entry->alphabetSize(), c.alphabetSize) << c.query;
    EXPECT_EQ(modelTable::makeAlphabet(*entry)->size(), c.alphabetSize) << c.query;
  }

  const std::pair<char, const char*> byLetter[] = {
      {'j', "JTT"},     {'J', "JTT"},     {'r', "mtREV24"}, {'R', "mtREV24"}, {'d', "Dayhoff"},
      {'D', "Dayhoff"}, {'w', "WAG"},     {'W', "WAG"},     {'c', "cpREV45"}, {'C', "cpREV45"},
      {'a', "Poisson"}, {'A', "Poisson"}, {'n', "JC"},      {'N', "JC"},
  };
  // clang-format on
  for (const auto& [letter, name] : byLetter) EXPECT_EQ(nameOf(modelTable::findModelByLetter(letter)), name) << letter;
  // LG has no letter: vantrel's -m keeps its seven.
  for (const char letter : {'l', 'L', 'x', 'g', '\0', '-'})
    EXPECT_EQ(modelTable::findModelByLetter(letter), nullptr) << static_cast<int>(letter);
}

TEST(modelTableTest, UnknownNamesFindNothing) {
  // Near misses: shortened, padded with a space, extended or empty. A name must match in full, so
  // J finds nothing here although it is JTT's letter.
  for (const char* name : {"", "JT", "JTT ", " JTT", "TN93", "LG08", "jukes", "J", "Poisson2", "nuc"})
    EXPECT_EQ(modelTable::findModel(name), nullptr) << '"' << name << '"';
}

TEST(modelTableTest, EveryAcceptedNameAndLetterBelongsToOneEntry) {
  // A new entry must not shadow another entry's name or letter.
  for (const modelEntry& entry : modelTable::entries()) {
    SCOPED_TRACE(std::string(entry.name));
    // Addresses are compared, not names. If two entries shared a name, the lookup would return the
    // same one for both and the check would fail for the other.
    EXPECT_EQ(modelTable::findModel(entry.name), &entry);
    for (const std::string_view other : entry.otherNames) {
      // An empty string marks an unused place among the other names, and looking it up finds
      // nothing.
      if (!other.empty()) {
        EXPECT_EQ(modelTable::findModel(other), &entry) << other;
      }
    }
    // A NUL letter means that the entry has none, as with LG. Looking up NUL must find nothing, so
    // such entries are left out here.
    if (entry.letter != '\0') {
      EXPECT_EQ(modelTable::findModelByLetter(entry.letter), &entry);
    }
    EXPECT_FALSE(entry.description.empty());
    // The description must open with the name, a colon and a space, hence size + 2: for JTT the
    // five characters "JTT: ".
    EXPECT_EQ(entry.description.substr(0, entry.name.size() + 2), std::string(entry.name) + ": ");
    // Exactly one of the two is set: an entry has either a matrix or a closed form, never both or
    // neither.
    EXPECT_NE(entry.matrix == nullptr, entry.closedForm == nullptr);
  }
  // Seven protein and five nucleotide models. A new entry changes this number and the lists in the
  // next test.
  EXPECT_EQ(modelTable::entries().size(), 12u);
}

TEST(modelTableTest, ListsOfNames) {
  // The names come in table order, so the full list is the protein list followed by the nucleotide
  // list.
  EXPECT_EQ(modelTable::modelNames(), "JTT, WAG, LG, Dayhoff, mtREV24, cpREV45, Poisson, JC, K80, F81, HKY, GTR");
  EXPECT_EQ(modelTable::modelNames(modelAlphabet::aminoAcids), "JTT, WAG, LG, Dayhoff, mtREV24, cpREV45, Poisson");
  EXPECT_EQ(modelTable::modelNames(modelAlphabet::nucleotides), "JC, K80, F81, HKY, GTR");
}

TEST(modelTableTest, RequiredModelsFitTheData) {
  // The returned reference must be the table's own entry, the same object that findModel points
  // to, not a copy.
  EXPECT_EQ(&modelTable::requireModel("lg", modelAlphabet::aminoAcids), modelTable::findModel("LG"));
  EXPECT_EQ(&modelTable::requireModel("Jc", modelAlphabet::nucleotides), modelTable::findModel("JC"));
  EXPECT_EQ(&modelTable::modelNamed("JTT"), modelTable::findModel("jtt"));
}

TEST(modelTableTest, UnknownOrUnfittingModelsStopWithTheValidNames) {
  vantrelTest::expectStop(
      [] { modelTable::requireModel("LG4", modelAlphabet::aminoAcids); }, 1,
      StrEq("\nUnknown model LG4: the models for protein data are JTT, WAG, LG, Dayhoff, mtREV24, cpREV45, "
            "Poisson\n"));
  // Only JC is offered, although modelNames lists five nucleotide models: the other four have
  // parameters, which requireModel refuses.
  vantrelTest::expectStop([] { modelTable::requireModel("", modelAlphabet::nucleotides); }, 1,
                          StrEq("\nUnknown model : the models for nucleotide data are JC\n"));
  // An entry that was found is reported by its table name, JC for the query jc, whereas an unknown
  // query is quoted as given.
  vantrelTest::expectStop(
      [] { modelTable::requireModel("jc", modelAlphabet::aminoAcids); }, 1,
      StrEq("\nThe model JC is a model of nucleotide data: the models for protein data are JTT, WAG, LG, "
            "Dayhoff, mtREV24, cpREV45, Poisson\n"));
  vantrelTest::expectStop([] { modelTable::requireModel("wag", modelAlphabet::nucleotides); }, 1,
                          StrEq("\nThe model WAG is a model of protein data: the models for nucleotide data are JC\n"));
  // HKY does fit the data, so the reason given is its parameters, which are listed in the message.
  vantrelTest::expectStop([] { modelTable::requireModel("hky", modelAlphabet::nucleotides); }, 1,
                          StrEq("\nThe model HKY has parameters (freqs, kappa) that this program does not estimate: "
                                "the models for nucleotide data are JC\n"));
  // modelNamed gives no list of valid names. Its message speaks of an error in modelTable, not of
  // an unknown model.
  vantrelTest::expectStop([] { modelTable::modelNamed("TN93"); }, 1,
                          StrEq("\nerror in modelTable: no model is named TN93\n"));
}

// The processes of the models that existed before the table, built by hand
// as the program built them (vemAll with a Chebyshev accelerator of n 20, N
// 60, m 13 on [0, 2]; the closed forms exactly), and the table's processes
// give the same bits everywhere: inside the expansion range, at its ends and
// beyond it.
TEST(modelTableTest, ProcessesAreBitForBitThoseBuiltByHand) {
  const gammaDistribution rates(0.5, 4);
  // The model and accelerator are locals that are destroyed on return, so this relies on
  // stochasticProcess keeping copies of its own. The distribution is captured by reference and
  // outlives every call.
  const auto byHand = [&rates](const std::string& name) {
    if (name == "Poisson" || name == "JC") {
      const std::unique_ptr<replacementModel> model =
          name == "JC" ? std::unique_ptr<replacementModel>(new nucJC) : std::unique_ptr<replacementModel>(new aaJC);
      const trivialAccelerator accelerator(model.get());
      return stochasticProcess(&rates, &accelerator);
    }
    const std::map<std::string, const datMatrixString*> matrices = {
        {"JTT", &datMatrixHolder::jones},       {"WAG", &datMatrixHolder::wag},
        {"Dayhoff", &datMatrixHolder::dayhoff}, {"mtREV24", &datMatrixHolder::mtREV24},
        {"cpREV45", &datMatrixHolder::cpREV45}, {"LG", &datMatrixHolder::lg}};
    // at throws for a name missing from the map, so a new protein entry with a matrix needs a line
    // above before this test can pass.
    const vemAll model(*matrices.at(name));
    const chebyshevAccelerator accelerator(&model, 20, 60, 13, 0.0, 2.0);
    return stochasticProcess(&rates, &accelerator);
  };
  int compared = 0;
  for (const modelEntry& entry : modelTable::entries()) {
    // The models with parameters came after (tests/models/reversibleModelTest).
    if (entry.characters == modelAlphabet::nucleotides && entry.name != "JC") continue;
    SCOPED_TRACE(std::string(entry.name));
    const stochasticProcess expected = byHand(std::string(entry.name));
    const std::unique_ptr<stochasticProcess> built = modelTable::makeProcess(entry, rates);
    const int n = expected.alphabetSize();
    ASSERT_EQ(built->alphabetSize(), n);
    ASSERT_EQ(built->categories(), 4);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(built->rates(k), expected.rates(k));
      EXPECT_EQ(built->ratesProb(k), expected.ratesProb(k));
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(built->freq(i), expected.freq(i));
    for (const double t : {0.0, 1e-6, 0.013, 0.37, 1.0, 1.9999, 2.0, 3.7}) {
      // One n by n buffer for each process, filled in a single call. The loops below ask for the
      // same values one by one, so both ways of reading P(t) are compared.
      std::vector<double> a(static_cast<std::size_t>(n * n)), b(a.size());
      built->fillPij_t(t, a.data());
      expected.fillPij_t(t, b.data());
      // Stricter than comparing the numbers: 0.0 and -0.0 are equal as doubles but differ in their
      // bytes.
      EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << "t = " << t;
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          EXPECT_EQ(built->Pij_t(i, j, t), expected.Pij_t(i, j, t));
          EXPECT_EQ(built->dPij_dt(i, j, t), expected.dPij_dt(i, j, t));
          EXPECT_EQ(built->d2Pij_dt2(i, j, t), expected.d2Pij_dt2(i, j, t));
        }
      }
    }
    ++compared;
  }
  // The seven protein models and JC. The count guards against a skip condition that silently
  // leaves out more entries.
  EXPECT_EQ(compared, 8);
}

// LG against codeml (tests/data/reference/README.md): without rate variation
// codeml's six printed decimals; with four gamma categories of shape 0.5 the
// bisection quantiles of this program move the log-likelihood by about 1e-3
// from codeml's exact quantiles, and not more.
TEST(modelTableTest, LgLogLikelihoodsAgreeWithCodeml) {
  std::ifstream in(vantrelTest::dataPath("reference/values.tsv"));
  // A file that cannot be opened stops the test here, with a clearer failure than a count of 0 at
  // the end.
  ASSERT_TRUE(in.good());
  std::string line;
  std::getline(in, line);  // header
  int checked = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) f.push_back(field);
    // Keeps the rows with eight columns that give LG's log-likelihood. Columns 1 and 2 name the
    // alignment and the tree, 4 and 5 hold the number of categories and the shape, and 7 is the
    // expected value.
    if (f.size() != 8 || f[3] != "lg" || f[6] != "lnL") continue;
    SCOPED_TRACE(line);
    const int categories = std::stoi(f[4]);
    // A dash stands for no shape. With one category the rate is 1 whatever the shape, so 1.0 only
    // fills the argument.
    const double alpha = f[5] == "-" ? 1.0 : std::stod(f[5]);
    const sequenceContainer1G sc = vantrelTest::readReferenceAlignment(f[1]);
    const dendrix_v1_0_0::tree et = vantrelTest::readReferenceTree(f[2]);
    // The distribution is a temporary that is gone after this statement, so the process must hold
    // its own copy.
    const std::unique_ptr<stochasticProcess> sp =
        modelTable::makeProcess(modelTable::modelNamed("LG"), gammaDistribution(alpha, categories));
    const double lnL = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, *sp, nullptr);
    EXPECT_NEAR(lnL, std::stod(f[7]), categories == 1 ? 1e-6 : 1e-3);
    ++checked;
  }
  // Without this count, a filter that matched no row would let the test pass without comparing
  // anything.
  EXPECT_EQ(checked, 4);
}
