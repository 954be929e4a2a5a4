#ifndef VANTREL_SEQUENCES_ALIGNMENTFORMAT_H
#define VANTREL_SEQUENCES_ALIGNMENTFORMAT_H

#include <string>

// The alignment formats the project reads, each with its row in formatTable
// (names, detection, reader, layout); automatic asks for detection from the
// content.
enum class alignmentFormat { automatic, mase, clustal, fasta, molphy, phylip, nexus };

// The format's name as users write it: "mase", "clustal", "fasta",
// "molphy", "phylip", "nexus" ("automatic" for detection).
std::string formatName(alignmentFormat format);
// The format of a name (any case); an unknown name stops the program with a
// message listing the names.
alignmentFormat formatFromName(const std::string& name);

// The kind of residues; automatic asks for detection from the residues.
enum class residueType { automatic, nucleotide, amino };

// "nucleotide", "amino" or "automatic".
std::string residueTypeName(residueType type);
// The type of a name (any case): "nucleotide", "dna", "rna", "amino" or
// "protein"; another name stops the program with a message listing them.
residueType residueTypeFromName(const std::string& name);

#endif
