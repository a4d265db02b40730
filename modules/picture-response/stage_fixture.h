// A session for one run of picture-response: a lesson text, the speaker
// pictures in the scratch folder, and readers for the screen it leaves.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/course.h"

namespace picture_response::testing {

// A picture file of width x height pixels, all of one colour; with a header
// it is a memory image as saved from the machine.
inline std::string picture_file(int width, int height, int colour, bool header = false) {
  const int row_bytes = (2 * width + 7) / 8;
  const auto byte = static_cast<char>(colour * 0x55);
  std::string bytes;
  if (header) bytes += std::string("\xFD\x00\xB8\x00\x00\x00\x00", 7);
  const int bits = 2 * width;
  bytes += static_cast<char>(bits & 0xFF);
  bytes += static_cast<char>(bits >> 8);
  bytes += static_cast<char>(height & 0xFF);
  bytes += static_cast<char>(height >> 8);
  bytes += std::string(static_cast<std::size_t>(row_bytes * height), byte);
  return bytes;
}

class Stage {
 public:
  // The records of the lesson, read from 1 to the last; `assignments` come
  // after the defaults and override them.
  Stage(const std::vector<std::string>& records, const std::vector<std::string>& assignments)
      : session_(scratch_, testsupport::Lesson{records}, defaults(records.size())) {
    session_.set(assignments);
  }

  const testsupport::Scratch& scratch() const { return scratch_; }
  const testsupport::Session& session() const { return session_; }

  // Writes a picture file NAME.scr into the image folder.
  void picture(const std::string& name, const std::string& bytes) const {
    scratch_.write(name + ".scr", bytes);
  }

  testsupport::SessionRun run(const std::string& keys = "") {
    testsupport::SessionRun result = session_.run("picture-response", keys, {"--stop-at", "done"});
    shown_ = session_.show();
    return result;
  }

  const nlohmann::json& shown() const { return shown_; }

  // Colour 0-3 of the pixel at (x, y).
  int pixel(int x, int y) const {
    return shown_["screen"]["pixels"][y].get<std::string>()[static_cast<std::size_t>(x)] - '0';
  }
  // The colour digit of the text printed at (row, column), from 1.
  int text_colour(int row, int column) const {
    return shown_["screen"]["text_fg"][row - 1]
               .get<std::string>()[static_cast<std::size_t>(column - 1)] -
           '0';
  }
  // `length` characters of a screen row from a column, one UTF-8 character a cell.
  std::string text(int row, int column, int length) const {
    const std::string line = testsupport::screen_row(shown_, row);
    std::vector<std::string> cells;
    for (const char c : line) {
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) cells.emplace_back();
      cells.back() += c;
    }
    std::string out;
    for (int i = column - 1; i < column - 1 + length && i < static_cast<int>(cells.size()); ++i)
      out += cells[static_cast<std::size_t>(i)];
    return out;
  }
  std::string cell(const std::string& name) const { return session_.get(name); }

 private:
  std::vector<std::string> defaults(std::size_t records) const {
    return {"module_arg[1]=1",
            "first_record=1",
            "last_record=" + std::to_string(records),
            "prompt_list[2]=Press SPACE",
            "prompt_index=2",
            "exit_pause_mode=1",
            "image_dir=" + scratch_.dir().string() + "/",
            "next_program=done"};
  }

  testsupport::Scratch scratch_;
  testsupport::Session session_;
  nlohmann::json shown_;
};

// The texts of the trace events of one kind ("tune", "print").
inline std::vector<std::string> event_texts(const std::vector<nlohmann::json>& trace,
                                            std::string_view kind) {
  std::vector<std::string> texts;
  for (const auto& event : testsupport::events(trace, kind))
    texts.push_back(event.value("text", std::string()));
  return texts;
}

}  // namespace picture_response::testing
