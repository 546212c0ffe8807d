// Counts the files the test binary's process opens through stdio (fopen and
// fopen64, as OpenSSL opens a CA bundle), by path, so that a test can see
// how often a file is read.
#pragma once

#include <string>

namespace file_opens {

int count(const std::string& path);
void reset();

}  // namespace file_opens
