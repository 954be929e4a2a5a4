#ifndef VANTREL_CONTROL_OUTPUTDIRECTORY_H
#define VANTREL_CONTROL_OUTPUTDIRECTORY_H

#include <string>

// Creates parentDir/dirName (createDir) and tells the outcome on standard
// error: "Directory <path> was successfully created", "Directory <path>
// already exists" or "problem creating directory <path>". It never stops the
// program.
void makeOutputDirectory(const std::string& parentDir, const std::string& dirName);

#endif
