// What telling a learning record store costs the server, as rows of the
// benchmark table, on an SQLite database on the disk of the temporary folder:
//   outbox-figures BIN_DIR BENCH_DIR COURSES_DIR
// - a learner's place recorded with the statements of what changed (a step
//   reached and an answer typed), in one transaction, against the place
//   recorded alone as a server without a store records it;
// - a message sent through the outbox to a receiver that takes it at once
//   (claimed, given to the sender, marked sent), against the message written,
//   and the same while thousands of others wait (a store that was down).
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>

#include "bench/figures/measure.h"
#include "server/app.h"
#include "server/database.h"
#include "server/outbox.h"
#include "server/xapi_recorder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int records = 200;
constexpr int messages = 500;
constexpr int rounds = 5;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Learner {
  std::int64_t id = 0;
  server::Course course;
  server::Progress progress;
};

Learner new_learner(server::Database& db, const std::string& name) {
  db.query("INSERT INTO learner (name, password_hash, created) VALUES (?, 'x', 0)", {name});
  Learner learner;
  learner.id =
      server::as_int(db.query("SELECT id FROM learner WHERE name = ?", {name}).at(0).at(0));
  learner.course.name = "demo";
  learner.course.title = "Demo";
  learner.progress = server::progress_in(db, learner.id, learner.course);
  learner.progress.steps = records;
  return learner;
}

}  // namespace

int main(int argc, char** /*argv*/) {
  if (argc < 4) {
    std::cerr << "usage: outbox-figures BIN_DIR BENCH_DIR COURSES_DIR\n";
    return 2;
  }
  try {
    const figures::Scratch scratch("outbox-figures");
    server::Database db(scratch.disk() / "course.db");
    const server::XapiConfig lrs{"http://lrs.example/xapi/", "", "", {}};
    int learners = 0;

    const auto with_statements = [&] {
      Learner learner = new_learner(db, "with" + std::to_string(++learners));
      const auto start = Clock::now();
      for (int i = 1; i <= records; ++i) {
        learner.progress.step_number = i;
        const server::xapi::Place place{
            std::to_string(i), "", {{"saved_answer[1]", "answer " + std::to_string(i)}}};
        db.transaction([&] {
          server::save_progress_in(db, learner.id, learner.progress);
          server::xapi::record(db, lrs, "https://course.example", learner.id, "ann", learner.course,
                               learner.progress, place);
        });
      }
      figures::Outcome outcome;
      outcome.wall_ms = ms_since(start) / records;
      return outcome;
    };
    const auto alone = [&] {
      Learner learner = new_learner(db, "alone" + std::to_string(++learners));
      const auto start = Clock::now();
      for (int i = 1; i <= records; ++i) {
        learner.progress.step_number = i;
        server::save_progress_in(db, learner.id, learner.progress);
      }
      figures::Outcome outcome;
      outcome.wall_ms = ms_since(start) / records;
      return outcome;
    };
    const figures::Paired recorded = figures::paired(with_statements, alone, rounds, figures::wall);
    figures::row(
        "server, a learner's place recorded with its xAPI statements (a step and an "
        "answer: 2 statements), per record",
        figures::fixed(recorded.a, 3) + " ms",
        figures::fixed(recorded.b, 3) + " ms (the place alone)",
        figures::fixed(recorded.ratio, 2) + "x", "a few times the place alone");

    int batch = 0;
    // The messages sent, on a database of their own: `waiting` holds other
    // messages that wait meanwhile (of a kind no sender takes), as a store
    // that was down leaves them.
    const auto delivered_with = [&](server::Database& target, const std::filesystem::path& file) {
      const std::string stream = "stream " + std::to_string(++batch);
      for (int i = 0; i < messages; ++i)
        server::enqueue(target, "bench", "receiver", "{\"n\":" + std::to_string(i) + "}", stream);
      std::mutex lock;
      std::condition_variable done;
      int taken = 0;
      server::OutboxSettings settings;
      settings.poll = std::chrono::milliseconds(5);
      server::Outbox outbox(file, "bench", settings);
      outbox.add_sender("bench", [&](const server::OutboxMessage&) {
        const std::lock_guard hold(lock);
        ++taken;
        done.notify_all();
        return server::Delivery{};
      });
      const auto start = Clock::now();
      outbox.start();
      {
        std::unique_lock hold(lock);
        done.wait(hold, [&] { return taken >= messages; });
      }
      figures::Outcome outcome;
      outcome.wall_ms = ms_since(start) / messages;
      return outcome;
    };
    const auto clean_file = scratch.disk() / "clean.db";
    server::Database clean(clean_file);
    const auto waiting_file = scratch.disk() / "waiting.db";
    server::Database waiting(waiting_file);
    constexpr int backlog = 5000;
    waiting.transaction([&] {
      for (int i = 0; i < backlog; ++i)
        server::enqueue(waiting, "later", "receiver", "{}", "waiting " + std::to_string(i % 500));
    });
    const auto delivered = [&] { return delivered_with(clean, clean_file); };
    const auto delivered_behind = [&] { return delivered_with(waiting, waiting_file); };
    const auto written = [&] {
      const std::string stream = "written " + std::to_string(++batch);
      const auto start = Clock::now();
      for (int i = 0; i < messages; ++i)
        server::enqueue(db, "none", "receiver", "{\"n\":" + std::to_string(i) + "}", stream);
      figures::Outcome outcome;
      outcome.wall_ms = ms_since(start) / messages;
      return outcome;
    };
    const figures::Paired sent = figures::paired(delivered, written, rounds, figures::wall);
    figures::row(
        "server, a message sent through the outbox to a receiver that takes it at once "
        "(one stream), per message",
        figures::fixed(sent.a, 3) + " ms", figures::fixed(sent.b, 3) + " ms (the message written)",
        figures::fixed(sent.ratio, 2) + "x", "a few times the message written");
    const figures::Paired behind =
        figures::paired(delivered_behind, delivered, rounds, figures::wall);
    figures::row("server, a message sent through the outbox while " + std::to_string(backlog) +
                     " others of 500 streams wait, per message",
                 figures::fixed(behind.a, 3) + " ms",
                 figures::fixed(behind.b, 3) + " ms (none waiting)",
                 figures::fixed(behind.ratio, 2) + "x", "");
  } catch (const std::exception& problem) {
    std::cerr << "outbox-figures: " << problem.what() << '\n';
    return 1;
  }
  return 0;
}
