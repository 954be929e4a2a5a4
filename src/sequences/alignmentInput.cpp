/*
 * Reads an alignment into sequences over a checked alphabet, together with what the log and the
 * user should hear of it. read() only loads the file within bounds; readText() does the rest in a
 * fixed order: bytes, lines, rows, names, match characters, residue type, residues, sequences,
 * columns. The rows are the shared working state: each step relies on what the earlier ones
 * checked or changed in them. Faults end in errorMsg::reportError, while lesser findings are
 * collected as notes and warnings in the result.
 */
#include "sequences/alignmentInput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "common/boundedLineReader.h"
#include "common/errorMsg.h"
#include "common/inputText.h"
#include "sequences/alignmentLayout.h"
#include "sequences/amino.h"
#include "sequences/clustalFormat.h"
#include "sequences/dataTypeDetector.h"
#include "sequences/fastaFormat.h"
#include "sequences/formatDetector.h"
#include "sequences/formatTable.h"
#include "sequences/maseFormat.h"
#include "sequences/molphyFormat.h"
#include "sequences/nexusFormat.h"
#include "sequences/nucleotide.h"
#include "sequences/phylipFormat.h"

namespace {

// Blank lines are kept, so that the line at index i is line i + 1 of the file in every message.
// Only the carriage return of a CR LF pair is removed here; lone ones must have become line feeds
// before.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// What a file says about one sequence: its name, its residues, and where
// they are (for the messages).
struct rowSource {
  std::string name;
  std::string residues;
  // Points into the alignmentLayout that produced the row, which must therefore outlive it.
  const alignmentLayout::record* layout = nullptr;  // null for NEXUS
};

// Columns are 0-based inside and 1-based in the message: column 0 is shown as "column 1". The line
// is that of the piece holding the residue, which in an interleaved file can be far below the name
// line.
std::string placeOf(const std::string& source, const rowSource& row, std::size_t column) {
  const std::string at = "the sequence " + row.name + ", column " + std::to_string(column + 1);
  if (row.layout == nullptr) return source + ", " + at;
  return source + ", line " + std::to_string(row.layout->lineOf(column)) + " (" + at + ")";
}

// A character as a message shows it: quoted, or named when it does not show.
std::string shown(char c) {
  if (c == '\t') return "a tab";
  if (std::isprint(static_cast<unsigned char>(c)) == 0) {
    static const char* const hex = "0123456789ABCDEF";
    const unsigned byte = static_cast<unsigned char>(c);
    // The two halves of the byte index the digits: an escape character is 27, so 27 / 16 = 1 and
    // 27 % 16 = 11 give "the byte 0x1B".
    return std::string("the byte 0x") + hex[byte / 16] + hex[byte % 16];
  }
  return std::string("\"") + c + "\"";
}

// Uses the alphabet's own conversion as the test and turns its fatalError into false, so that the
// caller can report the line and column itself. Other exceptions pass through.
bool accepts(const alphabet& alph, const std::string& text, std::size_t pos) {
  try {
    alph.fromChar(text, static_cast<int>(pos));
    return true;
  } catch (const fatalError&) {
    return false;
  }
}

// The byte order mark that some editors write at the start of UTF-8 text.
const std::string utf8Mark = "\xEF\xBB\xBF";

// A lone carriage return (one not followed by a line feed) is a line end of
// old Macintosh files.
bool holdsLoneCarriageReturn(const std::string& text) {
  // A carriage return that ends the text counts as lone too. In "a\r\nb\rc" the first is skipped,
  // as a line feed follows it, and the second gives true.
  for (std::size_t i = text.find('\r'); i != std::string::npos; i = text.find('\r', i + 1)) {
    if (i + 1 == text.size() || text[i + 1] != '\n') return true;
  }
  return false;
}

// Drops the carriage return of each CR LF pair and turns each lone one into a line feed, so mixed
// line ends keep their line count: "a\r\nb\rc" becomes "a\nb\nc".
std::string withLineFeeds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 == text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

// PAML's match character: in a phylip or molphy file, "." in any sequence
// but the first stands for the first sequence's character in that column
// (a "." of the first sequence stays missing data). Returns how many were
// resolved.
std::size_t resolveMatchCharacters(std::vector<rowSource>& rows) {
  if (rows.empty()) return 0;
  // This reference stays good and unchanged through the loop, which starts at the second row and
  // only overwrites characters.
  const std::string& first = rows.front().residues;
  std::size_t resolved = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::string& residues = rows[r].residues;
    const std::size_t length = std::min(residues.size(), first.size());
    for (std::size_t col = 0; col < length; ++col) {
      // With a first sequence "AC.T", the row "G..." becomes "GC.T" and counts two: the third
      // column stays missing data because the first sequence has no character to give.
      if (residues[col] != '.' || first[col] == '.') continue;
      // One character replaces one character, so offsets into the row still match the pieces of
      // its layout and placeOf keeps finding the right line.
      residues[col] = first[col];
      ++resolved;
    }
  }
  return resolved;
}

