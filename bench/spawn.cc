// spawn: runs one command with its standard input and output redirected to
// files and prints what the whole process cost:
//   <exit status> <CPU seconds, user + system> <peak RSS in KiB>
//   <user CPU seconds> <system CPU seconds>
//
// usage: spawn IN_FILE OUT_FILE PROGRAM [ARG...]
//
// The measuring script could start the command itself, but the kernel
// counts the memory of the process that forked into the child's peak RSS
// and its pre-exec work into the child's CPU time; started from this small
// static program, both are negligible next to the smallest command measured.

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Exit statuses of spawn itself, apart from the command's.
const int kUsage = 125;      // wrong arguments, or a file could not be opened
const int kExecFailed = 127;  // the command could not be started

double seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: spawn IN_FILE OUT_FILE PROGRAM [ARG...]\n");
    return kUsage;
  }
  const int in = open(argv[1], O_RDONLY);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) {
    perror("spawn: open");
    return kUsage;
  }
  const pid_t pid = vfork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    close(in);
    close(out);
    execve(argv[3], argv + 3, environ);
    _exit(kExecFailed);
  }
  if (pid < 0) {
    perror("spawn: vfork");
    return kUsage;
  }
  int status = 0;
  rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) {
    perror("spawn: wait4");
    return kUsage;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status)
                                     : 128 + WTERMSIG(status);
  const double user = seconds(usage.ru_utime);
  const double sys = seconds(usage.ru_stime);
  printf("%d %.6f %ld %.6f %.6f\n", code, user + sys, usage.ru_maxrss, user,
         sys);
  return 0;
}
