#ifndef VANTREL_APPS_STUDY_STUDYFILE_H
#define VANTREL_APPS_STUDY_STUDYFILE_H

#include <string>

// Writes a whole file of a study at once through outputFile: the text goes
// to a temporary file beside it ("<name>.partial"), which is flushed, closed
// and then renamed to its name, so a file of the study is either complete or
// as it was before. A failed write stops the program naming the file.
void writeStudyFile(const std::string& folder, const std::string& name, const std::string& text);

#endif
