// Whether a process or thread is waiting in poll(2), as the kernel shows it,
// for tests that must act only once the code under test waits for a full
// descriptor rather than guess with a sleep.
//
//   while (!test_support::InPoll("/proc/" + std::to_string(pid) + "/syscall")) ...
#pragma once

#include <string>

namespace test_support {

// True while the task whose /proc syscall file is `syscall_file`
// (/proc/<pid>/syscall, /proc/self/task/<tid>/syscall) is blocked in poll(2)
// or ppoll(2); false when it runs, is in another call, or the file cannot be
// read.
[[nodiscard]] bool InPoll(const std::string& syscall_file);

}  // namespace test_support
