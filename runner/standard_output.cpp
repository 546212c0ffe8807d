#include "standard_output.h"

#include "exit_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int firstError = 0;  // errno of the first failed write of standard output

}  // namespace

void print(const QString& text)
{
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
    for (const QString& message : messages)
        std::fprintf(stderr, "rest_api_runner: %s\n", message.toUtf8().constData());
}

int finishOutput(int status)
{
    if (std::fflush(stdout) != 0 && !firstError) firstError = errno ? errno : EIO;
    if (!firstError) return status;
    complain(QStringLiteral("write error on standard output: ") +
             QString::fromLocal8Bit(std::strerror(firstError)));
    return ExitOutput;
}
