/*
 * Reads and writes go straight to the profile at m_path; no value is kept here.
 */
#include "training/LessonProfile.h"

#include "platform/Profile.h"

#include <vector>

std::string UserIniProfile::GetString(const char* section, const char* key,
                                      const char* defaultValue, std::size_t size) {
    // With no room even for a terminator, the default is dropped too.
    if (size == 0)
        return {};
    std::vector<char> buffer(size, '\0');
    platform::GetPrivateProfileString(section, key, defaultValue, buffer.data(), size, m_path);
    // Stops at the first NUL, leaving out the buffer's unused tail.
    return std::string(buffer.data());
}

bool UserIniProfile::WriteString(const char* section, const char* key, const char* value) {
    return platform::WritePrivateProfileString(section, key, value, m_path);
}
