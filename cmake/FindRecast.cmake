# Finds the Recast navigation-mesh builder and the Detour libraries that query and steer on it.
#
#   find_package(Recast REQUIRED COMPONENTS Recast Detour DetourCrowd)
#
# Components: Recast, Detour, DetourCrowd, DetourTileCache, DebugUtils (default: Recast, Detour,
# DetourCrowd). Each found component becomes the imported target Recast::<component>, which carries
# the include folder and the libraries it depends on. Sets Recast_FOUND and Recast_INCLUDE_DIR.
#
# The Debian package ships neither a CMake package nor a pkg-config file: every header lies in one
# `recastnavigation` folder and every library is a bare lib<component>.so.

include(FindPackageHandleStandardArgs)

if(NOT Recast_FIND_COMPONENTS)
  set(Recast_FIND_COMPONENTS Recast Detour DetourCrowd)
  foreach(component IN LISTS Recast_FIND_COMPONENTS)
    set(Recast_FIND_REQUIRED_${component} TRUE)
  endforeach()
endif()

find_path(Recast_INCLUDE_DIR NAMES Recast.h PATH_SUFFIXES recastnavigation)
mark_as_advanced(Recast_INCLUDE_DIR)

# What each component's code uses of the others; a needed component is looked for as well.
set(_recast_needs_Recast "")
set(_recast_needs_Detour "")
set(_recast_needs_DetourCrowd Detour)
set(_recast_needs_DetourTileCache Detour)
set(_recast_needs_DebugUtils Recast Detour)

set(_recast_components "")
foreach(component IN LISTS Recast_FIND_COMPONENTS)
  if(NOT DEFINED _recast_needs_${component})
    message(FATAL_ERROR "FindRecast: unknown component ${component}")
  endif()
  list(APPEND _recast_components ${_recast_needs_${component}} ${component})
endforeach()
list(REMOVE_DUPLICATES _recast_components)

# Needed components come before those that need them, so each one's needs are settled first.
foreach(component IN LISTS _recast_components)
  find_library(Recast_${component}_LIBRARY NAMES ${component})
  mark_as_advanced(Recast_${component}_LIBRARY)
  set(Recast_${component}_FOUND FALSE)
  if(Recast_INCLUDE_DIR AND Recast_${component}_LIBRARY)
    set(Recast_${component}_FOUND TRUE)
    foreach(needed IN LISTS _recast_needs_${component})
      if(NOT Recast_${needed}_FOUND)
        set(Recast_${component}_FOUND FALSE)
      endif()
    endforeach()
  endif()
endforeach()

find_package_handle_standard_args(Recast REQUIRED_VARS Recast_INCLUDE_DIR HANDLE_COMPONENTS)

if(Recast_FOUND)
  foreach(component IN LISTS _recast_components)
    if(Recast_${component}_FOUND AND NOT TARGET Recast::${component})
      add_library(Recast::${component} UNKNOWN IMPORTED)
      set(_recast_needed_targets "")
      foreach(needed IN LISTS _recast_needs_${component})
        list(APPEND _recast_needed_targets Recast::${needed})
      endforeach()
      set_target_properties(Recast::${component} PROPERTIES
        IMPORTED_LOCATION "${Recast_${component}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${Recast_INCLUDE_DIR}"
        INTERFACE_LINK_LIBRARIES "${_recast_needed_targets}")
    endif()
  endforeach()
endif()
