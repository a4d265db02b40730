// A loopback port for a test's own listener (a server, a spooler, a browser
// driver), and one nothing listens on.
#pragma once

namespace testsupport {

// A port no socket is bound to now, below the range the kernel gives to
// outgoing connections, so that the many connections of tests running side
// by side cannot take it before the listener binds it.
unsigned short free_port();

}  // namespace testsupport
