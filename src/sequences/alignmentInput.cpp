/*
 * Reads an alignment file into a checked result: format, residue type, alphabet, sequences and the
 * columns made of gaps alone. The read function loads the text under size limits and passes it to
 * readText, which picks the format, extracts rows of names and residues, settles the type, and
 * then checks residues, duplicate names and the number of sequences. Only after these checks is
 * the container filled, from the rows for NEXUS and by the format's own reader otherwise. The rows
 * keep a link to their place in the file, so that messages can say where a problem lies.
 */
#include "sequences/alignmentInput.h"

#include <cctype>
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
#include "sequences/maseFormat.h"
#include "sequences/molphyFormat.h"
#include "sequences/nexusFormat.h"
#include "sequences/nucleotide.h"
#include "sequences/phylipFormat.h"

namespace {

// Handles both LF and CRLF line ends, since the file is read in binary mode and getline leaves the
// carriage return in place. A newline at the very end adds no empty line.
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
  const alignmentLayout::record* layout = nullptr;  // null for NEXUS
};

// Takes a zero-based index into the residues and prints it one-based, so index 4 is shown as
// column 5. The line number is available only for rows that have a layout record.
std::string placeOf(const std::string& source, const rowSource& row, std::size_t column) {
  const std::string at = "the sequence " + row.name + ", column " + std::to_string(column + 1);
  if (row.layout == nullptr) return source + ", " + at;
  return source + ", line " + std::to_string(row.layout->lineOf(column)) + " (" + at + ")";
}

// A character as a message shows it: quoted, or named when it does not show.
std::string shown(char c) {
  // Has to precede the isprint test, which rejects a tab and would show it as the byte 0x09.
  if (c == '\t') return "a tab";
  if (std::isprint(static_cast<unsigned char>(c)) == 0) {
    static const char* const hex = "0123456789ABCDEF";
    const unsigned byte = static_cast<unsigned char>(c);
    // The two hex digits are the quotient and remainder by 16: byte 27 gives 1 and 11, shown as
    // 0x1B.
    return std::string("the byte 0x") + hex[byte / 16] + hex[byte % 16];
  }
  return std::string("\"") + c + "\"";
}

// Asks the alphabet itself by attempting the conversion and takes fatalError as a no, so no second
// list of valid characters has to be kept in step. Other exceptions pass through.
bool accepts(const alphabet& alph, const std::string& text, std::size_t pos) {
  try {
    alph.fromChar(text, static_cast<int>(pos));
    return true;
  } catch (const fatalError&) {
    return false;
  }
}

// Strips newlines at both ends and keeps those in between: in "\n\nbad\n" first is 2 and last is
// 4, so 3 characters remain. Text of newlines alone gives an empty string.
std::string withoutBlankLines(const std::string& text) {
  const std::size_t first = text.find_first_not_of('\n');
  const std::size_t last = text.find_last_not_of('\n');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Format is a class with a static read function. A fatalError from it is reported again with the
// source and format name in front, so the user learns which file and which reader were involved.
template <class Format>
sequenceContainer1G readWith(const std::string& text, const alphabet* alph, const std::string& source,
                             alignmentFormat format) {
  std::istringstream in(text);
  try {
    return Format::read(in, alph, source);
  } catch (const fatalError& stop) {
    errorMsg::reportError(std::vector<std::string>{source + ": the " + formatName(format) + " reader refused the file:",
                                                   withoutBlankLines(stop.text())},
                          1);
  }
}

sequenceContainer1G readLineFormat(const std::string& text, const alphabet* alph, const std::string& source,
                                   alignmentFormat format) {
  switch (format) {
    case alignmentFormat::mase: return readWith<maseFormat>(text, alph, source, format);
    case alignmentFormat::clustal: return readWith<clustalFormat>(text, alph, source, format);
    case alignmentFormat::fasta: return readWith<fastaFormat>(text, alph, source, format);
    case alignmentFormat::molphy: return readWith<molphyFormat>(text, alph, source, format);
    // PHYLIP shares the default branch, so NEXUS must not be passed in; readText builds that
    // container itself.
    default: return readWith<phylipFormat>(text, alph, source, format);
  }
}

}  // namespace

alignmentInput::result alignmentInput::read(const std::string& path, alignmentFormat format, residueType type) {
  std::ifstream in(path, std::ios::binary);
  if (!in) errorMsg::reportError("could not open the alignment file " + path, 1);
  std::string text;
  const boundedLineReader::limits bounds{boundedLineReader::LONG_LINE};
  const boundedLineReader::outcome read = boundedLineReader::readText(in, text, bounds);
  // Reaching a limit stops the program here, so readText does not work on a truncated text.
  if (read.reason != boundedLineReader::stop::none) {
    errorMsg::reportError(
        path + ": " + boundedLineReader::describe(read, bounds) + ", more than an alignment file holds", 1);
  }
  return readText(text, path, format, type);
}

