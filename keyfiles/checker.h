// Checks every invariant of a data file's free chain and of an index
// file's tree, for tests (also other layers' concurrency tests) and tools.
// The checks read the files directly and never raise the fatal error
// report; a damaged file is described in `problem`.
#pragma once

#include <string>

#include "keyfiles/index_file.h"

namespace keyfiles {

// A closed data file: size a whole number of records, RecSize as given,
// free chain within the file, without a loop, as long as FreeCount.
bool CheckDataFile(const std::string& path, int recLen, std::string* problem);

// A closed index file: everything CheckDataFile checks, plus: keys in
// order (no equal entries; with dups ordered by DataRef), every page but
// the root 11..22 items, the root 1..22, all leaves at one depth, leaf
// references 0 and inner references nonzero, every page reachable once,
// and every record either a page of the tree or on the free chain.
bool CheckIndex(const std::string& indexPath, int keyLen, bool dups, std::string* problem);

// The same checks on an open index, seeing its changed pages in the page
// stack and its header in the handle. Does not change the page stack.
bool CheckOpenIndex(IndexFile& index, std::string* problem);
// The free chain of an open data file against its handle.
bool CheckOpenDataFile(DataFile& file, std::string* problem);

}  // namespace keyfiles
