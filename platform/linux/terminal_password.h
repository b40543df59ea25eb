#pragma once

// Password prompts in terminals. A terminal cannot say that its line is a
// password, but the program reading it turns echo off while it reads the line
// whole (getpass, sudo, ssh, passwd, read -s). A shell's line editor and
// full-screen programs (vim, less) turn echo off too, but read key by key, and
// what they show is what the user types: they are no prompt. The terminal
// window's process holds only the master side of its pseudo-terminals; the
// slave of each one is the standard input of a child (a tab's shell).

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

namespace koravel {

// Whether a pseudo-terminal with these settings reads a password: echo off
// while lines are read whole.
bool readsPassword(const termios& settings);

// The children of `pid`, from its threads' children files where the kernel has
// them, else from every process's stat file under `proc` (the /proc file
// system). Empty when it has none or is gone.
std::vector<pid_t> childProcesses(pid_t pid, const std::string& proc = "/proc");

// Whether the pseudo-terminal on a child's standard input reads a password, for
// any child of `pid` (a window with tabs may hide the one that does). False
// when none does, and for a child whose standard input cannot be looked at.
bool terminalReadsPassword(pid_t pid, const std::string& proc = "/proc");

}  // namespace koravel
