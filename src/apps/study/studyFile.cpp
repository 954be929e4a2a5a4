/*
 * Streams the text into an outputFile, which holds the messages for a failed open and a failed
 * write; commit comes last because it puts the file in place.
 */
#include "apps/study/studyFile.h"

#include <filesystem>

#include "common/outputFile.h"

void writeStudyFile(const std::string& folder, const std::string& name, const std::string& text) {
  const std::string target = (std::filesystem::path(folder) / name).string();
  outputFile out(target, "Could not open the file " + outputFile::temporaryName(target) + " for writing",
                 "Could not write the file " + target);
  out.stream() << text;
  out.commit();
}
