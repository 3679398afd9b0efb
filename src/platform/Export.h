#pragma once

// Symbols of libmavon_platform.so are hidden unless marked.
#if defined(MAVON_PLATFORM_BUILD)
#define PLATFORM_API __attribute__((visibility("default")))
#else
#define PLATFORM_API
#endif
