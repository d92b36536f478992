# Puts the page together: page.html with the two builds of the module's code (WebAssembly
# inlined), the worker's and the page's scripts in it, one file that opens from the disk.
# cmake -DMODULE_SIMD=simd.js -DMODULE_PLAIN=plain.js -DSOURCE=web -DVERSION=0.1.0 -DOUTPUT=tresk.html
#       -P assemble.cmake
file(READ ${SOURCE}/page.html page)
file(READ ${MODULE_SIMD} simd)
file(READ ${MODULE_PLAIN} plain)
file(READ ${SOURCE}/worker.js worker)
file(READ ${SOURCE}/page.js script)
foreach(part IN ITEMS simd plain worker script)
    # Inside a script element, these would end it early or change how it is read.
    string(TOLOWER "${${part}}" lower)
    foreach(breaker IN ITEMS "</script" "<!--" "<script")
        string(FIND "${lower}" "${breaker}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "the ${part} code holds \"${breaker}\", which would break the page")
        endif()
    endforeach()
endforeach()
# The placeholders are replaced in one pass each, the code last, so no code is read as one.
string(REPLACE "@TRESK_VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@TRESK_PAGE@" "${script}" page "${page}")
string(REPLACE "@TRESK_WORKER@" "${worker}" page "${page}")
string(REPLACE "@TRESK_MODULE_PLAIN@" "${plain}" page "${page}")
string(REPLACE "@TRESK_MODULE_SIMD@" "${simd}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
