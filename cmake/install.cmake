# The install: `course` in bin/; the lesson programs and the executables that
# `course` starts in libexec/course/ (the folder an installed `course` starts
# programs from); the courses the build makes (build/courses/NAME/) in
# share/course/courses/NAME/, the demo course among them; the manual
# page course(1), made from the same help texts as `course --help`; the
# documentation in share/doc/course/. CPack makes one Debian package of the
# same files for scripts/install-test; the packages a distribution ships
# come from debian/ (scripts/package).

if(NOT TARGET course)
  return()
endif()

install(TARGETS course RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The lesson programs (course_module) and the helpers named with
# course_libexec(); the known helpers and front ends (which `course` starts
# from the folder of its programs) by their names.
get_property(course_programs GLOBAL PROPERTY COURSE_PROGRAMS)
get_property(course_helpers GLOBAL PROPERTY COURSE_LIBEXEC)
foreach(known course-controller course-print course-terminal course-window course-stream
              course-serve)
  if(TARGET ${known})
    list(APPEND course_helpers ${known})
  endif()
endforeach()
list(REMOVE_DUPLICATES course_helpers)
install(TARGETS ${course_programs} ${course_helpers}
        RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/course)

# The courses as the build makes them go to share/course/courses/ from
# courses/CMakeLists.txt.

# course(1): the help texts of the built `course`, laid out as a manual page.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(course_man ${CMAKE_BINARY_DIR}/man/course.1)
# `course serve --help` and `course learner --help` come from the server's
# own executable, which the page needs built first.
set(course_man_programs course)
foreach(helper course-serve course-terminal course-window course-stream)
  if(TARGET ${helper})
    list(APPEND course_man_programs ${helper})
  endif()
endforeach()
add_custom_command(
  OUTPUT ${course_man}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/manpage.py $<TARGET_FILE:course>
          ${course_man} ${CMAKE_SOURCE_DIR}/debian/changelog
  COMMAND gzip -9nf ${course_man}
  DEPENDS ${course_man_programs} ${CMAKE_SOURCE_DIR}/tools/manpage.py ${CMAKE_SOURCE_DIR}/debian/changelog
  COMMENT "Manual page course(1) from the help texts")
add_custom_target(course_manpage ALL DEPENDS ${course_man}.gz)
install(FILES ${course_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The shell completion of `course`, written from its command table.
set(course_completion ${CMAKE_BINARY_DIR}/completion)
add_custom_command(
  OUTPUT ${course_completion}/course ${course_completion}/_course
  COMMAND ${CMAKE_COMMAND} -E make_directory ${course_completion}
  COMMAND course-completion ${course_completion}/course ${course_completion}/_course
  DEPENDS course-completion
  COMMENT "Shell completion of course from its command table")
add_custom_target(course_completion ALL DEPENDS ${course_completion}/course ${course_completion}/_course)
install(FILES ${course_completion}/course DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${course_completion}/_course DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
# The tools' tests read the page and drive the completion of the build.
if(TARGET tools_tests)
  add_dependencies(tools_tests course_manpage course_completion)
endif()

# The documentation: the overview, the author's guide, the course script
# reference and serving; the manual page points at this folder.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/course-script.md
              ${CMAKE_SOURCE_DIR}/docs/serving.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/courses/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME authors-guide.md)
install(FILES ${CMAKE_SOURCE_DIR}/frontends/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME front-ends.md)
file(GLOB course_program_docs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/programs/*.md)
if(course_program_docs)
  install(FILES ${course_program_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR}/programs)
endif()

# A test installs into a fresh prefix and plays from there.
if(COURSE_TESTS)
  add_test(NAME Install.PlaysFromAFreshPrefix
           COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/install-test ${CMAKE_BINARY_DIR})
  set_tests_properties(Install.PlaysFromAFreshPrefix PROPERTIES TIMEOUT 300)
  # The server's systemd unit: sound, and sandboxed to an exposure of 2.0.
  add_test(NAME Package.ServiceUnitVerifiesAndIsSandboxed
           COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/check-unit ${CMAKE_BINARY_DIR})
endif()

# The Debian package: cpack -G DEB in the build folder (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME course)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sales-call training course on a virtual PC")
set(CPACK_PACKAGE_DESCRIPTION
    "The lesson programs of a sales-call training course, the virtual PC they run on \
(80x25 and 40x25 colour text, 320x200 four-colour graphics, keyboard, speaker, \
printer) and the course command that makes sessions, runs them headless and plays \
them in a terminal or a window.")
set(CPACK_PACKAGE_CONTACT "Course Maintainers <course-maintainers@example.org>" CACHE STRING
    "Maintainer of the Debian package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries of `course` and its helpers, as dpkg-shlibdeps finds
# them; the lesson programs are static. The spooler's `lp` prints.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
set(CPACK_STRIP_FILES ON)
include(CPack)
