#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

// Work a test does in a forked child: limits and rights lowered there never reach the test
// process, and whatever the body does, the child ends in _exit, so the test runner never goes on
// inside it.

// Starts body in a child, which exits 0 when body gives true and 1 when it gives false or
// throws; the child's pid, or -1.
pid_t StartChild(const std::function<bool()>& body);
// Waits for a child started so and gives its wait status, or -1.
int WaitForChild(pid_t child);
// Both in one: the child's wait status.
int RunInChild(const std::function<bool()>& body);
// Whether a wait status is a clean exit with code 0.
bool ChildPassed(int status);

// For a body that finds it cannot do its work here, so that its test skips and does not fail.
constexpr int kChildSkipped = 77;
[[noreturn]] void ExitSkipped();
bool ChildSkipped(int status);

// Takes from the calling process what lets root write past permission bits: to uid and gid 65534
// where the process is root and that user is mapped, else, for the root of a user namespace, by
// dropping CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER. An ordinary user has nothing to
// drop. For a child only.
bool DropFileRights();

// Enters new namespaces of the given kinds (CLONE_NEWNS, CLONE_NEWNET, ...), inside a user
// namespace of its own, mapped to the caller's uid, where the caller is not root. The calling
// process must have one thread only. Empty when it worked, else why not.
std::string EnterNamespaces(int kinds);

// Caps the calling process's address space at its present size plus margin, so that a read that
// runs away ends in a failed allocation instead of filling the machine's memory. A size of the
// moment, not a fixed one: the sanitizers reserve terabytes of address space. For a child only.
bool BoundAddressSpace(unsigned long long marginBytes = 1ull << 30);
