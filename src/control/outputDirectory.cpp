/*
 * Creates one directory through createDir and tells the outcome on standard error. A failure is
 * only reported, so a caller that needs the directory must test for it.
 */
#include "control/outputDirectory.h"

#include <iostream>

#include "common/someUtil.h"

void makeOutputDirectory(const std::string& parentDir, const std::string& dirName) {
  const createdDir made = createDir(parentDir, dirName);
  switch (made.result) {
    case createdDir::CREATED: std::cerr << "Directory " << made.path << " was successfully created" << '\n'; break;
    case createdDir::EXISTED: std::cerr << "Directory " << made.path << " already exists" << '\n'; break;
    case createdDir::FAILED: std::cerr << "problem creating directory " << made.path << '\n'; break;
  }
}
