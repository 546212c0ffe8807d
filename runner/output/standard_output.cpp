// Standard output and error through one place, a failed write reported.
#include "standard_output.h"

#include "escaped_controls.h"

#include "exit_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int firstError = 0;  // errno of the first failed write of standard output
bool outputClosed = false;

}  // namespace

void holdStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // A closed one is held by /dev/null, so that no file the process
        // opens later takes its number and receives the output.
        const int held = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
        if (fd == STDOUT_FILENO) {
            outputClosed = true;
            firstError = EBADF;
        }
    }
}

void print(const QString& text)
{
    if (outputClosed) return;
    const QByteArray bytes = text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) !=
            static_cast<size_t>(bytes.size()) ||
        std::fflush(stdout) != 0) {
        if (!firstError) firstError = errno ? errno : EIO;
        std::clearerr(stdout);
    }
}

void complain(const QStringList& messages)
{
    // A message may quote the file's texts: no control character of theirs
    // reaches the terminal.
    for (const QString& message : messages)
        std::fprintf(stderr, "rest_api_runner: %s\n",
                     escapedControls(message).toUtf8().constData());
}

int finishOutput(int status)
{
    if (!outputClosed && std::fflush(stdout) != 0 && !firstError) firstError = errno ? errno : EIO;
    if (!firstError) return status;
    complain(QStringLiteral("write error on standard output: ") +
             QString::fromLocal8Bit(std::strerror(firstError)));
    return ExitOutput;
}
