/*
 * Wraps libcsv's callback parser and its field writer. read_csv feeds the whole text to the
 * parser, whose callbacks gather fields into a record and records into a list, both held in one
 * Reading; csv_line turns one record into a quoted line.
 */
#include "server/csv.h"

#include <csv.h>

#include <memory>

namespace server {

namespace {

struct Reading {
  std::vector<CsvRecord> records;
  CsvRecord record;
};

void end_field(void* text, std::size_t size, void* data) {
  auto& record = static_cast<Reading*>(data)->record;
  if (text)
    record.emplace_back(static_cast<const char*>(text), size);
  else
    record.emplace_back();
}

void end_record(int, void* data) {
  auto& reading = *static_cast<Reading*>(data);
  reading.records.push_back(std::move(reading.record));
  reading.record.clear();
}

}  // namespace

std::vector<CsvRecord> read_csv(std::string_view text) {
  csv_parser parser{};
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
    throw CsvError("the CSV reader cannot start");
  const std::unique_ptr<csv_parser, void (*)(csv_parser*)> hold(&parser, csv_free);
  Reading reading;
  // csv_fini ends a last record that has no line break and reports a quote still open; it is
  // skipped if csv_parse stopped early.
  if (csv_parse(&parser, text.data(), text.size(), end_field, end_record, &reading) !=
          text.size() ||
      csv_fini(&parser, end_field, end_record, &reading) != 0)
    throw CsvError(std::string("not a CSV file: ") + csv_strerror(csv_error(&parser)));
  return reading.records;
}

std::string csv_line(const CsvRecord& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string field = fields[i];
    // The field -5 is written as "'-5", and read_csv does not take the ' away again.
    if (!field.empty() &&
        std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos)
      field.insert(0, 1, '\'');
    // Every field quoted: the written form is at most twice the field and
    // its two quotes.
    std::string quoted(field.size() * 2 + 2, '\0');
    // csv_write returns the length of the written form: a"b gets a buffer of 8 and uses 6.
    quoted.resize(csv_write(quoted.data(), quoted.size(), field.data(), field.size()));
    if (i > 0) line += ',';
    line += quoted;
  }
  return line + "\r\n";
}

}  // namespace server
