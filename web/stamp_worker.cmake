# Writes the service worker (OUT/sw.js from TEMPLATE) with the page's files
# (FILES, names in OUT separated by ',') and a version made from their
# contents, so that any change gives the worker a new cache name.
string(REPLACE "," ";" FILES "${FILES}")
set(hashes "")
foreach(name ${FILES})
  file(SHA256 ${OUT}/${name} hash)
  string(APPEND hashes "${name}:${hash};")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 MOLVO_PAGE_VERSION)
set(MOLVO_PAGE_FILES "")
foreach(name ${FILES})
  if(MOLVO_PAGE_FILES)
    string(APPEND MOLVO_PAGE_FILES ", ")
  endif()
  string(APPEND MOLVO_PAGE_FILES "\"${name}\"")
endforeach()
configure_file(${TEMPLATE} ${OUT}/sw.js @ONLY)
