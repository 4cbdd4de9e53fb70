# Completes the LV2 description that JUCE 7 writes for the plug-in: the maintainer's
# address as a mailto: URI (JUCE writes the bare address, which is not a URI) and
# the licence, which JUCE does not write at all. Run after JUCE's own LV2 step with
# -DTTL=<dsp.ttl> -DURI=<plug-in URI> -DEMAIL=<address> -DLICENSE=<licence URI>.
file(READ "${TTL}" ttl)
string(REPLACE "foaf:mbox <${EMAIL}>" "foaf:mbox <mailto:${EMAIL}>" ttl "${ttl}")
if(NOT ttl MATCHES "doap:license")
    string(APPEND ttl "<${URI}> doap:license <${LICENSE}> .\n")
endif()
file(WRITE "${TTL}" "${ttl}")
