# Builds the page into frontend/dist, run by the build as
#   cmake -DPAGE_DIR=<frontend> -DNPM=<npm> -DSTAMP=<file> -P BuildPage.cmake
# The page's npm packages are installed first when the lock file is newer than
# the last install; the stamp is the one scripts/install-deps.sh keeps.

set(lock "${PAGE_DIR}/package-lock.json")
set(install_stamp "${PAGE_DIR}/node_modules/.install-stamp")
if(NOT EXISTS "${install_stamp}" OR "${lock}" IS_NEWER_THAN "${install_stamp}")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
    WORKING_DIRECTORY "${PAGE_DIR}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${PAGE_DIR}")
  endif()
  file(TOUCH "${install_stamp}")
endif()

execute_process(COMMAND "${NPM}" run build --silent -- --logLevel warn
  WORKING_DIRECTORY "${PAGE_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the page's build failed in ${PAGE_DIR}")
endif()
file(TOUCH "${STAMP}")
