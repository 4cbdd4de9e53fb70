# Completes the LV2 description that JUCE 7 writes for the plug-in: the parameters'
# defaults and ranges as decimals (JUCE writes a float 1.0 as the integer 1, which
# hosts may read as another type and show as 0), the maintainer's address as a
# mailto: URI (JUCE writes the bare address, which is not a URI) and the licence,
# which JUCE does not write at all. Run after JUCE's own LV2 step with
# -DTTL=<dsp.ttl> -DURI=<plug-in URI> -DEMAIL=<address> -DLICENSE=<licence URI>.
file(READ "${TTL}" ttl)
string(REGEX REPLACE "(lv2:(default|minimum|maximum) -?[0-9]+)( [;.])" "\\1.0\\3" ttl "${ttl}")
string(REPLACE "foaf:mbox <${EMAIL}>" "foaf:mbox <mailto:${EMAIL}>" ttl "${ttl}")
if(NOT ttl MATCHES "doap:license")
    string(APPEND ttl "<${URI}> doap:license <${LICENSE}> .\n")
endif()
file(WRITE "${TTL}" "${ttl}")
