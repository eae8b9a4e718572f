/*
 * Runs the CLI binary for tests in two ways. RunCli builds a shell command from NERIT_CLI and the
 * quoted arguments, sends stderr to a file in a scratch folder, and takes stdout and the status
 * from CommandOutput. When asked to run as an ordinary user while the effective uid is 0, it
 * prefixes the command with setpriv, which switches to uid and gid 65534 and drops the
 * supplementary groups. RunWithSmallPipe forks and execs the binary directly, with stderr on a
 * pipe of one page. It reads that pipe to end of file, calls onFirstLine once with the child's pid
 * as soon as a newline has arrived, and then reaps the child.
 */
#include "tests/cli/cli_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace nerit::test {

CliResult RunCli(const std::vector<std::string>& arguments, bool asOrdinaryUser) {
    // Declared first so that the folder outlives the read of the stderr file below.
    const TempDir scratch;
    // Run by root, files nobody may read are read all the same.
    std::string command = asOrdinaryUser && ::geteuid() == 0
                              ? "setpriv --reuid=65534 --regid=65534 --clear-groups "
                              : "";
    command += ShellQuote(NERIT_CLI);
    for (const std::string& argument : arguments) {
        command += " " + ShellQuote(argument);
    }
    const std::string errFile = scratch.File("stderr");
    CliResult result;
    // Stdout comes back through CommandOutput, while the "2>" redirect keeps stderr apart in the
    // file, so out and err never mix.
    result.out = CommandOutput(command + " 2>" + ShellQuote(errFile), &result.status);
    std::ifstream err(errFile);
    std::ostringstream text;
    text << err.rdbuf();
    result.err = text.str();
    return result;
}

std::pair<int, std::string> RunWithSmallPipe(const std::vector<std::string>& arguments,
                                             const std::function<void(pid_t)>& onFirstLine) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return {-1, ""};
    }
    ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);
    // These pointers point into the caller's strings, which stay alive through execv.
    std::vector<char*> argv = {const_cast<char*>(NERIT_CLI)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    // The child's stderr becomes the pipe's write end; exit status 127 means execv failed.
    if (child == 0) {
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string err;
    bool signalled = false;
    char buffer[1024];
    // A read returns 0 only once every write end is closed: the child's copy, and the parent's,
    // closed just above. EINTR is retried, and any other error stops reading.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        err.append(buffer, static_cast<std::size_t>(got));
        // The whole text read so far is searched each time, so a newline split across chunks still
        // counts. The flag keeps the callback to one call, and reading goes on after it so the
        // child never stays blocked on a full pipe.
        if (!signalled && err.find('\n') != std::string::npos) {
            onFirstLine(child);
            signalled = true;
        }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit that was not a normal one, such as death by signal, is reported as -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

}  // namespace nerit::test
