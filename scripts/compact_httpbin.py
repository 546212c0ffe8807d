"""Debian's httpbin on a given host and port, its JSON replies compact.

Debian 12's httpbin sends them compact and Debian 13's indents them; the
tests compare replies as text, the same on both.
"""
import argparse

from httpbin.core import app

app.json.compact = True
parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, default=5000)
parser.add_argument("--host", default="127.0.0.1")
arguments = parser.parse_args()
app.run(port=arguments.port, host=arguments.host)
