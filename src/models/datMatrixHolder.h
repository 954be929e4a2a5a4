#ifndef VANTREL_MODELS_DATMATRIXHOLDER_H
#define VANTREL_MODELS_DATMATRIXHOLDER_H

#include <string_view>

// One whole amino-acid matrix text in the ".dat" layout (see
// readDatMatrixFromString). The wrapper is a constant: the embedded texts are
// initialised before any dynamic initialisation runs, so static objects of
// other units may build models from them.
class datMatrixString {
public:
  constexpr explicit datMatrixString(const char* text) : _text(text) {}
  constexpr std::string_view text() const { return _text; }

private:
  std::string_view _text;
};

// The matrix texts compiled into the program: 190 exchangeabilities and 20
// equilibrium frequencies of each published model, then the amino-acid names
// and the model's reference.
class datMatrixHolder {
public:
  datMatrixHolder() = delete;

  static const datMatrixString cpREV45;  // chloroplast-encoded proteins
  static const datMatrixString dayhoff;  // Dayhoff PAM
  static const datMatrixString jones;    // JTT
  static const datMatrixString lg;       // LG
  static const datMatrixString mtREV24;  // mitochondrial-encoded proteins
  static const datMatrixString wag;      // WAG
};

#endif