bool isGapCharacter(char c) { return c == '-' || c == '_'; }

// No character of the column says anything of a residue: gaps, missing
// data ("?", "*", "." left after the match characters), X, and for
// nucleotides N.
bool isUninformative(char raw, residueType type) {
  // Upper case first, so that "x" and "n" count like "X" and "N".
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
  if (isGapCharacter(c) || c == '?' || c == '*' || c == '.' || c == 'X') return true;
  return type == residueType::nucleotide && c == 'N';
}

std::string typeWords(residueType type) {
  return type == residueType::nucleotide ? "nucleotides" : "amino acids";
}

std::string plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string alignmentInput::openFailure(int error) {
  std::string cause = std::strerror(error);
  // The cause follows a colon in the middle of a message, hence the small first letter.
  if (!cause.empty()) cause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
  return cause;
}

alignmentInput::result alignmentInput::read(const std::string& path, alignmentFormat format, residueType type) {
  // Cleared so that an error left by an earlier call is not taken for the cause. Opening a stream
  // need not set errno; when it stays 0, the message gives no cause.
  errno = 0;
  // Binary mode keeps the carriage returns as they are in the file, on platforms that would
  // translate them too, for readText to judge.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Saved at once, since building the message may change errno.
    const int error = errno;
    errorMsg::reportError(
        "could not open the alignment file " + path + (error != 0 ? ": " + openFailure(error) : std::string()), 1);
  }
  std::string text;
  const boundedLineReader::limits bounds{boundedLineReader::LONG_LINE};
  const boundedLineReader::outcome read = boundedLineReader::readText(in, text, bounds);
  // Any early stop is fatal, so a partly read file is never passed on as a shorter alignment.
  if (read.reason != boundedLineReader::stop::none) {
    errorMsg::reportError(
        path + ": " + boundedLineReader::describe(read, bounds) + ", more than an alignment file holds", 1);
  }
  return readText(text, path, format, type);
}

