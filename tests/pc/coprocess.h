// A child process with its standard input and output on pipes, for the
// tests that talk to a real peer program line by line.
#ifndef TESTS_PC_COPROCESS_H_
#define TESTS_PC_COPROCESS_H_

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vexo {
namespace pc_test_coprocess {

// A child process with its standard input and output on pipes.
class Coprocess {
 public:
  explicit Coprocess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<char*> args;
      for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = fdopen(out[0], "r");
  }
  ~Coprocess() {
    CloseInput();
    if (from_child_)
      fclose(from_child_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  bool ok() const { return pid_ > 0 && from_child_; }
  // Lines up to (not including) `marker`; everything when it never comes.
  std::string ReadUntil(const std::string& marker) {
    std::string text;
    char line[4096];
    while (fgets(line, sizeof(line), from_child_)) {
      std::string l(line);
      if (l == marker + "\n")
        break;
      text += l;
    }
    return text;
  }
  void Write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(to_child_, text.data() + done, text.size() - done);
      if (n <= 0)
        break;
      done += static_cast<size_t>(n);
    }
  }
  void CloseInput() {
    if (to_child_ >= 0)
      close(to_child_);
    to_child_ = -1;
  }
  std::string ReadRest() { return ReadUntil("\x01never"); }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  FILE* from_child_ = nullptr;
};

}  // namespace pc_test_coprocess
}  // namespace vexo

#endif  // TESTS_PC_COPROCESS_H_
