/*
 * Runs test work in a forked child, reads the outcome from its wait status, and lowers the rights,
 * namespaces or memory of the process that asks for it. StartChild turns the body's result into an
 * exit code, WaitForChild fetches the status, and the two status checks pick out a pass and a
 * skip; any other status, -1 included, is neither.
 */
#include "support/childprocess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool WriteProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

bool DropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // Capability numbers run on across 32-bit words: CAP_FOWNER is 3, so it sits in word 3 /
        // 32 = 0 as bit 1 << 3 = 8.
        const unsigned bit = 1u << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

pid_t StartChild(const std::function<bool()>& body)
{
    // Empties the stdio buffers before the fork, or the child would inherit pending output and
    // could print it a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    return child;
}

int WaitForChild(pid_t child)
{
    if (child <= 0)
        return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

int RunInChild(const std::function<bool()>& body)
{
    return WaitForChild(StartChild(body));
}

bool ChildPassed(int status)
{
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ExitSkipped()
{
    ::_exit(kChildSkipped);
}

bool ChildSkipped(int status)
{
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == kChildSkipped;
}

bool DropFileRights()
{
    if (::geteuid() != 0)
        return true;
    // Inside a user namespace uid 65534 is mostly not mapped, and setgid fails there first.
    if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)
        return true;
    return DropCapabilities();
}

std::string EnterNamespaces(int kinds)
{
    if (::geteuid() == 0 && ::unshare(kinds) == 0)
        return {};
    // Read before unshare: in the new user namespace, as yet unmapped, these calls would no longer
    // give the outer ids the maps need.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | kinds) != 0)
        return std::string("no namespace of our own: ") + std::strerror(errno);
    // The kernel lets an unprivileged process write gid_map only after setgroups is denied, so
    // that comes first. For uid 1000 the map reads "0 1000 1": inner id 0 is outer id 1000, for
    // one id.
    if (!WriteProcFile("/proc/self/setgroups", "deny")
        || !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
        || !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return std::string("no user mapping in the new namespace: ") + std::strerror(errno);
    return {};
}

bool BoundAddressSpace(unsigned long long marginBytes)
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return false;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    if (!read)
        return false;
    // The first number in statm is the whole address space in pages: 5000 pages of 4096 bytes make
    // 20,480,000 bytes, to which the margin is added.
    const unsigned long long size = pages * (unsigned long long)::sysconf(_SC_PAGESIZE);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(size + marginBytes);
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}
