// <windows.h> as the Windows host includes it: no min/max macros, and no
// CreateFile macro, which would rename HostSystem::CreateFile; the host
// calls the wide functions by their own names.
#ifndef NAMEMEND_HOST_WIN32_WIN32_API_H_
#define NAMEMEND_HOST_WIN32_WIN32_API_H_

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef CreateFile

#endif  // NAMEMEND_HOST_WIN32_WIN32_API_H_
