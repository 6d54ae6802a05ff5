# plinket_require_npm_pins(<package folder> <what needs them> <packages...>): fails the configure
# unless each package is installed in <folder>/node_modules at the version its package.json pins
# (a dependency or a dev dependency), telling the reader to run scripts/setup.
function(plinket_require_npm_pins package what)
  set(modules ${package}/node_modules)
  file(READ ${package}/package.json manifest)
  get_filename_component(folder ${package} NAME)
  foreach(dependency ${ARGN})
    string(JSON pinned ERROR_VARIABLE missing GET "${manifest}" dependencies ${dependency})
    if(missing)
      string(JSON pinned GET "${manifest}" devDependencies ${dependency})
    endif()
    set(installed_manifest ${modules}/${dependency}/package.json)
    set(installed "")
    if(EXISTS "${installed_manifest}")
      file(READ ${installed_manifest} installed_json)
      string(JSON installed GET "${installed_json}" version)
    endif()
    if(NOT installed STREQUAL pinned)
      message(FATAL_ERROR "${what} needs the npm package ${dependency} ${pinned} in ${modules} "
                          "(found: '${installed}'): run scripts/setup (it installs the packages of "
                          "third_party/${folder} with npm).")
    endif()
  endforeach()
endfunction()
