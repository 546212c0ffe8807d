# Keeps the configuration file's shape in the manual page as one block, its
# lines as the help text breaks them: help2man makes a paragraph of each.
cmake_minimum_required(VERSION 3.16)
file(READ ${PAGE} page)
string(FIND "${page}" "{\"device\"" start)
string(FIND "${page}" "...]}\n" end)
if(start EQUAL -1 OR end EQUAL -1 OR end LESS start)
  message(FATAL_ERROR "${PAGE}: the configuration file's shape is not where it was")
endif()
math(EXPR length "${end} + 5 - ${start}")
string(SUBSTRING "${page}" ${start} ${length} shape)
string(REPLACE "\n.IP\n" "\n" block "${shape}")
string(REPLACE "${shape}" ".nf\n${block}\n.fi" page "${page}")
file(WRITE ${PAGE} "${page}")
