/*
 * Converts alignment formats and residue types to and from the names users write. Parsing lowers
 * the input once and compares it with lower-case spellings; for formats these come from formatName
 * itself, so the two directions agree. An unmatched name ends in errorMsg::reportError instead of
 * a fallback value.
 */
#include "sequences/alignmentFormat.h"

#include <cctype>

#include "common/errorMsg.h"

namespace {

std::string lowerCase(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char can hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string formatName(alignmentFormat format) {
  switch (format) {
    case alignmentFormat::mase: return "mase";
    case alignmentFormat::clustal: return "clustal";
    case alignmentFormat::fasta: return "fasta";
    case alignmentFormat::molphy: return "molphy";
    case alignmentFormat::phylip: return "phylip";
    case alignmentFormat::nexus: return "nexus";
    case alignmentFormat::automatic: break;
  }
  return "automatic";
}

alignmentFormat formatFromName(const std::string& name) {
  const std::string lower = lowerCase(name);
  // A new format has to be added here as well as to formatName, or its name is rejected.
  for (const alignmentFormat f :
       {alignmentFormat::automatic, alignmentFormat::mase, alignmentFormat::clustal, alignmentFormat::fasta,
        alignmentFormat::molphy, alignmentFormat::phylip, alignmentFormat::nexus}) {
    if (lower == formatName(f)) return f;
  }
  errorMsg::reportError(
      "unknown alignment format " + name + "; expected mase, clustal, fasta, molphy, phylip, nexus or automatic", 1);
}

std::string residueTypeName(residueType type) {
  switch (type) {
    case residueType::nucleotide: return "nucleotide";
    case residueType::amino: return "amino";
    case residueType::automatic: break;
  }
  return "automatic";
}

residueType residueTypeFromName(const std::string& name) {
  const std::string lower = lowerCase(name);
  // The synonyms collapse into one type, so "RNA" read here comes back from residueTypeName as
  // "nucleotide".
  if (lower == "nucleotide" || lower == "dna" || lower == "rna") return residueType::nucleotide;
  if (lower == "amino" || lower == "protein") return residueType::amino;
  if (lower == "automatic") return residueType::automatic;
  errorMsg::reportError(
      "unknown sequence type " + name + "; expected nucleotide (dna, rna), amino (protein) or automatic", 1);
}
