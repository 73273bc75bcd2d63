// The small FITS binary tables that plate solving exchanges with astrometry.net's
// engine: the star list handed to it and the tables of matched stars it writes.
//
// Invariants:
// - A table file is an empty primary unit followed by one BINTABLE extension;
//   written tables hold only 64-bit real columns, big-endian, rows one after the
//   other and zero fill to the next 2880-byte boundary, as the FITS standard lays
//   them out.
// - Reading takes the first extension only, and only scalar numeric columns (a
//   repeat count of 1 and type D, E, J, I, K or B); others can be asked for by name
//   but are not found.  Sizes that the file can't hold are refused before
//   anything is allocated for the rows.
#pragma once

#include <string>
#include <vector>

namespace quillet {

struct TableColumn {
  std::string name;
  std::vector<double> values;  // one per row
};

// Writes the columns (all of the same length) as a table file at `path`.  False
// when the file can't be created or written.
bool WriteFITSTable(const char* path, const std::vector<TableColumn>& columns);

// Reads the named columns of the table file at `path` into `columns` (one per
// name, in the order asked).  False when the file can't be read, is not such a
// table, or lacks one of the columns.
bool ReadFITSTable(const char* path, const std::vector<std::string>& names, std::vector<TableColumn>* columns);

}  // namespace quillet
