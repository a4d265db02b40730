// A session for one run of picture-response: a lesson text, the speaker
// pictures in the scratch folder, and readers for the screen it leaves.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/course.h"
#include "testsupport/pictures.h"

namespace picture_response::testing {

// The picture files of the tests: width x height pixels of one colour.
using testsupport::picture_file;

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
  int pixel(int x, int y) const { return testsupport::pixel(shown_, x, y) - '0'; }
  // The colour digit of the text printed at (row, column), from 1.
  int text_colour(int row, int column) const {
    return testsupport::text_colour(shown_, row, column) - '0';
  }
  // `length` characters of a screen row from a column, one UTF-8 character a cell.
  std::string text(int row, int column, int length) const {
    return testsupport::utf8_cells(shown_, row, column, length);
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
