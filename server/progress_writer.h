// The progress of learners' courses, written to the database by a thread of
// its own on a connection of its own, so that the thread that carries keys
// and screens never waits for the database. Each write reads the learner's
// session as it is then; writes are made in the order they were asked for,
// and one that fails (a database locked by another process, a full disk) is
// tried again until it succeeds: nothing is lost, nothing is overtaken.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "server/app.h"
#include "server/database.h"
#include "server/outbox.h"

namespace server {

class ProgressWriter {
 public:
  // `outbox`, when given, is woken when a record adds statements to it.
  explicit ProgressWriter(App& app, Outbox* outbox = nullptr);
  // Writes what is still waiting (for a few seconds at most), then ends.
  ~ProgressWriter();
  ProgressWriter(const ProgressWriter&) = delete;
  ProgressWriter& operator=(const ProgressWriter&) = delete;

  // Records the learner's place from their session; `problem`, when given,
  // is why the course stopped ("" when it starts again). `written`, when
  // given, is called (on the writer's thread) once the record is written.
  void record(std::int64_t learner_id, std::string course,
              std::optional<std::string> problem = std::nullopt,
              std::function<void()> written = {});
  // Adds the seconds a page showed the course to the learner's time in it,
  // in order with the records.
  void add_time(std::int64_t learner_id, std::string course, std::int64_t seconds);

 private:
  struct Write {
    std::int64_t learner_id = 0;
    std::string course;
    std::optional<std::string> problem;
    std::function<void()> written;
    std::int64_t seconds = 0;  // a write of the time spent only, when above 0
    bool same(const Write& other) const {
      return !written && !other.written && seconds == 0 && other.seconds == 0 &&
             learner_id == other.learner_id && course == other.course && problem == other.problem;
    }
  };
  void run();
  void write(const Write& item);

  App& app_;
  Outbox* outbox_ = nullptr;
  Database db_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Write> waiting_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace server
