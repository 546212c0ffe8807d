// Certificates made for one test run with the openssl program: a CA, a
// server certificate it signed for 127.0.0.1, one it signed for another
// host name, and a self-signed one.
#pragma once

#include "http_server.h"

#include <string>

struct TestCertificates {
    std::string dir;
    std::string caFile;
    test_server::TlsFiles signedForLoopback, signedForOtherHost, selfSigned;
};

// Made once per process, in a temporary folder; throws when openssl fails.
const TestCertificates& testCertificates();
