#pragma once
// Where the running program lies, for the files kept beside it (the settings database,
// message catalogues).

#include <string>

namespace brivell {

// The folder of the running executable (/proc/self/exe), without a trailing slash; the
// current folder when the link cannot be read.
std::string ProgramFolder();

}  // namespace brivell
