// The peak memory of one program: runs COMMAND with this program's standard
// streams and writes its largest resident set (kilobytes) and its exit status
// to OUT.
//   peak-of OUT COMMAND [ARG ...]
// A child's peak includes what its parent had resident when it forked, so a
// benchmark measures through this small static program, not from its own
// larger process.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak-of OUT COMMAND [ARG ...]\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 1;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%ld %d\n", usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return std::fclose(out) == 0 ? 0 : 1;
}
