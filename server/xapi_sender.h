// Sends the outbox's xAPI statements to the learning record store: each one
// put under its own id, so that a statement sent again is the one the store
// already has.
#pragma once

#include <atomic>

#include "server/config.h"
#include "server/outbox.h"

namespace server::xapi {

// The outbox's kind of xAPI statements.
inline constexpr std::string_view kind = "xapi";

// The sender of the statements to the store `lrs` names. A store that
// cannot be reached, is busy or refuses the credentials is tried again
// later; a statement the store finds invalid is refused. A try in progress
// is given up (to be made again later) once `stopping` holds.
OutboxSender lrs_sender(const XapiConfig& lrs, const std::atomic<bool>& stopping);

}  // namespace server::xapi
