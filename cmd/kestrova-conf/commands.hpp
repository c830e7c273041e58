// The commands of kestrova-conf beyond check, show and schema, and what they
// share with main.cpp: the exit statuses and the help and usage texts, which
// main.cpp prints from its table of commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/pkg/kestrovaconf/key_paths.hpp"

namespace kestrova_conf {

// Exit statuses: the file is fine, it has problems, the command could not run.
inline constexpr int kFine = 0;
inline constexpr int kProblems = 1;
inline constexpr int kCannotRun = 2;

// Each takes the command's own argument vector (argv[0] "kestrova-conf NAME")
// and returns the exit status.
int GetCommand(int argc, char** argv);
int KeysCommand(int argc, char** argv);
int ExplainCommand(int argc, char** argv);
int DiffCommand(int argc, char** argv);
int SetCommand(int argc, char** argv);
int UnsetCommand(int argc, char** argv);
int EditCommand(int argc, char** argv);

// In main.cpp: the help of command `name` on standard output (exit 0), and a
// usage error on standard error with the hint to --help (exit 2).
int PrintCommandHelp(std::string_view name);
int PrintUsageError(std::string_view message);

// The key path `text` names, or, after saying why on standard error,
// nullopt.
std::optional<kestrovaconf::KeyPath> KeyOperand(std::string_view text);

// Writes `text` whole to descriptor `fd`; a failure on standard output makes
// the program exit 2 once the command is done.
void WriteText(int fd, std::string_view text);
// "kestrova-conf NAME: MESSAGE" on standard error, shown escaped for a
// terminal; returns `status`.
int Fail(int status, std::string_view message);

}  // namespace kestrova_conf