alignmentInput::result alignmentInput::readText(const std::string& given, const std::string& source,
                                                alignmentFormat format, residueType type) {
  result out;

  // The bytes: a byte order mark is skipped, lone carriage returns are line
  // ends, and a NUL byte means the file is not text.
  std::string text = given;
  // The mark has to go before the lines are examined, since the layouts look at the first
  // character of a line, such as ">" or ";". On a text shorter than the mark the comparison simply
  // fails.
  if (text.compare(0, utf8Mark.size(), utf8Mark) == 0) {
    text.erase(0, utf8Mark.size());
    out.notes.push_back("the UTF-8 byte order mark at the start of the file was skipped");
  }
  // Done before the NUL search and the splitting, so that both count these line ends when they
  // number lines.
  if (holdsLoneCarriageReturn(text)) {
    text = withLineFeeds(text);
    out.notes.push_back("the file has CR line ends (old Macintosh text); each was read as a line end");
  }
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    const std::size_t lineStart = text.rfind('\n', nul);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
    const std::size_t column = nul - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
    errorMsg::reportError(source + ", line " + std::to_string(line) + ", character " + std::to_string(column) +
                              ": found a NUL byte (0x00); an alignment file is text, and a NUL byte means a damaged "
                              "or binary file",
                          1);
  }

  const std::vector<std::string> lines = splitLines(text);
  // A format given by the caller is not compared with the content; a wrong one shows up as a fault
  // of the layout or the parser.
  out.format = format == alignmentFormat::automatic ? formatDetector::detect(lines, source) : format;
  const formatEntry* entry = formatTable::find(out.format);

  // The rows as the file gives them.
  std::vector<rowSource> rows;
  nexusFormat::matrix nexus;
  // Declared outside the branch because the rows keep pointers to its records, which the messages
  // use down to the check for repeated names.
  std::unique_ptr<alignmentLayout> layout;
  residueType declared = residueType::automatic;
  if (entry->lay == nullptr) {
    // A format without a line layout is read whole by its library: NEXUS.
    nexus = nexusFormat::parse(text, source);
    for (std::size_t i = 0; i < nexus.names.size(); ++i) rows.push_back({nexus.names[i], nexus.rows[i], nullptr});
    // A declared type is always definite here: whatever is not amino counts as nucleotide, so the
    // later test of declared against automatic tells NEXUS from the line formats.
    declared = nexus.type == nexusFormat::declaredType::amino ? residueType::amino : residueType::nucleotide;
    out.rna = nexus.type == nexusFormat::declaredType::rna;
    if (!nexus.ignoredBlocks.empty()) {
      std::string names;
      for (const std::string& block : nexus.ignoredBlocks) names += (names.empty() ? "" : ", ") + block;
      out.warnings.push_back(source + ": the NEXUS " + (nexus.ignoredBlocks.size() == 1 ? "block " : "blocks ") +
                             names +
                             " not read: only the TAXA and DATA (or CHARACTERS) blocks are, so commands of other "
                             "blocks (exclude, charset, lset, ...) are not applied");
    }
  } else {
    layout = std::make_unique<alignmentLayout>(out.format, lines);
    // The layout keeps only its first problem. A problem line of 0 means that the fault belongs to
    // the whole file, and the message then names no line.
    if (!layout->fits()) {
      errorMsg::reportError(source +
                                (layout->problemLine() > 0 ? ", line " + std::to_string(layout->problemLine()) : "") +
                                ": " + layout->problem() + " (reading " + formatName(out.format) + ")",
                            1);
    }
    out.layout = layout->phylipLayoutName();
    for (const alignmentLayout::record& rec : layout->records()) rows.push_back({rec.name, rec.residues, &rec});
  }

  // Names: not empty, no control characters (a NUL byte, an escape, ...).
  for (const rowSource& row : rows) {
    const std::string line = row.layout == nullptr ? std::string() : ", line " + std::to_string(row.layout->nameLine);
    if (row.name.empty()) {
      errorMsg::reportError(source + line + ": a sequence without a name (reading " + formatName(out.format) +
                                "); every sequence needs a name",
                            1);
    }
    const std::size_t at = inputText::firstControl(row.name);
    if (at == std::string::npos) continue;
    errorMsg::reportError(source + line + ": the sequence name \"" + row.name + "\" holds the control character " +
                              inputText::escaped(row.name.substr(at, 1)) + "; a name must not hold control characters",
                          1);
  }

  // A file whose sequences hold no residue at all: say what was read.
  bool anyResidue = false;
  // One residue in one row is enough to go on. A file with no rows at all is left to the later
  // checks.
  for (const rowSource& row : rows) anyResidue = anyResidue || !row.residues.empty();
  if (!anyResidue && !rows.empty()) {
    const std::string fileLines = lines.size() == 1 ? "the file is a single line, and " : std::string();
    errorMsg::reportError(source + ": " + fileLines + "read as " + formatName(out.format) + " it holds " +
                              plural(rows.size(), "sequence", "sequences") + " without residues (" +
                              (rows.size() == 1 ? "named" : "the first named") + " \"" +
                              inputText::escaped(rows.front().name.substr(0, 60)) +
                              (rows.front().name.size() > 60 ? "..." : "") + "\"); expected the residues after each name",
                          1);
  }

  // PAML's match character, in the formats PAML writes.
  if (entry->matchCharacters) {
    // Must come before the residues are copied for the type detection, which would otherwise see
    // the dots instead of the characters they stand for.
    out.matchCharacters = resolveMatchCharacters(rows);
  }

  // The type: given, declared by NEXUS, or told by the residues.
  std::vector<std::string> residues;
  for (const rowSource& row : rows) residues.push_back(row.residues);
  if (declared != residueType::automatic) {
    // A type asked for against the declaration is fatal, whereas residues that merely look like
    // the other type only give a warning below.
    if (type != residueType::automatic && type != declared) {
      errorMsg::reportError(source + ": the NEXUS matrix declares " + residueTypeName(declared) + " data but " +
                                residueTypeName(type) + " was asked for",
                            1);
    }
    out.type = declared;
    const dataTypeDetector::verdict verdict = dataTypeDetector::detect(residues);
    // Detection serves only as a cross-check here, so an undecided verdict is passed over in
    // silence.
    if (verdict.type != residueType::automatic && verdict.type != declared) {
      out.warnings.push_back(source + ": the residues look like " + typeWords(verdict.type) +
                             ", but the NEXUS matrix declares " + typeWords(declared) +
                             " (DATATYPE); check that this is meant");
    }
  } else if (type != residueType::automatic) {
    // The caller's type wins over the look of the residues. On this path rna keeps its default of
    // false, even when the sequences hold U.
    out.type = type;
    const dataTypeDetector::verdict verdict = dataTypeDetector::detect(residues);
    if (verdict.type != residueType::automatic && verdict.type != type) {
      out.warnings.push_back(source + ": the residues look like " + typeWords(verdict.type) +
                             ", but they are read as " + typeWords(type) + " (--type); check that this is meant");
    }
  } else {
    const dataTypeDetector::verdict verdict = dataTypeDetector::detect(residues);
    // Only here is an undecided verdict fatal, as nothing else settles the type. A negative row
    // means that no single residue is to blame, and the message then names just the source.
    if (verdict.type == residueType::automatic) {
      const std::string where =
          verdict.row >= 0 ? placeOf(source, rows[static_cast<std::size_t>(verdict.row)], verdict.column) : source;
      errorMsg::reportError(
          where + ": cannot tell nucleotides from amino acids: " + verdict.problem + "; give the sequence type", 1);
    }
    out.type = verdict.type;
    out.rna = verdict.rna;
  }
  residues.clear();
  // The alphabet has to exist before the residue check and before the sequences, which are given a
  // pointer to it.
  if (out.type == residueType::amino) {
    out.alph = std::make_unique<amino>();
  } else {
    out.alph = std::make_unique<nucleotide>();
  }

  // Every residue must be a code of the alphabet.
  for (const rowSource& row : rows) {
    for (std::size_t col = 0; col < row.residues.size(); ++col) {
      if (accepts(*out.alph, row.residues, col)) continue;
      const bool isAmino = out.type == residueType::amino;
      errorMsg::reportError(
          placeOf(source, row, col) + ": found " + shown(row.residues[col]) + "; expected " +
              (isAmino ? "an amino acid (A R N D C Q E G H I L K M F P S T W Y V, B, Z, X), a gap (- _) or missing "
                         "data (? * .)"
                       : "a nucleotide (A C G T U, R Y K M S W B D H V N, X), a gap (- _) or missing data (? * .)"),
          1);
    }
  }

  // Names: unique, and at least three sequences.
  std::map<std::string, const rowSource*> firstOfName;
  for (const rowSource& row : rows) {
    // emplace leaves an existing entry alone, so on a repeat the iterator leads to the first row
    // of that name and the message can give both lines. Names are compared exactly: "Human" and
    // "human" are different. The stored addresses hold because rows no longer grows.
    const auto [it, fresh] = firstOfName.emplace(row.name, &row);
    if (fresh) continue;
    const std::string lines = row.layout == nullptr ? std::string()
                                                    : ", at line " + std::to_string(it->second->layout->nameLine) +
                                                          " and at line " + std::to_string(row.layout->nameLine);
    errorMsg::reportError(source + ": the sequence name " + row.name + " is used twice" + lines +
                              "; every sequence needs a name of its own",
                          1);
  }
  if (static_cast<int>(rows.size()) < minimumSequences) {
    errorMsg::reportError(source + ": holds " + std::to_string(rows.size()) +
                              (rows.size() == 1 ? " sequence" : " sequences") + "; at least " +
                              std::to_string(minimumSequences) + " are needed",
                          1);
  }
  // With a minimum of 3 already enforced and this bound at 4, the warning is for exactly three
  // sequences.
  if (static_cast<int>(rows.size()) < fewSequences) {
    out.warnings.push_back(source + " holds only " + std::to_string(rows.size()) +
                           " sequences: with fewer than 4 sequences there is one unrooted tree, and the rates rest on "
                           "very little data");
  }

  // The sequences, from the rows as laid out (the same characters as the
  // format's own reader takes, with no bound on the length of a line).
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The id is the row's index, which keeps the container and the residues of the result in the
    // same order. The alphabet is passed as a plain pointer; moving the result moves its owner but
    // not the alphabet, so the pointer stays good.
    out.container.add(sequence(rows[i].residues, rows[i].name, "", static_cast<int>(i), out.alph.get()));
  }

  const int length = out.container.seqLen();
  // Rows are indexed up to length without a check, so they must be equally long; the line layouts
  // have refused others in checkLengths.
  for (int col = 0; col < length; ++col) {
    bool allGaps = true;
    bool informative = false;
    for (const rowSource& row : rows) {
      const char c = row.residues[static_cast<std::size_t>(col)];
      allGaps = allGaps && isGapCharacter(c);
      informative = informative || !isUninformative(c, out.type);
      // Once an informative character is seen the column belongs in neither list, so the other
      // rows need no look.
      if (!allGaps && informative) break;
    }
    // A column of "-", "?" and "N" is not all gaps because of the "?"; for nucleotides it goes to
    // noDataColumns, while for amino acids the N is a residue and the column is in neither list.
    if (allGaps) {
      out.allGapColumns.push_back(col);
    } else if (!informative) {
      out.noDataColumns.push_back(col);
    }
  }
  // No column is in both lists, so the sizes add up to the length only when every column lacks
  // data. Without the test for a positive length, an empty alignment would match as 0 = 0.
  if (length > 0 && out.allGapColumns.size() + out.noDataColumns.size() == static_cast<std::size_t>(length)) {
    out.warnings.push_back(source +
                           ": no column holds data (only gaps and missing data): every rate, the tree and alpha are "
                           "those of the priors");
  }
  // Comes last because it moves the residues out of the rows, leaving nothing there for the checks
  // above. The container received the characters in the case of the file; only this copy is raised
  // to upper case.
  for (rowSource& row : rows) {
    for (char& c : row.residues) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.residues.push_back(std::move(row.residues));
  }
  return out;
}
