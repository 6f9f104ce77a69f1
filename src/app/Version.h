#pragma once

// The version shown in the About dialog.
inline constexpr const char16_t kCorvaneVersion[] = u"13.05.25.01";
