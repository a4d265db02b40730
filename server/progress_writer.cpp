#include "server/progress_writer.h"

#include <chrono>
#include <iostream>

#include "platform/session.h"
#include "server/lti_grades.h"
#include "server/progress.h"
#include "server/xapi_recorder.h"

namespace server {

namespace {

constexpr auto retry_after = std::chrono::milliseconds(500);
constexpr auto last_tries = std::chrono::seconds(5);

}  // namespace

ProgressWriter::ProgressWriter(App& app, Outbox* outbox)
    : app_(app), outbox_(outbox), db_(app.database()), thread_([this] { run(); }) {}

ProgressWriter::~ProgressWriter() {
  {
    const std::lock_guard hold(lock_);
    ending_ = true;
  }
  ready_.notify_all();
  thread_.join();
}

void ProgressWriter::record(std::int64_t learner_id, std::string course,
                            std::optional<std::string> problem, std::function<void()> written) {
  {
    const std::lock_guard hold(lock_);
    Write item{learner_id, std::move(course), std::move(problem), std::move(written)};
    // The same write again reads the same session: once is enough.
    if (!waiting_.empty() && waiting_.back().same(item)) return;
    waiting_.push_back(std::move(item));
  }
  ready_.notify_one();
}

void ProgressWriter::add_time(std::int64_t learner_id, std::string course, std::int64_t seconds) {
  if (seconds <= 0) return;
  {
    const std::lock_guard hold(lock_);
    waiting_.push_back(Write{learner_id, std::move(course), std::nullopt, {}, seconds});
  }
  ready_.notify_one();
}

void ProgressWriter::write(const Write& item) {
  if (item.seconds > 0) return add_time_in(db_, item.learner_id, item.course, item.seconds);
  const Course* course = course_named(app_.courses(), item.course);
  if (!course) return;
  // A learner removed meanwhile has no progress to record.
  if (db_.query("SELECT 1 FROM learner WHERE id = ?", {item.learner_id}).empty()) return;
  Progress progress = progress_in(db_, item.learner_id, *course);
  const bool was_finished = progress.finished;
  const Options& options = app_.options();
  xapi::Place place;
  bool read = false;
  try {
    read_progress(app_.session_file(item.learner_id, progress), *course, progress,
                  options.xapi ? &place : nullptr);
    read = true;
  } catch (const platform::SessionError&) {
    // A session that cannot be read (its last save damaged, say): the place
    // stays as last recorded, and why the course stopped is recorded.
    if (!item.problem) throw;
  }
  if (item.problem) progress.problem = *item.problem;
  // The course has just ended: its score for the platform that launched it
  // is recorded with the end, or neither is.
  const bool ended = progress.finished && !was_finished;
  const bool statements_wanted = options.xapi && read;
  if (!ended && !statements_wanted) return save_progress_in(db_, item.learner_id, progress);
  // The statements of what changed are kept with the place they tell of.
  int messages = 0;
  db_.transaction([&] {
    save_progress_in(db_, item.learner_id, progress);
    if (ended) {
      const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
      messages += enqueue_score(db_, item.learner_id, *course, progress, now) ? 1 : 0;
    }
    if (!statements_wanted) return;
    const auto name = db_.query("SELECT name FROM learner WHERE id = ?", {item.learner_id});
    if (name.empty()) return;
    messages += xapi::record(db_, *options.xapi, options.public_origin, item.learner_id,
                             as_text(name.front().at(0)), *course, progress, place);
  });
  if (messages > 0 && outbox_) outbox_->wake();
}

void ProgressWriter::run() {
  std::unique_lock hold(lock_);
  std::optional<std::chrono::steady_clock::time_point> give_up;
  bool told = false;
  for (;;) {
    ready_.wait(hold, [this] { return ending_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    if (ending_ && !give_up) give_up = std::chrono::steady_clock::now() + last_tries;
    const Write item = waiting_.front();
    hold.unlock();
    bool done = false;
    bool written = false;
    try {
      write(item);
      done = written = true;
    } catch (const DatabaseError& problem) {
      if (problem.passing()) {
        // Said once a write, not at every try.
        if (!told)
          std::cerr << "course serve: progress of learner " << item.learner_id << " in "
                    << item.course << " not recorded yet, trying again: " << problem.what() << '\n';
        told = true;
      } else {
        // Trying again would fail again and hold up every write after it.
        std::cerr << "course serve: progress of learner " << item.learner_id << " in "
                  << item.course << " not recorded: " << problem.what() << '\n';
        done = true;
      }
    } catch (const std::exception& problem) {
      // A session that cannot be read (damaged, or not a regular file):
      // trying again would hold up every write after it. The next hand-over
      // reads the session again.
      std::cerr << "course serve: progress of learner " << item.learner_id << " in " << item.course
                << " not recorded: " << problem.what() << '\n';
      done = true;
    }
    if (done && item.written) item.written();
    hold.lock();
    if (done) {
      if (told && written)
        std::cerr << "course serve: progress of learner " << item.learner_id << " in "
                  << item.course << " recorded\n";
      told = false;
      waiting_.pop_front();
      continue;
    }
    if (give_up && std::chrono::steady_clock::now() >= *give_up) {
      std::cerr << "course serve: stopping with " << waiting_.size()
                << " progress records not written; each learner's session keeps its place\n";
      return;
    }
    ready_.wait_for(hold, retry_after, [this, &give_up] { return ending_ && !give_up; });
  }
}

}  // namespace server
