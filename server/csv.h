// CSV files (RFC 4180) of the learner commands and the trainer's export,
// read and written with libcsv.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace server {

class CsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using CsvRecord = std::vector<std::string>;

// Every record of the text; blank lines are no records. Throws CsvError for
// text that is no CSV (a quote left open).
std::vector<CsvRecord> read_csv(std::string_view text);

// One record as a CSV line (CR LF at its end). A field that a spreadsheet
// would take for a formula (it starts with =, +, -, @, a tab or a carriage
// return) gets a ' in front, so that opening the file runs nothing.
std::string csv_line(const CsvRecord& fields);

}  // namespace server
