// --sample-config: a working configuration file with every key.
#pragma once

#include <QString>

// For httpbin on 127.0.0.1:8080 (python3-httpbin), as the README's recipe starts it.
QString sampleConfig();