alignmentInput::result alignmentInput::readText(const std::string& text, const std::string& source,
                                                alignmentFormat format, residueType type) {
  result out;
  const std::vector<std::string> lines = splitLines(text);
  // Detection runs only when asked for; a format named by the caller is used even if the content
  // resembles another.
  out.format = format == alignmentFormat::automatic ? formatDetector::detect(lines, source) : format;

  // The rows as the file gives them.
  std::vector<rowSource> rows;
  nexusFormat::matrix nexus;
  // Declared outside the branch below because the rows hold pointers to its records, which later
  // messages still follow.
  std::unique_ptr<alignmentLayout> layout;
  residueType declared = residueType::automatic;
  if (out.format == alignmentFormat::nexus) {
    nexus = nexusFormat::parse(text, source);
    for (std::size_t i = 0; i < nexus.names.size(); ++i) rows.push_back({nexus.names[i], nexus.rows[i], nullptr});
    // Every declared type other than amino counts as nucleotide, RNA included, which is why the
    // rna flag is stored separately. After this, declared is no longer automatic, and the choice
    // of type below relies on that.
    declared = nexus.type == nexusFormat::declaredType::amino ? residueType::amino : residueType::nucleotide;
    out.rna = nexus.type == nexusFormat::declaredType::rna;
  } else {
    layout = std::make_unique<alignmentLayout>(out.format, lines);
    // The records are used only once the layout fits. A problem line of 0 means that no single
    // line is to blame, and the message then leaves the line out.
    if (!layout->fits()) {
      errorMsg::reportError(source +
                                (layout->problemLine() > 0 ? ", line " + std::to_string(layout->problemLine()) : "") +
                                ": " + layout->problem() + " (reading " + formatName(out.format) + ")",
                            1);
    }
    for (const alignmentLayout::record& rec : layout->records()) rows.push_back({rec.name, rec.residues, &rec});
  }

  // Names: no control characters (a NUL byte, an escape, ...).
  for (const rowSource& row : rows) {
    const std::size_t at = inputText::firstControl(row.name);
    if (at == std::string::npos) continue;
    const std::string line = row.layout == nullptr ? std::string() : ", line " + std::to_string(row.layout->nameLine);
    errorMsg::reportError(source + line + ": the sequence name \"" + row.name + "\" holds the control character " +
                              inputText::escaped(row.name.substr(at, 1)) + "; a name must not hold control characters",
                          1);
  }

  // The type: given, declared by NEXUS, or told by the residues.
  if (declared != residueType::automatic) {
    // An automatic request agrees with any declaration; only an explicit request for the other
    // type is a conflict.
    if (type != residueType::automatic && type != declared) {
      errorMsg::reportError(source + ": the NEXUS matrix declares " + residueTypeName(declared) + " data but " +
                                residueTypeName(type) + " was asked for",
                            1);
    }
    out.type = declared;
  } else if (type != residueType::automatic) {
    out.type = type;
  } else {
    std::vector<std::string> residues;
    for (const rowSource& row : rows) residues.push_back(row.residues);
    const dataTypeDetector::verdict verdict = dataTypeDetector::detect(residues);
    // A verdict that is still automatic means detection could not decide. A negative row then says
    // that no particular residue is responsible, so the message names the source alone.
    if (verdict.type == residueType::automatic) {
      const std::string where =
          verdict.row >= 0 ? placeOf(source, rows[static_cast<std::size_t>(verdict.row)], verdict.column) : source;
      errorMsg::reportError(
          where + ": cannot tell nucleotides from amino acids: " + verdict.problem + "; give the sequence type", 1);
    }
    out.type = verdict.type;
    out.rna = verdict.rna;
  }
  // The result owns the alphabet; the readers and sequences below are handed only a raw pointer to
  // it, so it must exist before the container is filled.
  if (out.type == residueType::amino) {
    out.alph = std::make_unique<amino>();
  } else {
    out.alph = std::make_unique<nucleotide>();
  }

  // Every residue must be a code of the alphabet.
  for (const rowSource& row : rows) {
    // Running this before the format reader lets the message give the exact position of the first
    // refused character.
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
    // For a repeated name emplace leaves the first entry in place, so with rows A, B, A the third
    // insertion fails and it->second still points to the first A. The stored addresses stay valid
    // because rows no longer grows.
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

  if (out.format == alignmentFormat::nexus) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The loop index becomes the sequence id, numbering the sequences from 0 in file order.
      out.container.add(sequence(rows[i].residues, rows[i].name, "", static_cast<int>(i), out.alph.get()));
    }
  } else {
    // The format's reader parses the original text a second time; the rows extracted above served
    // only the checks and their messages.
    out.container = readLineFormat(text, out.alph.get(), source, out.format);
  }

  const int length = out.container.seqLen();
  // Records zero-based column indices in ascending order. For the rows "A-C", "G-T" and "A-C" only
  // index 1 is stored; a single code other than gapCode is enough to leave a column out.
  for (int col = 0; col < length; ++col) {
    bool allGaps = true;
    for (const sequence& seq : out.container) {
      if (seq[col] != alphabet::gapCode) {
        allGaps = false;
        break;
      }
    }
    if (allGaps) out.allGapColumns.push_back(col);
  }
  return out;
}
