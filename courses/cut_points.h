// A course cut short and taken again: the learner's keys typed up to a cut
// point, the run stopped there, and the course taken again with the keys from
// where it comes back, to its end; the outcome compared with the run that
// was never cut. A cut at a wait of the controller's own comes back to the
// same wait (a cut in the scenario questions, to the questions' start); a cut
// inside a lesson program comes back to the program's start, and the keys
// the learner typed in it are typed again.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace cut_points {

// What a learner ends with: what `show --json` gives of the block, the
// screen and the keyboard, the controller's place (the reserved range) and
// the printer's bytes.
struct Outcome {
  int status = -1;
  nlohmann::json cells;
  nlohmann::json screen;
  nlohmann::json keyboard;
  std::string place;
  std::string printed;
  std::string messages;  // stderr of the runs
};

// "" when the two are the same; else what differs.
std::string difference(const Outcome& got, const Outcome& expected);

// Where each key of the straight run went: the program that read it (its
// name and which start of it, from 1) and its place among that start's keys.
struct KeyPlace {
  std::string program;
  int start = 0;
  int offset = 0;
};

class Course {
 public:
  // The course folder and its key script (the notation of --keys-file).
  Course(std::filesystem::path course_dir, const std::filesystem::path& key_file,
         std::filesystem::path scratch);

  // The run never cut; it also finds where each key goes.
  const Outcome& straight();
  std::size_t key_count() const { return keys_.size(); }
  // The keys from `from` up to `to` (the last key when npos), in key notation.
  std::string keys_from(std::size_t from, std::size_t to = std::string::npos) const;
  const std::vector<KeyPlace>& key_places();
  // The key the n-th key of a program's start is (n from 0); -1 when there is none.
  long key_of(const std::string& program, int start, int offset);
  // The key the course comes back to after a cut before key `cut`.
  std::size_t comeback(std::size_t cut);

  // The course cut before key `cut` (the keys run out there), then taken
  // again with the keys from `from` on (up to `to`).
  Outcome cut_and_resume(std::size_t cut, std::size_t from, const std::string& name,
                         std::size_t to = std::string::npos);

  // How many programs the straight run started before the start-th start of
  // `program` (from 1); -1 when there is none.
  long starts_before(const std::string& program, int start);
  std::size_t start_count();
  // What a session and its printer file hold after a run that ended with
  // `status`.
  Outcome outcome_of(const std::filesystem::path& session, const std::filesystem::path& printer,
                     int status, const std::string& messages) const;
  // The course with every key, stopped before its (starts + 1)-th program
  // start (as a kill at that moment leaves it), then taken again with the
  // keys left.
  Outcome stop_and_resume(std::size_t starts, const std::string& name);

 private:
  struct Run {
    int status = -1;
    std::string err;
  };
  Run take(const std::filesystem::path& session, std::size_t from, std::size_t to,
           const std::filesystem::path& printer, const std::filesystem::path& trace,
           const std::vector<std::string>& extra = {}) const;

  std::filesystem::path course_dir_;
  std::filesystem::path scratch_;
  std::vector<std::string> keys_;  // one key a string, in key notation
  bool ran_ = false;
  Outcome straight_;
  std::vector<KeyPlace> places_;
  std::vector<std::string> starts_;  // the programs the straight run started, in order
};

}  // namespace cut_points
