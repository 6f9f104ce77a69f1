#pragma once

// The version shown in the window's title, the About dialog and --version; it comes
// from the project's version in CMakeLists.txt.
#ifndef CORVANE_VERSION_TEXT
#error "CORVANE_VERSION_TEXT comes from the build (CMakeLists.txt)"
#endif
inline constexpr const char16_t kCorvaneVersion[] = u"" CORVANE_VERSION_TEXT;
