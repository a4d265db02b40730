// What the server tells the learning record store of a learner's course:
// each time the server records the learner's place, the statements of what
// changed since the last time (the course run begun, answers typed, a step
// reached, the course finished, passed or failed) go into the outbox in the
// same transaction as the place, with what was told kept beside them, so
// that each is made once.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "server/app.h"
#include "server/database.h"
#include "server/state.h"

namespace frame {
class Block;
}

namespace server::xapi {

// The texts the learner typed, as the session holds them: the scenario
// cells the course's questions fill, the saved answers and the answer
// lines, by cell name; empty ones left out.
using Answers = std::map<std::string, std::string>;
Answers answers_of(const frame::Block& block, const Course& course);

// Where the learner is in the course, beyond what the progress holds.
struct Place {
  std::string step;        // the step's id, or its number from 1
  std::string step_title;  // what a trainer reads for it
  Answers answers;
};

// The outbox's stream of a learner's statements: they arrive in order.
std::string stream_of(std::int64_t learner_id);

// Puts the statements of what changed into the outbox on `db` (inside the
// caller's transaction); returns how many.
int record(Database& db, const XapiConfig& lrs, const std::string& origin, std::int64_t learner_id,
           const std::string& learner_name, const Course& course, const Progress& progress,
           const Place& place);

}  // namespace server::xapi
