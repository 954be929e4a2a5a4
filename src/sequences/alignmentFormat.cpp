/*
 * Turns the words users write for alignment formats and residue types into enumerators and back.
 * Format names live in formatTable and are looked up there, while the residue types and their
 * synonyms are spelled out here. Both parsers lower the case of the input first, and both rely on
 * errorMsg::reportError not returning, since no value follows it.
 */
#include "sequences/alignmentFormat.h"

#include <cctype>

#include "common/errorMsg.h"
#include "sequences/formatTable.h"

namespace {

std::string lowerCase(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 may have.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string formatName(alignmentFormat format) {
  const formatEntry* entry = formatTable::find(format);
  return entry != nullptr ? std::string(entry->name) : "automatic";
}

alignmentFormat formatFromName(const std::string& name) {
  const std::string lower = lowerCase(name);
  // Gathered while searching, so that a failed lookup can list the names; the message cuts the
  // last ", ".
  std::string names;
  for (const formatEntry& entry : formatTable::entries()) {
    if (lower == entry.name) return entry.format;
    names += std::string(entry.name) + ", ";
  }
  if (lower == "automatic") return alignmentFormat::automatic;
  errorMsg::reportError("unknown alignment format " + name + "; expected " + names.substr(0, names.size() - 2) +
                            " or automatic",
                        1);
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
  if (lower == "nucleotide" || lower == "dna" || lower == "rna") return residueType::nucleotide;
  if (lower == "amino" || lower == "protein") return residueType::amino;
  if (lower == "automatic") return residueType::automatic;
  errorMsg::reportError(
      "unknown sequence type " + name + "; expected nucleotide (dna, rna), amino (protein) or automatic", 1);
}
