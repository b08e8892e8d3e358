//===- BatchInputs.cpp - The programs a batch runs -------------------------===//
#include "zorv/Batch/BatchInputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zorv::batch {

namespace fs = std::filesystem;

namespace {

// Looks at the last path component alone, and is asked about the entries found, not about the
// argument. A hidden directory named on the command line is therefore still searched.
bool isHidden(const fs::path &path) {
  std::string name = path.filename().string();
  return !name.empty() && name[0] == '.';
}

// Appends the `.zorv` files below `directory`; returns false with `problem`
// set when the directory cannot be read.
bool collectDirectory(const fs::path &directory, std::vector<std::string> &files,
                      std::string &problem) {
  std::error_code error;
  fs::recursive_directory_iterator it(
      directory, fs::directory_options::none, error);
  std::vector<std::string> found;
  for (fs::recursive_directory_iterator end; !error && it != end;
       it.increment(error)) {
    const fs::directory_entry &entry = *it;
    if (isHidden(entry.path())) {
      // Without disabling the pending recursion, the next increment would descend into the hidden
      // directory and collect its files. `error` also ends the loop, so the outcome of this type
      // query is dropped.
      if (entry.is_directory(error))
        it.disable_recursion_pending();
      error.clear();
      continue;
    }
    // A failed type query has its own error code: it skips this entry instead of ending the whole
    // walk.
    std::error_code typeError;
    if (entry.path().extension() == ".zorv" && entry.is_regular_file(typeError))
      found.push_back(entry.path().string());
  }
  if (error) {
    problem = error.message();
    return false;
  }
  // Sorting a local list first keeps earlier arguments' files in place, and a walk that failed
  // halfway adds nothing.
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
  if (found.empty()) {
    problem = "no .zorv files in the directory";
    return false;
  }
  return true;
}

} // namespace

BatchInputs collectBatchInputs(const std::vector<std::string> &arguments) {
  BatchInputs inputs;
  for (const std::string &argument : arguments) {
    std::error_code error;
    if (!fs::is_directory(argument, error)) {
      inputs.files.push_back(argument);
      continue;
    }
    std::string problem;
    if (!collectDirectory(argument, inputs.files, problem))
      inputs.problems.push_back(argument + ": " + problem);
  }
  return inputs;
}

} // namespace zorv::batch
