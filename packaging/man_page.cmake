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
# The shape's lines indented as the help text has them: help2man drops it.
string(REPLACE "\n\"items\"" "\n \"items\"" block "${block}")
string(REPLACE "\n\"mapping\"" "\n            \"mapping\"" block "${block}")
string(REPLACE "${shape}" ".nf\n${block}\n.fi" page "${page}")
# An installation's page names the installation's plugin alone, not the
# build tree's that the help of a runner in a build tree names too.
string(REGEX REPLACE "the runner loads [^\n]*librest_api[.]so[^\n]*\n" "the runner loads ${PLUGIN}.\n"
  page "${page}")
if(NOT page MATCHES "the runner loads ${PLUGIN}")
  message(FATAL_ERROR "${PAGE}: the plugin's path is not where it was")
endif()
file(WRITE ${PAGE} "${page}")
