// A working configuration file with every key.
#include "sample_config.h"

QString sampleConfig()
{
    // The raw literal ends at the first closing parenthesis followed directly by a double quote,
    // so the JSON must not contain that pair. Backslashes reach the text unchanged: the first
    // item's value stays one JSON string that itself holds an object.
    return QStringLiteral(R"({
  "device": {
    "address": "http://127.0.0.1:8080/",
    "settings": {
      "timeout": "5",
      "default_headers": "{X-Site: north-plant}",
      "username": "virel",
      "password": "s3cret"
    }
  },
  "items": [
    {
      "name": "tank_level",
      "settings": {
        "endpoint": "/post",
        "header": "{X-Item: tank_level}",
        "body": "",
        "encoding": "2",
        "type": "0"
      },
      "value": "{\"tagname\": \"tank_level\", \"value\": \"80.3\"}",
      "mapping": true
    },
    {
      "name": "flow_form",
      "settings": { "endpoint": "/anything/flow", "encoding": "1", "type": "2" },
      "value": "tag=flow&value=12.5"
    },
    {
      "name": "current_state",
      "settings": { "endpoint": "/get", "type": "1" }
    }
  ]
}
)");
}
