# Finishes the browser game's site after a build (cmake -DSITE=DIR -DWEB=DIR -P site.cmake): the
# page and its manifest beside the program, and the service worker with the list of the site's
# files and a version drawn from their contents, so a changed build is a new version.
set(files index.html manifest.webmanifest platehouse.js platehouse.wasm platehouse.data
  icon-192.png icon-512.png icon-maskable-512.png)
foreach(file index.html manifest.webmanifest)
  configure_file(${WEB}/${file} ${SITE}/${file} COPYONLY)
endforeach()
set(hashes "")
set(PLATEHOUSE_SITE_FILES "'./'")
foreach(file ${files})
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND hashes "${hash}")
  string(APPEND PLATEHOUSE_SITE_FILES ", '${file}'")
endforeach()
string(SHA256 PLATEHOUSE_SITE_VERSION "${hashes}")
string(SUBSTRING "${PLATEHOUSE_SITE_VERSION}" 0 16 PLATEHOUSE_SITE_VERSION)
configure_file(${WEB}/sw.js ${SITE}/sw.js @ONLY)
