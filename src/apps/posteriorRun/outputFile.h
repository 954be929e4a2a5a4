#ifndef VANTREL_APPS_OUTPUTFILE_H
#define VANTREL_APPS_OUTPUTFILE_H

#include <fstream>
#include <string>

// An output file that looks finished only when it is: it is written under a
// temporary name beside its own ("NAME.partial") and renamed to NAME by
// commit(). An object destroyed before commit() removes what it wrote, so a
// stop leaves no half-written file under the final name.
class outputFile {
public:
  explicit outputFile(std::string path);
  ~outputFile();
  outputFile(const outputFile&) = delete;
  outputFile& operator=(const outputFile&) = delete;

  std::ostream& stream() { return _out; }
  const std::string& path() const { return _path; }
  const std::string& temporaryPath() const { return _temporary; }
  // Closes the file and gives it its name; a write or rename that fails
  // stops the program with a message naming the file.
  void commit();

  static std::string temporaryName(const std::string& path) { return path + ".partial"; }

private:
  std::string _path;
  std::string _temporary;
  std::ofstream _out;
  bool _committed = false;
};

#endif
