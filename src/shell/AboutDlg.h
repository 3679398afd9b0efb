#pragma once

// dAbout: the About box: the product's name, its pictures and the version line. UI thread.

#include "framework/Dialog.h"

#include <string>

inline constexpr int IDC_ABOUT_VERSION = 1107;

class dAbout : public fw::Dialog {
public:
    // The version line is "Version " and the program's version text (CMavApp::GetVersionString).
    explicit dAbout(const std::string& versionText);

    std::string m_version;

    bool OnInitDialog() override;
    void DoDataExchange(fw::DataExchange& dx) override;
};

// The program's own file version as its build recorded it ("1, 0, 0"), or null without one.
const char* ProgramFileVersion();

// The version text of a file version: its characters without blanks, each comma a point
// ("2, 0, 5" reads "2.0.5"); true. Without a file version (null or empty) the text is "?.?.?"
// and the answer false.
bool VersionTextOf(const char* fileVersion, std::string& text);
