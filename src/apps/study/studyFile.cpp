#include "apps/study/studyFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/errorMsg.h"

void writeStudyFile(const std::string& folder, const std::string& name, const std::string& text) {
  const std::filesystem::path target = std::filesystem::path(folder) / name;
  const std::filesystem::path part = std::filesystem::path(folder) / ("." + name + ".part");
  {
    std::ofstream out(part, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) errorMsg::reportError("Could not open the file " + part.string() + " for writing", 1);
    out << text;
    out.flush();
    if (!out) errorMsg::reportError("Could not write the file " + part.string(), 1);
    out.close();
    if (out.fail()) errorMsg::reportError("Could not write the file " + part.string(), 1);
  }
  std::error_code error;
  std::filesystem::rename(part, target, error);
  if (error)
    errorMsg::reportError("Could not rename " + part.string() + " to " + target.string() + ": " + error.message(), 1);
}
