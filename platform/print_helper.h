// The printing helper, `course-print` in the program directory, and how a
// program talks to it. The lesson programs are linked statically and carry no
// spooler or PDF library: for pdf: and lp destinations the printer starts the
// helper (no shell) and hands it the bytes.
//
//   course-print pdf PATH            lay the printed pages out as a PDF at PATH
//   course-print lp NAME text|raw    a spooler job to printer NAME ("" = the
//                                    default printer), sent as UTF-8 text or
//                                    as the code page 437 bytes
//
// Standard input carries the printer operations, each as a frame: a 4-byte
// little-endian length, then that many code page 437 bytes. A frame header
// of length end_of_job_frame (and no bytes) ends the job: only then is the
// document made (a PDF laid out and renamed into place, a spooler job
// submitted). Input that ends without it is a job cut short (the program
// was killed): nothing is made of it. Standard output carries one status
// line when the destination is open and one after each frame, and a last
// one after the job ends: "0" when all went well, or a printer code and the
// reason ("68 no printer \"office\""). After a failure the helper reads
// nothing more and ends.
//
// A PDF's printed bytes are kept in PATH.prn (pdf_bytes_path), which the
// helper makes empty when it opens the destination and lays out at the end
// of the job. A program appends its bytes to that file itself rather than
// sending them as frames: each write fails or succeeds at the operation
// that made it, as a file: printer's does, with no exchange a line; the
// helper takes frames for a PDF too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view print_helper_name = "course-print";
// A frame larger than this is refused by the helper (code 25); the programs
// print a line at a time.
inline constexpr std::uint32_t max_print_frame = 1 << 20;
inline constexpr std::uint32_t end_of_job_frame = 0xFFFFFFFF;

// The 4-byte length in front of a frame's bytes.
inline std::string print_frame_header(std::size_t size) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
  return out;
}

inline std::uint32_t print_frame_size(std::string_view header) {
  std::uint32_t size = 0;
  for (int i = 3; i >= 0; --i)
    size = (size << 8) | static_cast<unsigned char>(header[static_cast<std::size_t>(i)]);
  return size;
}

// Where the helper keeps the printed bytes of a PDF at `pdf`.
inline std::string pdf_bytes_path(std::string_view pdf) {
  return std::string(pdf) + ".prn";
}

struct PrintStatus {
  int code = 0;  // 0, or the printer code of the failure
  std::string reason;
};

// A status line without its line end; nullopt for a line that is none.
inline std::optional<PrintStatus> parse_print_status(std::string_view line) {
  PrintStatus status;
  std::size_t at = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at < 3)
    status.code = status.code * 10 + (line[at++] - '0');
  if (at == 0) return std::nullopt;
  if (at < line.size() && line[at] != ' ') return std::nullopt;
  if (at < line.size()) status.reason = std::string(line.substr(at + 1));
  return status;
}

inline std::string format_print_status(const PrintStatus& status) {
  std::string out = std::to_string(status.code);
  if (!status.reason.empty()) out += " " + status.reason;
  return out + "\n";
}

}  // namespace platform
