#include "server/session_keeper.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/session.h"

namespace server {

namespace {

std::pair<std::int64_t, std::string> held_key(const CourseKey& key) {
  return {key.learner_id, key.course};
}

std::optional<std::string> read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in.good() && !in.eof()) return std::nullopt;
  return bytes.str();
}

// Replaces `file` by `bytes` as a session is replaced: a new file beside it,
// flushed, renamed over it, so that a reader finds the old or the new whole.
void replace_whole(const std::filesystem::path& file, const std::string& bytes) {
  std::string temporary = file.string() + ".stored-XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) throw std::runtime_error("cannot write " + file.string());
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool whole = written == bytes.size() && fsync(fd) == 0;
  close(fd);
  if (!whole || std::rename(temporary.c_str(), file.c_str()) != 0) {
    unlink(temporary.c_str());
    throw std::runtime_error("cannot write " + file.string() + " (is the disk full?)");
  }
  const int folder = open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

}  // namespace

SessionKeeper::SessionKeeper(asio::io_context& io, std::unique_ptr<sql::Connection> db,
                             std::function<void(const CourseKey&)> lost, Timing timing)
    : io_(io),
      db_(std::move(db)),
      store_(*db_, new_holder_name(), timing.lease),
      lost_(std::move(lost)),
      timing_(timing),
      renewal_(io) {
  schedule_renewal();
}

SessionKeeper::~SessionKeeper() {
  finish();
}

void SessionKeeper::finish() {
  if (finished_) return;
  finished_ = true;
  renewal_.cancel();
  thread_.join();
}

void SessionKeeper::take(const CourseKey& key, const std::filesystem::path& session,
                         std::function<void(bool)> ready) {
  const LeaseClock give_up = lease_now() + timing_.lease.count() + 2 * timing_.retry.count();
  asio::post(thread_, [this, key, session, ready = std::move(ready), give_up]() mutable {
    try_take(key, session, std::move(ready), give_up);
  });
}

void SessionKeeper::try_take(const CourseKey& key, const std::filesystem::path& session,
                             std::function<void(bool)> ready, LeaseClock give_up) {
  std::optional<StoredSession> taken;
  try {
    taken = store_.take(key, lease_now());
  } catch (const std::exception& problem) {
    std::cerr << "course serve: cannot take learner " << key.learner_id << "'s course "
              << key.course << " on: " << problem.what() << '\n';
  }
  if (taken) {
    bool usable = true;
    // The stored save is the learner's place, wherever it was made; the file
    // here may be older or missing. A save of another session (the course
    // was started again since) is not this session's place.
    if (taken->generation > 0 && taken->session_id == session.stem().string()) {
      try {
        platform::decode_session(taken->bytes, "the stored session");
        if (read_whole(session) != taken->bytes) replace_whole(session, taken->bytes);
      } catch (const std::exception& problem) {
        // A stored copy that does not read replaces nothing: the course goes
        // on from the file here, as it is.
        std::cerr << "course serve: learner " << key.learner_id << "'s stored session of "
                  << key.course << " is not used: " << problem.what() << '\n';
      }
    }
    if (usable) {
      held_[held_key(key)] = taken->generation;
    } else {
      store_.release(key);
    }
    asio::post(io_, [ready = std::move(ready), usable] { ready(usable); });
    return;
  }
  if (lease_now() >= give_up) {
    asio::post(io_, [ready = std::move(ready)] { ready(false); });
    return;
  }
  // Another server holds it: try again once it may have expired.
  auto timer = std::make_shared<asio::steady_timer>(io_, timing_.retry);
  timer->async_wait([this, timer, key, session, ready = std::move(ready),
                     give_up](const boost::system::error_code& error) mutable {
    if (error || finished_) return;
    asio::post(thread_, [this, key, session, ready = std::move(ready), give_up]() mutable {
      try_take(key, session, std::move(ready), give_up);
    });
  });
}

void SessionKeeper::saved(const CourseKey& key, const std::filesystem::path& session) {
  asio::post(thread_, [this, key, session] { store(key, session); });
}

void SessionKeeper::stopped(const CourseKey& key, const std::filesystem::path& session) {
  asio::post(thread_, [this, key, session] {
    if (!held_.contains(held_key(key))) return;
    store(key, session);
    try {
      store_.release(key);
    } catch (const std::exception& problem) {
      // The lease runs out by itself.
      std::cerr << "course serve: " << problem.what() << '\n';
    }
    held_.erase(held_key(key));
  });
}

bool SessionKeeper::store(const CourseKey& key, const std::filesystem::path& session) {
  const auto held = held_.find(held_key(key));
  if (held == held_.end()) return false;
  const std::optional<std::string> bytes = read_whole(session);
  if (!bytes || bytes->empty()) return false;
  // A file whose last save does not read is not stored: the copy kept is the
  // last good one.
  try {
    platform::decode_session(*bytes, session.string());
  } catch (const std::exception& problem) {
    std::cerr << "course serve: learner " << key.learner_id << "'s session of " << key.course
              << " not stored: " << problem.what() << '\n';
    return false;
  }
  try {
    const auto generation =
        store_.save(key, held->second, session.stem().string(), *bytes, lease_now());
    if (generation) {
      held->second = *generation;
      return true;
    }
    held_.erase(held);
    asio::post(io_, [this, key] { lose(key); });
    return false;
  } catch (const std::exception& problem) {
    // The database cannot be reached: the save is tried again (with the
    // file as it is then) until it gets there or the lease is gone.
    std::cerr << "course serve: learner " << key.learner_id << "'s session of " << key.course
              << " not stored yet: " << problem.what() << '\n';
    auto timer = std::make_shared<asio::steady_timer>(io_, timing_.renew);
    timer->async_wait([this, timer, key, session](const boost::system::error_code& error) {
      if (error || finished_) return;
      saved(key, session);
    });
    return false;
  }
}

void SessionKeeper::schedule_renewal() {
  renewal_.expires_after(timing_.renew);
  renewal_.async_wait([this](const boost::system::error_code& error) {
    if (error || finished_) return;
    // One renewal at a time: with many sessions held a renewal may take
    // longer than the interval, and renewals piled up behind each other
    // would hold every save and stop back by more and more.
    if (!renewing_.exchange(true))
      asio::post(thread_, [this] {
        renew();
        renewing_ = false;
      });
    schedule_renewal();
  });
}

void SessionKeeper::renew() {
  if (held_.empty()) return;
  std::vector<CourseKey> still;
  try {
    still = store_.renew(lease_now());
  } catch (const std::exception& problem) {
    std::cerr << "course serve: leases not renewed: " << problem.what() << '\n';
    return;
  }
  std::set<std::pair<std::int64_t, std::string>> kept;
  for (const CourseKey& key : still) kept.insert(held_key(key));
  for (auto it = held_.begin(); it != held_.end();) {
    if (kept.contains(it->first)) {
      ++it;
      continue;
    }
    const CourseKey key{it->first.first, it->first.second};
    it = held_.erase(it);
    asio::post(io_, [this, key] { lose(key); });
  }
}

void SessionKeeper::lose(const CourseKey& key) {
  std::cerr << "course serve: learner " << key.learner_id << "'s course " << key.course
            << " went on at another server; it ends here\n";
  if (lost_) lost_(key);
}

}  // namespace server
