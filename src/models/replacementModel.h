#ifndef VANTREL_MODELS_REPLACEMENTMODEL_H
#define VANTREL_MODELS_REPLACEMENTMODEL_H

#include <cstdint>
#include <cstring>
#include <string_view>

// Content hashes of the numbers that define a model (identity()): 64-bit
// values mixed in order from the bit patterns of the parameters, so that
// equal parameters give equal hashes in every copy and every run, and a
// change of any number gives another hash. 0 is never a hash: it stands for
// "no identity known", which a cache must treat as never equal to anything.
namespace parameterHash {

inline constexpr std::uint64_t unknown = 0;

// The finaliser of splitmix64: every input bit affects every output bit.
constexpr std::uint64_t scramble(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

constexpr std::uint64_t combine(std::uint64_t hash, std::uint64_t value) {
  return scramble(hash ^ (scramble(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2)));
}

inline std::uint64_t combine(std::uint64_t hash, double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return combine(hash, bits);
}

// The start of a hash: the name of the kind of object hashed.
constexpr std::uint64_t start(std::string_view kind) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a over the name
  for (const char c : kind) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return scramble(hash);
}

// A finished hash, never `unknown`.
constexpr std::uint64_t finish(std::uint64_t hash) { return hash == unknown ? 1 : hash; }

}  // namespace parameterHash

// A continuous-time Markov model of character replacement along a branch.
//
// For characters i and j (codes 0 .. alphabetSize() - 1) and a branch length
// t in expected substitutions per site, Pij_t(i, j, t) is the probability that
// i at the upper end of the branch is j at its lower end; dPij_dt and
// d2Pij_dt2 are its first and second derivatives with respect to t, and
// freq(i) is the stationary frequency pi_i. Amino-acid codes follow the order
// A R N D C Q E G H I L K M F P S T W Y V. No operation checks the range of
// the character codes.
class replacementModel {
public:
  virtual double Pij_t(int i, int j, double d) const = 0;
  virtual double freq(int i) const = 0;
  virtual double dPij_dt(int i, int j, double d) const = 0;
  virtual double d2Pij_dt2(int i, int j, double d) const = 0;
  // A new heap copy of the concrete model, owned by the caller.
  virtual replacementModel* clone() const = 0;
  virtual ~replacementModel();
  virtual int alphabetSize() const = 0;
  // P_ij(t) for every i and j below alphabetSize(), row by row into out:
  // exactly the values of Pij_t, computed together where a model can share
  // work between entries.
  virtual void fillPij_t(double t, double* out) const;
  // The same for the diagonal and the upper triangle (j >= i) only; what the
  // entries below the diagonal then hold is unspecified. The default fills
  // the whole matrix.
  virtual void fillUpperPij_t(double t, double* out) const { fillPij_t(t, out); }
  // A content hash of the parameters that determine every value above
  // (parameterHash): equal for models that give the same numbers, and
  // another value as soon as a number changes, also when a model changes in
  // place. A model that does not state its parameters returns
  // parameterHash::unknown (the default), and nothing computed from it is
  // ever reused.
  virtual std::uint64_t identity() const { return parameterHash::unknown; }

protected:
  replacementModel() = default;
  replacementModel(const replacementModel&) = default;
  replacementModel& operator=(const replacementModel&) = default;
};

#endif
