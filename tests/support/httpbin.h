// Debian's httpbin, started on a free loopback port for the tests that want
// a real, independent HTTP server.
#pragma once

#include <QProcess>
#include <QString>

class Httpbin {
public:
    Httpbin();  // waits until it answers; check ok()
    ~Httpbin();
    bool ok() const { return ok_; }
    QString url() const;  // "http://127.0.0.1:PORT/"

private:
    QProcess process_;
    int port_ = 0;
    bool ok_ = false;
};
