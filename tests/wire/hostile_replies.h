// The catalogue of replies a server may send, well-formed and hostile, each
// with what the plugin must make of it.
#pragma once

#include "wire_server.h"

#include <QString>

#include <string>
#include <vector>

namespace wire {

struct Expected {
    enum Kind {
        Value,     // a reply: `value` is the data item's new value
        Status,    // a status outside 2xx: `status`
        Transfer,  // no answer: libcurl's `code`
    };
    Kind kind;
    QString value;
    int status = 0;
    int code = 0;
};

struct Hostile {
    WireReply reply;
    Expected expected;
};

struct HostileCase {
    const char* name;
    int weight;                              // how often a random pick takes it, against the others
    Hostile (*make)(const std::string& id);  // `id` names the request, for its reply
};

const std::vector<HostileCase>& hostileCases();

}  // namespace wire
