/* The reference for a key's way through a pseudo-terminal: a program that
   writes back each byte it reads, in raw mode, as fast as a terminal program
   can. */
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios raw;
  if (tcgetattr(STDIN_FILENO, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  char byte = 0;
  while (read(STDIN_FILENO, &byte, 1) == 1) {
    if (byte == 4) break; /* ^D ends it */
    if (write(STDOUT_FILENO, &byte, 1) != 1) break;
  }
  return 0;
}
