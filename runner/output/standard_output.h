// Standard output and standard error, written through one place so that a
// failed write of the output is noticed and reported, as coreutils do.
#pragma once

#include <QString>
#include <QStringList>

// Before anything else: a standard stream that the runner was started with
// closed is held open on /dev/null, and standard output then reports "Bad
// file descriptor" at the end, as coreutils do.
void holdStandardStreams();

void print(const QString& text);

// "rest_api_runner: <message>" on standard error, a line each.
void complain(const QStringList& messages);
inline void complain(const QString& message) { complain(QStringList{message}); }

// Flushes standard output; `status`, or ExitOutput after saying why when a
// write to it failed.
int finishOutput(int status);
